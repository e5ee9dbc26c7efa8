// The font pack: packs laid down field by field from the format's table open, answer sizes and
// glyph records, inflate glyphs that expand pixel for pixel; damaged and hostile packs give
// missing glyphs and nothing worse.
#include "image/external_font_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/font_pack_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::FontPackBits;
using testsupport::FontPackFields;
using testsupport::FontPackFile;
using testsupport::FontPackFont;
using testsupport::FontPackGlyph;
using testsupport::FontPackGlyphOf;
using testsupport::FontPackSize;
using textsurface::CExternalFontPack;

class FontPackTest : public ::testing::Test {
 protected:
  // Writes the pack as "pack.fnl" and returns its engine path.
  std::string Write(const std::vector<uint8_t>& bytes) {
    dir_.WriteFile("pack.fnl", std::string(bytes.begin(), bytes.end()));
    return dir_.engine() + "\\pack.fnl";
  }
  bool OpenPack(const FontPackFields& fields, const std::vector<FontPackFont>& fonts) {
    return pack_.Open(Write(FontPackFile(fields, fonts)));
  }

  testsupport::TempDir dir_;
  CExternalFontPack pack_;
};

FontPackSize SizeOf(uint32_t size, std::vector<FontPackGlyph> glyphs) {
  FontPackSize entry;
  entry.size = size;
  entry.glyphs = std::move(glyphs);
  return entry;
}

// A size entry whose glyph k has width k and no data: a found record names its own index.
FontPackSize NumberedGlyphs(uint32_t size, int32_t count) {
  FontPackSize entry;
  entry.size = size;
  for (int32_t k = 0; k < count; ++k) {
    FontPackGlyph glyph;
    glyph.width = uint16_t(k);
    entry.glyphs.push_back(glyph);
  }
  return entry;
}

// Deterministic glyph rows of the width: ink where a hash bit says so.
std::vector<std::string> PatternRows(int32_t width, int32_t rows) {
  std::vector<std::string> out;
  for (int32_t r = 0; r < rows; ++r) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t h = uint32_t(r * 131 + x * 7 + width) * 2654435761u;
      row.push_back((h >> 28) & 1 ? '#' : '.');
    }
    out.push_back(row);
  }
  return out;
}

TEST(FontPackCodes, GlyphIndexFollowsShiftJisOrder) {
  const struct {
    int32_t code;
    int32_t index;
  } cases[] = {
      {0x20, 0},
      {0x41, 33},
      {0x7E, 94},
      {0xA1, 95},
      {0xDF, 157},
      {0x8140, 158},
      {0x817E, 220},
      {0x8180, 221},
      {0x81FC, 345},
      {0x8240, 346},
      {0x9FFC, 5985},
      {0xE040, 5986},
      {0xEFFC, 8993},
      // No glyph: a bad trail byte, another single byte, another lead byte, out of range.
      {0x817F, -1},
      {0x813F, -1},
      {0x81FD, -1},
      {0x1F, -1},
      {0x7F, -1},
      {0x80, -1},
      {0xA0, -1},
      {0xE0, -1},
      {0xFD, -1},
      {0x8040, -1},
      {0xA040, -1},
      {0xF040, -1},
      {0, -1},
      {-1, -1},
      {0x18140, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textsurface::GetGlyphIndex(c.code), c.index) << std::hex << c.code;
  }
}

TEST(FontPackCodes, CharCodeOfOneOrTwoBytes) {
  EXPECT_EQ(textsurface::GetCharCode("A"), 0x41);
  EXPECT_EQ(textsurface::GetCharCode("\xFF"), 0xFF);
  EXPECT_EQ(textsurface::GetCharCode("\x81\x40"), 0x8140);
  EXPECT_EQ(textsurface::GetCharCode("\xE0\xFC"), 0xE0FC);
  EXPECT_EQ(textsurface::GetCharCode(""), 0);
  EXPECT_EQ(textsurface::GetCharCode("abc"), 0);
}

TEST_F(FontPackTest, NearestSizeIsTheFirstNotSmallerOrTheLast) {
  FontPackFont font;
  for (uint32_t size : {64u, 96u, 128u}) font.sizes.push_back(NumberedGlyphs(size, 1));
  ASSERT_TRUE(OpenPack({}, {font, FontPackFont{}}));
  const struct {
    int32_t font, wanted, nearest;
  } cases[] = {
      {0, 80, 96}, {0, 200, 128}, {0, 64, 64}, {0, 0, 64},
      {0, -5, 64}, {0, 97, 128},  {1, 64, 0},  // a font without sizes
      {2, 64, 0},  {-1, 64, 0},                // font numbers the pack does not have
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_.GetNearestSize(c.font, c.wanted), c.nearest) << c.font << " " << c.wanted;
  }
}

