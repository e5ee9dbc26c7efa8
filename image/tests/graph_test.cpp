// The pixel operations against models computed here from their formulas, on random surfaces
// from the canvas maker; the SSE2 row kernels against their scalar twins; refused rectangles.
#include "image/graph.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/detail/graph_rows.h"
#include "image/tests/surface_ptr.h"

namespace {

using imagetest::SurfacePtr;

// A surface's pixels as a plain w x h array, the model the expected results are computed on.
struct Image {
  // Four bytes per pixel with rows packed end to end and no pitch padding, so two images of equal
  // size can be compared byte by byte.
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // The offset is (y * w + x) * 4: in an image 23 wide, at(3, 1) is byte 104. Nothing checks the
  // range, so callers keep x below w and y below h.
  uint8_t* at(int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  // Size and bytes all count, the fourth byte of each pixel included, so a test also notices an
  // alpha byte that changed when it should not.
  bool operator==(const Image&) const = default;
};

// Copies the surface's current pixels, so a snapshot taken before an operation keeps the old state
// for the model to work on.
Image Snapshot(ISurface* s) {
  Image img{s->GetWidth(), s->GetHeight(), {}};
  img.px.resize(size_t(img.w) * size_t(img.h) * 4);
  // Row by row, because the surface's pitch may be larger than w * 4; the padding stays out of the
  // image.
  for (int y = 0; y < img.h; ++y)
    std::memcpy(img.at(0, y), s->GetPixelAddress(0, y), size_t(img.w) * 4);
  return img;
}

// T[a][x] and S[i] straight from their definitions.
int T(int a, int x) {
  // Both factors are 0 to 255 here, so integer division is already the floor: 128 * 128 = 16384
  // gives 64, not 64.25 rounded in some other way.
  return a * x / 255;
}
int S(int i) {
  // Held at the top only; the inputs are sums of two bytes, 0 to 510, and cannot be negative.
  return std::min(i, 255);
}
// floor(n / d) for d > 0 and any sign of n.
int FloorDiv(int n, int d) {
  // C++ division truncates towards zero, which is not the floor for negative n. For -3 over 2 this
  // gives -((3 + 1) / 2) = -2 where plain division gives -1. The blends need it whenever the
  // source is darker than the destination, and it agrees with an arithmetic right shift.
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Fixture for the pixel tests. Tests fill surfaces through Make, compute the expected Image from a
// Snapshot, run graph_ and compare whole surfaces, so a write outside the rectangle fails as
// surely as a wrong value inside it.
class GraphTest : public ::testing::Test {
 protected:
  // Random bytes; every fifth source alpha 0 and the next 255, so the special cases occur.
  SurfacePtr Make(int w, int h, bool hasAlpha = true, uint32_t seed = 1) {
    // Both kinds have 32 bits per pixel. The colour-only kind still has a fourth byte, which the
    // tests fill and compare because some operations write it and others leave it.
    auto s = SurfacePtr::Adopt(hasAlpha ? maker_->CreateSurface(w, h, 32)
                                        : maker_->CreatePixelSurface(w, h, 32));
    // EXPECT and not ASSERT: gtest's fatal assertions need a function returning void, and this one
    // returns the surface.
    EXPECT_NE(s, nullptr);
    // The standard fixes the output of mt19937, so the same size and seed give the same pixels.
    // Tests rely on this to make twins: one surface for the operation, another for the reference.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
      uint8_t* p = s->GetPixelAddress(0, y);
      // The low byte of the raw generator output, with no distribution object, whose results may
      // differ between standard libraries.
      for (int x = 0; x < w * 4; ++x) p[x] = uint8_t(rng());
      for (int x = 0; x < w; ++x) {
        // The pattern runs along diagonals with period 5. As 5 is no multiple of 4, the special
        // alphas fall on each position of a four-pixel vector group in turn.
        if ((x + y) % 5 == 0) p[x * 4 + 3] = 0;
        if ((x + y) % 5 == 1) p[x * 4 + 3] = 255;
      }
    }
    return s;
  }
  // Writes the four bytes straight into the surface, the fourth one also on a colour-only surface.
  void Set(ISurface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = s->GetPixelAddress(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  std::vector<uint8_t> Pixel(ISurface* s, int x, int y) {
    const uint8_t* p = s->GetPixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  common::Ref<ICanvasMaker> maker_ = common::AdoptRef<ICanvasMaker>(new canvasmaker::CCanvasMaker);
  graph::CGraph graph_;
};

// ---- tables ---------------------------------------------------------------------------------

TEST_F(GraphTest, BlendTableIsTheFloorOfTheProductOver255) {
  // The table is checked in full, and then a few entries are checked against literal numbers,
  // which do not depend on the helper T.
  const auto& t = graph_.BlendTable();
  ASSERT_EQ(t.RowCount(), 256);
  ASSERT_EQ(t.ColumnCount(), 256);
  for (int a = 0; a < 256; ++a) {
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(t[a][x], T(a, x)) << a << "," << x;
      // Symmetry lets a caller put the opacity in either index.
      ASSERT_EQ(t[a][x], t[x][a]);
    }
    // The end rows are exact: opacity 255 gives the colour back unchanged and opacity 0 gives
    // nothing, so a blend at either end loses no level.
    EXPECT_EQ(t[255][a], a);
    EXPECT_EQ(t[0][a], 0);
  }
  EXPECT_EQ(t[128][255], 128);
  EXPECT_EQ(t[128][128], 64);
  EXPECT_EQ(t[1][128], 0);
  EXPECT_EQ(t[254][255], 254);
  const auto& s = graph_.SaturationTable();
  // The largest index is 255 + 255 = 510, hence 511 entries.
  for (int i = 0; i < 511; ++i) ASSERT_EQ(s[size_t(i)], S(i)) << i;
}

// ---- operations pixel by pixel --------------------------------------------------------------

using PairRun = std::function<void(IGraph&, ISurface*, int, int, ISurface*, int, int, int, int)>;
using PixelRule = std::function<void(uint8_t* d, const uint8_t* s)>;

// One row of the table of two-surface operations. The destination kind and the SIMD switch
// together choose the code path, run makes the call, and rule changes one model pixel d from one
// source pixel s. The refused-rectangle test reuses run alone.
struct PairCase {
  std::string name;
  bool colourOnlyDst;
  bool simd;
  PairRun run;
  PixelRule rule;
};

// The weight is alpha / 256, so alpha 255 falls just short of the source when brightening: 0
// towards 255 gives 65025 / 256 = 254. When darkening, the floor makes up for it: 255 towards 0
// moves by -255 and reaches 0. The destination's fourth byte is left alone.
void PlainBlend(uint8_t* d, const uint8_t* s) {
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + FloorDiv((s[c] - d[c]) * s[3], 256));
}

// An operation appears more than once where its result or code path depends on the destination
// kind or the SIMD switch; the differing rules record which bytes change in each combination.
std::vector<PairCase> PairCases() {
  auto copyColour = [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); };
  auto wholePixel = [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); };
  auto copyAlpha = [](uint8_t* d, const uint8_t* s) { d[3] = s[3]; };
  // This form halves alpha to a 7-bit weight, 0 to 127 over 128. Alpha 1 therefore has weight 0
  // and changes no colour, and the fourth byte becomes 0 whatever it was.
  auto sse2Blend = [](uint8_t* d, const uint8_t* s) {
    const int f = s[3] / 2;
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + FloorDiv((s[c] - d[c]) * f, 128));
    d[3] = 0;
  };
  // The calls pass 0x1F0, 9 and -1, and the model uses their low bytes 0xF0, 9 and 255. The
  // source's own colour plays no part; its alpha is the mask for the fixed colour.
  auto paint = [](uint8_t* d, const uint8_t* s) {
    const int colour[3] = {0xF0, 9, 255};
    const int a = s[3];
    // Alpha 0 leaves the pixel and alpha 255 stores the colour; the general sum would give the
    // same at both ends. In between, each product is floored separately, so painting 100 over 100
    // at alpha 128 gives 49 + 50 = 99.
    if (a == 0) return;
    for (int c = 0; c < 3; ++c)
      d[c] = uint8_t(a == 255 ? colour[c] : T(255 - a, d[c]) + T(a, colour[c]));
  };
// The call text in the table uses the lambda's parameter names d, dx, dy, s, sx, sy, w and h, so
// these names must stay as they are.
#define RUN(call) \
  [](IGraph& g, ISurface* d, int dx, int dy, ISurface* s, int sx, int sy, int w, int h) { g.call; }
  return {
      {"CopyColor", false, true, RUN(CopyColor(d, dx, dy, s, sx, sy, w, h)), copyColour},
      {"CopyColor colour-only plain", true, false, RUN(CopyColor(d, dx, dy, s, sx, sy, w, h)),
       copyColour},
      {"CopyColor colour-only SIMD", true, true, RUN(CopyColor(d, dx, dy, s, sx, sy, w, h)),
       wholePixel},
      {"CopyAlpha", false, true, RUN(CopyAlpha(d, dx, dy, s, sx, sy, w, h)), copyAlpha},
      {"CopyAlphaRect", false, true, RUN(CopyAlphaRect(d, dx, dy, s, sx, sy, w, h)), copyAlpha},
      {"BlendColor 77", false, true, RUN(BlendColor(d, dx, dy, s, sx, sy, w, h, 77)),
       [](uint8_t* d, const uint8_t* s) {
         // 178 is 255 - 77. The two products are floored separately, so equal colours can lose a
         // level: 100 over 100 gives 30 + 69 = 99.
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(77, s[c]) + T(178, d[c]));
       }},
      {"AddColor", false, true, RUN(AddColor(d, dx, dy, s, sx, sy, w, h)),
       [](uint8_t* d, const uint8_t* s) {
         // The sum is held at 255 instead of wrapping: 200 + 100 gives 255, not 44. The
         // destination's alpha stays.
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(S(d[c] + s[c]));
       }},
      {"BlendByAlpha", false, true, RUN(BlendByAlpha(d, dx, dy, s, sx, sy, w, h)), PlainBlend},
      {"BlendByAlpha colour-only plain", true, false, RUN(BlendByAlpha(d, dx, dy, s, sx, sy, w, h)),
       PlainBlend},
      {"BlendByAlpha colour-only SIMD", true, true, RUN(BlendByAlpha(d, dx, dy, s, sx, sy, w, h)),
       sse2Blend},
      {"PaintByAlpha", false, true, RUN(PaintByAlpha(d, dx, dy, s, sx, sy, w, h, 0x1F0, 9, -1)),
       paint},
      {"PaintByAlpha plain", false, false,
       RUN(PaintByAlpha(d, dx, dy, s, sx, sy, w, h, 0x1F0, 9, -1)), paint},
      {"LayerByAlpha", false, true, RUN(LayerByAlpha(d, dx, dy, s, sx, sy, w, h)),
       [](uint8_t* d, const uint8_t* s) {
         // The colour blends as in PlainBlend, and the alpha becomes the larger of the two, so
         // layering never makes a destination pixel more transparent.
         PlainBlend(d, s);
         d[3] = std::max(d[3], s[3]);
       }},
      {"LayerByAlpha colour-only SIMD", true, true, RUN(LayerByAlpha(d, dx, dy, s, sx, sy, w, h)),
       [](uint8_t* d, const uint8_t* s) {
         // Unlike BlendByAlpha with the same destination and switch, this keeps the full 8-bit
         // weight and the fourth byte's maximum; the 7-bit form does not apply here.
         PlainBlend(d, s);
         d[3] = std::max(d[3], s[3]);
       }},
      {"MultiplyColor", false, true, RUN(MultiplyColor(d, dx, dy, s, sx, sy, w, h)),
       [](uint8_t* d, const uint8_t* s) {
         // White is neutral because T(255, x) is x; 200 times 100 gives 20000 / 255 = 78. The
         // alpha stays.
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(d[c], s[c]));
       }},
      {"Copy", false, true, RUN(Copy(d, dx, dy, s, sx, sy, w, h)), wholePixel},
      {"Copy plain", true, false, RUN(Copy(d, dx, dy, s, sx, sy, w, h)), wholePixel},
  };
