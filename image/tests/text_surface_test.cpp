// Text surfaces: the glyph growth and reduction against a reference worked out here from their
// definitions, the dash bar, characters drawn through the installed fonts (checked by their
// structure, not against another system's pixels), the cache and the process-wide objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/tests/surface_ptr.h"
#include "image/text_surface_creater.h"
#include "image/text_surface_manager.h"
#include "platform/font.h"
#include "tests/support/vm_harness.h"

namespace {

using imagetest::SurfacePtr;
using textsurface::CDashTextSurfaceCreater;
using textsurface::CTextSurfaceCreater;
using textsurface::CTextSurfaceManager;
using textsurface::CTextSurfaceProperty;

uint8_t TextAlphaAt(ISurface* s, int32_t x, int32_t y) {
  return s->GetPixelAddress(x, y)[3];
}

// An 8-bit picture at four times the cell size.
struct GlyphPlane {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  uint8_t& At(int32_t x, int32_t y) { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t At(int32_t x, int32_t y) const { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
};

GlyphPlane CopyGlyphPlane(win32only::CDIBSurface& buffer, int32_t width, int32_t height) {
  GlyphPlane p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) p.At(x, y) = buffer.GetPixelAddress(x, y)[0];
  }
  return p;
}

// The growth by its definition: every set source pixel stamps a disc of radius 4r (all offsets
// with 4r >= their distance, in float) whose square's top-left corner is the pixel itself.
GlyphPlane DilateByDefinition(const GlyphPlane& source, float r) {
  const int32_t R = int32_t(std::ceil(r));
  const int32_t n = 8 * R + 1;
  GlyphPlane out{source.width + 8 * R, source.height + 8 * R, {}};
  out.bytes.assign(size_t(out.width) * size_t(out.height), 0);
  for (int32_t y = 0; y < source.height; ++y) {
    for (int32_t x = 0; x < source.width; ++x) {
      if (source.At(x, y) == 0) continue;
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          const int32_t dx = j - 4 * R, dy = i - 4 * R;
          if (4.0f * r >= std::sqrt(float(dx * dx + dy * dy))) out.At(x + j, y + i) = 255;
        }
      }
    }
  }
  return out;
}

// The mean of each 4 x 4 block, for a w x h result.
std::vector<uint8_t> ReduceByDefinition(const GlyphPlane& p, int32_t w, int32_t h) {
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) sum += p.At(4 * x + i, 4 * y + j);
      }
      out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sum >> 4);
    }
  }
  return out;
}

std::vector<uint8_t> TextAlphaPlane(ISurface* s) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    for (int32_t x = 0; x < s->GetWidth(); ++x) out.push_back(TextAlphaAt(s, x, y));
  }
  return out;
}

class TextRender : public ::testing::Test {
 protected:
  template <class Creater>
  void Attach(Creater& c) {
    c.SetCanvasMaker(maker_.get());
    c.SetGraph(&graph_);
  }

  common::Ref<ICanvasMaker> maker_ = common::AdoptRef<ICanvasMaker>(new canvasmaker::CCanvasMaker);
  graph::CGraph graph_;
};

// ---- the reduction and the growth ---------------------------------------------------------

TEST_F(TextRender, DownsampleAveragesEachBlockIntoTheAlphaOnly) {
  // An 8 x 4 source: the left block holds 0..15, the right block 255 everywhere.
  std::vector<uint8_t> source(16 * 4, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) source[size_t(y) * 16 + size_t(x)] = uint8_t(y * 4 + x);
    for (int32_t x = 4; x < 8; ++x) source[size_t(y) * 16 + size_t(x)] = 255;
  }
  auto dst = SurfacePtr::Adopt(maker_->CreateSurface(2, 1, 32));
  graph_.Fill(dst.get(), 0, 0, 2, 1, 10, 20, 30, 40);
  ASSERT_TRUE(textsurface::DownsampleToAlpha(dst.get(), source.data(), 16, 8, 4));
  EXPECT_EQ(TextAlphaAt(dst.get(), 0, 0), 120 >> 4);
  EXPECT_EQ(TextAlphaAt(dst.get(), 1, 0), 255);
  for (int32_t x = 0; x < 2; ++x) {
    const uint8_t* px = dst->GetPixelAddress(x, 0);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 30);
  }
  // A source narrower or lower than four times the destination is refused untouched.
  EXPECT_FALSE(textsurface::DownsampleToAlpha(dst.get(), source.data(), 16, 7, 4));
  EXPECT_FALSE(textsurface::DownsampleToAlpha(dst.get(), source.data(), 16, 8, 3));
  EXPECT_EQ(TextAlphaAt(dst.get(), 1, 0), 255);
}