TEST_F(FontPackTest, RecordsAreFoundByCodeAtTheExactSize) {
  FontPackFont font;
  font.sizes.push_back(NumberedGlyphs(32, 3));
  font.sizes.push_back(NumberedGlyphs(64, 5987));  // up to glyph 5986, code 0xE040
  ASSERT_TRUE(OpenPack({}, {font}));
  ASSERT_EQ(pack_.fonts().size(), 1u);
  const textsurface::CExternalFontBySize& bySize = pack_.fonts()[0].sizes[1];
  for (const auto& [code, index] :
       {std::pair{0x41, 33}, {0x8140, 158}, {0x8180, 221}, std::pair{0xE040, 5986}}) {
    const textsurface::CExternalCompressedFont* record = bySize.FindGlyph(code);
    ASSERT_NE(record, nullptr) << std::hex << code;
    EXPECT_EQ(record->width, index);
    int32_t width = -1;
    EXPECT_TRUE(pack_.GetGlyphWidth(0, 64, code, &width));
    EXPECT_EQ(width, index);
  }
  EXPECT_EQ(bySize.FindGlyph(0x817F), nullptr);  // bad trail byte
  EXPECT_EQ(bySize.FindGlyph(0xE041), nullptr);  // index 5987, past the glyph count
  int32_t width = -1;
  EXPECT_TRUE(pack_.GetGlyphWidth(0, 32, 0x22, &width));
  EXPECT_EQ(width, 2);
  EXPECT_FALSE(pack_.GetGlyphWidth(0, 32, 0x23, &width));  // index 3 of 3 glyphs
  EXPECT_FALSE(pack_.GetGlyphWidth(0, 48, 0x20, &width));  // no size 48: lookups are exact
  EXPECT_FALSE(pack_.GetGlyphWidth(1, 32, 0x20, &width));
  EXPECT_FALSE(pack_.GetGlyphWidth(0, -32, 0x20, &width));
  // A record without data has its width for measuring but no bitmap.
  std::vector<uint8_t> bitmap;
  EXPECT_FALSE(pack_.GetGlyph(0, 64, 0x41, &width, &bitmap));
}

TEST_F(FontPackTest, GlyphsExpandPixelForPixel) {
  // Widths around the byte and the 4-byte row padding; pad bits set in the file.
  const int32_t widths[] = {1, 7, 8, 9, 31, 32, 33};
  const int32_t rows = 12;
  FontPackSize entry;
  entry.size = rows;
  for (int32_t width : widths)
    entry.glyphs.push_back(FontPackGlyphOf(PatternRows(width, rows), true));
  FontPackFont font;
  font.sizes.push_back(entry);
  ASSERT_TRUE(OpenPack({}, {font}));

  for (size_t k = 0; k < std::size(widths); ++k) {
    const int32_t gw = widths[k];
    const std::vector<std::string> expected = PatternRows(gw, rows);
    int32_t width = -1;
    std::vector<uint8_t> bitmap;
    ASSERT_TRUE(pack_.GetGlyph(0, rows, 0x20 + int32_t(k), &width, &bitmap)) << gw;
    EXPECT_EQ(width, gw);
    EXPECT_EQ(bitmap, FontPackBits(expected, true));

    // The creator's cell: 4w columns for w = ceil(gw / 4), rows padded to a 4-byte pitch plus
    // bytes past it that must stay untouched.
    const int32_t cellWidth = (gw + 3) / 4 * 4;
    const int32_t pitch = cellWidth + 4;
    std::vector<uint8_t> buffer(size_t(pitch) * rows, 0xCC);
    ASSERT_TRUE(textsurface::ExpandGlyphBits(bitmap.data(), bitmap.size(), gw, rows, buffer.data(),
                                             pitch, cellWidth));
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < pitch; ++x) {
        const uint8_t want =
            x < gw ? (expected[size_t(y)][size_t(x)] == '#' ? 255 : 0) : (x < cellWidth ? 0 : 0xCC);
        ASSERT_EQ(buffer[size_t(y) * pitch + x], want) << "width " << gw << " at " << x << "," << y;
      }
    }
  }
}