#undef RUN
}

// The 13 x 7 rectangle leaves at least one untouched row or column on each side of both surfaces.
// The width is three groups of four pixels plus one, so a vector kernel also has a remainder to
// handle.
TEST_F(GraphTest, OperationsBetweenTwoRectanglesFollowTheirFormulas) {
  for (const PairCase& c : PairCases()) {
    SCOPED_TRACE(c.name);
    // graph_ is shared by the cases of the loop, so each case must set the mode anew.
    graph_.Init(c.simd);
    SurfacePtr dst = Make(23, 9, !c.colourOnlyDst, 2);
    SurfacePtr src = Make(19, 11, true, 3);
    // Both snapshots come before the run; the expected image is then changed in place by the rule.
    Image expected = Snapshot(dst.get());
    Image source = Snapshot(src.get());
    const int dx = 3, dy = 1, sx = 5, sy = 2, w = 13, h = 7;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) c.rule(expected.at(dx + i, dy + j), source.at(sx + i, sy + j));
    }
    c.run(graph_, dst.get(), dx, dy, src.get(), sx, sy, w, h);
    EXPECT_TRUE(Snapshot(dst.get()) == expected);
    // The source must come out unchanged as well.
    EXPECT_TRUE(Snapshot(src.get()) == source);
  }
}

