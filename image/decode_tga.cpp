// The TGA decoder: image types 2 (true colour) and 10 (run-length true colour), 24 or 32 bits.
//
// Read from the 18-byte header: image type (byte 2), width (u16 at 12), height (u16 at 14),
// pixel depth (byte 16). The ID field, the colour-map fields and the image descriptor (with its
// origin bits) are not read: pixel data starts at byte 18 and rows always run from the bottom
// of the picture up. Pixels are B, G, R (and A at depth 32). A type 10 packet starts with a byte
// h of count (h & 127) + 1: from 128 up one pixel follows that is repeated, below it count
// pixels follow. A packet that runs past the end of its row fails the picture.
#include <cstring>
#include <memory>

#include "image/image_reader.h"

namespace imagereader {

namespace {

constexpr int32_t kTgaHeaderBytes = 18;

template <int kBytes>
inline void TgaPut(uint8_t* dst, const uint8_t* src) {
  dst[0] = src[2];
  dst[1] = src[1];
  dst[2] = src[0];
  dst[3] = kBytes == 4 ? src[3] : 255;
}

template <int kBytes>
bool TgaReadRows(const uint8_t* data, int64_t size, bool packed, int32_t width, int32_t height,
                 uint8_t* base, size_t pitch) {
  int64_t pos = kTgaHeaderBytes;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* dst = base + size_t(height - 1 - row) * pitch;
    if (!packed) {
      if (pos + int64_t(width) * kBytes > size) return false;
      const uint8_t* src = data + pos;
      for (int32_t x = 0; x < width; ++x, src += kBytes, dst += 4) TgaPut<kBytes>(dst, src);
      pos += int64_t(width) * kBytes;
      continue;
    }
    int32_t left = width;
    while (left > 0) {
      if (pos >= size) return false;
      const uint8_t h = data[pos++];
      const int32_t count = (h & 127) + 1;
      if (count > left) return false;
      if (h >= 128) {
        if (pos + kBytes > size) return false;
        const uint8_t* src = data + pos;
        for (int32_t i = 0; i < count; ++i, dst += 4) TgaPut<kBytes>(dst, src);
        pos += kBytes;
      } else {
        if (pos + int64_t(count) * kBytes > size) return false;
        const uint8_t* src = data + pos;
        for (int32_t i = 0; i < count; ++i, src += kBytes, dst += 4) TgaPut<kBytes>(dst, src);
        pos += int64_t(count) * kBytes;
      }
      left -= count;
    }
  }
  return true;
}

}  // namespace

ISurface* CDecodeTGA::Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size) {
  if (maker == nullptr || data == nullptr || size < 17) return nullptr;
  const uint8_t type = data[2];
  const int32_t width = int32_t(data[12]) | int32_t(data[13]) << 8;
  const int32_t height = int32_t(data[14]) | int32_t(data[15]) << 8;
  const uint8_t depth = data[16];
  if ((type != 2 && type != 10) || (depth != 24 && depth != 32)) return nullptr;
  if (!IsPictureSizeAllowed(width, height)) return nullptr;
  // The fewest bytes the rows can take (full packets of 128 for type 10): a picture that cannot
  // fit into the data is refused before its surface is made.
  const int64_t bytes = depth / 8;
  const int64_t least = type == 2 ? int64_t(width) * height * bytes
                                  : int64_t((width + 127) / 128) * height * (1 + bytes);
  if (kTgaHeaderBytes + least > size) return nullptr;
  ISurface* made = depth == 24 ? maker->CreatePixelSurface(width, height, 32)
                               : maker->CreateSurface(width, height, 32);
  if (made == nullptr) return nullptr;
  auto surface = common::Ref<ISurface>::Adopt(made);
  uint8_t* const base = surface->GetPixelAddress(0, 0);
  const size_t pitch = size_t(surface->GetPitch());
  const bool packed = type == 10;
  const bool ok = depth == 24 ? TgaReadRows<3>(data, size, packed, width, height, base, pitch)
                              : TgaReadRows<4>(data, size, packed, width, height, base, pitch);
  return ok ? surface.Detach() : nullptr;
}

}  // namespace imagereader