TEST(FontPackExpand, RefusesBitmapsOfTheWrongSizeAndNarrowBuffers) {
  const std::vector<uint8_t> bits = FontPackBits(PatternRows(9, 4));  // 4 rows of 4 bytes
  std::vector<uint8_t> buffer(16 * 4, 0xCC);
  const std::vector<uint8_t> untouched = buffer;
  const struct {
    size_t size;
    int32_t rows, width, pitch;
  } cases[] = {
      {bits.size() - 1, 4, 12, 16},  // a byte short
      {bits.size(), 3, 12, 16},      // more data than rows
      {bits.size(), 5, 12, 16},      // fewer
      {bits.size(), 4, 8, 16},       // the buffer is narrower than the glyph
      {bits.size(), 4, 12, 10},      // the pitch is narrower than the buffer
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(textsurface::ExpandGlyphBits(bits.data(), c.size, 9, c.rows, buffer.data(),
                                              c.pitch, c.width));
    EXPECT_EQ(buffer, untouched);
  }
  EXPECT_TRUE(textsurface::ExpandGlyphBits(bits.data(), bits.size(), 9, 4, buffer.data(), 16, 12));
}

TEST_F(FontPackTest, DamagedGlyphRecordsAreMissingGlyphs) {
  const std::vector<std::string> rows = PatternRows(10, 8);
  const FontPackGlyph good = FontPackGlyphOf(rows);
  std::vector<FontPackGlyph> glyphs(9, good);
  glyphs[1].compressedSize = 0;           // no data
  glyphs[2].compressedSize = -4;          // negative size
  glyphs[3].offset = 0xFFFFFFF0u;         // beyond the file
  glyphs[4].compressedSize = 0x7FFFFFFF;  // runs past the end
  glyphs[5].offset = 0xFFFFFFFFu;         // offset + size wraps 32 bits
  glyphs[5].compressedSize = 2;
  glyphs[6].packed = testsupport::DeflateBest(FontPackBits(PatternRows(10, 7)));  // a row short
  glyphs[7].packed = testsupport::DeflateBest(FontPackBits(PatternRows(10, 9)));  // a row long
  glyphs[8].packed = {0x78, 0x9C, 0x01, 0x02, 0x03, 0x04};                        // not zlib
  FontPackFont font;
  font.sizes.push_back(SizeOf(8, glyphs));
  // A huge size with the widest glyph: a bitmap far beyond any font, refused before allocating.
  FontPackGlyph wide = good;
  wide.width = 0xFFFF;
  font.sizes.push_back(SizeOf(0x7FFFFFFF, {wide}));
  ASSERT_TRUE(OpenPack({}, {font}));

  int32_t width = -1;
  std::vector<uint8_t> bitmap;
  ASSERT_TRUE(pack_.GetGlyph(0, 8, 0x20, &width, &bitmap));
  EXPECT_EQ(bitmap, FontPackBits(rows));
  for (int32_t k = 1; k < 9; ++k) {
    width = -1;
    bitmap = {0xAB};
    EXPECT_FALSE(pack_.GetGlyph(0, 8, 0x20 + k, &width, &bitmap)) << k;
    EXPECT_EQ(width, -1) << k;
    EXPECT_EQ(bitmap, std::vector<uint8_t>{0xAB}) << k;
    EXPECT_TRUE(pack_.GetGlyphWidth(0, 8, 0x20 + k, &width));
    EXPECT_EQ(width, 10);
  }
  EXPECT_EQ(pack_.GetNearestSize(0, 1000), 0x7FFFFFFF);
  EXPECT_FALSE(pack_.GetGlyph(0, 0x7FFFFFFF, 0x20, &width, &bitmap));
  // The good glyph still reads after the failures (the file position is not trusted).
  EXPECT_TRUE(pack_.GetGlyph(0, 8, 0x20, &width, &bitmap));
}

TEST_F(FontPackTest, TruncatedPackKeepsTheGlyphsThatAreWhole) {
  FontPackFont font;
  font.sizes.push_back(
      SizeOf(8, {FontPackGlyphOf(PatternRows(10, 8)), FontPackGlyphOf(PatternRows(20, 8))}));
  std::vector<uint8_t> file = FontPackFile({}, {font});
  file.resize(file.size() - 3);  // the second glyph's stream loses its end
  ASSERT_TRUE(pack_.Open(Write(file)));
  int32_t width = 0;
  std::vector<uint8_t> bitmap;
  EXPECT_TRUE(pack_.GetGlyph(0, 8, 0x20, &width, &bitmap));
  EXPECT_FALSE(pack_.GetGlyph(0, 8, 0x21, &width, &bitmap));
}

