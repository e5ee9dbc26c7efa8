// The BMP writer (layout in bitmap_file.h).
#include "host/bitmap_file.h"

#include <cstring>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/surface.h"

namespace tarn {

namespace {

// Builds the whole picture in one zeroed buffer and saves it with a single call. The two Put
// helpers store little-endian numbers at fixed offsets and check no bounds, so the buffer must
// have its full size first. Header fields and row padding that are not written stay 0.
void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool WriteBitmapFile(const std::string& path, ISurface* surface) {
  if (surface == nullptr) return false;
  const int32_t width = surface->GetWidth();
  const int32_t height = surface->GetHeight();
  const int32_t depth = surface->GetBitsPerPixel();
  if (width < 1 || height < 1 || (depth != 32 && depth != 24)) return false;

  constexpr uint32_t kHeaderBytes = 54;
  // A width of 5 gives 15 + 3 = 18, rounded down to 16: one padding byte per row.
  const uint32_t rowSize = BitmapRowSize(width);
  const uint64_t imageSize = uint64_t(rowSize) * uint64_t(height);
  // The size is passed on as an int32_t below, so a larger file is refused before the buffer is
  // allocated.
  if (kHeaderBytes + imageSize > uint64_t(INT32_MAX)) return false;

  std::vector<uint8_t> file(kHeaderBytes + size_t(imageSize), 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, uint32_t(kHeaderBytes + imageSize));
  PutU32(file, 10, kHeaderBytes);
  PutU32(file, 14, 40);
  PutU32(file, 18, uint32_t(width));
  PutU32(file, 22, uint32_t(height));
  PutU16(file, 26, 1);
  PutU16(file, 28, 24);
  PutU32(file, 34, uint32_t(imageSize));

  uint8_t* row = file.data() + kHeaderBytes;
  for (int32_t y = height - 1; y >= 0; --y, row += rowSize) {
    const uint8_t* source = surface->GetPixelAddress(0, y);
    if (depth == 24) {
      std::memcpy(row, source, size_t(width) * 3);
      continue;
    }
    for (int32_t x = 0; x < width; ++x, source += 4) {
      // Red and blue swap places and the fourth byte is dropped: 10 20 30 40 becomes 30 20 10.
      row[x * 3 + 0] = source[2];
      row[x * 3 + 1] = source[1];
      row[x * 3 + 2] = source[0];
    }
  }
  return filesystem::SaveFile(path, file.data(), int32_t(file.size()));
}

}  // namespace tarn
