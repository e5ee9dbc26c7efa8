// Fonts: the Windows face names the game data uses reach installed faces, the character height
// is the cell height, and text lands as aliased white ink inside its cell.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

std::string Gbk(const char* utf8) {
  return FromUtf8(utf8, CodePage::Gbk);
}

// An 8-bit buffer with room around the cell being drawn.
struct Canvas {
  Canvas(int32_t w, int32_t h, uint8_t fill = 0)
      : width(w), height(h), pitch((w + 15) & ~15), pixels(size_t(pitch) * h, fill) {}
  uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * pitch + x]; }
  uint8_t* data() { return pixels.data(); }
  // Ink (255) inside [x0, x1) x [y0, y1), and ink anywhere.
  int Ink(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int n = 0;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int32_t x = std::max(x0, 0); x < std::min(x1, width); ++x) n += at(x, y) == 255;
    return n;
  }
  int Ink() const { return Ink(0, 0, width, height); }
  int32_t width, height, pitch;
  std::vector<uint8_t> pixels;
};

TEST(Font, FaceTableMapsTheGameFacesToInstalledOnes) {
  const struct {
    const char* windowsName;
    std::vector<std::string> accepted;
  } cases[] = {
      {"黑体", {"WenQuanYi Zen Hei Mono"}},
      {"SimHei", {"WenQuanYi Zen Hei Mono"}},
      {"simhei", {"WenQuanYi Zen Hei Mono"}},
      {"宋体", {"WenQuanYi Zen Hei Mono", "AR PL UMing CN"}},
      {"NSimSun", {"WenQuanYi Zen Hei Mono", "AR PL UMing CN"}},
      {"ＭＳ ゴシック", {"IPAGothic"}},
      {"MS Gothic", {"IPAGothic"}},
      {"ＭＳ Ｐゴシック", {"IPAPGothic"}},
      {"ＭＳ 明朝", {"IPAMincho", "IPAGothic"}},
      {"Some Face", {"Some Face"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowsName);
    const std::string mapped = MapFaceName(Gbk(c.windowsName));
    EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), mapped), c.accepted.end()) << mapped;
  }
  // The faces the table names are the ones fontconfig hands out.
  for (const char* name : {"黑体", "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "宋体"}) {
    auto font = Font::Open(Gbk(name), 16);
    ASSERT_NE(font, nullptr) << name;
    EXPECT_EQ(font->FamilyName(), MapFaceName(Gbk(name))) << name;
    EXPECT_FALSE(font->FilePath().empty());
  }
}

TEST(Font, FixedPitchFacesSetLettersInHalfTheHeight) {
  // The Windows Gothic and Ming faces are fixed-pitch and the height is the em: a full-width
  // character advances by the height, a half-width letter, narrow or wide, by half of it.
  for (const char* face : {"黑体", "宋体", "ＭＳ ゴシック"}) {
    for (const int32_t height : {16, 24, 64}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      auto font = Font::Open(Gbk(face), height);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->TextExtent(Gbk("中")), height);
      for (const char* letter : {"l", "i", "W", "M", "a", "1"}) {
        EXPECT_EQ(font->TextExtent(letter), height / 2) << letter;
      }
    }
  }
}

TEST(Font, UnknownFaceFallsBackToAChineseFace) {
  auto font = Font::Open(Gbk("没有这个字体"), 24);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->FamilyName().empty());
  Canvas canvas(48, 48);
  font->DrawText(Gbk("黑"), canvas.data(), canvas.width, canvas.height, canvas.pitch, 0, 0);
  // A real glyph, not an empty missing-character box outline.
  EXPECT_GT(canvas.Ink(), 24 * 3);
}

TEST(Font, CharacterHeightIsAscentPlusDescent) {
  for (int32_t height : {12, 16, 24, 32, 64}) {
    for (const char* face : {"黑体", "ＭＳ ゴシック"}) {
      auto font = Font::Open(Gbk(face), height);
      ASSERT_NE(font, nullptr);
      const FontMetrics m = font->Metrics();
      EXPECT_NEAR(m.ascent + m.descent, height, 1) << face << " " << height;
      EXPECT_EQ(m.height, m.ascent + m.descent);
      EXPECT_GT(m.ascent, m.descent);
    }
  }
  // A negative height means the same character height; 0 still gives a usable font.
  auto negative = Font::Open(Gbk("黑体"), -32);
  ASSERT_NE(negative, nullptr);
  EXPECT_NEAR(negative->Metrics().height, 32, 1);
  auto zero = Font::Open(Gbk("黑体"), 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_GT(zero->Metrics().height, 0);
}

TEST(Font, GlyphsInkOnlyTheirCell) {
  const struct {
    const char* text;
    int32_t height;
  } cases[] = {{"黑", 16}, {"黑", 32}, {"A", 16}, {"A", 32}, {"g", 32}, {"」", 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.height));
    auto font = Font::Open(Gbk("黑体"), c.height);
    ASSERT_NE(font, nullptr);
    const std::string text = Gbk(c.text);
    const int32_t advance = font->TextExtent(text);
    EXPECT_GT(advance, 0);
    EXPECT_LE(advance, c.height + 1);
    const int32_t x = 10, y = 7;
    Canvas canvas(advance + 30, c.height + 30);
    font->DrawText(text, canvas.data(), canvas.width, canvas.height, canvas.pitch, x, y);
    const int inside = canvas.Ink(x, y, x + advance, y + c.height);
    EXPECT_GT(inside, c.height / 2);
    EXPECT_EQ(canvas.Ink(), inside);
    // Aliased: nothing between blank and ink.
    for (uint8_t v : canvas.pixels) ASSERT_TRUE(v == 0 || v == 255);
  }
  // A full-width character fills the height of its cell far more than a Latin capital.
  auto font = Font::Open(Gbk("黑体"), 32);
  EXPECT_GT(font->TextExtent(Gbk("黑")), font->TextExtent(Gbk("A")));
}

