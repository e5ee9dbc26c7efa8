/*
 * Writes font pack files with a header, an index, an optional gap and then the compressed glyphs.
 * Optional fields replace single numbers in the output without moving anything, so a test can make
 * the index disagree with the data.
 */
#include "tests/support/font_pack_writer.h"

#include "tests/support/le_bytes.h"

namespace testsupport {

std::vector<uint8_t> FontPackFile(const FontPackFields& fields,
                                  const std::vector<FontPackFont>& fonts) {
  // Index bytes from the table: i32 font count; per font i32 size count; per size u32 size and
  // i32 glyph count; per glyph u16 width, u32 offset, i32 compressed size.
  size_t indexBytes = 4;
  for (const FontPackFont& font : fonts) {
    indexBytes += 4;
    for (const FontPackSize& size : font.sizes) indexBytes += 8 + 10 * size.glyphs.size();
  }
  // Offsets count from the start of the file, so the index is measured first. The 16 needs a
  // four-character magic. One font with one size and two glyphs has 4 + 4 + 8 + 20 = 36 index
  // bytes, which puts the first glyph at 52 without a gap.
  uint32_t at = uint32_t(16 + indexBytes + fields.gap.size());

  LeBytes file;
  file.Chars(fields.magic)
      .U32(fields.version)
      .U32(fields.unexamined)
      .U32(fields.indexSize.value_or(uint32_t(indexBytes)))
      .I32(fields.fontCount.value_or(int32_t(fonts.size())));
  std::vector<uint8_t> data;
  for (const FontPackFont& font : fonts) {
    file.I32(font.sizeCount.value_or(int32_t(font.sizes.size())));
    for (const FontPackSize& size : font.sizes) {
      file.U32(size.size).I32(size.glyphCount.value_or(int32_t(size.glyphs.size())));
      for (const FontPackGlyph& glyph : size.glyphs) {
        file.U16(glyph.width)
            .U32(glyph.offset.value_or(at))
            .I32(glyph.compressedSize.value_or(int32_t(glyph.packed.size())));
        data.insert(data.end(), glyph.packed.begin(), glyph.packed.end());
        at += uint32_t(glyph.packed.size());
      }
    }
  }
  return file.Raw(fields.gap).Raw(data).bytes;
}

std::vector<uint8_t> FontPackBits(const std::vector<std::string>& rowsTopDown, bool pad) {
  const size_t width = rowsTopDown.empty() ? 0 : rowsTopDown[0].size();
  // Rounds up to whole bytes, then to a multiple of 4: width 10 needs 2 bytes and gets 4.
  const size_t rowBytes = width == 0 ? 0 : ((width + 7) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> bits;
  // Stores the bottom row first. The first row sets the width, so no other may be shorter.
  for (size_t r = rowsTopDown.size(); r-- > 0;) {
    std::vector<uint8_t> row(rowBytes, pad ? 0xFF : 0x00);
    for (size_t x = 0; x < rowBytes * 8; ++x) {
      // Bits past the width take the value of `pad`.
      const bool ink = x < width ? rowsTopDown[r][x] == '#' : pad;
      const uint8_t mask = uint8_t(0x80 >> (x % 8));
      row[x / 8] = ink ? uint8_t(row[x / 8] | mask) : uint8_t(row[x / 8] & ~mask);
    }
    bits.insert(bits.end(), row.begin(), row.end());
  }
  return bits;
}

FontPackGlyph FontPackGlyphOf(const std::vector<std::string>& rowsTopDown, bool pad) {
  FontPackGlyph glyph;
  glyph.width = uint16_t(rowsTopDown.empty() ? 0 : rowsTopDown[0].size());
  glyph.packed = DeflateBest(FontPackBits(rowsTopDown, pad));
  return glyph;
}

}  // namespace testsupport
