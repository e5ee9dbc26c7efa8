// The PMS test encoder.
#include "tests/support/pms_writer.h"

#include <algorithm>

namespace testsupport {
namespace {

// How many values from x on equal those `back` rows above (0 when there is no such row).
template <class T>
int32_t SameAsAbove(const std::vector<T>& v, int32_t width, int32_t x, int32_t y, int32_t back,
                    int32_t most) {
  // A row with fewer than `back` rows above it has no source, and without this return the row
  // index `y - back` would be negative. The 0 fails the caller's minimum length, so the first row
  // never uses a copy command.
  if (y < back) return 0;
  int32_t k = 0;
  while (x + k < width && k < most &&
         v[size_t(y) * width + x + k] == v[size_t(y - back) * width + x + k]) {
    ++k;
  }
  return k;
}

// Counts the value at x itself, so with x inside the row and `most` above 0 the result is at least
// 1.
template <class T>
int32_t RunOf(const std::vector<T>& v, int32_t width, int32_t x, int32_t y, int32_t most) {
  const T first = v[size_t(y) * width + x];
  int32_t k = 0;
  while (x + k < width && k < most && v[size_t(y) * width + x + k] == first) ++k;
  return k;
}

// Pairs A, B (A != B) repeated from x on.
template <class T>
int32_t PairsOf(const std::vector<T>& v, int32_t width, int32_t x, int32_t y, int32_t most) {
  if (x + 1 >= width) return 0;
  const T a = v[size_t(y) * width + x], b = v[size_t(y) * width + x + 1];
  if (a == b) return 0;
  int32_t m = 0;
  // m counts pairs, not values, and both halves must lie inside the row. A row A B A B A read from
  // x = 0 gives m = 2, and the last A is left for the next command.
  while (x + 2 * m + 1 < width && m < most && v[size_t(y) * width + x + 2 * m] == a &&
         v[size_t(y) * width + x + 2 * m + 1] == b) {
    ++m;
  }
  return m;
}

// In a 5-6-5 value these are the top three bits of the first field, the top two of the middle one
// and the top three of the last. Values that agree in them can share one PackedHigh byte, with a
// PackedLow byte each. The two masks must stay complementary: 0x1234 splits into 0x0D and 0x84,
// and no bit is lost or stored twice.
constexpr uint16_t kPackedHighBits = 0xE61C;
uint8_t PackedHigh(uint16_t v) {
  return uint8_t(((v >> 8) & 0xE0) | ((v >> 6) & 0x18) | ((v >> 2) & 0x07));
}
uint8_t PackedLow(uint16_t v) {
  return uint8_t(((v >> 5) & 0xC0) | ((v >> 3) & 0x3C) | (v & 0x03));
}

void PutValue(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<uint8_t> EncodePms16(const std::vector<uint16_t>& v, int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* row = v.data() + size_t(y) * width;
    // There is no increment here because every branch moves x on by what it wrote. All matches
    // stop at the row's end, so no command spans two rows.
    for (int32_t x = 0; x < width;) {
      // The length byte holds k - 2, so the limits 2 and 257 map to 0 and 255. Changing either
      // limit without the bias would wrap the byte.
      if (const int32_t k = SameAsAbove(v, width, x, y, 1, 257); k >= 2) {
        out.insert(out.end(), {0xFF, uint8_t(k - 2)});
        x += k;
      } else if (const int32_t k2 = SameAsAbove(v, width, x, y, 2, 257); k2 >= 2) {
        out.insert(out.end(), {0xFE, uint8_t(k2 - 2)});
        x += k2;
      } else if (const int32_t run = RunOf(v, width, x, y, 258); run >= 3) {
        out.insert(out.end(), {0xFD, uint8_t(run - 3)});
        PutValue(out, row[x]);
        x += run;
      } else if (const int32_t m = PairsOf(v, width, x, y, 257); m >= 2) {
        out.insert(out.end(), {0xFC, uint8_t(m - 2)});
        PutValue(out, row[x]);
        PutValue(out, row[x + 1]);
        x += 2 * m;
      } else {
        // Starts at 1 because row[x] matches itself, and the stored count is packed - 1, so 256
        // values give 255. Two packed values take five bytes against four as plain literals, so
        // the stream is not always the shortest.
        int32_t packed = 1;
        while (x + packed < width && packed < 256 &&
               (row[x + packed] & kPackedHighBits) == (row[x] & kPackedHighBits)) {
          ++packed;
        }
        if (packed >= 2) {
          out.insert(out.end(), {0xF9, uint8_t(packed - 1), PackedHigh(row[x])});
          for (int32_t i = 0; i < packed; ++i) out.push_back(PackedLow(row[x + i]));
          x += packed;
        } else if (y >= 1 && x + 1 < width && row[x] == v[size_t(y - 1) * width + x + 1]) {
          out.push_back(0xFA);
          ++x;
        } else if (y >= 1 && x >= 1 && row[x] == v[size_t(y - 1) * width + x - 1]) {
          out.push_back(0xFB);
          ++x;
        } else {
          // The low byte goes out first, where a command byte would stand, so one of 0xF8 or more
          // needs the escape. 0x12F9 becomes F8 F9 12, while 0x1234 is just 34 12.
          if ((row[x] & 0xFF) >= 0xF8) out.push_back(0xF8);
          PutValue(out, row[x]);
          ++x;
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> EncodePms8(const std::vector<uint8_t>& v, int32_t width, int32_t height,
                                bool skipBytes) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) {
    if (skipBytes) out.insert(out.end(), {0xF9, 0xFA, 0xFB});
    const uint8_t* row = v.data() + size_t(y) * width;
    for (int32_t x = 0; x < width;) {
      // The shortest copy is 3 here, not 2 as in the 16-bit stream, and the bias moves with it: 3
      // to 258 is stored as 0 to 255.
      if (const int32_t k = SameAsAbove(v, width, x, y, 1, 258); k >= 3) {
        out.insert(out.end(), {0xFF, uint8_t(k - 3)});
        x += k;
      } else if (const int32_t k2 = SameAsAbove(v, width, x, y, 2, 258); k2 >= 3) {
        out.insert(out.end(), {0xFE, uint8_t(k2 - 3)});
        x += k2;
      } else if (const int32_t run = RunOf(v, width, x, y, 259); run >= 4) {
        out.insert(out.end(), {0xFD, uint8_t(run - 4), row[x]});
        x += run;
      } else if (const int32_t m = PairsOf(v, width, x, y, 258); m >= 3) {
        out.insert(out.end(), {0xFC, uint8_t(m - 3), row[x], row[x + 1]});
        x += 2 * m;
      } else {
        if (row[x] >= 0xF8) out.push_back(0xF8);
        out.push_back(row[x]);
        ++x;
      }
    }
  }
  return out;
}

std::vector<uint8_t> PmsFile(const PmsFields& f, const std::vector<uint8_t>& first,
                             const std::vector<uint8_t>& second) {
  std::vector<uint8_t> file(40, 0);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(value >> (8 * i));
  };
  file[0] = 'P';
  file[1] = 'M';
  file[6] = f.bitsPerPixel;
  put32(16, uint32_t(f.originX));
  put32(20, uint32_t(f.originY));
  put32(24, uint32_t(f.width));
  put32(28, uint32_t(f.height));
  put32(32, uint32_t(f.pixelOffset >= 0 ? f.pixelOffset : 40));
  // The second stream follows the first directly: after a first stream of 10 bytes it starts at
  // 50. A negative offset in the fields selects these defaults, so a negative offset cannot itself
  // be written.
  const uint32_t secondAt = second.empty() ? 0 : uint32_t(40 + first.size());
  put32(36, uint32_t(f.alphaOffset >= 0 ? f.alphaOffset : secondAt));
  file.insert(file.end(), first.begin(), first.end());
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

}  // namespace testsupport
