// PMS picture files for reader tests: a greedy encoder of both run-length streams that uses every
// command of the format where the picture allows it, and the 40-byte header with every field
// under the test's control. Written from the format's tables, apart from any reader.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// The 16-bit stream of width x height 5-6-5 values, row by row. Prefers, in turn: a copy from
// the row above (0xFF), from two rows above (0xFE), a run (0xFD), a repeated pair (0xFC), packed
// values sharing their high bits (0xF9), a diagonal copy (0xFA, 0xFB), then a literal (0xF8 when
// the low byte is 0xF8 or more).
std::vector<uint8_t> EncodePms16(const std::vector<uint16_t>& values, int32_t width, int32_t height);

// The 8-bit stream: copies from above (0xFF, 0xFE), runs (0xFD), repeated pairs (0xFC), literals
// (0xF8 for values 0xF8 and up). With `skipBytes`, each row starts with the three commands that
// write nothing (0xF9, 0xFA, 0xFB).
std::vector<uint8_t> EncodePms8(const std::vector<uint8_t>& values, int32_t width, int32_t height,
                                bool skipBytes = false);

struct PmsFields {
  uint8_t bitsPerPixel = 16;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  // By default the true offsets of the streams written after the header (0 for no second one).
  int64_t pixelOffset = -1;
  int64_t alphaOffset = -1;
};

// The header, then `first` (the pixel stream), then `second` (a 16-bit picture's alpha stream)
// when not empty.
std::vector<uint8_t> PmsFile(const PmsFields& fields, const std::vector<uint8_t>& first,
                             const std::vector<uint8_t>& second = {});

}  // namespace testsupport