TEST_F(FontPackTest, HeadersThatAreRefused) {
  FontPackFont font;
  font.sizes.push_back(NumberedGlyphs(16, 2));
  FontPackFields badMagic;
  badMagic.magic = std::string("FNB\0", 4);
  FontPackFields noNul;
  noNul.magic = "FNAX";
  FontPackFields version1;
  version1.version = 1;
  FontPackFields smallIndex;
  smallIndex.indexSize = 3;
  FontPackFields indexPastEnd;
  indexPastEnd.indexSize = 0xFFFFFFF0u;
  for (const FontPackFields& fields : {badMagic, noNul, version1, smallIndex, indexPastEnd}) {
    EXPECT_FALSE(OpenPack(fields, {font}));
    // The file opened, so the pack stays open and its user does not read it again.
    EXPECT_TRUE(pack_.IsOpen());
    EXPECT_TRUE(pack_.fonts().empty());
    int32_t width = 0;
    EXPECT_FALSE(pack_.GetGlyphWidth(0, 16, 0x20, &width));
  }
  // A header cut short.
  EXPECT_FALSE(
      pack_.Open(Write(testsupport::LeBytes().Chars(std::string("FNA\0", 4)).U32(0).bytes)));
  // The unexamined field may hold anything; the index may be followed by other bytes.
  FontPackFields unusual;
  unusual.unexamined = 0xFFFFFFFFu;
  unusual.gap = {1, 2, 3};
  EXPECT_TRUE(OpenPack(unusual, {font}));
  pack_.Close();
  EXPECT_FALSE(pack_.IsOpen());
  EXPECT_TRUE(pack_.fonts().empty());
}

TEST_F(FontPackTest, MissingFileLeavesThePackClosedToBeTriedAgain) {
  const std::string path = dir_.engine() + "\\pack.fnl";
  EXPECT_FALSE(pack_.Open(path));
  EXPECT_FALSE(pack_.IsOpen());
  EXPECT_EQ(pack_.GetNearestSize(0, 16), 0);
  FontPackFont font;
  font.sizes.push_back(NumberedGlyphs(16, 1));
  Write(FontPackFile({}, {font}));
  EXPECT_TRUE(pack_.Open(path));
  EXPECT_EQ(pack_.GetNearestSize(0, 16), 16);
}

TEST_F(FontPackTest, HostileCountsAreRefusedBeforeSizingAndKeepEarlierRecords) {
  FontPackFont first;
  first.sizes.push_back(SizeOf(8, {FontPackGlyphOf(PatternRows(10, 8))}));
  FontPackFont second;
  second.sizes.push_back(NumberedGlyphs(16, 2));
  const auto withSecond = [&](auto change) {
    FontPackFont damaged = second;
    FontPackFields fields;
    change(fields, damaged);
    return FontPackFile(fields, {first, damaged});
  };
  const std::vector<std::vector<uint8_t>> files = {
      withSecond([](FontPackFields&, FontPackFont& f) { f.sizeCount = 0x7FFFFFFF; }),
      withSecond([](FontPackFields&, FontPackFont& f) { f.sizeCount = -1; }),
      withSecond([](FontPackFields&, FontPackFont& f) { f.sizes[0].glyphCount = 0x7FFFFFFF; }),
      withSecond([](FontPackFields&, FontPackFont& f) { f.sizes[0].glyphCount = -2; }),
      // One glyph more than the index holds.
      withSecond([](FontPackFields&, FontPackFont& f) { f.sizes[0].glyphCount = 3; }),
      // The index ends inside the second font's last record.
      withSecond([](FontPackFields& fields, FontPackFont&) {
        fields.indexSize = 4 + (4 + 8 + 10) + (4 + 8 + 2 * 10) - 1;
      }),
  };
  for (size_t k = 0; k < files.size(); ++k) {
    EXPECT_FALSE(pack_.Open(Write(files[k]))) << k;
    // The first font was read before the damage and stays usable.
    int32_t width = 0;
    std::vector<uint8_t> bitmap;
    EXPECT_TRUE(pack_.GetGlyph(0, 8, 0x20, &width, &bitmap)) << k;
    EXPECT_EQ(bitmap, FontPackBits(PatternRows(10, 8))) << k;
  }
  // A font count that the index cannot hold reads nothing; one that only runs out later keeps
  // the fonts before.
  for (int32_t count : {0x7FFFFFFF, -1, 3}) {
    FontPackFields fields;
    fields.fontCount = count;
    EXPECT_FALSE(OpenPack(fields, {first, second})) << count;
    int32_t width = 0;
    EXPECT_EQ(pack_.GetGlyphWidth(1, 16, 0x21, &width), count == 3) << count;
    if (count != 3) {
      EXPECT_TRUE(pack_.fonts().empty()) << count;
    }
  }
}

}  // namespace
