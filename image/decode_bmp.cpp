// The BMP decoder.
//
// Read from the file: bit depth (u16 at 28), width (i32 at 18), height (i32 at 22), colours used
// (u32 at 46). The pixel data starts at 54 (depths 24 and 32) or after a colour table of 4-byte
// entries (depth 8: colours used, 256 when 0); the file header's data offset is not read. Rows
// are stored from the bottom up, each padded to a multiple of 4 bytes. Depth 8 makes an alpha
// mask (white, alpha = value), 24 a colour picture, 32 a colour picture whose fourth byte is
// ignored.
#include <cstring>
#include <memory>

#include "image/image_reader.h"

namespace imagereader {

namespace {

constexpr int32_t kBmpHeaderBytes = 54;

uint32_t BmpU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

ISurface* CDecodeBMP::Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size) {
  if (maker == nullptr || data == nullptr || size < kBmpHeaderBytes) return nullptr;
  const int32_t depth = int32_t(uint32_t(data[28]) | uint32_t(data[29]) << 8);
  const int32_t width = int32_t(BmpU32(data + 18));
  const int32_t height = int32_t(BmpU32(data + 22));
  const uint32_t coloursUsed = BmpU32(data + 46);
  int64_t offset = kBmpHeaderBytes;
  if (depth == 8) {
    offset += 4 * int64_t(coloursUsed != 0 ? coloursUsed : 256);
  } else if (depth != 24 && depth != 32) {
    return nullptr;
  }
  // A top-down BMP (negative height) fails here, as the canvas maker would refuse it.
  if (!IsPictureSizeAllowed(width, height)) return nullptr;
  const int64_t bytesPerPixel = depth / 8;
  const int64_t rowBytes = (bytesPerPixel * width + 3) & ~int64_t(3);
  // Every row must lie inside the data; the last one may lack its padding.
  if (offset + rowBytes * (height - 1) + bytesPerPixel * width > size) return nullptr;

  ISurface* made = depth == 8    ? maker->CreateAlphaSurface(width, height)
                   : depth == 24 ? maker->CreatePixelSurface(width, height, 32)
                                 : maker->CreateSurface(width, height, 32);
  if (made == nullptr) return nullptr;
  auto surface = common::Ref<ISurface>::Adopt(made);
  uint8_t* const base = surface->GetPixelAddress(0, 0);
  const size_t pitch = size_t(surface->GetPitch());
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* src = data + offset + rowBytes * row;
    uint8_t* dst = base + size_t(height - 1 - row) * pitch;
    if (depth == 8) {
      for (int32_t x = 0; x < width; ++x, dst += 4) {
        dst[0] = dst[1] = dst[2] = 255;
        dst[3] = src[x];
      }
    } else {
      const size_t step = size_t(bytesPerPixel);
      for (int32_t x = 0; x < width; ++x, src += step, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
      }
    }
  }
  return surface.Detach();
}

}  // namespace imagereader
