// The table both PicPlugin loaders fill, and the XI2 binary reader, free of files and messages:
// rows of the same number of 32-bit integers and of texts, and a map of named integers.
//
// The XI2 reader checks the whole file before it changes anything: every count must be
// non-negative where it sizes something, the integers, every zero-terminated text and every named
// entry must lie inside the data, and a file with more rows than bytes is refused (such rows
// could only be empty), so no header field sizes an allocation unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace picplugin {

// One row as the loaders fill it: its integers and its texts' offsets, inside the table's stores.
struct CTableRow {
  int32_t* ints;
  size_t intCount;
};

class PicTableData {
 public:
  // Version -1, the counts 0, no rows, no named values.
  void Clear();

  int32_t version = -1;
  int32_t rowCount = 0;
  int32_t intsPerRow = 0;
  int32_t stringsPerRow = 0;
  // The rows held. Every statement and every file sizes all rows alike, so the rows are kept in
  // flat stores: each has rowInts integers and rowTexts texts, row by row.
  size_t rowsHeld = 0;
  size_t rowInts = 0;
  size_t rowTexts = 0;
  std::vector<int32_t> ints;     // rowsHeld × rowInts
  std::vector<uint32_t> textAt;  // rowsHeld × rowTexts offsets into textBytes
  std::vector<char> textBytes;   // the texts, each ending with its zero

  // `count` rows without integers or texts.
  void ResetRows(size_t count);
  // Every row held gets n integers, all 0 / n empty texts.
  void GiveInts(size_t n);
  void GiveTexts(size_t n);
  CTableRow Row(size_t row) { return {ints.data() + row * rowInts, rowInts}; }
  std::map<std::string, int32_t> named;  // byte order, shorter first on a common prefix

  // 0 outside the rows held, outside 0 to intsPerRow - 1, or past the row's own integers.
  int32_t GetInt(int32_t row, int32_t column) const;
  // Null outside, as GetInt with stringsPerRow.
  const char* GetString(int32_t row, int32_t column) const;
  // 0 for a name not in the map (and for null).
  int32_t GetNamedValue(const char* name) const;
};

enum class Xi2Status {
  kLoaded,
  kHeaderError,      // not "XI2", or a header that the data cannot hold
  kAllocationFailed,
};

constexpr size_t kXi2HeaderSize = 24;

// Reads an XI2 file into the table. As the format has it, the table is not cleared first: with a
// row count of 0 or less the old rows stay, and named values add to the old ones (a name given
// again takes the newer value). Anything but kLoaded leaves the table as it was.
Xi2Status LoadXi2(const uint8_t* data, size_t size, PicTableData* table);

}  // namespace picplugin