// The mirroring is within the rectangle, not the whole surface, and each operation moves either
// colour or alpha and leaves the other part of the destination as it was.
TEST_F(GraphTest, MirroredCopiesReverseRowsOrColumns) {
  const struct {
    const char* name;
    bool mirrorX;
    bool alpha;
    void (IGraph::*op)(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t);
  } cases[] = {{"CopyColorMirrorX", true, false, &IGraph::CopyColorMirrorX},
               {"CopyColorMirrorY", false, false, &IGraph::CopyColorMirrorY},
               {"CopyAlphaMirrorX", true, true, &IGraph::CopyAlphaMirrorX},
               {"CopyAlphaMirrorY", false, true, &IGraph::CopyAlphaMirrorY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr dst = Make(17, 8, true, 4);
    SurfacePtr src = Make(15, 9, true, 5);
    Image expected = Snapshot(dst.get());
    Image source = Snapshot(src.get());
    const int dx = 2, dy = 1, sx = 1, sy = 2, w = 11, h = 5;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        // With sx = 1 and w = 11, column i = 0 reads source column 11 and i = 10 reads column 1;
        // with sy = 2 and h = 5, row j = 0 reads source row 6.
        const uint8_t* s =
            c.mirrorX ? source.at(sx + w - 1 - i, sy + j) : source.at(sx + i, sy + h - 1 - j);
        uint8_t* d = expected.at(dx + i, dy + j);
        if (c.alpha)
          d[3] = s[3];
        else
          std::memcpy(d, s, 3);
      }
    }
    (graph_.*c.op)(dst.get(), dx, dy, src.get(), sx, sy, w, h);
    EXPECT_TRUE(Snapshot(dst.get()) == expected);
  }
}

TEST_F(GraphTest, FillsFollowTheirFormulas) {
  using Run = std::function<void(IGraph&, ISurface*, int, int, int, int)>;
  using Rule = std::function<void(uint8_t*)>;
  const struct {
    const char* name;
    bool colourOnlyDst;
    bool simd;
    Run run;
    Rule rule;
  } cases[] = {
      {"FillColor", false, true,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         // 0x110 is out of byte range on purpose: the low byte 0x10 is stored, not a value held at
         // 255.
         g.FillColor(d, x, y, w, h, 0x110, 0x22, 0x33);
       },
       [](uint8_t* d) { d[0] = 0x10, d[1] = 0x22, d[2] = 0x33; }},
      {"FillColor colour-only plain", true, false,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         g.FillColor(d, x, y, w, h, 1, 2, 3);
       },
       [](uint8_t* d) { d[0] = 1, d[1] = 2, d[2] = 3; }},
      {"FillColor colour-only SIMD", true, true,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         // With SIMD on, a colour-only destination is filled by whole pixels and the fourth byte
         // becomes 255; the plain case above leaves that byte as it was.
         g.FillColor(d, x, y, w, h, 1, 2, 3);
       },
       [](uint8_t* d) { d[0] = 1, d[1] = 2, d[2] = 3, d[3] = 255; }},
      {"FillAlpha", false, true,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         // Only the low byte counts here too, so 0x17F stores 0x7F.
         g.FillAlpha(d, x, y, w, h, 0x17F);
       },
       [](uint8_t* d) { d[3] = 0x7F; }},
      {"BlendFillColor 200", false, true,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         g.BlendFillColor(d, x, y, w, h, 10, 250, 128, 200);
       },
       [](uint8_t* d) {
         const int k[3] = {10, 250, 128};
         // 55 is 255 - 200. For the second channel over a destination of 100 this is 196 + 21 =
         // 217.
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(T(200, k[c]) + T(55, d[c]));
       }},
      {"Fill", false, true,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         // Fill takes the fourth byte from the caller, so it stores 6 there where FillColor would
         // keep the old byte or store 255.
         g.Fill(d, x, y, w, h, 9, 8, 7, 6);
       },
       [](uint8_t* d) { d[0] = 9, d[1] = 8, d[2] = 7, d[3] = 6; }},
      {"Fill plain", true, false,
       [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
         g.Fill(d, x, y, w, h, 9, 8, 7, 6);
       },
       [](uint8_t* d) { d[0] = 9, d[1] = 8, d[2] = 7, d[3] = 6; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graph_.Init(c.simd);
    SurfacePtr dst = Make(21, 6, !c.colourOnlyDst, 6);
    Image expected = Snapshot(dst.get());
    // Fifteen pixels from column 1: three groups of four and a remainder of three, with untouched
    // pixels on both sides.
    const int x = 1, y = 2, w = 15, h = 3;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) c.rule(expected.at(x + i, y + j));
    }
    c.run(graph_, dst.get(), x, y, w, h);
    EXPECT_TRUE(Snapshot(dst.get()) == expected);
  }
}

TEST_F(GraphTest, BlendByAlphaOfAnOpaqueWhiteOverBlack) {
  // The 7-bit form needs both a colour-only destination and SIMD on; if either is missing, the
  // plain form runs and the destination's fourth byte, 77, survives.
  const struct {
    bool hasAlpha;
    bool simd;
    std::vector<uint8_t> result;
  } cases[] = {
      {true, true, {254, 254, 254, 77}},    // plain form on a destination with alpha
      {false, true, {253, 253, 253, 0}},    // 255 * 127 >> 7, alpha stored as 0
      {false, false, {254, 254, 254, 77}},  // SIMD turned off: plain form again
  };
  for (const auto& c : cases) {
    graph_.Init(c.simd);
    auto dst = SurfacePtr::Adopt(c.hasAlpha ? maker_->CreateSurface(1, 1, 32)
                                            : maker_->CreatePixelSurface(1, 1, 32));
    auto src = SurfacePtr::Adopt(maker_->CreateSurface(1, 1, 32));
    Set(dst.get(), 0, 0, 0, 0, 0, 77);
    Set(src.get(), 0, 0, 255, 255, 255, 255);
    graph_.BlendByAlpha(dst.get(), 0, 0, src.get(), 0, 0, 1, 1);
    EXPECT_EQ(Pixel(dst.get(), 0, 0), c.result) << c.hasAlpha << c.simd;
  }
}

// ---- the SSE2 kernels against their scalar twins ---------------------------------------------

