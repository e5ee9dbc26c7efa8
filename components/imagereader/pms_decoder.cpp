#include "components/imagereader/pms_decoder.h"

#include <cstring>

namespace imagereaderdll {
namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The data left from a cursor, so that no command reads past the end.
struct Stream {
  const uint8_t* data;
  size_t size;
  size_t pos;

  bool Has(size_t count) const { return size - pos >= count; }
  uint8_t Byte() { return data[pos++]; }
  uint16_t Word() {
    const uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return v;
  }
};

// A 5-6-5 value as blue, green, red bytes, each widened by repeating its top bits.
void PutPixel(uint8_t* out, uint16_t v) {
  const uint8_t b = v & 0x1F, g = (v >> 5) & 0x3F, r = v >> 11;
  out[0] = uint8_t(b << 3 | b >> 2);
  out[1] = uint8_t(g << 2 | g >> 4);
  out[2] = uint8_t(r << 3 | r >> 2);
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kPictureMaxSide && height <= kPictureMaxSide &&
         width * height <= kPictureMaxPixels;
}

bool ReadPmsHeader(const uint8_t* data, size_t size, PmsHeader* header) {
  if (data == nullptr || size < kPmsHeaderSize) return false;
  PmsHeader h;
  h.bitsPerPixel = data[6];
  h.field8 = data[8];
  h.field10 = uint16_t(data[10] | data[11] << 8);
  h.originX = int32_t(Get32(data + 16));
  h.originY = int32_t(Get32(data + 20));
  h.width = int32_t(Get32(data + 24));
  h.height = int32_t(Get32(data + 28));
  h.pixelOffset = Get32(data + 32);
  h.alphaOffset = Get32(data + 36);
  if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16) return false;
  if (!PictureSizeAllowed(h.width, h.height)) return false;
  if (h.pixelOffset >= size) return false;
  if (h.HasAlpha() && h.alphaOffset >= size) return false;
  *header = h;
  return true;
}

namespace {

// A row being decoded and the two rows above it (null where the picture has none).
struct Rows {
  uint8_t* row;
  const uint8_t* above;
  const uint8_t* twoAbove;
};

// The frame of both depths: row by row, commands until the row is full. `command` (stream,
// command byte, rows, x, pixels left in the row) decodes one command at x and answers the pixels
// it wrote, or -1 for a broken stream.
template <class Command>
bool DecodeRows(const uint8_t* data, size_t size, size_t offset, int32_t width, int32_t height,
                PlaneRows plane, Command command) {
  if (data == nullptr || offset > size || !PictureSizeAllowed(width, height)) return false;
  Stream in{data, size, offset};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane.row0 + size_t(y) * plane.pitch;
    const Rows rows{row, y >= 1 ? row - plane.pitch : nullptr,
                    y >= 2 ? row - 2 * plane.pitch : nullptr};
    int32_t x = 0;
    while (x < width) {
      if (!in.Has(1)) return false;
      const uint8_t c = in.Byte();
      const int32_t written = command(in, c, rows, x, width - x);
      if (written < 0) return false;
      x += written;
    }
  }
  return true;
}

// 0xFE from two rows above, 0xFF from the row above, at the same x: the next byte plus `least`
// pixels of `bytes` bytes each.
int32_t CopyFromAbove(Stream& in, uint8_t c, const Rows& rows, int32_t x, int32_t left,
                      int32_t least, size_t bytes) {
  if (!in.Has(1)) return -1;
  const int32_t count = in.Byte() + least;
  const uint8_t* source = c == 0xFE ? rows.twoAbove : rows.above;
  if (source == nullptr || count > left) return -1;
  std::memcpy(rows.row + size_t(x) * bytes, source + size_t(x) * bytes, size_t(count) * bytes);
  return count;
}

}  // namespace

bool DecodePms16Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                       int32_t height, PlaneRows plane) {
  return DecodeRows(
      data, size, offset, width, height, plane,
      [width](Stream& in, uint8_t c, const Rows& rows, int32_t x, int32_t left) -> int32_t {
        uint8_t* out = rows.row + size_t(x) * 3;
        if (c < 0xF8) {
          if (!in.Has(1)) return -1;
          PutPixel(out, uint16_t(c | in.Byte() << 8));
          return 1;
        }
        if (c == 0xF8) {
          if (!in.Has(2)) return -1;
          PutPixel(out, in.Word());
          return 1;
        }
        if (c == 0xF9) {
          if (!in.Has(2)) return -1;
          const int32_t count = in.Byte() + 1;
          const uint8_t high = in.Byte();
          if (count > left || !in.Has(size_t(count))) return -1;
          for (int32_t i = 0; i < count; ++i) {
            const uint8_t low = in.Byte();
            const uint16_t v =
                uint16_t((high & 0xE0) << 8 | (low & 0xC0) << 5 | (high & 0x18) << 6 |
                         (low & 0x3C) << 3 | (high & 0x07) << 2 | (low & 0x03));
            PutPixel(out + size_t(i) * 3, v);
          }
          return count;
        }
        if (c == 0xFA || c == 0xFB) {
          // One pixel from the row above, one to the right (0xFA) or to the left (0xFB).
          const int32_t from = c == 0xFA ? x + 1 : x - 1;
          if (rows.above == nullptr || from < 0 || from >= width) return -1;
          std::memcpy(out, rows.above + size_t(from) * 3, 3);
          return 1;
        }
        if (c == 0xFC) {
          if (!in.Has(5)) return -1;
          const int32_t pairs = in.Byte() + 2;
          const uint16_t a = in.Word(), b = in.Word();
          if (2 * pairs > left) return -1;
          for (int32_t i = 0; i < pairs; ++i) {
            PutPixel(out + size_t(2 * i) * 3, a);
            PutPixel(out + size_t(2 * i + 1) * 3, b);
          }
          return 2 * pairs;
        }
        if (c == 0xFD) {
          if (!in.Has(3)) return -1;
          const int32_t count = in.Byte() + 3;
          const uint16_t a = in.Word();
          if (count > left) return -1;
          for (int32_t i = 0; i < count; ++i) PutPixel(out + size_t(i) * 3, a);
          return count;
        }
        return CopyFromAbove(in, c, rows, x, left, 2, 3);
      });
}

bool DecodePms8Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                      int32_t height, PlaneRows plane) {
  return DecodeRows(
      data, size, offset, width, height, plane,
      [](Stream& in, uint8_t c, const Rows& rows, int32_t x, int32_t left) -> int32_t {
        uint8_t* out = rows.row + x;
        if (c < 0xF8) {
          *out = c;
          return 1;
        }
        if (c == 0xF8) {
          if (!in.Has(1)) return -1;
          *out = in.Byte();
          return 1;
        }
        // 0xF9 to 0xFB write nothing.
        if (c <= 0xFB) return 0;
        if (c == 0xFC) {
          if (!in.Has(3)) return -1;
          const int32_t pairs = in.Byte() + 3;
          const uint8_t a = in.Byte(), b = in.Byte();
          if (2 * pairs > left) return -1;
          for (int32_t i = 0; i < pairs; ++i) {
            out[2 * i] = a;
            out[2 * i + 1] = b;
          }
          return 2 * pairs;
        }
        if (c == 0xFD) {
          if (!in.Has(2)) return -1;
          const int32_t count = in.Byte() + 4;
          const uint8_t v = in.Byte();
          if (count > left) return -1;
          std::memset(out, v, size_t(count));
          return count;
        }
        return CopyFromAbove(in, c, rows, x, left, 3, 1);
      });
}

}  // namespace imagereaderdll
