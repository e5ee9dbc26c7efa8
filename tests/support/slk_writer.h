// SLK shader archives laid down field by field for reader tests, with room to lie: every table
// field can be written as given instead of the true value.
//
//   "SLK" NUL, u32 version, u32 table size (4 + 20 * count), u32 count,
//   count rows of u32 flags, offset, packed size, size, index, then the payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct SlkEntry {
  SlkEntry(uint32_t index, std::string payload, uint32_t flags = 1,
           std::optional<uint32_t> offset = {}, std::optional<uint32_t> packedSize = {},
           std::optional<uint32_t> size = {})
      : index(index),
        payload(std::move(payload)),
        flags(flags),
        offset(offset),
        packedSize(packedSize),
        size(size) {}
  uint32_t index = 0;
  std::string payload;  // the bytes before packing
  uint32_t flags = 1;   // 1: the payload is stored as a zlib stream; any other value: raw
  // Written in place of the true field when set.
  std::optional<uint32_t> offset, packedSize, size;
};

// Rows in the given order (duplicates kept), payloads right after the table in the same order.
std::vector<uint8_t> WriteSlk(const std::vector<SlkEntry>& entries, uint32_t version = 2);

// A complete zlib stream of the bytes (level 9).
std::string ZlibStream(const std::string& bytes);

}  // namespace testsupport