TEST_F(GraphTest, VectorRowsGiveTheBytesOfTheScalarRows) {
#if defined(__x86_64__)
  // SSE2 is part of the x86-64 base instruction set, so there the vector rows must be the real
  // ones; otherwise the comparison below could be scalar code against itself.
  EXPECT_TRUE(graph::detail::VectorRowsAreSse2());
#endif
  const graph::detail::PixelRows& vector = graph::detail::VectorRows();
  const graph::detail::PixelRows& scalar = graph::detail::ScalarRows();
  // Four different bytes, so a kernel that swaps channels cannot pass.
  const uint8_t pixel[4] = {0x12, 0x34, 0x56, 0x78};
  // Odd widths, and starts 0 to 3 pixels into the row, so rows end anywhere in a 16-byte group
  // and groups start off 16-byte boundaries.
  for (int width : {1, 3, 4, 5, 7, 9, 15, 17, 31, 33}) {
    // start < width keeps count at 1 or more.
    for (int start = 0; start < 4 && start < width; ++start) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " start " << start);
      SurfacePtr src = Make(width, 3, true, uint32_t(100 + width));
      // a takes the vector rows and b the scalar rows. The same seed makes them equal at the
      // start, and each stage goes on from the bytes the stage before left, so they must stay
      // equal throughout.
      SurfacePtr a = Make(width, 3, false, uint32_t(200 + width));
      SurfacePtr b = Make(width, 3, false, uint32_t(200 + width));
      const int count = width - start;
      for (int y = 0; y < 3; ++y) {
        vector.blendByAlpha(a->GetPixelAddress(start, y), src->GetPixelAddress(start, y), count);
        scalar.blendByAlpha(b->GetPixelAddress(start, y), src->GetPixelAddress(start, y), count);
      }
      EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
      for (int y = 0; y < 3; ++y) {
        vector.blendByAlphaKeepAlpha(a->GetPixelAddress(start, y), src->GetPixelAddress(start, y),
                                     count);
        scalar.blendByAlphaKeepAlpha(b->GetPixelAddress(start, y), src->GetPixelAddress(start, y),
                                     count);
      }
      EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
      // Only the middle row is written, so a spill in either direction would show in row 0 or row
      // 2.
      vector.fill(a->GetPixelAddress(start, 1), count, pixel);
      scalar.fill(b->GetPixelAddress(start, 1), count, pixel);
      EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
      // Stretch rows: taps anywhere in the source row, edge taps (next == at), every weight
      // class from 0 to 255, between rows 0 and 2 of the random source.
      std::vector<graph::detail::BilinearTap> taps;
      // start is below 4, so width * 4 + start gives each combination its own seed.
      std::mt19937 rng(uint32_t(width * 4 + start));
      for (int i = 0; i < count; ++i) {
        const int at = int(rng() % uint32_t(width));
        // next never passes width - 1: the last column is its own neighbour, and every third tap
        // is made an edge tap on purpose.
        const int next = (i % 3 == 0 || at == width - 1) ? at : at + 1;
        // The first two taps pin the weights 0 and 255, which random values might miss in a short
        // row.
        taps.push_back({at, next, i == 0 ? 0 : i == 1 ? 255 : int(rng() % 256)});
      }
      // 0 gives the lower row no share, 255 gives it the largest, and 1 and 128 cover the smallest
      // step and the middle.
      for (int wy : {0, 1, 128, 255}) {
        // The source rows start at column 0 and not at start, because the taps hold absolute
        // source columns.
        vector.stretchBilinear(a->GetPixelAddress(start, 1), src->GetPixelAddress(0, 0),
                               src->GetPixelAddress(0, 2), taps.data(), count, wy);
        scalar.stretchBilinear(b->GetPixelAddress(start, 1), src->GetPixelAddress(0, 0),
                               src->GetPixelAddress(0, 2), taps.data(), count, wy);
        EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get())) << "wy " << wy;
      }
      // Paint rows with every alpha class (0, 255, between) under black, white and a colour.
      for (const auto& colour :
           {std::array<uint8_t, 3>{0, 0, 0}, std::array<uint8_t, 3>{255, 255, 255},
            std::array<uint8_t, 3>{0xF0, 9, 0xFF}}) {
        // A row of one or two pixels may lack the special alphas, so row 0 gets them by force; the
        // other two rows keep what Make stored.
        src->GetPixelAddress(start, 0)[3] = 0;
        if (count > 1) src->GetPixelAddress(start + 1, 0)[3] = 255;
        for (int y = 0; y < 3; ++y) {
          vector.paintByAlpha(a->GetPixelAddress(start, y), src->GetPixelAddress(start, y), count,
                              colour.data());
          scalar.paintByAlpha(b->GetPixelAddress(start, y), src->GetPixelAddress(start, y), count,
                              colour.data());
        }
        EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
      }
      // Nothing past the row's last pixel is touched: the next row's bytes and the padding.
      const int pitch = a->GetPitch();
      // Snapshot leaves the padding out, so this compares the raw memory over three full pitches.
      EXPECT_EQ(std::memcmp(a->GetPixelAddress(0, 0), b->GetPixelAddress(0, 0), size_t(pitch) * 3),
                0);
    }
  }
}

// Checks that the public operation passes the right row addresses and count to the kernel. The 35
// pixels are eight groups of four and three more, and the rectangles start at different columns in
// source and destination.
TEST_F(GraphTest, SimdBlendOnASurfaceMatchesTheScalarKernel) {
  graph_.Init(true);
  SurfacePtr src = Make(37, 13, true, 7);
  SurfacePtr dst = Make(41, 13, false, 8);
  SurfacePtr twin = Make(41, 13, false, 8);
  graph_.BlendByAlpha(dst.get(), 3, 1, src.get(), 1, 0, 35, 12);
  for (int y = 0; y < 12; ++y) {
    graph::detail::ScalarRows().blendByAlpha(twin->GetPixelAddress(3, 1 + y),
                                             src->GetPixelAddress(1, y), 35);
  }
  EXPECT_TRUE(Snapshot(dst.get()) == Snapshot(twin.get()));
}

// ---- resizing -------------------------------------------------------------------------------

// 16.16 fixed point as the nearest-neighbour resizes take it.
int64_t Fix(float v) {
  // Splits off the whole part and truncates the scaled fraction: 1.75 becomes 65536 + 49152 =
  // 114688.
  const float whole = std::trunc(v);
  return int64_t(whole) * 65536 + int64_t((v - whole) * 65536.0f);
}

TEST_F(GraphTest, StretchCopyReplicatesExactMultiplesAndStepsOtherwise) {
  SurfacePtr src = Make(2, 2, true, 9);
  const Image source = Snapshot(src.get());
  const struct {
    // For size 6 the rounded step would be 21845, and 3 * 21845 = 65535 is one short of a whole
    // column, hence the extra 0 that exact replication avoids. For size 5, 2 * 26214 = 52428 is
    // still column 0 and 3 * 26214 = 78642 is column 1.
    int size;
    std::vector<int> columns;  // source column (and row) of each destination column
  } cases[] = {
      {6, {0, 0, 0, 1, 1, 1}},  // blocks of 3: the fixed-point step would give 0,0,0,0,1,1
      {5, {0, 0, 0, 1, 1}},     // step fix(0.4) = 26214
  };
  for (const auto& c : cases) {
    SurfacePtr dst = Make(c.size + 1, c.size + 1, true, 10);
    Image expected = Snapshot(dst.get());
    for (int j = 0; j < c.size; ++j) {
      for (int i = 0; i < c.size; ++i) {
        // The source is 2 pixels wide, so row * 2 + column finds the pixel. The destination starts
        // at column 1, which leaves one untouched column on the left and a row at the bottom.
        std::memcpy(expected.at(1 + i, j),
                    source.px.data() + (c.columns[size_t(j)] * 2 + c.columns[size_t(i)]) * 4, 4);
      }
    }
    graph_.StretchCopy(dst.get(), 1, 0, c.size, c.size, src.get(), 0, 0, 2, 2);
    EXPECT_TRUE(Snapshot(dst.get()) == expected) << c.size;
  }
}

