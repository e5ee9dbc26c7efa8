// PicPlugin's table files for tests: XXI text stored through a byte map (by default the format
// constants' XXI map, as the loader expects), and XI2 files laid down field by field from the
// format's table, every count under the test's control.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Every byte of the text as map[byte].
std::vector<uint8_t> XxiFile(const std::string& text, const std::array<uint8_t, 256>& map);
// The same through the process's format constants (formatconst::Get().xxiByteMap).
std::vector<uint8_t> XxiFile(const std::string& text);

struct Xi2Table {
  int32_t version = 1;
  int32_t rowCount = 0;
  int32_t intsPerRow = 0;
  int32_t stringsPerRow = 0;
  // The named count written; by default named.size().
  int64_t namedCount = -1;
  std::vector<int32_t> ints;       // rowCount × intsPerRow, row by row
  std::vector<std::string> texts;  // rowCount × stringsPerRow, row by row
  std::vector<std::pair<std::string, int32_t>> named;
};

// "XI2", a byte, the five counts, the integers, the zero-terminated texts, then each name with
// its zero and its int32 directly after.
std::vector<uint8_t> Xi2File(const Xi2Table& table);

}  // namespace testsupport
