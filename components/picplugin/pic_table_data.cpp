#include "components/picplugin/pic_table_data.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <utility>

namespace picplugin {
namespace {

int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// The length of the zero-terminated text at `at`, or false when its zero byte is not inside.
// The texts are short: eight bytes are tested at a time rather than one library search a text.
bool TextLength(const uint8_t* data, size_t size, size_t at, size_t* length) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  size_t i = at;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    const uint64_t zeros = (word - kOnes) & ~word & kHighs;
    if (zeros != 0) {
      *length = i + size_t(std::countr_zero(zeros) / 8) - at;
      return true;
    }
  }
  for (; i < size; ++i) {
    if (data[i] == 0) {
      *length = i - at;
      return true;
    }
  }
  return false;
}

// Finds the starts of `count` zero-terminated texts laid one after the other from `at`: start k
// (from `at`) into starts[k]. The position after the last text's zero, or false when the data
// ends first. One pass over the bytes, sixteen at a time, visiting each zero once.
bool TextStarts(const uint8_t* data, size_t size, size_t at, size_t count, uint32_t* starts,
                size_t* end) {
  if (count == 0) {
    *end = at;
    return true;
  }
  size_t found = 0;
  starts[0] = 0;
  size_t i = at;
  const auto zeroAt = [&](size_t position) {
    ++found;
    if (found < count) starts[found] = uint32_t(position + 1 - at);
    return found == count;
  };
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    while (mask != 0) {
      const size_t position = i + size_t(std::countr_zero(mask));
      if (zeroAt(position)) {
        *end = position + 1;
        return true;
      }
      mask &= mask - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == 0 && zeroAt(i)) {
      *end = i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

void PicTableData::Clear() {
  version = -1;
  rowCount = intsPerRow = stringsPerRow = 0;
  ResetRows(0);
  named.clear();
}

void PicTableData::ResetRows(size_t count) {
  rowsHeld = count;
  rowInts = rowTexts = 0;
  ints.clear();
  textAt.clear();
  textBytes.clear();
}

void PicTableData::GiveInts(size_t n) {
  ints.assign(rowsHeld * n, 0);
  rowInts = n;
}

void PicTableData::GiveTexts(size_t n) {
  textAt.assign(rowsHeld * n, 0);
  textBytes.assign(1, '\0');
  rowTexts = n;
}

int32_t PicTableData::GetInt(int32_t row, int32_t column) const {
  if (row < 0 || size_t(row) >= rowsHeld || column < 0 || column >= intsPerRow) return 0;
  return size_t(column) < rowInts ? ints[size_t(row) * rowInts + size_t(column)] : 0;
}

const char* PicTableData::GetString(int32_t row, int32_t column) const {
  if (row < 0 || size_t(row) >= rowsHeld || column < 0 || column >= stringsPerRow)
    return nullptr;
  if (size_t(column) >= rowTexts) return nullptr;
  return textBytes.data() + textAt[size_t(row) * rowTexts + size_t(column)];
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
  std::vector<uint32_t> textAt;
  try {
    textAt.resize(size_t(textCount));
  } catch (const std::bad_alloc&) {
    return Xi2Status::kAllocationFailed;
  }
  if (!TextStarts(data, size, at, size_t(textCount), textAt.data(), &at)) {
    return Xi2Status::kHeaderError;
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
    // The texts lie one after the other with their zeros, as the table keeps them.
    std::vector<int32_t> ints;
    std::vector<char> textBytes;
    if (rowsRead > 0) {
      // The integers are little-endian, as this machine keeps them.
      static_assert(std::endian::native == std::endian::little);
      ints.resize(size_t(rowsRead * intColumns));
      if (!ints.empty()) std::memcpy(ints.data(), data + kXi2HeaderSize, ints.size() * 4);
      textBytes.assign(reinterpret_cast<const char*>(data + textsStart),
                       reinterpret_cast<const char*>(data + namedStart));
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
    if (rowsRead > 0) {
      table->rowsHeld = size_t(rowsRead);
      table->rowInts = size_t(intColumns);
      table->rowTexts = stringsPerRow > 0 ? size_t(stringsPerRow) : 0;
      table->ints = std::move(ints);
      table->textAt = std::move(textAt);
      table->textBytes = std::move(textBytes);
    }
    table->named = std::move(named);
  } catch (const std::bad_alloc&) {
    return Xi2Status::kAllocationFailed;
  }
  return Xi2Status::kLoaded;
}

}  // namespace picplugin