TEST_F(GraphTest, NearestNeighbourResizesFollowTheFixedPointWalk) {
  SurfacePtr src = Make(13, 11, true, 11);
  const Image source = Snapshot(src.get());
  // The source rectangle ends at 12.05 of 13 columns and at exactly 11 of 11 rows, so it touches
  // the lower edge without leaving the surface.
  const float sx = 1.75f, sy = 0.5f, sw = 10.3f, sh = 10.5f;
  for (bool colourOnly : {true, false}) {
    for (int size : {4, 7, 19}) {
      SurfacePtr dst = Make(size + 2, size + 1, true, 12);
      Image expected = Snapshot(dst.get());
      // Source pixels per destination pixel in 16.16; sizes 4 and 7 shrink the picture and 19
      // enlarges it.
      const int64_t stepX = Fix(sw / float(size)), stepY = Fix(sh / float(size));
      for (int j = 0; j < size; ++j) {
        // For size 4 and j = 3: 32768 + 3 * 172032 = 548864, and shifting right by 16 gives row 8.
        // The result is held to the last row, 10, as the columns are to 12.
        const int64_t row = std::min<int64_t>((Fix(sy) + j * stepY) >> 16, 10);
        for (int i = 0; i < size; ++i) {
          const int64_t col = std::min<int64_t>((Fix(sx) + i * stepX) >> 16, 12);
          std::memcpy(expected.at(2 + i, 1 + j), source.px.data() + (row * 13 + col) * 4,
                      colourOnly ? 3 : 4);
        }
      }
      if (colourOnly)
        graph_.StretchCopyColor(dst.get(), 2, 1, size, size, src.get(), sx, sy, sw, sh);
      else
        graph_.StretchCopy(dst.get(), 2, 1, size, size, src.get(), sx, sy, sw, sh);
      EXPECT_TRUE(Snapshot(dst.get()) == expected) << colourOnly << " " << size;
    }
  }
}

TEST_F(GraphTest, ResampleColorFromThreeToTwoWeighsByOverlap) {
  auto src = SurfacePtr::Adopt(maker_->CreateSurface(3, 1, 32));
  auto dst = SurfacePtr::Adopt(maker_->CreateSurface(2, 1, 32));
  Set(src.get(), 0, 0, 10, 200, 255, 1);
  Set(src.get(), 1, 0, 20, 100, 254, 2);
  Set(src.get(), 2, 0, 31, 0, 0, 3);
  Set(dst.get(), 0, 0, 0, 0, 0, 99);
  Set(dst.get(), 1, 0, 0, 0, 0, 98);
  // Each destination pixel covers one and a half source pixels, so the weights are 2 to 1 and the
  // divisor is 3. The quotient is truncated: the first pixel becomes 13, 166, 254. The alphas 99
  // and 98 stay.
  graph_.ResampleColor(dst.get(), 0, 0, 2, 1, src.get(), 0, 0, 3, 1);
  EXPECT_EQ(Pixel(dst.get(), 0, 0), (std::vector<uint8_t>{(2 * 10 + 20) / 3, (2 * 200 + 100) / 3,
                                                          (2 * 255 + 254) / 3, 99}));
  EXPECT_EQ(Pixel(dst.get(), 1, 0),
            (std::vector<uint8_t>{(20 + 2 * 31) / 3, (100 + 0) / 3, (254 + 0) / 3, 98}));
}

// Overlap of [a0, a1) and [b0, b1).
int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  // Ranges that do not meet would give a negative length, which is raised to 0.
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

TEST_F(GraphTest, ResamplesAverageTheCoveredArea) {
  SurfacePtr src = Make(16, 12, true, 13);
  const Image source = Snapshot(src.get());
  const int sx = 2, sy = 1, sw = 11, sh = 9;
  // Shrinking, equal size, wider but lower, and enlarging both ways.
  const struct { int dw, dh; } sizes[] = {{4, 3}, {11, 9}, {17, 5}, {23, 20}};
  for (bool all : {false, true}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(::testing::Message() << all << " " << size.dw << "x" << size.dh);
      SurfacePtr dst = Make(size.dw + 3, size.dh + 2, true, 14);
      Image expected = Snapshot(dst.get());
      for (int j = 0; j < size.dh; ++j) {
        for (int i = 0; i < size.dw; ++i) {
          for (int c = 0; c < (all ? 4 : 3); ++c) {
            int64_t sum = 0;
            for (int l = 0; l < sh; ++l) {
              for (int k = 0; k < sw; ++k) {
                // Scaling source columns by dw and destination columns by sw puts both on one
                // integer axis of length sw * dw, so no fractions arise. For 11 columns onto 4,
                // destination column 0 is [0, 11) and takes 4, 4 and 3 units from source columns
                // 0, 1 and 2.
                sum += int64_t(source.at(sx + k, sy + l)[c]) *
                       Overlap(int64_t(k) * size.dw, int64_t(k + 1) * size.dw, int64_t(i) * sw,
                               int64_t(i + 1) * sw) *
                       Overlap(int64_t(l) * size.dh, int64_t(l + 1) * size.dh, int64_t(j) * sh,
                               int64_t(j + 1) * sh);
              }
            }
            // The weights of one destination pixel add up to sw * sh, so this is the average,
            // rounded down.
            expected.at(3 + i, 2 + j)[c] = uint8_t(sum / (sw * sh));
          }
        }
      }
      if (all)
        graph_.Resample(dst.get(), 3, 2, size.dw, size.dh, src.get(), sx, sy, sw, sh);
      else
        graph_.ResampleColor(dst.get(), 3, 2, size.dw, size.dh, src.get(), sx, sy, sw, sh);
      EXPECT_TRUE(Snapshot(dst.get()) == expected);
    }
  }
}

// A canvas surface that reports another bit depth.
class DepthSurface : public ISurface {
 public:
  // Does not own the inner surface, which must outlive the wrapper.
  DepthSurface(ISurface* inner, int32_t bits) : inner_(inner), bits_(bits) {}
  // The wrapper lives on the test's stack, so the reference calls return constants and never
  // delete it.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
  // The address is that of the inner surface, so an operation that ignored the reported depth
  // would change real pixels and be noticed.
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return inner_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return nullptr; }
  int32_t GetWidth() override { return inner_->GetWidth(); }
  int32_t GetHeight() override { return inner_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return bits_; }
  int32_t GetPitch() override { return inner_->GetPitch(); }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }

 private:
  ISurface* inner_;
  int32_t bits_;
};