TEST(Font, InkIsTheLargerOfOldAndNew) {
  auto font = Font::Open(Gbk("黑体"), 24);
  ASSERT_NE(font, nullptr);
  Canvas canvas(40, 40, 100);
  font->DrawText(Gbk("黑"), canvas.data(), canvas.width, canvas.height, canvas.pitch, 4, 4);
  int ink = 0;
  for (uint8_t v : canvas.pixels) {
    ASSERT_TRUE(v == 100 || v == 255);
    ink += v == 255;
  }
  EXPECT_GT(ink, 24);
}

TEST(Font, DoubleByteCharactersAreReadAsOne) {
  auto font = Font::Open(Gbk("黑体"), 32);
  ASSERT_NE(font, nullptr);
  const int32_t a = font->TextExtent("A");
  const int32_t hei = font->TextExtent(Gbk("黑"));
  EXPECT_EQ(font->TextExtent(Gbk("A黑A")), 2 * a + hei);
  // Two characters drawn in a row: the second starts one advance later.
  Canvas one(100, 40), two(100, 40);
  font->DrawText(Gbk("黑"), one.data(), one.width, one.height, one.pitch, hei, 0);
  font->DrawText(Gbk("A黑"), two.data(), two.width, two.height, two.pitch, hei - a, 0);
  EXPECT_EQ(one.Ink(hei, 0, 2 * hei, 40), two.Ink(hei, 0, 2 * hei, 40));
  EXPECT_EQ(two.Ink(0, 0, hei - a, 40), 0);
}

TEST(Font, DrawingIsClippedToTheBuffer) {
  auto font = Font::Open(Gbk("黑体"), 32);
  ASSERT_NE(font, nullptr);
  Canvas full(64, 64);
  font->DrawText(Gbk("黑"), full.data(), full.width, full.height, full.pitch, 16, 16);
  // The same glyph 16 pixels up and left, into a 16 x 16 buffer: only its first quarter shows,
  // identical to that quarter of the full drawing (ASan checks nothing is written outside).
  Canvas part(16, 16);
  font->DrawText(Gbk("黑"), part.data(), part.width, part.height, part.pitch, 0, 0);
  Canvas shifted(16, 16);
  font->DrawText(Gbk("黑"), shifted.data(), shifted.width, shifted.height, shifted.pitch, -16, -16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(shifted.at(x, y), full.at(x + 32, y + 32));
  EXPECT_GT(part.Ink(), 0);
}

TEST(Font, UnderlineAndStrikeOutDrawFullRows) {
  const int32_t h = 32;
  auto plain = Font::Open(Gbk("黑体"), h);
  auto lined = Font::Open(Gbk("黑体"), h, 400, true, false);
  auto struck = Font::Open(Gbk("黑体"), h, 400, false, true);
  ASSERT_TRUE(plain && lined && struck);
  const std::string text = Gbk("  ");  // spaces: any full row comes from a line
  const int32_t extent = plain->TextExtent(text);
  ASSERT_GT(extent, 0);
  const int32_t ascent = plain->Metrics().ascent;
  auto fullRows = [&](Font& font, int32_t from, int32_t to) {
    Canvas canvas(extent + 20, h + 20);
    font.DrawText(text, canvas.data(), canvas.width, canvas.height, canvas.pitch, 10, 10);
    int rows = 0;
    for (int32_t y = 10 + from; y < 10 + to; ++y)
      rows += canvas.Ink(10, y, 10 + extent, y + 1) == extent;
    // Nothing beside the text.
    EXPECT_EQ(canvas.Ink(0, 0, 10, canvas.height) +
                  canvas.Ink(10 + extent, 0, canvas.width, canvas.height),
              0);
    return rows;
  };
  EXPECT_EQ(fullRows(*plain, 0, h), 0);
  EXPECT_GE(fullRows(*lined, ascent, h), 1);  // below the baseline
  EXPECT_EQ(fullRows(*lined, 0, ascent), 0);
  EXPECT_GE(fullRows(*struck, 0, ascent), 1);  // above it
  EXPECT_EQ(fullRows(*struck, ascent, h), 0);
}

TEST(Font, BoldWeightInksMore) {
  auto normal = Font::Open(Gbk("黑体"), 32, 400);
  auto bold = Font::Open(Gbk("黑体"), 32, 700);
  ASSERT_TRUE(normal && bold);
  Canvas a(80, 48), b(80, 48);
  normal->DrawText(Gbk("黑"), a.data(), a.width, a.height, a.pitch, 0, 0);
  bold->DrawText(Gbk("黑"), b.data(), b.width, b.height, b.pitch, 0, 0);
  EXPECT_GT(b.Ink(), a.Ink());
}

}  // namespace
}  // namespace platform
