// The text commands of a construction over the font pack of the text tests (font type 510): pen
// positions and line feeds, the four draw operations, dash runs (width, pen, the right edge, the
// failure of a cell of 0), a character without a glyph, and the character splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/surface.h"
#include "image/text_surface_manager.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/tests/construction_debug_channel.h"
#include "parts/core/tests/text_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using partsengine::CConstructionSurfaceMaker;

uint32_t TextStepPixel(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int32_t TextStepChannel(uint32_t pixel, int k) {
  return int32_t((pixel >> (24 - 8 * k)) & 0xFF);
}

uint32_t TextStepRgba(int32_t r, int32_t g, int32_t b, int32_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

enum class Op { Blend, Copy, AlphaBlend, AlphaPaint };

// One target pixel after a piece pixel is put on it.
uint32_t Put(Op op, bool alphaMap, uint32_t c, uint32_t s) {
  const int32_t u = TextStepChannel(s, 3), t = TextStepChannel(c, 3);
  auto blend = [&](int k) {
    const int32_t d = TextStepChannel(c, k);
    return d + ((TextStepChannel(s, k) - d) * u >> 8);
  };
  switch (op) {
    case Op::Blend:
      return TextStepRgba(blend(0), blend(1), blend(2), t);
    case Op::Copy:
      return alphaMap ? s : (s & 0xFFFFFF00u) | uint32_t(t);
    case Op::AlphaBlend:
      return TextStepRgba(blend(0), blend(1), blend(2), std::max(t, u));
    case Op::AlphaPaint:
      return (c & 0xFFFFFF00u) | uint32_t(u);
  }
  return 0;
}

// A picture worked out on the side: pieces put at positions, clipped, read from their top-left.
struct Canvas {
  int32_t w, h;
  std::vector<uint32_t> px;
  void Put(Op op, bool alphaMap, ISurface* piece, int32_t x, int32_t y, int32_t pw, int32_t ph) {
    ASSERT_NE(piece, nullptr);
    pw = std::min(pw, piece->GetWidth());
    ph = std::min(ph, piece->GetHeight());
    for (int32_t j = 0; j < ph; ++j) {
      for (int32_t i = 0; i < pw; ++i) {
        const int32_t tx = x + i, ty = y + j;
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        uint32_t& c = px[size_t(ty * w + tx)];
        c = ::Put(op, alphaMap, c, TextStepPixel(piece, i, j));
      }
    }
  }
};

CConstructionProcess TextSurfaceStep(int32_t command, int32_t w, int32_t h) {
  CConstructionProcess step;
  step.command = command;
  step.destRect.width = w;
  step.destRect.height = h;
  return step;
}

const std::string kDash = "\x81\x5C";

class ConstructionTextTest : public texttest::TextWorldTest {
 protected:
  // The glyph the cache gives for the font; the test holds one reference.
  ISurface* Glyph(const CCharSpriteProperty& font, const std::string& ch) {
    font.ApplyToTextSurface(*textsurface::GetCurrentProperty());
    held_.push_back(common::AdoptRef(textsurface::CTextSurfaceCache::GetSurface(ch)));
    return held_.back().get();
  }
  ISurface* Dash(const CCharSpriteProperty& font, int32_t w, int32_t h) {
    font.ApplyToTextSurface(*textsurface::GetCurrentProperty());
    held_.push_back(common::AdoptRef(textsurface::CreateDashTextSurface(w, h)));
    return held_.back().get();
  }
  void TearDown() override { held_.clear(); }

  // A base picture whose colour varies by row and whose alpha differs above and below row 6.
  std::vector<CConstructionProcess> Base(bool alphaMap, int32_t w, int32_t h) {
    std::vector<CConstructionProcess> steps;
    steps.push_back(TextSurfaceStep(alphaMap ? 0 : 1, w, h));
    CConstructionProcess gradient;
    gradient.SetGradient(0, 0, w, h, 10, 200, 60, 250, 20, 160);
    steps.push_back(gradient);
    if (alphaMap) {
      CConstructionProcess alpha = TextSurfaceStep(partsengine::kConstructFillAlphaOnly, w, 6);
      alpha.color1.a = 100;
      steps.push_back(alpha);
    }
    return steps;
  }

  ISurface* Run(const std::vector<CConstructionProcess>& steps, bool& failed) {
    CConstructionProcessList list;
    for (const CConstructionProcess& step : steps) list.Append(step);
    CConstructionSurfaceMaker maker;
    return maker.Run(list, failed);
  }

  Canvas CanvasOf(ISurface* s) {
    Canvas c{s->GetWidth(), s->GetHeight(), {}};
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) c.px.push_back(TextStepPixel(s, x, y));
    return c;
  }

  // The fourth byte of a surface without an alpha map carries nothing and is not compared.
  void ExpectPicture(ISurface* s, const Canvas& expected) {
    ASSERT_EQ(s->GetWidth(), expected.w);
    const uint32_t mask = s->HasAlpha() ? 0xFFFFFFFFu : 0xFFFFFF00u;
    for (int32_t y = 0; y < expected.h; ++y)
      for (int32_t x = 0; x < expected.w; ++x)
        ASSERT_EQ(TextStepPixel(s, x, y) & mask, expected.px[size_t(y * expected.w + x)] & mask)
            << x << "," << y;
  }

  std::vector<common::Ref<ISurface>> held_;
  constructiontest::DebugChannel debug_;
};

using TextSetter = void (CConstructionProcess::*)(int32_t, int32_t, const std::string&,
                                                  const CCharSpriteProperty&, int32_t, int32_t);

struct TextOpCase {
  const char* name;
  TextSetter setter;
  Op op;
  bool alphaMap;
};

const TextOpCase kTextOps[] = {
    {"blend", &CConstructionProcess::SetTextDraw, Op::Blend, true},
    {"copy onto a full surface", &CConstructionProcess::SetTextDrawCopy, Op::Copy, true},
    {"copy onto a pixel-only surface", &CConstructionProcess::SetTextDrawCopy, Op::Copy, false},
    {"alpha blend", &CConstructionProcess::SetTextDrawAlphaBlend, Op::AlphaBlend, true},
    {"alpha paint", &CConstructionProcess::SetTextDrawAlphaPaint, Op::AlphaPaint, true},
};

TEST_F(ConstructionTextTest, CharactersFollowThePenAndLineFeeds) {
  const CCharSpriteProperty font = texttest::PackFont(250, 40, 90);
  // "ab", a line feed and "c" at (3, 2), two pixels between characters and four between lines;
  // "x" runs past the right edge and is clipped.
  const std::string text = "ab\ncx";
  const int32_t cell = font.ComputeMetric();
  ASSERT_EQ(cell, texttest::kGlyphHeight);
  for (const TextOpCase& c : kTextOps) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    const auto plain = common::AdoptRef(Run(Base(c.alphaMap, 16, 24), failed));
    ASSERT_NE(plain, nullptr);
    std::vector<CConstructionProcess> steps = Base(c.alphaMap, 16, 24);
    CConstructionProcess write;
    (write.*c.setter)(3, 2, text, font, 2, 4);
    steps.push_back(write);
    const auto s = common::AdoptRef(Run(steps, failed));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(debug_.Take(), "");

    Canvas expected = CanvasOf(plain.get());
    const int32_t wa = Glyph(font, "a")->GetWidth(), wb = Glyph(font, "b")->GetWidth();
    const int32_t wc = Glyph(font, "c")->GetWidth();
    EXPECT_EQ(wb, texttest::PackWidth("b"));
    expected.Put(c.op, c.alphaMap, Glyph(font, "a"), 3, 2, 99, 99);
    expected.Put(c.op, c.alphaMap, Glyph(font, "b"), 3 + wa + 2, 2, 99, 99);
    const int32_t line2 = 2 + cell + 4;
    expected.Put(c.op, c.alphaMap, Glyph(font, "c"), 3, line2, 99, 99);
    expected.Put(c.op, c.alphaMap, Glyph(font, "x"), 3 + wc + 2, line2, 99, 99);
    ExpectPicture(s.get(), expected);
  }
}