TEST_F(GraphTest, ResamplesNeedThirtyTwoBitsOnBothSides) {
  SurfacePtr src = Make(4, 4, true, 15);
  SurfacePtr dst = Make(2, 2, true, 16);
  const Image before = Snapshot(dst.get());
  DepthSurface src24(src.get(), 24), dst24(dst.get(), 24);
  graph_.Resample(dst.get(), 0, 0, 2, 2, &src24, 0, 0, 4, 4);
  graph_.ResampleColor(&dst24, 0, 0, 2, 2, src.get(), 0, 0, 4, 4);
  EXPECT_TRUE(Snapshot(dst.get()) == before);
  // The control: the same rectangles with 32 bits on both sides do change the destination, so the
  // calls above were refused for the depth alone.
  graph_.Resample(dst.get(), 0, 0, 2, 2, src.get(), 0, 0, 4, 4);
  EXPECT_FALSE(Snapshot(dst.get()) == before);
}

TEST_F(GraphTest, StretchBilinearFollowsItsFormula) {
  for (bool simd : {false, true}) {
    SCOPED_TRACE(simd ? "SSE2 rows" : "scalar rows");
    graph_.Init(simd);
    SurfacePtr src = Make(14, 10, true, 17);
    const Image source = Snapshot(src.get());
    const struct {
      float dx, dy, dw, dh, sx, sy, sw, sh;
    } cases[] = {
        {1.9f, 2.2f, 23.7f, 15.1f, 2.25f, 1.5f, 9.9f, 7.0f},  // enlarging, fractional origin
        {0, 0, 5, 4, 0, 0, 14, 10},                           // shrinking the whole surface
        {3, 0, 1, 1, 4.75f, 3.0f, 1, 1},                      // one pixel: no neighbours
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.dw << "x" << c.dh);
      SurfacePtr dst = Make(28, 18, true, 18);
      Image expected = Snapshot(dst.get());
      // The rectangles are truncated to whole pixels: in the first case the destination becomes 23
      // x 15 at (1, 2) and the source 9 x 7 at (2, 1).
      const int DX = int(c.dx), DY = int(c.dy), DW = int(c.dw), DH = int(c.dh);
      const int SX = int(c.sx), SY = int(c.sy), SW = int(c.sw), SH = int(c.sh);
      // Only the origin's fraction survives the truncation, in 256ths: 2.25 gives 64 and 1.5 gives
      // 128.
      const int fx = int(std::floor((c.sx - SX) * 256)), fy = int(std::floor((c.sy - SY) * 256));
      auto tap = [](int i, int size, int srcSize, int frac, int& at, int& next, int& weight) {
        // The source position in 24.8 fixed point. In the first case, i = 5 gives 5 * 9 * 256 / 23
        // = 500, plus 64 is 564: column 2 with weight 52 towards column 3.
        const int u = i * srcSize * 256 / size + frac;
        at = u >> 8, weight = u & 255, next = at + 1;
        if (at < 0) at = next = 0;
        // From the last source pixel on, both taps are that pixel, so the weight no longer matters
        // and nothing outside the rectangle is read.
        if (at >= srcSize - 1) at = next = srcSize - 1;
      };
      for (int j = 0; j < DH; ++j) {
        int r, r2, wy;
        tap(j, DH, SH, fy, r, r2, wy);
        for (int i = 0; i < DW; ++i) {
          int col, col2, wx;
          tap(i, DW, SW, fx, col, col2, wx);
          for (int b = 0; b < 4; ++b) {
            auto p = [&](int x, int y) { return int(source.at(SX + x, SY + y)[b]); };
            // The product is shifted before the addition, and the shift rounds down for negative
            // differences too: from 200 towards 100 with weight 52, -5200 >> 8 is -21 and the
            // result 179.
            const int top = p(col, r) + ((p(col2, r) - p(col, r)) * wx >> 8);
            const int bottom = p(col, r2) + ((p(col2, r2) - p(col, r2)) * wx >> 8);
            // Columns are mixed before rows, each step rounding down by itself; the other order
            // could differ by a level. Alpha is interpolated like the colours.
            expected.at(DX + i, DY + j)[b] = uint8_t(top + ((bottom - top) * wy >> 8));
          }
        }
      }
      graph_.StretchBilinear(dst.get(), c.dx, c.dy, c.dw, c.dh, src.get(), c.sx, c.sy, c.sw, c.sh);
      EXPECT_TRUE(Snapshot(dst.get()) == expected);
    }
  }
}

// ---- box blurs ------------------------------------------------------------------------------

// The blur of one line by its window definition, ends repeated.
std::vector<uint8_t> WindowAverage(const std::vector<uint8_t>& line, int r) {
  const int n = int(line.size());
  std::vector<uint8_t> out(line.size());
  for (int k = 0; k < n; ++k) {
    int sum = 0;
    // Clamping the index repeats the end pixels: for 10, 20, 30 and r = 1, the first value is (10
    // + 10 + 20) / 3 = 13.
    for (int t = -r; t <= r; ++t) sum += line[size_t(std::clamp(k + t, 0, n - 1))];
    // The divisor is the same at the ends because the repeated pixels count. With r = 0 the line
    // comes back unchanged.
    out[size_t(k)] = uint8_t(sum / (2 * r + 1));
  }
  return out;
}

TEST_F(GraphTest, BlursAverageAWindowWithRepeatedEnds) {
  const struct {
    // radius is what the call gets and effective is what the model uses; 0 stands for a plain
    // copy.
    int w, h, radius, effective;
  } cases[] = {
      {12, 5, 3, 3}, {12, 5, 10, 5},  // 10 on 12 pixels acts as 5
      {9, 4, 0, 1},  {9, 4, -7, 1},   // raised to 1
      {3, 3, 1, 0},  {2, 2, 4, 0},    // lowered below 1: copied
      {1, 1, 2, 0},                   // a single pixel is copied
  };
  for (bool alongRows : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << alongRows << " " << c.w << "x" << c.h << " r" << c.radius);
      // Along columns the case's width is the column length.
      const int w = alongRows ? c.w : c.h, h = alongRows ? c.h : c.w;
      // The source has two more columns and three more rows than the rectangle, lying to its left
      // and above. A blur that read those pixels instead of repeating the rectangle's ends would
      // give other values.
      SurfacePtr src = Make(w + 2, h + 3, true, 19);
      SurfacePtr dst = Make(w + 1, h + 1, true, 20);
      const Image source = Snapshot(src.get());
      Image expected = Snapshot(dst.get());
      const int sx = 2, sy = 3, dx = 1, dy = 0;
      for (int line = 0; line < (alongRows ? h : w); ++line) {
        // Colour only: the destination's alpha must keep its old bytes.
        for (int b = 0; b < 3; ++b) {
          std::vector<uint8_t> bytes;
          const int n = alongRows ? w : h;
          for (int k = 0; k < n; ++k) {
            bytes.push_back(
                alongRows ? source.px[((size_t(sy + line) * size_t(w + 2)) + size_t(sx + k)) * 4 +
                                      size_t(b)]
                          : source.px[((size_t(sy + k) * size_t(w + 2)) + size_t(sx + line)) * 4 +
                                      size_t(b)]);
          }
          const std::vector<uint8_t> out = WindowAverage(bytes, c.effective);
          for (int k = 0; k < n; ++k) {
            (alongRows ? expected.at(dx + k, dy + line) : expected.at(dx + line, dy + k))[b] =
                out[size_t(k)];
          }
        }
      }
      if (alongRows)
        graph_.BlurColorX(dst.get(), dx, dy, src.get(), sx, sy, w, h, c.radius);
      else
        graph_.BlurColorY(dst.get(), dx, dy, src.get(), sx, sy, w, h, c.radius);
      EXPECT_TRUE(Snapshot(dst.get()) == expected);
    }
  }
}

