#include "components/picplugin/pic_table_data.h"

#include <cstring>
#include <new>
#include <utility>

namespace picplugin {
namespace {

int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// The length of the zero-terminated text at `at`, or false when its zero byte is not inside.
bool TextLength(const uint8_t* data, size_t size, size_t at, size_t* length) {
  if (at >= size) return false;
  const void* zero = std::memchr(data + at, 0, size - at);
  if (zero == nullptr) return false;
  *length = size_t(static_cast<const uint8_t*>(zero) - (data + at));
  return true;
}

}  // namespace

void PicTableData::Clear() {
  version = -1;
  rowCount = intsPerRow = stringsPerRow = 0;
  rows.clear();
  named.clear();
}

int32_t PicTableData::GetInt(int32_t row, int32_t column) const {
  if (row < 0 || size_t(row) >= rows.size() || column < 0 || column >= intsPerRow) return 0;
  const std::vector<int32_t>& ints = rows[size_t(row)].ints;
  return size_t(column) < ints.size() ? ints[size_t(column)] : 0;
}

const char* PicTableData::GetString(int32_t row, int32_t column) const {
  if (row < 0 || size_t(row) >= rows.size() || column < 0 || column >= stringsPerRow)
    return nullptr;
  const std::vector<std::string>& texts = rows[size_t(row)].texts;
  return size_t(column) < texts.size() ? texts[size_t(column)].c_str() : nullptr;
}

int32_t PicTableData::GetNamedValue(const char* name) const {
  if (name == nullptr) return 0;
  const auto it = named.find(name);
  return it != named.end() ? it->second : 0;
}

Xi2Status LoadXi2(const uint8_t* data, size_t size, PicTableData* table) {
  if (data == nullptr || size < 3 || std::memcmp(data, "XI2", 3) != 0) {
    return Xi2Status::kHeaderError;
  }
  if (size < kXi2HeaderSize) return Xi2Status::kHeaderError;
  const int32_t version = Get32(data + 4);
  const int32_t rowCount = Get32(data + 8);
  const int32_t intsPerRow = Get32(data + 12);
  const int32_t stringsPerRow = Get32(data + 16);
  const int32_t namedCount = Get32(data + 20);
  const int64_t rowsRead = rowCount > 0 ? rowCount : 0;
  if (rowsRead > 0 && (intsPerRow < 0 || stringsPerRow < 0)) return Xi2Status::kHeaderError;
  if (rowsRead > int64_t(size)) return Xi2Status::kHeaderError;

  // Check every part against the data before anything is changed.
  const int64_t intColumns = intsPerRow > 0 ? intsPerRow : 0;
  const int64_t intRoom = int64_t(size - kXi2HeaderSize) / 4;  // integers the data can hold
  if (intColumns > 0 && rowsRead > intRoom / intColumns) return Xi2Status::kHeaderError;
  const int64_t intBytes = 4 * rowsRead * intColumns;
  size_t at = kXi2HeaderSize + size_t(intBytes);
  const int64_t textCount = rowsRead * (stringsPerRow > 0 ? stringsPerRow : 0);
  if (textCount > int64_t(size - at)) return Xi2Status::kHeaderError;
  const size_t textsStart = at;
  for (int64_t i = 0; i < textCount; ++i) {
    size_t length = 0;
    if (!TextLength(data, size, at, &length)) return Xi2Status::kHeaderError;
    at += length + 1;
  }
  const size_t namedStart = at;
  for (int32_t i = 0; i < namedCount; ++i) {
    size_t length = 0;
    if (!TextLength(data, size, at, &length) || size - (at + length + 1) < 4) {
      return Xi2Status::kHeaderError;
    }
    at += length + 1 + 4;
  }

  try {
    std::vector<CTableRow> rows;
    if (rowsRead > 0) {
      rows.resize(size_t(rowsRead));
      const uint8_t* ints = data + kXi2HeaderSize;
      at = textsStart;
      for (CTableRow& row : rows) {
        if (intsPerRow > 0) {
          row.ints.resize(size_t(intsPerRow));
          for (int32_t& v : row.ints) {
            v = Get32(ints);
            ints += 4;
          }
        }
        if (stringsPerRow >= 1) {
          row.texts.resize(size_t(stringsPerRow));
          for (std::string& text : row.texts) {
            text = reinterpret_cast<const char*>(data + at);
            at += text.size() + 1;
          }
        }
      }
    }
    std::map<std::string, int32_t> named = table->named;
    at = namedStart;
    for (int32_t i = 0; i < namedCount; ++i) {
      std::string name = reinterpret_cast<const char*>(data + at);
      at += name.size() + 1;
      named[std::move(name)] = Get32(data + at);
      at += 4;
    }
    table->version = version;
    table->rowCount = rowCount;
    table->intsPerRow = intsPerRow;
    table->stringsPerRow = stringsPerRow;
    if (rowsRead > 0) table->rows = std::move(rows);
    table->named = std::move(named);
  } catch (const std::bad_alloc&) {
    return Xi2Status::kAllocationFailed;
  }
  return Xi2Status::kLoaded;
}

}  // namespace picplugin
