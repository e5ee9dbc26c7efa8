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

bool DecodePms16Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                       int32_t height, PlaneRows plane) {
  if (data == nullptr || offset > size || !PictureSizeAllowed(width, height)) return false;
  Stream in{data, size, offset};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane.row0 + size_t(y) * plane.pitch;
    const uint8_t* above = y >= 1 ? row - plane.pitch : nullptr;
    const uint8_t* twoAbove = y >= 2 ? row - 2 * plane.pitch : nullptr;
    int32_t x = 0;
    while (x < width) {
      if (!in.Has(1)) return false;
      const uint8_t c = in.Byte();
      const int32_t left = width - x;
      uint8_t* out = row + size_t(x) * 3;
      if (c < 0xF8) {
        if (!in.Has(1)) return false;
        PutPixel(out, uint16_t(c | in.Byte() << 8));
        x += 1;
      } else if (c == 0xF8) {
        if (!in.Has(2)) return false;
        PutPixel(out, in.Word());
        x += 1;
      } else if (c == 0xF9) {
        if (!in.Has(2)) return false;
        const int32_t count = in.Byte() + 1;
        const uint8_t high = in.Byte();
        if (count > left || !in.Has(size_t(count))) return false;
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t low = in.Byte();
          const uint16_t v = uint16_t((high & 0xE0) << 8 | (low & 0xC0) << 5 | (high & 0x18) << 6 |
                                      (low & 0x3C) << 3 | (high & 0x07) << 2 | (low & 0x03));
          PutPixel(out + size_t(i) * 3, v);
        }
        x += count;
      } else if (c == 0xFA || c == 0xFB) {
        // One pixel from the row above, one to the right (0xFA) or to the left (0xFB).
        const int32_t from = c == 0xFA ? x + 1 : x - 1;
        if (above == nullptr || from < 0 || from >= width) return false;
        std::memcpy(out, above + size_t(from) * 3, 3);
        x += 1;
      } else if (c == 0xFC) {
        if (!in.Has(5)) return false;
        const int32_t pairs = in.Byte() + 2;
        const uint16_t a = in.Word(), b = in.Word();
        if (2 * pairs > left) return false;
        for (int32_t i = 0; i < pairs; ++i) {
          PutPixel(out + size_t(2 * i) * 3, a);
          PutPixel(out + size_t(2 * i + 1) * 3, b);
        }
        x += 2 * pairs;
      } else if (c == 0xFD) {
        if (!in.Has(3)) return false;
        const int32_t count = in.Byte() + 3;
        const uint16_t a = in.Word();
        if (count > left) return false;
        for (int32_t i = 0; i < count; ++i) PutPixel(out + size_t(i) * 3, a);
        x += count;
      } else {
        // 0xFE from two rows above, 0xFF from the row above, at the same x.
        if (!in.Has(1)) return false;
        const int32_t count = in.Byte() + 2;
        const uint8_t* source = c == 0xFE ? twoAbove : above;
        if (source == nullptr || count > left) return false;
        std::memcpy(out, source + size_t(x) * 3, size_t(count) * 3);
        x += count;
      }
    }
  }
  return true;
}

bool DecodePms8Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                      int32_t height, PlaneRows plane) {
  if (data == nullptr || offset > size || !PictureSizeAllowed(width, height)) return false;
  Stream in{data, size, offset};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane.row0 + size_t(y) * plane.pitch;
    const uint8_t* above = y >= 1 ? row - plane.pitch : nullptr;
    const uint8_t* twoAbove = y >= 2 ? row - 2 * plane.pitch : nullptr;
    int32_t x = 0;
    while (x < width) {
      if (!in.Has(1)) return false;
      const uint8_t c = in.Byte();
      const int32_t left = width - x;
      uint8_t* out = row + x;
      if (c < 0xF8) {
        *out = c;
        x += 1;
      } else if (c == 0xF8) {
        if (!in.Has(1)) return false;
        *out = in.Byte();
        x += 1;
      } else if (c <= 0xFB) {
        // 0xF9 to 0xFB write nothing.
      } else if (c == 0xFC) {
        if (!in.Has(3)) return false;
        const int32_t pairs = in.Byte() + 3;
        const uint8_t a = in.Byte(), b = in.Byte();
        if (2 * pairs > left) return false;
        for (int32_t i = 0; i < pairs; ++i) {
          out[2 * i] = a;
          out[2 * i + 1] = b;
        }
        x += 2 * pairs;
      } else if (c == 0xFD) {
        if (!in.Has(2)) return false;
        const int32_t count = in.Byte() + 4;
        const uint8_t v = in.Byte();
        if (count > left) return false;
        std::memset(out, v, size_t(count));
        x += count;
      } else {
        if (!in.Has(1)) return false;
        const int32_t count = in.Byte() + 3;
        const uint8_t* source = c == 0xFE ? twoAbove : above;
        if (source == nullptr || count > left) return false;
        std::memcpy(out, source + x, size_t(count));
        x += count;
      }
    }
  }
  return true;
}

}  // namespace imagereaderdll