// One blur writes over its own source and the other reads a separate copy; equal results show that
// no already blurred pixel went into an average.
TEST_F(GraphTest, BlurInPlaceReadsOnlySourcePixels) {
  SurfacePtr a = Make(15, 6, true, 21);
  SurfacePtr b = Make(15, 6, true, 21);
  SurfacePtr copy = Make(15, 6, true, 21);
  graph_.BlurColorX(a.get(), 0, 0, a.get(), 0, 0, 15, 6, 2);
  graph_.BlurColorX(b.get(), 0, 0, copy.get(), 0, 0, 15, 6, 2);
  EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
  // a and b are equal by now, so copying b gives the second pass an untouched source with the same
  // pixels that a holds.
  graph_.Copy(copy.get(), 0, 0, b.get(), 0, 0, 15, 6);
  graph_.BlurColorY(a.get(), 0, 0, a.get(), 0, 0, 15, 6, 1);
  graph_.BlurColorY(b.get(), 0, 0, copy.get(), 0, 0, 15, 6, 1);
  EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
}

TEST_F(GraphTest, CopyWithinOneSurfaceMovesTheOriginalPixels) {
  // Down and right, up and left: overlapping rectangles of one surface.
  const struct {
    int dx, dy, sx, sy;
  } cases[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {2, 0, 0, 0}, {0, 2, 0, 0}};
  // Moving down by a row shows the danger: a simple top-to-bottom loop would overwrite row 1
  // before reading it for row 2. The twin takes the same move from an untouched surface, where
  // that cannot happen.
  for (const auto& c : cases) {
    SurfacePtr s = Make(11, 7, true, 26);
    SurfacePtr twin = Make(11, 7, true, 26);
    SurfacePtr original = Make(11, 7, true, 26);
    graph_.Copy(s.get(), c.dx, c.dy, s.get(), c.sx, c.sy, 9, 5);
    graph_.Copy(twin.get(), c.dx, c.dy, original.get(), c.sx, c.sy, 9, 5);
    EXPECT_TRUE(Snapshot(s.get()) == Snapshot(twin.get())) << c.dx << "," << c.dy;
  }
}

// ---- refused arguments ----------------------------------------------------------------------

TEST_F(GraphTest, OpacitiesOutsideTheByteRangeAreHeldToIt) {
  const struct { int given, used; } cases[] = {{-1, 0}, {-100000, 0}, {256, 255}, {INT_MAX, 255}};
  for (const auto& c : cases) {
    SurfacePtr src = Make(9, 3, true, 22);
    SurfacePtr dst = Make(9, 3, true, 23);
    SurfacePtr want = Make(9, 3, true, 23);
    // Opacities are held to 0 to 255, whereas the fill colours keep only their low byte; with that
    // rule 256 would act as 0 and not as 255.
    graph_.BlendColor(dst.get(), 0, 0, src.get(), 0, 0, 9, 3, c.given);
    graph_.BlendColor(want.get(), 0, 0, src.get(), 0, 0, 9, 3, c.used);
    // Runs on top of the first blend on both surfaces, so one comparison at the end covers both
    // operations.
    graph_.BlendFillColor(dst.get(), 1, 1, 5, 2, 7, 8, 9, c.given);
    graph_.BlendFillColor(want.get(), 1, 1, 5, 2, 7, 8, 9, c.used);
    EXPECT_TRUE(Snapshot(dst.get()) == Snapshot(want.get())) << c.given;
  }
}

