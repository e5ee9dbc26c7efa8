// DCF difference pictures laid down chunk by chunk for reader tests, every field under the
// test's control. The base name is scrambled with the format constants' rotation table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DcfDesc {
  int32_t version = 1;
  int32_t unused[3] = {7, 8, 9};
  std::string baseName;
  // The block flags; the map's count N is their number unless `count` says otherwise.
  std::vector<uint8_t> flags;
  std::optional<int32_t> count;
  // U, the unpacked length written before the stream; by default the map's true length.
  std::optional<int32_t> unpackedLength;
  // Bytes appended to the map after the flags (inside the stream).
  std::vector<uint8_t> mapTail;
  // The difference picture file.
  std::vector<uint8_t> picture;
  // The three tags, in case a test wants another.
  std::string tags[3] = {"dcf ", "dfdl", "dcgd"};
};

std::vector<uint8_t> DcfFile(const DcfDesc& desc);

// The name bytes as stored: each byte rotated right by the table's count for the length.
std::string DcfScrambledName(const std::string& name);

}  // namespace testsupport