TEST_F(TextRender, DownsampleOfEveryWidthGivesTheBlockMeansAndKeepsTheColour) {
  // Random bytes under destinations 1 .. 13 pixels wide (four pixels are reduced a step, the
  // rest one by one), a source wider and a pitch longer than needed.
  std::mt19937 rng(11);
  for (int32_t w = 1; w <= 13; ++w) {
    const int32_t h = 3, pitch = 4 * w + 21;
    GlyphPlane source{pitch, 4 * h, std::vector<uint8_t>(size_t(pitch) * 4 * h)};
    for (uint8_t& b : source.bytes) b = uint8_t(rng() % 4 == 0 ? 255 : rng() % 256);
    auto dst = SurfacePtr::Adopt(maker_->CreateSurface(w, h, 32));
    graph_.Fill(dst.get(), 0, 0, w, h, 10, 20, 30, 40);
    ASSERT_TRUE(
        textsurface::DownsampleToAlpha(dst.get(), source.bytes.data(), pitch, 4 * w + 1, 4 * h));
    EXPECT_EQ(TextAlphaPlane(dst.get()), ReduceByDefinition(source, w, h)) << w;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* px = dst->GetPixelAddress(x, y);
        ASSERT_EQ(px[0], 10) << w << " at " << x << "," << y;
        ASSERT_EQ(px[1], 20) << w << " at " << x << "," << y;
        ASSERT_EQ(px[2], 30) << w << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(TextRender, GrowthStampsTheDiscOfItsRadius) {
  // A half-pixel weight prepares one pixel of growth (a 9 x 9 kernel) with a disc of radius 2;
  // a whole pixel the same kernel with a disc of radius 4.
  const struct {
    float radius;
    int32_t kernelSide, setBytes;
  } cases[] = {{0.5f, 9, 13}, {1.0f, 9, 49}, {1.5f, 17, 113}, {2.0f, 17, 197}};
  for (const auto& c : cases) {
    textsurface::CTextBoldBuf buffer;
    const int32_t R = int32_t(std::ceil(c.radius));
    ASSERT_TRUE(buffer.Prepare(1, 1, R)) << c.radius;
    EXPECT_EQ(buffer.Width(), (1 + 2 * R) * 4);
    // One set source pixel at the top-left of a 4 x 4 cell.
    std::vector<uint8_t> source(16 * 4, 0);
    source[0] = 255;
    ASSERT_TRUE(buffer.Apply(source.data(), 16, c.radius)) << c.radius;
    ASSERT_EQ(buffer.Kernel().size(), size_t(c.kernelSide * c.kernelSide)) << c.radius;
    int32_t set = 0;
    for (uint8_t v : buffer.Kernel()) set += v == 255;
    EXPECT_EQ(set, c.setBytes) << c.radius;
    // The coverage is the kernel itself at (0, 0) and nothing else.
    for (int32_t y = 0; y < buffer.Height(); ++y) {
      for (int32_t x = 0; x < buffer.Width(); ++x) {
        const uint8_t expected = x < c.kernelSide && y < c.kernelSide
                                     ? buffer.Kernel()[size_t(y * c.kernelSide + x)]
                                     : 0;
        ASSERT_EQ(buffer.Coverage().GetPixelAddress(x, y)[0], expected)
            << c.radius << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(TextRender, GrowthOfASourceMatchesTheDefinition) {
  // Runs, single pixels and pixels on the last row and column of the cell.
  GlyphPlane source{12, 8, std::vector<uint8_t>(12 * 8, 0)};
  for (int32_t x = 2; x < 9; ++x) source.At(x, 1) = 255;
  source.At(0, 5) = 7;
  source.At(11, 7) = 255;
  source.At(5, 4) = 255;
  source.At(6, 4) = 1;
  for (float r : {0.25f, 0.5f, 1.0f, 1.75f, 3.0f}) {
    textsurface::CTextBoldBuf buffer;
    const int32_t R = int32_t(std::ceil(r));
    ASSERT_TRUE(buffer.Prepare(3, 2, R));
    ASSERT_TRUE(buffer.Apply(source.bytes.data(), source.width, r));
    const GlyphPlane expected = DilateByDefinition(source, r);
    ASSERT_EQ(buffer.Width(), expected.width);
    ASSERT_EQ(buffer.Height(), expected.height);
    for (int32_t y = 0; y < expected.height; ++y) {
      for (int32_t x = 0; x < expected.width; ++x) {
        ASSERT_EQ(buffer.Coverage().GetPixelAddress(x, y)[0], expected.At(x, y))
            << r << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(TextRender, GrowthOfASourceWiderThanAWordMatchesTheDefinition) {
  // 50 x 7 cells: rows of 200 pixels, so stamps cross the 64-pixel words of the working rows.
  // Random sparse pixels, a run over the first word boundary, pixels either side of the others
  // and on the last column; one buffer serves every radius in turn.
  GlyphPlane source{200, 28, std::vector<uint8_t>(200 * 28, 0)};
  std::mt19937 rng(7);
  for (int k = 0; k < 120; ++k)
    source.At(int32_t(rng() % 200), int32_t(rng() % 28)) = 1 + rng() % 255;
  for (int32_t x = 58; x < 70; ++x) source.At(x, 3) = 255;
  for (int32_t x : {127, 128, 191, 192, 199}) source.At(x, 20) = 9;
  textsurface::CTextBoldBuf buffer;
  for (float r : {0.5f, 1.0f, 1.75f, 3.0f, 1.0f}) {
    const int32_t R = int32_t(std::ceil(r));
    ASSERT_TRUE(buffer.Prepare(50, 7, R));
    ASSERT_TRUE(buffer.Apply(source.bytes.data(), source.width, r));
    const GlyphPlane expected = DilateByDefinition(source, r);
    ASSERT_EQ(buffer.Width(), expected.width);
    for (int32_t y = 0; y < expected.height; ++y) {
      for (int32_t x = 0; x < expected.width; ++x) {
        ASSERT_EQ(buffer.Coverage().GetPixelAddress(x, y)[0], expected.At(x, y))
            << r << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(TextRender, GrowthOfRepeatedRowsAndOfEveryRowWidthMatchesTheDefinition) {
  // Glyph-like rows: stems and bars (runs of equal rows, some broken by an empty row, some by a
  // row that differs only in its last word), on sources from one 64-pixel word to nine, so
  // that each width of working row is grown; radii up to a kernel wider than a word.
  std::mt19937 rng(5);
  for (int32_t cells : {3, 15, 20, 31, 47, 63, 79, 95, 111, 143}) {
    const int32_t width = 4 * cells, height = 40;
    GlyphPlane source{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
    for (int32_t y = 2; y < 12; ++y) {
      for (int32_t x = 1; x < std::min(width, 6); ++x) source.At(x, y) = 255;
      source.At(width - 1, y) = 3;
    }
    source.At(width - 2, 7) = 255;  // one row of the run differs at its far end
    for (int32_t y = 14; y < 30; ++y) {
      if (y == 20) continue;  // an empty row between two equal runs
      for (int32_t x = width / 3; x < width / 3 + 3; ++x) source.At(x, y) = 200;
    }
    for (int32_t x = 0; x < width; ++x) source.At(x, 33) = source.At(x, 34) = 255;  // a bar
    for (int k = 0; k < 20; ++k) source.At(int32_t(rng() % width), 36 + int32_t(rng() % 4)) = 1;
    for (float r : {0.75f, 2.0f, 3.5f, 8.5f}) {
      const int32_t R = int32_t(std::ceil(r));
      textsurface::CTextBoldBuf buffer;
      ASSERT_TRUE(buffer.Prepare(cells, height / 4, R));
      ASSERT_TRUE(buffer.Apply(source.bytes.data(), source.width, r));
      const GlyphPlane expected = DilateByDefinition(source, r);
      ASSERT_EQ(buffer.Width(), expected.width);
      ASSERT_EQ(buffer.Height(), expected.height);
      for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
          ASSERT_EQ(buffer.Coverage().GetPixelAddress(x, y)[0], expected.At(x, y))
              << cells << " cells, radius " << r << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(TextRender, GrowthRefusesAnUnpreparedRadiusAndEmptyAreas) {
  textsurface::CTextBoldBuf buffer;
  std::vector<uint8_t> source(16 * 4, 255);
  EXPECT_FALSE(buffer.Apply(source.data(), 16, 1.0f));  // never prepared
  ASSERT_TRUE(buffer.Prepare(1, 1, 1));
  EXPECT_FALSE(buffer.Apply(source.data(), 16, 2.0f));  // prepared for 1
  EXPECT_FALSE(buffer.Prepare(1, 1, -1));               // (1 - 2) * 4 < 1
  EXPECT_FALSE(buffer.Prepare(std::numeric_limits<int32_t>::max(), 1, 1));
  EXPECT_FALSE(buffer.Prepare(1, 1, std::numeric_limits<int32_t>::max()));
}

// ---- the dash bar -------------------------------------------------------------------------

TEST_F(TextRender, DashOf32By16IsABarOnRowsSevenAndEight) {
  CDashTextSurfaceCreater dash;
  Attach(dash);
  CTextSurfaceProperty p;
  auto s = SurfacePtr::Adopt(dash.Create(p, 32, 16));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetWidth(), 32);
  ASSERT_EQ(s->GetHeight(), 16);
  // H = 64: 5 rows (29..33) thick, inset 4 at each end.
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool inside = x >= 1 && x <= 30;
      const uint8_t expected = inside && y == 7 ? 191 : inside && y == 8 ? 127 : 0;
      ASSERT_EQ(TextAlphaAt(s.get(), x, y), expected) << x << "," << y;
      const uint8_t* px = s->GetPixelAddress(x, y);
      ASSERT_EQ(px[0] & px[1] & px[2], 255) << x << "," << y;
    }
  }
}

TEST_F(TextRender, DashWithAnEdgePaintsTheBarOverTheEdgeShape) {
  CDashTextSurfaceCreater dash;
  Attach(dash);
  CTextSurfaceProperty p;
  p.EdgeWeight = 2.0f;
  p.FontColor = {255, 0, 0, 255};
  p.EdgeColor = {0, 0, 255, 255};
  auto s = SurfacePtr::Adopt(dash.Create(p, 36, 20));
  ASSERT_NE(s, nullptr);
  // The bar of a 32 x 16 inner area, grown by a disc of radius 8 (in 4x pixels).
  GlyphPlane bar{128, 64, std::vector<uint8_t>(128 * 64, 0)};
  for (int32_t y = 29; y <= 33; ++y) {
    for (int32_t x = 4; x < 124; ++x) bar.At(x, y) = 255;
  }
  EXPECT_EQ(TextAlphaPlane(s.get()), ReduceByDefinition(DilateByDefinition(bar, 2.0f), 36, 20));
  const std::vector<uint8_t> barAlpha = ReduceByDefinition(bar, 32, 16);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 36; ++x) {
      // The bar's own coverage paints the font colour over the edge colour at (2, 2).
      const bool inner = x >= 2 && x < 34 && y >= 2 && y < 18;
      const int a = inner ? barAlpha[size_t(y - 2) * 32 + size_t(x - 2)] : 0;
      const uint8_t* px = s->GetPixelAddress(x, y);
      ASSERT_EQ(px[0], a * 255 / 255) << x << "," << y;
      ASSERT_EQ(px[1], 0);
      ASSERT_EQ(px[2], (255 - a) * 255 / 255) << x << "," << y;
    }
  }
  EXPECT_EQ(s->GetPixelAddress(18, 9)[0], 191);
  EXPECT_EQ(s->GetPixelAddress(18, 10)[0], 127);
}

TEST_F(TextRender, DashWithoutAnInnerAreaIsNull) {
  // m = the larger growth; width and height must exceed 2m.
  const struct {
    float weight, edge;
    int32_t width, height;
    bool made;
  } cases[] = {
      {0.0f, 2.0f, 4, 10, false},        {0.0f, 2.0f, 10, 4, false},
      {0.0f, 2.0f, 5, 5, true},          {3.0f, 1.0f, 6, 20, false},
      {2.5f, 1.0f, 7, 7, true},          {0.0f, 0.0f, 0, 16, false},
      {0.0f, 0.0f, 1, 1, true},          {0.0f, 0.0f, -3, 16, false},
      {0.0f, 0.0f, 5000, 16, false},     {0.0f, 1e9f, 4000, 16, false},
      {std::nanf(""), 0.0f, 8, 8, true},
  };
  CDashTextSurfaceCreater dash;
  Attach(dash);
  for (const auto& c : cases) {
    CTextSurfaceProperty p;
    p.FontWeight = c.weight;
    p.EdgeWeight = c.edge;
    auto s = SurfacePtr::Adopt(dash.Create(p, c.width, c.height));
    EXPECT_EQ(s != nullptr, c.made)
        << c.weight << " " << c.edge << " " << c.width << "x" << c.height;
    if (s) {
      EXPECT_EQ(s->GetWidth(), c.width);
      EXPECT_EQ(s->GetHeight(), c.height);
    }
  }
  CDashTextSurfaceCreater bare;
  EXPECT_EQ(bare.Create(CTextSurfaceProperty(), 32, 16), nullptr);
}

// ---- characters through the installed fonts ------------------------------------------------

TEST_F(TextRender, FaceNamesAreTheGb2312Faces) {
  const std::string gothic("\xBA\xDA\xCC\xE5"), ming("\xCB\xCE\xCC\xE5");
  EXPECT_EQ(textsurface::GetFontFaceName(0), gothic);
  EXPECT_EQ(textsurface::GetFontFaceName(1), ming);
  for (int32_t type : {2, -1, 255, 300, 509}) EXPECT_EQ(textsurface::GetFontFaceName(type), gothic);
}

TEST_F(TextRender, ACharacterHasItsCellSizeTheFontColourAndTheGlyphsInk) {
  CTextSurfaceCreater creater;
  Attach(creater);
  const struct {
    std::string text;
    int32_t width;
  } cases[] = {{"A", 8}, {ENGINE_TEXT("中"), 16}};
  for (const auto& c : cases) {
    CTextSurfaceProperty p;
    p.FontColor = {10, 200, 30, 255};
    auto s = SurfacePtr::Adopt(creater.Create(p, c.text));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetWidth(), c.width);
    ASSERT_EQ(s->GetHeight(), 16);
    // The same character drawn on its own at four times the size, then reduced.
    win32only::CFont font;
    font.faceName = textsurface::GetFontFaceName(0);
    font.size = 64;
    ASSERT_TRUE(font.Create());
    GlyphPlane glyph{4 * c.width, 64, std::vector<uint8_t>(size_t(4 * c.width) * 64, 0)};
    font.font->DrawText(c.text, glyph.bytes.data(), glyph.width, glyph.height, glyph.width, 0, 0);
    const std::vector<uint8_t> expected = ReduceByDefinition(glyph, c.width, 16);
    EXPECT_EQ(TextAlphaPlane(s.get()), expected);
    int32_t inked = 0, full = 0;
    for (uint8_t a : expected) {
      inked += a > 0;
      full += a == 255;
    }
    EXPECT_GT(inked, 8);
    EXPECT_GT(full, 0);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const uint8_t* px = s->GetPixelAddress(x, y);
        ASSERT_EQ(px[0], 10);
        ASSERT_EQ(px[1], 200);
        ASSERT_EQ(px[2], 30);
      }
    }
  }
}

// The first and last columns with ink (first > last when there is none).
struct InkColumns {
  int32_t first = 0, last = -1;
  void Add(int32_t x) {
    if (first > last) first = last = x;
    first = std::min(first, x);
    last = std::max(last, x);
  }
};

InkColumns SurfaceInk(ISurface* s) {
  InkColumns ink;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    for (int32_t x = 0; x < s->GetWidth(); ++x) {
      if (TextAlphaAt(s, x, y) > 0) ink.Add(x);
    }
  }
  return ink;
}

// The ink of one character drawn by the face alone with its pen at column 0.
InkColumns FaceInk(platform::Font& font, const std::string& text) {
  const int32_t width = 4 * font.Metrics().height, height = font.Metrics().height;
  std::vector<uint8_t> plane(size_t(width) * size_t(height), 0);
  font.DrawText(text, plane.data(), width, height, width, 0, 0);
  InkColumns ink;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (plane[size_t(y) * size_t(width) + size_t(x)] != 0) ink.Add(x);
    }
  }
  return ink;
}

TEST_F(TextRender, ALineOfLatinLettersLeavesNoGapWiderThanTheFacesOwn) {
  // Characters stand one after another in their cells, a single-byte one in a half-width cell.
  // The Gothic and the Ming face are fixed-pitch faces: a letter fills its half-width cell, so
  // the blank between the ink of two neighbours is no wider than the face sets it, the first
  // letter's right side bearing and the second's left one. A stand-in face with narrower letters
  // would leave holes in a word ("Pl ay").
  const std::string line = "PlayHostDemo";
  for (const int32_t type : {0, 1}) {
    SCOPED_TRACE(type);
    CTextSurfaceCreater creater;
    Attach(creater);
    CTextSurfaceProperty p;
    p.FontType = type;
    p.FontSize = 24;
    // The face as the creator draws with it, at four times the size.
    win32only::CFont face;
    face.faceName = textsurface::GetFontFaceName(type);
    face.size = 4 * p.FontSize;
    ASSERT_TRUE(face.Create());
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const std::string a = line.substr(i, 1), b = line.substr(i + 1, 1);
      SCOPED_TRACE(a + b);
      auto left = SurfacePtr::Adopt(creater.Create(p, a));
      auto right = SurfacePtr::Adopt(creater.Create(p, b));
      ASSERT_NE(left, nullptr);
      ASSERT_NE(right, nullptr);
      const InkColumns inkA = SurfaceInk(left.get()), inkB = SurfaceInk(right.get());
      ASSERT_LE(inkA.first, inkA.last);
      ASSERT_LE(inkB.first, inkB.last);
      const int32_t cell = textsurface::GetCharCellWidth(p, a);
      ASSERT_EQ(cell, 12);
      const int32_t gap = cell - (inkA.last + 1) + inkB.first;
      const InkColumns faceA = FaceInk(*face.font, a), faceB = FaceInk(*face.font, b);
      const int32_t faceGap = face.font->TextExtent(a) - (faceA.last + 1) + faceB.first;
      // A pixel for the reduction of each letter's edge.
      EXPECT_LE(gap, int32_t(std::ceil(double(faceGap) / 4.0)) + 1)
          << "the face's own gap at four times the size: " << faceGap;
    }
  }
}

TEST_F(TextRender, WeightAndEdgeGrowTheCharacterAndColourIt) {
  CTextSurfaceCreater creater;
  Attach(creater);
  CTextSurfaceProperty p;
  p.FontWeight = 1.5f;
  p.EdgeWeight = 3.0f;
  p.FontColor = {255, 0, 0, 255};
  p.EdgeColor = {0, 0, 255, 255};
  auto s = SurfacePtr::Adopt(creater.Create(p, "A"));
  ASSERT_NE(s, nullptr);
  // m = 3: the cell 8 x 16 grows by 3 on each side.
  ASSERT_EQ(s->GetWidth(), 14);
  ASSERT_EQ(s->GetHeight(), 22);
  const GlyphPlane glyph = CopyGlyphPlane(creater.GlyphBuffer(), 32, 64);
  EXPECT_EQ(TextAlphaPlane(s.get()), ReduceByDefinition(DilateByDefinition(glyph, 3.0f), 14, 22));
  // The weight shape (growth 2) paints the font colour, one pixel in from the edge shape.
  const std::vector<uint8_t> bold = ReduceByDefinition(DilateByDefinition(glyph, 1.5f), 12, 20);
  int32_t painted = 0;
  for (int32_t y = 0; y < 22; ++y) {
    for (int32_t x = 0; x < 14; ++x) {
      const bool inner = x >= 1 && x < 13 && y >= 1 && y < 21;
      const int a = inner ? bold[size_t(y - 1) * 12 + size_t(x - 1)] : 0;
      const uint8_t* px = s->GetPixelAddress(x, y);
      ASSERT_EQ(px[0], a) << x << "," << y;
      ASSERT_EQ(px[1], 0);
      ASSERT_EQ(px[2], 255 - a) << x << "," << y;
      painted += a == 255;
    }
  }
  EXPECT_GT(painted, 0);

  // An edge not larger than the weight shows no edge colour: the weight shape alone.
  p.EdgeWeight = 1.0f;
  auto noEdge = SurfacePtr::Adopt(creater.Create(p, "A"));
  ASSERT_NE(noEdge, nullptr);
  ASSERT_EQ(noEdge->GetWidth(), 12);
  EXPECT_EQ(TextAlphaPlane(noEdge.get()), bold);
  EXPECT_EQ(noEdge->GetPixelAddress(0, 0)[0], 255);
  EXPECT_EQ(noEdge->GetPixelAddress(0, 0)[2], 0);
}

TEST_F(TextRender, GrowthIsLimitedByTheFontSizeAndNegativeGrowthShrinks) {
  CTextSurfaceCreater creater;
  Attach(creater);
  const struct {
    int32_t size;
    float weight, edge;
    int32_t width, height;
  } cases[] = {
      {8, 0.5f, 0.0f, 6, 10},             // R = 1
      {8, 100.0f, 0.0f, 4 + 16, 8 + 16},  // limited to the size 8
      {8, -1.0f, -2.0f, 4 - 2, 8 - 2},    // m = -1
      {8, std::nanf(""), 0.0f, 4, 8},     // no growth
      {8, std::numeric_limits<float>::infinity(), 0.0f, 20, 24},
  };
  for (const auto& c : cases) {
    CTextSurfaceProperty p;
    p.FontSize = c.size;
    p.FontWeight = c.weight;
    p.EdgeWeight = c.edge;
    auto s = SurfacePtr::Adopt(creater.Create(p, "A"));
    ASSERT_NE(s, nullptr) << c.weight;
    EXPECT_EQ(s->GetWidth(), c.width) << c.weight;
    EXPECT_EQ(s->GetHeight(), c.height) << c.weight;
  }
}

TEST_F(TextRender, SizesAndGrowthsPastTheLimitsAreRefused) {
  CTextSurfaceCreater creater;
  const struct {
    int32_t size;
    float weight;
  } cases[] = {{0, 0.0f},
               {-16, 0.0f},
               {textsurface::kMaxFontSize + 1, 0.0f},
               {std::numeric_limits<int32_t>::max(), 0.0f},
               {std::numeric_limits<int32_t>::min(), 0.0f},
               {textsurface::kMaxFontSize, float(textsurface::kMaxGrowth + 1)}};
  Attach(creater);
  for (const auto& c : cases) {
    CTextSurfaceProperty p;
    p.FontSize = c.size;
    p.FontWeight = c.weight;
    EXPECT_EQ(creater.Create(p, "A"), nullptr) << c.size;
    EXPECT_EQ(creater.Create(p, ENGINE_TEXT("中")), nullptr) << c.size;
  }
  // Refused before anything was drawn: no glyph buffer was made.
  EXPECT_FALSE(creater.GlyphBuffer().created);
  // Without its tools a creator renders nothing either.
  CTextSurfaceCreater bare;
  EXPECT_EQ(bare.Create(CTextSurfaceProperty(), "A"), nullptr);
}

TEST_F(TextRender, MeasuringGivesTheCellAndTheGrowthsWithoutOverflow) {
  CTextSurfaceCreater creater;
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    std::string text;
    int32_t size;
    float weight, edge;
    int32_t width;
  } cases[] = {
      {"A", 16, 0.0f, 0.0f, 8},
      {"A", 15, 0.0f, 0.0f, 8},
      {ENGINE_TEXT("中"), 16, 0.0f, 0.0f, 16},
      {"\x81", 16, 0.0f, 0.0f, 16},  // a lead byte alone still opens a wide cell
      {"", 16, 2.0f, 0.0f, 4},
      {"A", 16, 1.5f, 3.0f, 8 + 6},
      {"A", 4, 100.0f, 0.0f, 2 + 8},  // limited by the size
      {"A", kMax, 0.0f, 0.0f, int32_t((int64_t(kMax) + 1) / 2)},
      {"A", kMax, 1e30f, 0.0f, kMax},
      {"A", 16, std::nanf(""), std::nanf(""), 8},
  };
  for (const auto& c : cases) {
    CTextSurfaceProperty p;
    p.FontSize = c.size;
    p.FontWeight = c.weight;
    p.EdgeWeight = c.edge;
    int32_t width = -1;
    EXPECT_TRUE(creater.GetTextWidth(p, c.text, width));
    EXPECT_EQ(width, c.width) << c.size << " " << c.weight;
  }
}

// ---- the cache ----------------------------------------------------------------------------

class TextCache : public TextRender {
 protected:
  void SetUp() override {
    manager_.SetCanvasMaker(maker_.get());
    manager_.SetGraph(&graph_);
    property_.FontSize = 8;
  }
  SurfacePtr Get(const std::string& text) {
    return SurfacePtr::Adopt(manager_.GetSurface(property_, text));
  }

  CTextSurfaceManager manager_;
  CTextSurfaceProperty property_;
};

TEST_F(TextCache, AHitReturnsTheSameSurfaceWithAReferenceOfItsOwn) {
  SurfacePtr first = Get("A");
  ASSERT_NE(first, nullptr);
  SurfacePtr second = Get("A");
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(manager_.EntryCount(), 1u);
  EXPECT_EQ(manager_.CacheBytes(), 4 * 8 * 4);
  EXPECT_EQ(manager_.UseCounter(), 2);
  // Both callers and the cache hold it: two releases leave it alive.
  first.reset();
  second.reset();
  SurfacePtr third = Get("A");
  EXPECT_EQ(third->GetWidth(), 4);
}

TEST_F(TextCache, AnyChangeOfTheTwelveValuesMakesANewEntry) {
  using Change = void (*)(CTextSurfaceProperty&);
  const Change changes[] = {
      [](CTextSurfaceProperty& p) { p.FontType = 1; },
      [](CTextSurfaceProperty& p) { p.FontSize = 9; },
      [](CTextSurfaceProperty& p) { p.FontColor.r = 254; },
      [](CTextSurfaceProperty& p) { p.FontColor.g = 254; },
      [](CTextSurfaceProperty& p) { p.FontColor.b = 254; },
      [](CTextSurfaceProperty& p) { p.FontColor.a = 254; },
      [](CTextSurfaceProperty& p) { p.FontWeight = 0.5f; },
      [](CTextSurfaceProperty& p) { p.EdgeWeight = 0.5f; },
      [](CTextSurfaceProperty& p) { p.EdgeColor.r = 1; },
      [](CTextSurfaceProperty& p) { p.EdgeColor.g = 1; },
      [](CTextSurfaceProperty& p) { p.EdgeColor.b = 1; },
      [](CTextSurfaceProperty& p) { p.EdgeColor.a = 254; },
  };
  const CTextSurfaceProperty base = property_;
  SurfacePtr original = Get("A");
  ASSERT_NE(original, nullptr);
  size_t entries = 1;
  for (size_t i = 0; i < std::size(changes); ++i) {
    property_ = base;
    changes[i](property_);
    SurfacePtr changed = Get("A");
    ASSERT_NE(changed, nullptr) << i;
    EXPECT_NE(changed.get(), original.get()) << i;
    EXPECT_EQ(manager_.EntryCount(), ++entries) << i;
    EXPECT_EQ(Get("A").get(), changed.get()) << i;
  }
  property_ = base;
  EXPECT_EQ(Get("A").get(), original.get());
  // Another character is another entry; a NaN weight still finds its own entry again.
  EXPECT_NE(Get("B").get(), original.get());
  property_.FontWeight = std::nanf("");
  SurfacePtr nan = Get("A");
  ASSERT_NE(nan, nullptr);
  EXPECT_EQ(Get("A").get(), nan.get());
}

TEST_F(TextCache, TrimmingDropsTheLeastRecentlyUsedEntriesFirst) {
  // Each character is 4 x 8 pixels: 128 bytes. Five entries reach the capacity.
  manager_.SetCacheLimits(5 * 128, 3 * 128 + 1);
  // Stamps straddle 2^31: a 32-bit counter would take the later ones for the oldest.
  manager_.SetUseCounter(int64_t(std::numeric_limits<int32_t>::max()) - 1);
  SurfacePtr a = Get("A"), b = Get("B"), c = Get("C"), d = Get("D");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(Get("A").get(), a.get());  // A is now more recent than B, C and D
  SurfacePtr e = Get("E");
  // The cache may pass the capacity by the last insertion until the next lookup.
  EXPECT_EQ(manager_.CacheBytes(), 5 * 128);
  // The next lookup trims first: B, then C go, and 384 bytes are below the low mark.
  SurfacePtr f = Get("F");
  EXPECT_EQ(manager_.EntryCount(), 4u);
  EXPECT_EQ(manager_.CacheBytes(), 4 * 128);
  EXPECT_EQ(Get("A").get(), a.get());
  EXPECT_EQ(Get("D").get(), d.get());
  EXPECT_EQ(Get("E").get(), e.get());
  // The dropped entries' surfaces still belong to their callers; a lookup renders anew.
  EXPECT_EQ(b->GetWidth(), 4);
  EXPECT_NE(Get("B").get(), b.get());
  EXPECT_NE(Get("C").get(), c.get());
  EXPECT_EQ(manager_.UseCounter(), int64_t(std::numeric_limits<int32_t>::max()) - 1 + 12);
}

TEST_F(TextCache, AFailedRenderingCachesNothing) {
  property_.FontSize = 0;
  EXPECT_EQ(Get("A"), nullptr);
  property_.FontSize = 8;
  EXPECT_EQ(Get(""), nullptr);  // an empty cell of size 0
  EXPECT_EQ(manager_.EntryCount(), 0u);
  EXPECT_EQ(manager_.CacheBytes(), 0);
  // With a growth the empty text is the grown empty cell, cached under the empty text.
  property_.FontWeight = 1.0f;
  Get("A");
  SurfacePtr empty = Get("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetWidth(), 2);
  EXPECT_EQ(Get("").get(), empty.get());

  CTextSurfaceManager bare;
  EXPECT_EQ(bare.GetSurface(property_, "A"), nullptr);
  EXPECT_EQ(bare.EntryCount(), 0u);
}

// ---- the process-wide objects -------------------------------------------------------------

class TextGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    canvasmaker::CreateCanvasMaker();
    graph::CreateGraph();
    textsurface::CreateTextSurfaceManager();
  }
  void TearDown() override {
    textsurface::DestroyTextSurfaceGlobals();
    EXPECT_EQ(textsurface::GetTextSurfaceManager(), nullptr);
    EXPECT_EQ(textsurface::GetCurrentProperty(), nullptr);
    EXPECT_EQ(textsurface::GetDashCreater(), nullptr);
    graph::DestroyGraph();
    canvasmaker::DestroyCanvasMaker();
  }
};

TEST_F(TextGlobals, StartUpNamesThePackAfterTheScriptAndHandsOutTheTools) {
  brelvm::testing::VMHarness vm;  // the main system, its start ini and paths
  ASSERT_NE(textsurface::GetCurrentProperty(), nullptr);
  EXPECT_EQ(textsurface::GetCurrentProperty()->FontSize, 16);
  // Before the start the manager has no tools: nothing renders.
  EXPECT_EQ(textsurface::CTextSurfaceCache::GetSurface("A"), nullptr);
  EXPECT_EQ(textsurface::CreateDashTextSurface(32, 16), nullptr);

  ASSERT_TRUE(textsurface::InitExternalFonts());
  EXPECT_EQ(textsurface::GetTextSurfaceManager()->Creater().PackPath(),
            vm.host().gameFolder + "codeFont.fnl");
  auto a = SurfacePtr::Adopt(textsurface::CTextSurfaceCache::GetSurface("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetWidth(), 8);
  auto dash = SurfacePtr::Adopt(textsurface::CreateDashTextSurface(32, 16));
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(TextAlphaAt(dash.get(), 5, 7), 191);

  // The script changes the record the manager renders with.
  textsurface::GetCurrentProperty()->FontSize = 24;
  auto big = SurfacePtr::Adopt(textsurface::CTextSurfaceCache::GetSurface("A"));
  EXPECT_EQ(big->GetWidth(), 12);
}

TEST_F(TextGlobals, StartUpFailsWithoutItsInterfaces) {
  EXPECT_FALSE(textsurface::InitExternalFonts());  // no main system at all
  const InterfaceID refused[] = {IID_ITarnIni2, IID_IDorvPath};
  for (const InterfaceID& id : refused) {
    brelvm::testing::VMHarness vm;
    vm.host().missing = {id};
    EXPECT_FALSE(textsurface::InitExternalFonts());
  }
  {
    brelvm::testing::VMHarness vm;
    graph::DestroyGraph();
    EXPECT_FALSE(textsurface::InitExternalFonts());
    graph::CreateGraph();
    canvasmaker::DestroyCanvasMaker();
    EXPECT_FALSE(textsurface::InitExternalFonts());
  }
}

}  // namespace
