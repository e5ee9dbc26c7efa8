// Feeds arbitrary files to the font pack reader: opens the bytes as a pack, asks every font for
// its nearest sizes and reads and expands the first and last glyphs of every size. A glyph that
// reads must have exactly its bitmap size and expand into the text creator's cell; a code found
// from a glyph index must map back to that index.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "fuzz/fuzz_support.h"
#include "image/external_font_pack.h"
#include "platform/host_path.h"

namespace {

// The character code of a glyph index (the inverse of textsurface::GetGlyphIndex).
int32_t CodeOfGlyphIndex(int32_t index) {
  if (index < 95) return 0x20 + index;
  if (index < 158) return index + 0x42;
  const int32_t row = (index - 158) / 188;
  const int32_t cell = (index - 158) % 188;
  const int32_t lead = row < 31 ? 0x81 + row : 0xE0 + row - 31;
  const int32_t trail = 0x40 + cell + (cell >= 0x3F ? 1 : 0);
  return lead * 256 + trail;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> PackedBits(uint32_t width, uint32_t rows, uint8_t fill) {
  const uint32_t rowBytes = ((width + 7) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> bits(size_t(rowBytes) * rows, fill);
  uLongf packedSize = compressBound(uLong(bits.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, bits.data(), uLong(bits.size()), 9);
  packed.resize(packedSize);
  return packed;
}

// A valid pack: one font per entry of `sizes`, each size with `glyphs` glyphs of width 10.
std::vector<uint8_t> SeedPack(const std::vector<std::vector<uint32_t>>& fonts, uint32_t glyphs) {
  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
  uint32_t indexSize = 4;
  for (const auto& sizes : fonts) indexSize += 4 + uint32_t(sizes.size()) * (8 + 10 * glyphs);
  PutLe(index, uint32_t(fonts.size()), 4);
  for (const auto& sizes : fonts) {
    PutLe(index, uint32_t(sizes.size()), 4);
    for (uint32_t size : sizes) {
      PutLe(index, size, 4);
      PutLe(index, glyphs, 4);
      for (uint32_t g = 0; g < glyphs; ++g) {
        const std::vector<uint8_t> packed = PackedBits(10, size, uint8_t(0x5A + g));
        PutLe(index, 10, 2);
        PutLe(index, 16 + indexSize + uint32_t(data.size()), 4);
        PutLe(index, uint32_t(packed.size()), 4);
        data.insert(data.end(), packed.begin(), packed.end());
      }
    }
  }
  std::vector<uint8_t> file = {'F', 'N', 'A', 0};
  PutLe(file, 0, 4);
  PutLe(file, 0, 4);
  PutLe(file, indexSize, 4);
  file.insert(file.end(), index.begin(), index.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

void ProbeGlyph(textsurface::CExternalFontPack& pack, int32_t font, int32_t size, int32_t index) {
  const int32_t code = CodeOfGlyphIndex(index);
  if (textsurface::GetGlyphIndex(code) != index) __builtin_trap();
  int32_t measured = -1;
  const bool known = pack.GetGlyphWidth(font, size, code, &measured);
  int32_t width = -1;
  std::vector<uint8_t> bitmap;
  if (!pack.GetGlyph(font, size, code, &width, &bitmap)) return;
  if (!known || width != measured) __builtin_trap();
  if (bitmap.size() != uint64_t(textsurface::GlyphRowBytes(width)) * uint64_t(size)) {
    __builtin_trap();
  }
  // The text creator's cell for a size that is four times a display size.
  if (size % 4 != 0) return;
  const int32_t cellWidth = (width + 3) / 4 * 4;
  const int32_t pitch = (cellWidth + 3) & ~3;
  std::vector<uint8_t> buffer(size_t(pitch) * size_t(size));
  if (!textsurface::ExpandGlyphBits(bitmap.data(), bitmap.size(), width, size, buffer.data(), pitch,
                                    cellWidth)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(
      {SeedPack({{16, 32}}, 3), SeedPack({{8}, {}, {64, 96, 128}}, 2), SeedPack({}, 0)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const std::string folder = fuzzsupport::ScratchFolder();
    return platform::HostToEnginePath(folder) + "\\pack.fnl";
  }();
  static const std::string hostPath = fuzzsupport::ScratchFolder() + "/pack.fnl";
  if (!fuzzsupport::WriteScratchFile(hostPath, data, size)) return 0;

  textsurface::CExternalFontPack pack;
  pack.Open(path);
  const auto& fonts = pack.fonts();
  for (int32_t f = 0; f < int32_t(fonts.size()) && f < 16; ++f) {
    pack.GetNearestSize(f, 0);
    pack.GetNearestSize(f, 96);
    const auto& sizes = fonts[size_t(f)].sizes;
    for (size_t s = 0; s < sizes.size() && s < 16; ++s) {
      if (sizes[s].size > 0x7FFFFFFFu) continue;
      const int32_t sizeValue = int32_t(sizes[s].size);
      const int32_t count = int32_t(std::min<size_t>(sizes[s].glyphs.size(), 8994));
      for (int32_t g = 0; g < count && g < 8; ++g) ProbeGlyph(pack, f, sizeValue, g);
      for (int32_t g = std::max(8, count - 4); g < count; ++g) ProbeGlyph(pack, f, sizeValue, g);
    }
  }
  pack.Close();
  return 0;
}