TEST_F(ConstructionTextTest, DashRunsAreOneBarAndMoveThePenByTheirDrawnWidth) {
  const CCharSpriteProperty font = texttest::PackFont(0, 255, 0);
  const int32_t cell = font.ComputeMetric();
  struct Case {
    const char* name;
    int32_t x, width, charSpace;
    std::string text;
    // Expected pieces: a glyph (empty bar size) or a bar of bw, at x, drawn dw wide.
    struct Piece {
      std::string glyph;
      int32_t bw, x, dw;
    };
    std::vector<Piece> pieces;
  };
  const int32_t wa = Glyph(font, "a")->GetWidth(), wb = Glyph(font, "b")->GetWidth();
  const std::vector<Case> cases = {
      // Three dashes with a charSpace of 1: one bar 3 * 8 + 2 wide, then the pen moves past it
      // and the space.
      {"three dashes",
       1,
       60,
       1,
       "a" + kDash + kDash + kDash + "b",
       {{"a", 0, 1, wa},
        {"", 3 * cell + 2, 1 + wa + 1, 3 * cell + 2},
        {"b", 0, 1 + wa + 1 + 3 * cell + 2 + 1, wb}}},
      // A bar that starts 10 pixels before the right edge is drawn 10 wide, and the pen moves by
      // those 10 (a negative space brings the next character back into view).
      {"a bar at the right edge",
       30,
       40,
       -5,
       kDash + kDash + "a",
       {{"", 2 * cell - 5, 30, 10}, {"a", 0, 30 + 10 - 5, wa}}},
      {"dashes split by a character",
       0,
       40,
       0,
       kDash + "a" + kDash,
       {{"", cell, 0, cell}, {"a", 0, cell, wa}, {"", cell, cell + wa, cell}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    const auto plain = common::AdoptRef(Run(Base(true, c.width, 10), failed));
    ASSERT_NE(plain, nullptr);
    std::vector<CConstructionProcess> steps = Base(true, c.width, 10);
    CConstructionProcess write;
    write.SetTextDraw(c.x, 1, c.text, font, c.charSpace, 0);
    steps.push_back(write);
    const auto s = common::AdoptRef(Run(steps, failed));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(failed);
    Canvas expected = CanvasOf(plain.get());
    for (const Case::Piece& p : c.pieces) {
      if (p.glyph.empty())
        expected.Put(Op::Blend, true, Dash(font, p.bw, cell), p.x, 1, p.dw, cell);
      else
        expected.Put(Op::Blend, true, Glyph(font, p.glyph), p.x, 1, p.dw, 99);
    }
    ExpectPicture(s.get(), expected);
  }
}

TEST_F(ConstructionTextTest, DashRunsThatCannotBeMadeFailTheStep) {
  struct Case {
    const char* name;
    int32_t size, charSpace;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a cell of 0", 0, 0, "q" + kDash + "q"},
      {"a run of width 0", 8, -16, kDash + kDash},
      {"a run wider than any surface", 8, 1 << 30, kDash + kDash},
      {"a run whose width needs 64 bits", 8, 2147483647, kDash + kDash + kDash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCharSpriteProperty font = texttest::PackFont();
    font.size = c.size;
    CConstructionProcess write;
    write.SetTextDraw(7, -3, c.text, font, c.charSpace, 0);
    CConstructionProcess later;
    later.SetFill(0, 0, 1, 1, 1, 2, 3);
    bool failed = false;
    auto s = common::AdoptRef(Run({TextSurfaceStep(0, 4, 4), write, later}, failed));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TextStepPixel(s.get(), 0, 0), TextStepRgba(0, 0, 0, 255));  // the fill did not run
    s.reset();
    EXPECT_EQ(debug_.Take(), "【構築手順】テキスト書き込みに失敗しました。Ｘ：7 Ｙ：-3 テキスト：" +
                                 common::TextToUtf8(c.text) + "\n");
  }
}

TEST_F(ConstructionTextTest, ACharacterWithoutAGlyphDrawsNothingAndMeasuresZero) {
  // The text service refuses this size, so no character of the font has a glyph; the dash bar
  // does not depend on the size and shows where the pen ended.
  CCharSpriteProperty font = texttest::PackFont(200, 100, 0);
  font.size = 2000;
  const int32_t cell = font.ComputeMetric();
  ASSERT_EQ(Glyph(font, "a"), nullptr);
  bool failed = true;
  const auto plain = common::AdoptRef(Run(Base(true, 30, 10), failed));
  ASSERT_NE(plain, nullptr);
  std::vector<CConstructionProcess> steps = Base(true, 30, 10);
  CConstructionProcess write;
  write.SetTextDrawCopy(2, 1, "ba" + kDash, font, 3, 0);
  steps.push_back(write);
  const auto s = common::AdoptRef(Run(steps, failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(debug_.Take(), "");
  Canvas expected = CanvasOf(plain.get());
  // Each character without a glyph moves the pen by the spacing only.
  expected.Put(Op::Copy, true, Dash(font, cell, cell), 2 + 3 + 3, 1, 30 - 8, 10 - 1);
  ExpectPicture(s.get(), expected);
}

TEST_F(ConstructionTextTest, EmptyTextAndMissingSurface) {
  CCharSpriteProperty font = texttest::PackFont();
  font.size = 12;
  CConstructionProcess write;
  write.SetTextDraw(0, 0, "", font, 0, 0);
  textsurface::GetCurrentProperty()->FontSize = 99;
  bool failed = true;
  auto s = common::AdoptRef(Run({TextSurfaceStep(0, 3, 3), write}, failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(TextStepPixel(s.get(), 1, 1), TextStepRgba(0, 0, 0, 255));
  s.reset();
  // The shared text properties keep the step's font.
  EXPECT_EQ(textsurface::GetCurrentProperty()->FontSize, 12);
  EXPECT_EQ(textsurface::GetCurrentProperty()->FontType, texttest::kPackFontType);

  // A text step before any surface fails without a message.
  write.text = "ab";
  EXPECT_EQ(Run({write}, failed), nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(debug_.Take(), "");
}

TEST(ConstructionCharactersTest, SplitsLeadBytesAndKeepsLineFeeds) {
  struct Case {
    std::string text;
    std::vector<std::string> characters;
  };
  const Case cases[] = {
      {"", {}},
      {"a\x81\x40\nb", {"a", "\x81\x40", "\n", "b"}},
      {"\x80\x41\xFF", {"\x80", "\x41", "\xFF"}},
      {"\xFE\n", {"\xFE\n"}},
      {"b\x81", {"b", "\x81"}},
      {"\x81\x5C\x81\x5C", {"\x81\x5C", "\x81\x5C"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partsengine::SplitConstructionCharacters(c.text), c.characters);
  }
}

}  // namespace