TEST_F(GraphTest, RectanglesOutsideTheirSurfacesAreRefused) {
  // Source and destination are 8 x 6; each row is an argument set with one rectangle outside.
  const struct {
    // One column past the edge is enough: 7 + 2 = 9 on a width of 8. The INT_MAX rows make x + w
    // or y + h overflow 32 bits, so a check done in plain int could wrap round and let them
    // through.
    int dx, dy, sx, sy, w, h;
  } rects[] = {
      {-1, 0, 0, 0, 2, 2},      {0, -1, 0, 0, 2, 2},      {0, 0, -1, 0, 2, 2},
      {0, 0, 0, -1, 2, 2},      {7, 0, 0, 0, 2, 2},       {0, 5, 0, 0, 2, 2},
      {0, 0, 7, 0, 2, 2},       {0, 0, 0, 5, 2, 2},       {0, 0, 0, 0, 9, 1},
      {0, 0, 0, 0, 1, 7},       {INT_MAX, 0, 0, 0, 2, 2}, {0, 0, 0, INT_MAX, 2, 2},
      {1, 1, 1, 1, INT_MAX, 1}, {1, 1, 1, 1, 1, INT_MIN},
  };
  std::vector<PairRun> pairOps;
  // Takes only the calls from the table. The rules are not needed, because the expected result is
  // always an unchanged destination.
  for (const PairCase& c : PairCases()) pairOps.push_back(c.run);
  for (auto op : {&IGraph::CopyColorMirrorX, &IGraph::CopyColorMirrorY, &IGraph::CopyAlphaMirrorX,
                  &IGraph::CopyAlphaMirrorY}) {
    pairOps.push_back([op](IGraph& g, ISurface* d, int dx, int dy, ISurface* s, int sx, int sy,
                           int w, int h) { (g.*op)(d, dx, dy, s, sx, sy, w, h); });
  }
  pairOps.push_back(
      [](IGraph& g, ISurface* d, int dx, int dy, ISurface* s, int sx, int sy, int w, int h) {
        g.BlurColorX(d, dx, dy, s, sx, sy, w, h, 1);
        g.BlurColorY(d, dx, dy, s, sx, sy, w, h, 1);
      });
  using OneRun = std::function<void(IGraph&, ISurface*, int, int, int, int)>;
  const OneRun oneOps[] = {
      [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
        g.FillColor(d, x, y, w, h, 1, 2, 3);
      },
      [](IGraph& g, ISurface* d, int x, int y, int w, int h) { g.FillAlpha(d, x, y, w, h, 1); },
      [](IGraph& g, ISurface* d, int x, int y, int w, int h) {
        g.BlendFillColor(d, x, y, w, h, 1, 2, 3, 4);
      },
      [](IGraph& g, ISurface* d, int x, int y, int w, int h) { g.Fill(d, x, y, w, h, 1, 2, 3, 4); },
  };
  SurfacePtr src = Make(8, 6, true, 24);
  SurfacePtr dst = Make(8, 6, true, 25);
  // Taken once for the whole test: as long as the calls are refused, the destination keeps these
  // bytes through every loop below.
  const Image before = Snapshot(dst.get());
  for (bool simd : {true, false}) {
    graph_.Init(simd);
    for (const auto& r : rects) {
      for (size_t k = 0; k < pairOps.size(); ++k) {
        pairOps[k](graph_, dst.get(), r.dx, r.dy, src.get(), r.sx, r.sy, r.w, r.h);
        // ASSERT stops at the first change, because after it each later comparison with before
        // would fail too. k is the position in pairOps.
        ASSERT_TRUE(Snapshot(dst.get()) == before)
            << k << ": " << r.dx << "," << r.dy << " " << r.sx << "," << r.sy;
      }
      // The operations with one rectangle per surface get the bad one on its own side.
      auto outside = [](int64_t x, int64_t y, int64_t w, int64_t h) {
        // 64-bit parameters keep the test's own sums from overflowing at INT_MAX.
        return x < 0 || y < 0 || x + w > 8 || y + h > 6;
      };
      if (outside(r.dx, r.dy, r.w, r.h)) {
        for (const OneRun& op : oneOps) op(graph_, dst.get(), r.dx, r.dy, r.w, r.h);
        // The source rectangle is valid here, so only the destination can be the reason for the
        // refusal.
        graph_.Resample(dst.get(), r.dx, r.dy, r.w, r.h, src.get(), 0, 0, 3, 3);
        graph_.ResampleColor(dst.get(), r.dx, r.dy, r.w, r.h, src.get(), 0, 0, 3, 3);
        graph_.StretchCopy(dst.get(), r.dx, r.dy, r.w, r.h, src.get(), 0, 0, 2, 2);
        graph_.StretchCopyColor(dst.get(), r.dx, r.dy, r.w, r.h, src.get(), 0, 0, 2, 2);
        // As a float, INT_MAX becomes 2147483648, one more than an int holds, so the range must be
        // checked before converting back.
        graph_.StretchBilinear(dst.get(), float(r.dx), float(r.dy), float(r.w), float(r.h),
                               src.get(), 0, 0, 2, 2);
      }
      if (outside(r.sx, r.sy, r.w, r.h)) {
        // Now the destination is valid and the source rectangle is the bad one. The two
        // nearest-neighbour stretches get their bad source rectangles from the float table below.
        graph_.Resample(dst.get(), 0, 0, 3, 3, src.get(), r.sx, r.sy, r.w, r.h);
        graph_.ResampleColor(dst.get(), 0, 0, 3, 3, src.get(), r.sx, r.sy, r.w, r.h);
        graph_.StretchBilinear(dst.get(), 0, 0, 2, 2, src.get(), float(r.sx), float(r.sy),
                               float(r.w), float(r.h));
      }
      ASSERT_TRUE(Snapshot(dst.get()) == before)
          << r.dx << "," << r.dy << " " << r.sx << "," << r.sy;
    }
    // Null surfaces.
    for (const PairRun& op : pairOps) {
      // The rectangle is valid on both sides, so the null surface alone has to end the call; with
      // a null destination, returning without a crash is the check.
      op(graph_, nullptr, 0, 0, src.get(), 0, 0, 1, 1);
      op(graph_, dst.get(), 0, 0, nullptr, 0, 0, 1, 1);
    }
    for (const OneRun& op : oneOps) op(graph_, nullptr, 0, 0, 1, 1);
    // Float source rectangles of the resizes that leave the surface or are no numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // -0.5 would truncate to 0, so the float itself must be tested, not its whole part.
    // Comparisons with NaN are false, so a check that only asks whether something is out of range
    // would let it pass.
    const struct {
      float sx, sy, sw, sh;
    } floats[] = {{-0.5f, 0, 2, 2}, {0, -1, 2, 2},  {6.5f, 0, 2, 2}, {0, 0, 8, 6.01f},
                  {nan, 0, 2, 2},   {0, 0, inf, 2}, {0, 0, -2, 2},   {0, 0, 2, 1e20f}};
    for (const auto& f : floats) {
      graph_.StretchCopy(dst.get(), 0, 0, 4, 4, src.get(), f.sx, f.sy, f.sw, f.sh);
      graph_.StretchCopyColor(dst.get(), 0, 0, 4, 4, src.get(), f.sx, f.sy, f.sw, f.sh);
    }
    graph_.StretchBilinear(dst.get(), 0, 0, 4, 4, src.get(), 0, 0, 0.5f, 2);  // no source column
    // A NaN or, in the next line, a source origin of 7.5 with 2 columns on a width of 8 must be
    // refused for the bilinear stretch as well.
    graph_.StretchBilinear(dst.get(), nan, 0, 4, 4, src.get(), 0, 0, 2, 2);
    graph_.StretchBilinear(dst.get(), 0, 0, 4, 4, src.get(), 7.5f, 0, 2, 2);
    EXPECT_TRUE(Snapshot(dst.get()) == before);
  }
}

// ---- the process-wide instance --------------------------------------------------------------

TEST(GraphGlobalTest, CreateReplacesTheInstanceAndDestroyClearsIt) {
  // Starts from a known state, whatever ran earlier in the process.
  graph::DestroyGraph();
  EXPECT_EQ(graph::GetGraph(), nullptr);
  ASSERT_TRUE(graph::CreateGraph());
  IGraph* first = graph::GetGraph();
  ASSERT_NE(first, nullptr);
  // The returned counts are constants, 1 and 0: the instance lives until it is replaced or
  // destroyed, not until its last Release.
  EXPECT_EQ(first->AddRef(), 1);
  EXPECT_EQ(first->Release(), 0);
  EXPECT_EQ(graph::GetGraph(), first);  // Release does not delete
  // The pointer in first is not used after this call, since the instance it came from has been
  // replaced; callers should fetch the graph again.
  ASSERT_TRUE(graph::CreateGraph());
  ASSERT_NE(graph::GetGraph(), nullptr);
  graph::DestroyGraph();
  EXPECT_EQ(graph::GetGraph(), nullptr);
}

}  // namespace
