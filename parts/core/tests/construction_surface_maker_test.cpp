// The construction surface maker on CPU surfaces: every executor's pixels against the formulas
// worked out here, the four draw operations through the CG-part commands, every failure and
// warning text byte for byte through the debugger channel, and the cache (sharing, purging, the
// remembered failure).
#include "parts/core/construction_surface_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "image/cg_manager.h"
#include "parts/core/tests/construction_debug_channel.h"
#include "tests/support/parts_world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using partsengine::CConstructionSurfaceMaker;
using testsupport::PartsPicture;

// 0xRRGGBBAA of a pixel.
uint32_t MakerPixel(ISurface* s, int32_t x, int32_t y) {
  // The bytes are read in the order red, green, blue, alpha and packed with red on top, so the
  // result doesn't depend on the machine's byte order. The casts come before the shifts because a
  // plain byte would be promoted to a signed int, and a red of 128 or more shifted by 24 would
  // reach its sign bit.
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Packs in the same layout as MakerPixel so the two can be compared directly. Nothing is masked
// here: each argument must already lie in 0..255, or its extra bits would spill into the channels
// above it. Expectations for clamped colours therefore pass the clamped value.
uint32_t Rgba(int32_t r, int32_t g, int32_t b, int32_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

// k counts from the top byte: 0 is red, 1 green, 2 blue, 3 alpha. For k = 3 the shift is 24 - 24 =
// 0, which leaves the low byte.
int32_t Channel(uint32_t pixel, int k) {
  return int32_t((pixel >> (24 - 8 * k)) & 0xFF);
}

// Sets only the command and the size; every other field keeps the default of a new step. The
// command isn't checked, which lets the run tests pass numbers such as 30 or -1 that draw nothing.
CConstructionProcess Create(int32_t command, int32_t w, int32_t h) {
  CConstructionProcess step;
  step.command = command;
  step.destRect.width = w;
  step.destRect.height = h;
  return step;
}
CConstructionProcess Surface(int32_t w, int32_t h) {
  return Create(partsengine::kConstructCreateSurface, w, h);
}
CConstructionProcess PixelSurface(int32_t w, int32_t h) {
  return Create(partsengine::kConstructCreatePixelSurface, w, h);
}
// Fills the fields directly instead of going through a setter, so the alpha goes into the step
// exactly as given, including 0x180 in the low-byte case. The rectangle is initialised by
// position: x and y first, two zeros, then width and height.
CConstructionProcess AlphaOnly(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a) {
  CConstructionProcess step;
  step.command = partsengine::kConstructFillAlphaOnly;
  step.destRect = {x, y, 0, 0, w, h};
  step.color1.a = a;
  return step;
}
CConstructionProcess CGSurface(const std::string& name) {
  CConstructionProcess step;
  step.SetCreateCGSurface(name);
  return step;
}

// Builds a step from a default one by handing it to a callback. Setters work on an existing
// object, so this is what allows a step to be written inline inside the braces of a case table.
template <class F>
CConstructionProcess With(F set) {
  CConstructionProcess step;
  set(step);
  return step;
}

// The order of the vector becomes the order of the run, so a creation has to come before the steps
// that draw on it.
CConstructionProcessList ListOf(const std::vector<CConstructionProcess>& steps) {
  CConstructionProcessList list;
  for (const CConstructionProcess& step : steps) list.Append(step);
  return list;
}

// Shared ground for all tests here: a world whose CG manager knows one picture, and a debug
// channel that collects the text written during a run. Tests read the channel with Take, which
// also empties it, so each check sees only what was written since the last one.
class ConstructionMakerTest : public ::testing::Test {
 protected:
  // "pat" is the only CG started, 64 x 64 pixels. The failure tests rely on other names being
  // missing and on column 64 being the first one outside the picture. A fatal failure here keeps
  // the test body from running.
  void SetUp() override { ASSERT_TRUE(world_.StartCG({{"pat", PartsPicture::Pattern(64, 64)}})); }

  // Runs the list on a fresh maker; the caller releases the surface.
  ISurface* RunFresh(const std::vector<CConstructionProcess>& steps, bool& failed) {
    // The maker lives only for this call, so no case can be answered from the cache of an earlier
    // one. The surface outlives it through the reference handed to the caller, which is why
    // callers wrap the result in AdoptRef.
    CConstructionSurfaceMaker maker;
    return maker.Run(ListOf(steps), failed);
  }

  testsupport::PartsWorld world_;
  constructiontest::DebugChannel debug_;
};

// ---- executors ----------------------------------------------------------------------------------

struct ExecutorCase {
  const char* name;
  std::vector<CConstructionProcess> steps;
  // The expected HasAlpha() of the result. It also decides whether the fourth byte of each pixel
  // is compared.
  bool alphaMap;
  // Called for every pixel of the result, so a case describes untouched areas as well as drawn
  // ones.
  std::function<uint32_t(int32_t x, int32_t y)> expected;
  // Independent of the pixels: a step may draw its visible part and still report failure, as the
  // partly outside gradient and outline do.
  bool failed;
  const char* message;  // UTF-8, converted to the engine's bytes; empty for none
};

// The rectangle is half open: the left and top edges belong to it, the right and bottom ones
// don't. With rx = 1 and rw = 2, columns 1 and 2 are in and column 3 is out.
uint32_t Inside(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t rw, int32_t rh, uint32_t in,
                uint32_t out) {
  return x >= rx && x < rx + rw && y >= ry && y < ry + rh ? in : out;
}

// Both quotients are cut to whole numbers before they are added, so the sum can be one lower than
// a blend with a single division: c = 1, k = 1, a = 128 gives 0 + 0 = 0. Keep the two divisions
// apart, or the expected pixels shift.
int32_t BlendFillChannel(int32_t c, int32_t k, int32_t a) {
  return c * (255 - a) / 255 + k * a / 255;
}

// The row colours of a gradient, worked out in 64 bits and clamped as the holder does.
int32_t GradientChannel(int64_t from, int64_t to, int64_t i, int64_t height) {
  // The step is divided by height, not height - 1, so the last row stops short of the end colour:
  // 0 to 255 over 4 rows gives 0, 63, 127, 191. Division cuts towards zero, so the way down is not
  // a mirror image: 255 to 0 gives 255, 192, 128, 64. A height of 0 must not get here.
  return int32_t(std::clamp<int64_t>(from + i * (to - from) / height, 0, 255));
}

// The weights add up to 1024, so the shift by 10 divides by their sum and white stays 255. Pure
// red gives 306 * 255 >> 10 = 76, and (100, 150, 200) gives 144150 >> 10 = 140, the value the
// whole-surface case spells out.
int32_t Gray(int32_t r, int32_t g, int32_t b) {
  return int32_t((306u * uint32_t(r) + 601u * uint32_t(g) + 117u * uint32_t(b)) >> 10);
}

// Table test: each row is a list of steps run on a maker of its own, then checked for the failure
// flag, the alpha map, the debug text and every pixel. The lambdas may capture locals by reference
// because the table is used up inside this function.
TEST_F(ConstructionMakerTest, ExecutorsDrawTheirFormulas) {
  const uint32_t black = Rgba(0, 0, 0, 255);
  const auto fill = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                       int32_t b) {
    return With([=](CConstructionProcess& s) { s.SetFill(x, y, w, h, r, g, b); });
  };
  const std::vector<ExecutorCase> cases = {
      {"creation with alpha is opaque black",
       {Surface(6, 4)},
       true,
       [&](int, int) { return black; },
       false,
       ""},
      {"pixel-only creation is zero",
       {PixelSurface(6, 4)},
       false,
       [](int, int) { return 0u; },
       false,
       ""},
      {"fill keeps alpha and clamps",
       {Surface(6, 4), AlphaOnly(0, 0, 6, 4, 90), fill(1, 1, 2, 2, 300, 20, -7)},
       true,
       [&](int x, int y) {
         // Red 300 ends at 255 and blue -7 at 0. The alpha of 90 was written before the fill and
         // must still be there inside the rectangle as well as around it.
         return Inside(x, y, 1, 1, 2, 2, Rgba(255, 20, 0, 90), Rgba(0, 0, 0, 90));
       },
       false,
       ""},
      {"fill with a negative size extends left and up",
       {Surface(6, 4), fill(4, 3, -2, -2, 9, 9, 9)},
       true,
       [&](int x, int y) { return Inside(x, y, 2, 1, 2, 2, Rgba(9, 9, 9, 255), black); },
       false,
       ""},
      {"blend fill",
       {Surface(6, 4), fill(0, 0, 6, 4, 200, 100, 50),
        With([](CConstructionProcess& s) { s.SetBlendFill(0, 0, 3, 4, 10, 20, 30, 77); })},
       true,
       [](int x, int) {
         // Red works out as 200 * 178 / 255 + 10 * 77 / 255 = 139 + 3 = 142. The 77 only weighs
         // the colours; the target's own alpha stays 255.
         return x < 3 ? Rgba(BlendFillChannel(200, 10, 77), BlendFillChannel(100, 20, 77),
                             BlendFillChannel(50, 30, 77), 255)
                      : Rgba(200, 100, 50, 255);
       },
       false,
       ""},
      {"blend fill of white at 128 over black",
       {Surface(2, 2),
        With([](CConstructionProcess& s) { s.SetBlendFill(0, 0, 2, 2, 255, 255, 255, 128); })},
       true,
       [](int, int) { return Rgba(128, 128, 128, 255); },
       false,
       ""},
      {"alpha only takes the low byte",
       {Surface(6, 4), AlphaOnly(0, 2, 6, 9, 0x180)},
       true,
       [&](int, int y) { return y >= 2 ? Rgba(0, 0, 0, 0x80) : black; },
       false,
       ""},
      {"alpha only without an alpha map warns and skips",
       {PixelSurface(6, 4), AlphaOnly(0, 0, 6, 4, 128)},
       false,
       [](int, int) { return 0u; },
       false,
       "【構築手順】サーフェイスにアルファマップが含まれていません。\n手順をスキップします。Ｘ：0 "
       "Ｙ：0 幅：6 高さ：4 Ａ：128\n"},
      {"fill with alpha clamps all four",
       {Surface(6, 4),
        With([](CConstructionProcess& s) { s.SetFillWithAlpha(0, 0, 2, 4, 300, -5, 7, 400); })},
       true,
       [&](int x, int) { return x < 2 ? Rgba(255, 0, 7, 255) : black; },
       false,
       ""},
      {"fill with alpha sets alpha",
       {Surface(6, 4),
        With([](CConstructionProcess& s) { s.SetFillWithAlpha(0, 0, 2, 4, 1, 2, 3, 128); })},
       true,
       [&](int x, int) { return x < 2 ? Rgba(1, 2, 3, 128) : black; },
       false,
       ""},
      {"fill with alpha falls back to a fill",
       {PixelSurface(6, 4),
        With([](CConstructionProcess& s) { s.SetFillWithAlpha(0, 0, 5, 5, 255, 0, 0, 128); })},
       false,
       [](int x, int) { return x < 5 ? Rgba(255, 0, 0, 0) : 0u; },
       false,
       "【構築手順】サーフェイスにアルファマップが含まれていません。\nＡ要素を無視してアルファ込み"
       "塗りつぶしを実行します。Ｘ：0 Ｙ：0 幅：5 高さ：5 Ｒ：255 Ｇ：0 Ｂ：0 Ａ：128\n"},
      {"gradient downwards",
       {Surface(2, 4),
        With([](CConstructionProcess& s) { s.SetGradient(0, 0, 2, 4, 0, 255, 10, 255, 0, 10); })},
       true,
       [](int, int y) {
         // Literal red and green values, so this case also holds without GradientChannel. In row 1
         // red is 255 / 4 = 63 and green is 255 - 63 = 192, both cut towards zero.
         const int32_t rows[4][2] = {{0, 255}, {63, 192}, {127, 128}, {191, 64}};
         return Rgba(rows[y][0], rows[y][1], 10, 255);
       },
       false,
       ""},
      {"gradient with colours far outside a byte",
       {Surface(1, 3), With([](CConstructionProcess& s) {
          s.SetGradient(0, 0, 1, 3, 2000000000, -2000000000, 0, -2000000000, 2000000000, 0);
        })},
       true,
       [](int, int y) {
         // The difference between the colours is 4000000000, which doesn't fit in 32 bits. Red
         // runs 2000000000, 666666667, -666666666 and clamps to 255, 255, 0; green goes the other
         // way and gives 0, 0, 255. A wrapped difference would show up as wrong rows.
         return Rgba(GradientChannel(2000000000, -2000000000, y, 3),
                     GradientChannel(-2000000000, 2000000000, y, 3), 0, 255);
       },
       false,
       ""},
      {"gradient of height 0 draws nothing",
       {Surface(2, 2),
        With([](CConstructionProcess& s) { s.SetGradient(0, 0, 2, 0, 9, 9, 9, 9, 9, 9); })},
       true,
       [&](int, int) { return black; },
       false,
       ""},
      {"gradient partly below stops at the first row outside",
       {Surface(2, 4),
        With([](CConstructionProcess& s) { s.SetGradient(0, 2, 2, 4, 0, 0, 0, 100, 0, 0); })},
       true,
       [&](int, int y) {
         // Rows count from the top of the gradient's rectangle, and the full height of 4 stays the
         // divisor although only two rows fit: row 2 is 0 and row 3 is 100 / 4 = 25. Those rows
         // remain on the surface even though the step then fails.
         return y >= 2 ? Rgba(GradientChannel(0, 100, y - 2, 4), 0, 0, 255) : black;
       },
       true,
       "【構築手順】グラデーションの書き込みに失敗しました。Ｘ：0 Ｙ：2 幅：2 高さ：4\n"},
      {"outline",
       {Surface(6, 5), With([](CConstructionProcess& s) { s.SetDrawRect(1, 1, 4, 3, 9, 8, 7); })},
       true,
       [&](int x, int y) {
         // The outline lies inside its rectangle: x = 1 with width 4 ends at column 4, and y = 1
         // with height 3 ends at row 3. Inner pixels such as (2, 2) must stay black.
         const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 3;
         const bool edge = x == 1 || x == 4 || y == 1 || y == 3;
         return in && edge ? Rgba(9, 8, 7, 255) : black;
       },
       false,
       ""},
      {"outline of width 0",
       {Surface(3, 3), With([](CConstructionProcess& s) { s.SetDrawRect(0, 0, 0, 3, 9, 9, 9); })},
       true,
       [&](int, int) { return black; },
       false,
       ""},
      {"outline partly outside draws its visible sides and fails",
       {Surface(4, 4), With([](CConstructionProcess& s) { s.SetDrawRect(2, 1, 4, 2, 9, 9, 9); })},
       true,
       [&](int x, int y) { return x >= 2 && (y == 1 || y == 2) ? Rgba(9, 9, 9, 255) : black; },
       true,
       "【構築手順】矩形描画に失敗しました。Ｘ：2 Ｙ：1 幅：4 高さ：2\n"},
      {"grayscale of a rectangle",
       {Surface(4, 2), fill(0, 0, 2, 2, 255, 0, 0), fill(2, 0, 2, 2, 100, 150, 200),
        With([](CConstructionProcess& s) { s.SetGrayscaleFilter(1, 0, 2, 2, false); })},
       true,
       [](int x, int) {
         // The filtered rectangle covers columns 1 and 2, one from each of the two fills, so
         // columns 0 and 3 show that the colour outside it survives on both sides. The gray values
         // are 76 for the red column and 140 for the other.
         if (x == 0) return Rgba(255, 0, 0, 255);
         if (x == 3) return Rgba(100, 150, 200, 255);
         const int32_t v = x == 1 ? Gray(255, 0, 0) : Gray(100, 150, 200);
         return Rgba(v, v, v, 255);
       },
       false,
       ""},
      {"grayscale of the whole surface",
       {Surface(4, 2), fill(0, 0, 4, 2, 100, 150, 200),
        With([](CConstructionProcess& s) { s.SetGrayscaleFilter(50, 50, 1, 1, true); })},
       true,
       [](int, int) { return Rgba(140, 140, 140, 255); },
       false,
       ""},
      {"add filter saturates",
       {Surface(4, 2), fill(0, 0, 4, 2, 200, 10, 0),
        With([](CConstructionProcess& s) { s.SetAddFilter(0, 0, 2, 2, 100, 300, -4, false); })},
       true,
       [](int x, int) { return x < 2 ? Rgba(255, 255, 0, 255) : Rgba(200, 10, 0, 255); },
       false,
       ""},
      {"add filter on the whole surface",
       {Surface(4, 2), fill(0, 0, 4, 2, 200, 10, 0),
        With([](CConstructionProcess& s) { s.SetAddFilter(90, 90, 1, 1, 1, 2, 3, true); })},
       true,
       [](int, int) { return Rgba(201, 12, 3, 255); },
       false,
       ""},
      {"multiply filter",
       {Surface(4, 2), fill(0, 0, 4, 2, 200, 200, 200),
        With([](CConstructionProcess& s) { s.SetMultiplyFilter(0, 1, 4, 1, 128, 255, 0, false); })},
       true,
       [](int, int y) { return y == 1 ? Rgba(100, 200, 0, 255) : Rgba(200, 200, 200, 255); },
       false,
       ""},
      {"multiply filter on the whole surface",
       {Surface(4, 2), fill(0, 0, 4, 2, 200, 200, 200), With([](CConstructionProcess& s) {
          // With the last argument true the rectangle is ignored, so one that lies wholly off the
          // surface neither fails nor limits the filter. Each channel becomes 200 * 128 / 255 =
          // 100.
          s.SetMultiplyFilter(-9, -9, 1, 1, 128, 128, 128, true);
        })},
       true,
       [](int, int) { return Rgba(100, 100, 100, 255); },
       false,
       ""},
      {"line in colour and alpha",
       {Surface(5, 3),
        With([](CConstructionProcess& s) { s.SetDrawLine(0, 1, 4, 1, 7, 8, 9, 33); })},
       true,
       [&](int, int y) { return y == 1 ? Rgba(7, 8, 9, 33) : black; },
       false,
       ""},
      {"line on a pixel-only surface",
       {PixelSurface(5, 3),
        With([](CConstructionProcess& s) { s.SetDrawLine(2, 0, 2, 2, 7, 8, 9, 33); })},
       false,
       [](int x, int) { return x == 2 ? Rgba(7, 8, 9, 0) : 0u; },
       false,
       ""},
      {"diagonal line",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetDrawLine(0, 0, 3, 3, 1, 1, 1, 2); })},
       true,
       [&](int x, int y) { return x == y ? Rgba(1, 1, 1, 2) : black; },
       false,
       ""},
  };
  for (const ExecutorCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    const auto s = common::AdoptRef(RunFresh(c.steps, failed));
    // A fatal check, because everything below reads the surface. It ends the whole test, so the
    // remaining rows don't run; the plain expectations after it let the row continue.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(s->HasAlpha(), c.alphaMap);
    // Compares the whole text, so an unexpected message fails a row just as a missing one does.
    // Taking it here also keeps this row's text out of the next one.
    EXPECT_EQ(debug_.Take(), std::string(c.message));
    // The fourth byte of a surface without an alpha map carries nothing.
    const uint32_t mask = c.alphaMap ? 0xFFFFFFFFu : 0xFFFFFF00u;
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      for (int32_t x = 0; x < s->GetWidth(); ++x) {
        // Both sides are masked, so an expectation may carry any fourth byte for a surface without
        // an alpha map. The check is fatal so that a wrong formula reports its first bad pixel and
        // not every one.
        ASSERT_EQ(MakerPixel(s.get(), x, y) & mask, c.expected(x, y) & mask) << x << "," << y;
      }
    }
  }
}

// ---- failure texts ------------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::vector<CConstructionProcess> steps;
  bool surface;         // a surface still comes back
  const char* message;  // UTF-8
};

// Each row must set the failure flag, write exactly its own text and stop there. Where no creation
// has succeeded, no surface comes back; where a drawing step fails on an existing surface, that
// surface is still returned.
TEST_F(ConstructionMakerTest, FailuresWriteTheirTextAndEndTheRun) {
  // A step after the failing one that would fail loudly too: it must be neither run nor reported.
  const CConstructionProcess later =
      With([](CConstructionProcess& s) { s.SetFill(-50, -50, 1, 1, 1, 1, 1); });
  // In the first row a valid 4 x 4 creation follows the failing one, so a null result proves that
  // the run ended and didn't just carry on. Texts repeat the values stored in the step, not
  // clipped ones. Filling with alpha outside a pixel-only surface writes two messages in order:
  // the warning about the missing alpha map, then the failure.
  const std::vector<FailureCase> cases = {
      {"creation of width 0",
       {Surface(0, 10), Surface(4, 4), later},
       false,
       "【構築手順】サーフェイスの作成に失敗しました。幅：0 高さ：10\n"},
      {"creation above the side limit",
       {Surface(16385, 2), later},
       false,
       "【構築手順】サーフェイスの作成に失敗しました。幅：16385 高さ：2\n"},
      {"pixel-only creation of height 0",
       {PixelSurface(5, 0), later},
       false,
       "【構築手順】ピクセルのみサーフェイスの作成に失敗しました。幅：5 高さ：0\n"},
      {"pixel-only creation above the side limit",
       {PixelSurface(2, 20000), later},
       false,
       "【構築手順】ピクセルのみサーフェイスの作成に失敗しました。幅：2 高さ：20000\n"},
      {"missing CG",
       {CGSurface("nothing"), later},
       false,
       "【構築手順】ＣＧサーフェイスの作成に失敗しました。ＣＧ名：nothing\n"},
      {"a CG name that tries to be a path",
       {CGSurface("../codeCG.kpa"), later},
       false,
       "【構築手順】ＣＧサーフェイスの作成に失敗しました。ＣＧ名：../codeCG.kpa\n"},
      {"empty CG name then a fill",
       {CGSurface(""), With([](CConstructionProcess& s) { s.SetFill(0, 0, 1, 1, 1, 1, 1); })},
       false,
       ""},
      {"drawing before any creation", {later, Surface(2, 2)}, false, ""},
      {"fill outside",
       {Surface(4, 4), With([](CConstructionProcess& s) { s.SetFill(4, 0, 2, 2, 1, 2, 3); }),
        later},
       true,
       "【構築手順】塗りつぶしに失敗しました。Ｘ：4 Ｙ：0 幅：2 高さ：2 Ｒ：1 Ｇ：2 Ｂ：3\n"},
      {"blend fill outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetBlendFill(0, -3, 2, 3, 1, 2, 3, 4); }), later},
       true,
       "【構築手順】ブレンド塗りつぶしに失敗しました。Ｘ：0 Ｙ：-3 幅：2 高さ：3 Ｒ：1 Ｇ：2 Ｂ：3 "
       "Ａ：4\n"},
      {"alpha only outside",
       {Surface(4, 4), AlphaOnly(9, 9, 1, 1, 7), later},
       true,
       "【構築手順】アルファのみ塗りつぶしに失敗しました。Ｘ：9 Ｙ：9 幅：1 高さ：1 Ａ：7\n"},
      {"fill with alpha outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetFillWithAlpha(0, 0, 0, 0, 1, 2, 3, 4); }), later},
       true,
       "【構築手順】アルファ込み塗りつぶしに失敗しました。Ｘ：0 Ｙ：0 幅：0 高さ：0 Ｒ：1 Ｇ：2 "
       "Ｂ：3 "
       "Ａ：4\n"},
      {"fill with alpha outside a pixel-only surface",
       {PixelSurface(4, 4),
        With([](CConstructionProcess& s) { s.SetFillWithAlpha(5, 0, 1, 1, 1, 2, 3, 4); }), later},
       true,
       "【構築手順】サーフェイスにアルファマップが含まれていません。\nＡ要素を無視してアルファ込み"
       "塗りつぶしを実行します。Ｘ：5 Ｙ：0 幅：1 高さ：1 Ｒ：1 Ｇ：2 Ｂ：3 Ａ：4\n"
       "【構築手順】アルファ込み塗りつぶしに失敗しました。Ｘ：5 Ｙ：0 幅：1 高さ：1 Ｒ：1 Ｇ：2 "
       "Ｂ：3 "
       "Ａ：4\n"},
      {"gradient outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetGradient(-9, 0, 2, 3, 0, 0, 0, 0, 0, 0); }), later},
       true,
       "【構築手順】グラデーションの書き込みに失敗しました。Ｘ：-9 Ｙ：0 幅：2 高さ：3\n"},
      {"gradient far below",
       {Surface(4, 4), With([](CConstructionProcess& s) {
          // y plus height goes past the largest 32-bit integer, so a wrapped sum could look like a
          // row inside the surface. The ordinary failure text is expected. The outline row below
          // does the same sideways: 2147483000 + 2000 is also too large.
          s.SetGradient(0, 2147483640, 2, 2147483647, 0, 0, 0, 0, 0, 0);
        }),
        later},
       true,
       "【構築手順】グラデーションの書き込みに失敗しました。Ｘ：0 Ｙ：2147483640 幅：2 "
       "高さ：2147483647\n"},
      {"outline wholly outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetDrawRect(2147483000, 5, 2000, 3, 1, 1, 1); }),
        later},
       true,
       "【構築手順】矩形描画に失敗しました。Ｘ：2147483000 Ｙ：5 幅：2000 高さ：3\n"},
      {"grayscale outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetGrayscaleFilter(0, 4, 1, 1, false); }), later},
       true,
       "【構築手順】グレイスケールフィルタに失敗しました。Ｘ：0 Ｙ：4 幅：1 高さ：1\n"},
      {"add filter outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetAddFilter(0, 0, 0, 1, 1, 2, 3, false); }), later},
       true,
       "【構築手順】加算フィルタに失敗しました。Ｘ：0 Ｙ：0 幅：0 高さ：1 Ｒ：1 Ｇ：2 Ｂ：3\n"},
      {"multiply filter outside",
       {Surface(4, 4),
        With([](CConstructionProcess& s) { s.SetMultiplyFilter(-2, 0, 2, 1, 1, 2, 3, false); }),
        later},
       true,
       "【構築手順】乗算フィルタに失敗しました。Ｘ：-2 Ｙ：0 幅：2 高さ：1 Ｒ：1 Ｇ：2 Ｂ：3\n"},
      {"line outside",
       {Surface(4, 4), With([](CConstructionProcess& s) { s.SetDrawLine(5, 0, 9, 3, 1, 2, 3, 4); }),
        later},
       true,
       "【構築手順】線描画（ピクセル）に失敗しました。Ｘ１：5 Ｙ１：0 Ｘ２：9 Ｙ２：3 Ｒ：1 Ｇ：2 "
       "Ｂ：3 Ａ：4\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the flag has to be set by the run.
    bool failed = false;
    auto s = common::AdoptRef(RunFresh(c.steps, failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(s != nullptr, c.surface);
    // Released before the channel is read, so any text written while letting go of the surface
    // would show up in the comparison too.
    s.reset();
    EXPECT_EQ(debug_.Take(), std::string(c.message));
  }
}

// ---- the run and the cache ----------------------------------------------------------------------

TEST_F(ConstructionMakerTest, EmptyListsAndListsWithoutSteps) {
  // One maker serves all three runs, so the count below covers the first two together: neither a
  // list without steps nor one with only unknown commands leaves a cache entry.
  CConstructionSurfaceMaker maker;
  bool failed = true;
  // An empty list is not a failure: it yields no surface and clears the flag, which was set to
  // true beforehand to show that.
  EXPECT_EQ(maker.Run(CConstructionProcessList(), failed), nullptr);
  EXPECT_FALSE(failed);
  // This list has steps, but none that creates anything. It also yields no surface, yet it counts
  // as failed, unlike the empty list.
  EXPECT_EQ(maker.Run(ListOf({CConstructionProcess(), Create(30, 4, 4)}), failed), nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(maker.GetCacheCount(), 0u);
  // Steps that are no steps are skipped in a list that draws.
  auto s = common::AdoptRef(
      maker.Run(ListOf({Create(-1, 9, 9), Surface(3, 2), Create(25, 1, 1)}), failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  // Width 3 comes from the one real creation. The skipped steps carry sizes 9 and 1, so either of
  // them acting would be seen here.
  EXPECT_EQ(s->GetWidth(), 3);
  s.reset();
  EXPECT_EQ(debug_.Take(), "");
}

// Follows one cache through its life: a hit on equal steps, a second entry beside the first, an
// entry whose surface nobody outside holds any more, and its removal. The order of the resets
// matters, since each count depends on who still holds what.
TEST_F(ConstructionMakerTest, EqualListsShareOneSurfaceUntilTheLastHolderLetsGo) {
  CConstructionSurfaceMaker maker;
  const auto red = With([](CConstructionProcess& s) { s.SetFill(10, 10, 20, 20, 255, 0, 0); });
  const CConstructionProcessList a = ListOf({Surface(100, 50), red});
  bool failed = true;
  auto first = common::AdoptRef(maker.Run(a, failed));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(failed);
  // The fill starts at column 10, so this pixel and its left neighbour pin down the edge of the
  // rectangle.
  EXPECT_EQ(MakerPixel(first.get(), 10, 10), Rgba(255, 0, 0, 255));
  EXPECT_EQ(MakerPixel(first.get(), 9, 10), Rgba(0, 0, 0, 255));
  // The list is built anew with the same steps, so a hit depends on the content of the list and
  // not on passing the same object.
  auto second = common::AdoptRef(maker.Run(ListOf({Surface(100, 50), red}), failed));
  EXPECT_EQ(second, first);
  EXPECT_FALSE(failed);
  EXPECT_EQ(maker.GetCacheCount(), 1u);
  // Leaves `first` as the only outside holder, so that resetting it later really lets go of the
  // last reference.
  second.reset();

  // Another list while the first surface is still held: both stay.
  const CConstructionProcessList b = ListOf({Surface(4, 4)});
  // Kept until the end of the test, which protects the entry for b when the next insertion purges
  // the cache.
  const auto other = common::AdoptRef(maker.Run(b, failed));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(maker.GetCacheCount(), 2u);

  // The last outside reference goes: the entry stays until the next insertion drops it.
  first.reset();
  // Letting go doesn't tell the cache anything, so the count is unchanged here. Only the insertion
  // below cleans up: 2 entries, minus the unheld one, plus the new one, is 2 again.
  EXPECT_EQ(maker.GetCacheCount(), 2u);
  const auto third = common::AdoptRef(maker.Run(ListOf({Surface(5, 5)}), failed));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(maker.GetCacheCount(), 2u);  // b and the new one
  // b is still cached and shared.
  const auto again = common::AdoptRef(maker.Run(b, failed));
  EXPECT_EQ(again, other);
}

TEST_F(ConstructionMakerTest, AFailedRunIsCachedAndStillReportsFailureOnAHit) {
  CConstructionSurfaceMaker maker;
  // Four steps: the creation, a fill of the upper half, a fill that starts just past the corner
  // and fails, and a fill of the lower half that must never be drawn.
  const CConstructionProcessList broken =
      ListOf({Surface(8, 8), With([](CConstructionProcess& s) { s.SetFill(0, 0, 8, 4, 9, 9, 9); }),
              With([](CConstructionProcess& s) { s.SetFill(8, 8, 1, 1, 1, 1, 1); }),
              With([](CConstructionProcess& s) { s.SetFill(0, 4, 8, 4, 7, 7, 7); })});
  bool failed = false;
  const auto s = common::AdoptRef(maker.Run(broken, failed));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(failed);
  // Drawn up to the failure, nothing after it.
  EXPECT_EQ(MakerPixel(s.get(), 0, 0), Rgba(9, 9, 9, 255));
  // Row 7 lies in the area of the last fill, so black here shows that nothing ran after the
  // failing step.
  EXPECT_EQ(MakerPixel(s.get(), 0, 7), Rgba(0, 0, 0, 255));
  // Taking the text now empties the channel, so the check after the second run sees only what that
  // run wrote.
  const std::string message = debug_.Take();
  EXPECT_EQ(
      message,
      std::string(
          "【構築手順】塗りつぶしに失敗しました。Ｘ：8 Ｙ：8 幅：1 高さ：1 Ｒ：1 Ｇ：1 Ｂ：1\n"));
  const auto hit = common::AdoptRef(maker.Run(broken, failed));
  EXPECT_EQ(hit, s);
  EXPECT_TRUE(failed);
  EXPECT_EQ(debug_.Take(), "");  // a hit draws nothing and writes nothing
}

// A surface created from a CG has to be a private copy. The CG manager hands its cached picture to
// other users as well, so drawing on the shared one would change the picture for all of them.
TEST_F(ConstructionMakerTest, DrawingOnACGSurfaceLeavesTheCachedCGAlone) {
  bool failed = true;
  const auto s = common::AdoptRef(RunFresh(
      {CGSurface("pat"), With([](CConstructionProcess& st) { st.SetFill(0, 0, 4, 4, 1, 2, 3); })},
      failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(s->GetWidth(), 64);
  // A fill writes colour only, so the alpha at (0, 0) is still the picture's own. Pixel (4, 0),
  // the first one right of the fill, must be the unchanged picture.
  EXPECT_EQ(MakerPixel(s.get(), 0, 0), Rgba(1, 2, 3, Channel(PartsPicture::PatternPixel(0, 0), 3)));
  EXPECT_EQ(MakerPixel(s.get(), 4, 0), PartsPicture::PatternPixel(4, 0));
  const auto cg = common::AdoptRef(cgmanager::GetCGManager()->GetCG("pat"));
  ASSERT_NE(cg, nullptr);
  // A different object and an untouched corner: had the fill landed on the manager's copy, the
  // next line would read 1, 2, 3 there.
  EXPECT_NE(cg, s);
  EXPECT_EQ(MakerPixel(cg.get(), 0, 0), PartsPicture::PatternPixel(0, 0));
}

// ---- CG-part steps and the draw operations ------------------------------------------------------

struct PasteCase {
  const char* name;
  std::vector<CConstructionProcess> steps;
  // The pixel expected at (x, y) given what the target held there before the paste.
  std::function<uint32_t(int32_t x, int32_t y, uint32_t before)> expected;
};

uint32_t Pat(int32_t x, int32_t y) {
  return PartsPicture::PatternPixel(x, y);
}

// The weight is divided by 256 through the shift, so even 255 doesn't quite reach the source: from
// 0 to 255 it gives 65025 >> 8 = 254. Negative differences round down, not towards zero: c = 1, s
// = 0, u = 1 gives 1 - 1 = 0. This is not the formula of BlendFillChannel, which divides by 255.
int32_t BlendChannel(int32_t c, int32_t s, int32_t u) {
  return c + ((s - c) * u >> 8);
}

// The piece's alpha weighs the colours, while the target's alpha never does. With keepLarger the
// result takes the larger alpha: 190 under a piece of 210 becomes 210. Without it the target keeps
// its 190.
uint32_t BlendOver(uint32_t before, uint32_t piece, bool keepLarger) {
  const int32_t u = Channel(piece, 3);
  const int32_t t = Channel(before, 3);
  return Rgba(BlendChannel(Channel(before, 0), Channel(piece, 0), u),
              BlendChannel(Channel(before, 1), Channel(piece, 1), u),
              BlendChannel(Channel(before, 2), Channel(piece, 2), u),
              keepLarger ? std::max(t, u) : t);
}

// Takes the setter as a member pointer, since the CG-part setters share one parameter list and
// differ only in the command they store. The destination rectangle comes before the source
// rectangle; swapping them still compiles.
template <class Setter>
CConstructionProcess Part(Setter setter, const std::string& name, int32_t dx, int32_t dy,
                          int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                          int32_t interpolation) {
  CConstructionProcess step;
  (step.*setter)(name, dx, dy, dw, dh, sx, sy, sw, sh, interpolation);
  return step;
}

TEST_F(ConstructionMakerTest, CGPartsPasteWithTheirDrawOperations) {
  using P = CConstructionProcess;
  // A target whose colour and alpha both vary, so each operation's formula shows.
  const std::vector<CConstructionProcess> base = {
      Surface(80, 80), With([](P& s) { s.SetGradient(0, 0, 80, 80, 0, 40, 250, 200, 90, 10); }),
      AlphaOnly(0, 0, 80, 40, 190)};
  // Appends to a copy of the base, so each case starts from the same picture that the plain run
  // below produces.
  auto on = [&](std::vector<CConstructionProcess> extra) {
    std::vector<CConstructionProcess> steps = base;
    steps.insert(steps.end(), extra.begin(), extra.end());
    return steps;
  };
  auto in = [](int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
    return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
  };
  // An unscaled copy cuts a piece as large as the bigger of the two rectangles: a destination of
  // 16 with a source of 32 lands 32 wide, and 40 with 16 lands 40 wide. The scaled setters with
  // interpolation 0 use the source size alone.
  const std::vector<PasteCase> cases = {
      {"copy onto a full surface",
       on({Part(&P::SetCGPartCopy, "pat", 10, 10, 16, 16, 0, 0, 32, 32, 0)}),
       [&](int x, int y, uint32_t before) {
         // Never shrunk to the destination: the 32 x 32 source lands whole.
         return in(x, y, 10, 10, 32, 32) ? Pat(x - 10, y - 10) : before;
       }},
      {"a cut larger than the source",
       on({Part(&P::SetCGPartCopy, "pat", 0, 0, 40, 40, 0, 0, 16, 16, 0)}),
       [&](int x, int y, uint32_t before) { return in(x, y, 0, 0, 40, 40) ? Pat(x, y) : before; }},
      {"blend", on({Part(&P::SetCGPartBlend, "pat", 30, 20, 8, 30, 5, 6, 8, 30, 1)}),
       [&](int x, int y, uint32_t before) {
         // The source offset is added back: target pixel (30, 20) shows CG pixel (5, 6). The
         // target's alpha is not touched.
         return in(x, y, 30, 20, 8, 30) ? BlendOver(before, Pat(x - 30 + 5, y - 20 + 6), false)
                                        : before;
       }},
      {"alpha blend keeps the larger alpha",
       on({Part(&P::SetCGPartAlphaBlend, "pat", 0, 30, 64, 20, 0, 0, 64, 20, 1)}),
       [&](int x, int y, uint32_t before) {
         // Rows 30 to 49 cross the line where the base alpha goes from 190 to 255, so the
         // larger-alpha rule is tried against both. From row 40 down it must stay 255.
         return in(x, y, 0, 30, 64, 20) ? BlendOver(before, Pat(x, y - 30), true) : before;
       }},
      {"alpha paint takes the piece's alpha only",
       on({Part(&P::SetCGPartAlphaPaint, "pat", 70, 0, 20, 20, 0, 0, 20, 20, 1)}),
       [&](int x, int y, uint32_t before) {
         // The piece is 20 wide but starts at column 70 of an 80 wide target, so only 10 columns
         // are visible and the overhang is no failure. The colour comes from the target and only
         // the low byte from the piece.
         return in(x, y, 70, 0, 10, 20) ? (before & 0xFFFFFF00u) | (Pat(x - 70, y) & 0xFF) : before;
       }},
      {"nearest scaling doubles every pixel",
       on({Part(&P::SetCGPartScaledCopy, "pat", 0, 0, 64, 64, 0, 0, 32, 32, 1)}),
       [&](int x, int y, uint32_t before) {
         // Each source pixel covers a 2 x 2 block: columns 0 and 1 show source column 0, and
         // column 63 shows column 31.
         return in(x, y, 0, 0, 64, 64) ? Pat(x / 2, y / 2) : before;
       }},
      {"interpolation 0 pastes the cut unscaled",
       on({Part(&P::SetCGPartScaledCopy, "pat", 0, 0, 64, 64, 0, 0, 32, 32, 0)}),
       [&](int x, int y, uint32_t before) { return in(x, y, 0, 0, 32, 32) ? Pat(x, y) : before; }},
      {"a negative source x cuts the CG's first columns",
       on({Part(&P::SetCGPartScaledCopy, "pat", 20, 20, 50, 50, -8, 0, 16, 16, 7)}),
       [&](int x, int y, uint32_t before) {
         // Half of the 16 columns lie left of the CG. The remaining 8 land at the destination's x,
         // not 8 further right, and interpolation 7 leaves them unscaled. The next case shows the
         // matching rule for the target: at destination x = -5 the visible width is 5, and target
         // column 0 shows CG column 0, not column 5.
         return in(x, y, 20, 20, 8, 16) ? Pat(x - 20, y - 20) : before;
       }},
      {"a destination left of the target is not shifted",
       on({Part(&P::SetCGPartCopy, "pat", -5, 0, 10, 10, 0, 0, 10, 10, 1)}),
       [&](int x, int y, uint32_t before) { return in(x, y, 0, 0, 5, 10) ? Pat(x, y) : before; }},
      {"scaled alpha blend",
       on({Part(&P::SetCGPartScaledAlphaBlend, "pat", 40, 40, 4, 4, 0, 0, 2, 2, 1)}),
       [&](int x, int y, uint32_t before) {
         // A 2 x 2 cut grows to 4 x 4 before it is blended, so (43, 41) uses CG pixel (1, 0).
         return in(x, y, 40, 40, 4, 4) ? BlendOver(before, Pat((x - 40) / 2, (y - 40) / 2), true)
                                       : before;
       }},
      {"scaled alpha paint",
       on({Part(&P::SetCGPartScaledAlphaPaint, "pat", 40, 40, 4, 4, 0, 0, 2, 2, 1)}),
       [&](int x, int y, uint32_t before) {
         return in(x, y, 40, 40, 4, 4)
                    ? (before & 0xFFFFFF00u) | (Pat((x - 40) / 2, (y - 40) / 2) & 0xFF)
                    : before;
       }},
      {"scaled blend", on({Part(&P::SetCGPartScaledBlend, "pat", 40, 40, 4, 4, 0, 0, 2, 2, 1)}),
       [&](int x, int y, uint32_t before) {
         return in(x, y, 40, 40, 4, 4) ? BlendOver(before, Pat((x - 40) / 2, (y - 40) / 2), false)
                                       : before;
       }},
  };
  bool failed = true;
  // The base without any paste. Its pixels are the `before` values for every case, so it must have
  // been drawn without failure for the comparison to mean anything.
  const auto plain = common::AdoptRef(RunFresh(base, failed));
  ASSERT_NE(plain, nullptr);
  ASSERT_FALSE(failed);
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = common::AdoptRef(RunFresh(c.steps, failed));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(debug_.Take(), "");
    for (int32_t y = 0; y < 80; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        // All four bytes are compared, as the target has an alpha map. Outside the pasted area the
        // expectation is `before`, which catches a paste that strays beyond its rectangle.
        ASSERT_EQ(MakerPixel(s.get(), x, y), c.expected(x, y, MakerPixel(plain.get(), x, y)))
            << x << "," << y;
      }
    }
  }
}

TEST_F(ConstructionMakerTest, CopyOntoAPixelOnlySurfaceKeepsItsAlpha) {
  using P = CConstructionProcess;
  bool failed = true;
  const auto s = common::AdoptRef(RunFresh(
      {PixelSurface(20, 20), Part(&P::SetCGPartCopy, "pat", 2, 3, 4, 4, 0, 0, 4, 4, 1)}, failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      // A 4 x 4 piece at (2, 3) covers columns 2 to 5 and rows 3 to 6. Everything else must still
      // be the zero of a new pixel-only surface.
      const bool in = x >= 2 && x < 6 && y >= 3 && y < 7;
      // Colour only: the fourth byte of a surface without an alpha map carries nothing.
      ASSERT_EQ(MakerPixel(s.get(), x, y) & 0xFFFFFF00u, in ? Pat(x - 2, y - 3) & 0xFFFFFF00u : 0u)
          << x << "," << y;
    }
  }
}

// Checks only how far the scaled piece reaches, not its interpolated values: (29, 19) is its last
// pixel, while (30, 0) and (0, 20) are the first ones past its right and bottom edges.
TEST_F(ConstructionMakerTest, BilinearScalingFillsTheDestination) {
  using P = CConstructionProcess;
  bool failed = true;
  const auto s = common::AdoptRef(
      RunFresh({Surface(40, 40), Part(&P::SetCGPartScaledCopy, "pat", 0, 0, 30, 20, 0, 0, 8, 8, 2)},
               failed));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  // The scaled piece covers exactly 30 x 20: its alpha comes from the CG (never 255 in the first
  // rows of the pattern), the rest of the target stays opaque black.
  EXPECT_NE(MakerPixel(s.get(), 29, 19), Rgba(0, 0, 0, 255));
  EXPECT_EQ(MakerPixel(s.get(), 30, 0), Rgba(0, 0, 0, 255));
  EXPECT_EQ(MakerPixel(s.get(), 0, 20), Rgba(0, 0, 0, 255));
}

// Crosses each of the 8 setters with each of the 4 faults. Whatever the cause, the text has the
// same shape and differs only in the name of the operation and the step's own numbers.
TEST_F(ConstructionMakerTest, CGPartFailuresNameTheStepsOwnValues) {
  using P = CConstructionProcess;
  using Setter = void (P::*)(const std::string&, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t);
  struct Case {
    // One pointer type fits the whole table because the setters share a signature.
    Setter setter;
    const char* what;
  };
  const Case kinds[] = {
      {&P::SetCGPartBlend, "ＣＧ部分ブレンド"},
      {&P::SetCGPartCopy, "ＣＧ部分コピー"},
      {&P::SetCGPartScaledBlend, "ＣＧ部分拡大縮小ブレンド"},
      {&P::SetCGPartScaledCopy, "ＣＧ部分拡大縮小コピー"},
      {&P::SetCGPartAlphaBlend, "ＣＧ部分アルファブレンド"},
      {&P::SetCGPartScaledAlphaBlend, "ＣＧ部分拡大縮小アルファブレンド"},
      {&P::SetCGPartAlphaPaint, "ＣＧ部分アルファ塗り"},
      {&P::SetCGPartScaledAlphaPaint, "ＣＧ部分拡大縮小アルファ塗り"},
  };
  struct Fault {
    const char* name;
    std::string cg;
    // Same order as the setter's parameters: destination first, then source.
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
  };
  // The source fault starts at column 64, one past the last column of the 64 wide CG. The outside
  // piece starts at column 20 of a 20 wide target, and from y = -40 it ends above row 0 with
  // either height, 4 or 6.
  const Fault faults[] = {
      {"source outside the CG", "pat", 1, 2, 3, 4, 64, 0, 5, 6},
      {"empty name", "", 1, 2, 3, 4, 0, 0, 5, 6},
      {"missing CG", "gone", 1, 2, 3, 4, 0, 0, 5, 6},
      {"piece wholly outside the target", "pat", 20, -40, 3, 4, 0, 0, 5, 6},
  };
  for (const Case& kind : kinds) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(kind.what) + " / " + f.name);
      CConstructionProcess step;
      (step.*kind.setter)(f.cg, f.dx, f.dy, f.dw, f.dh, f.sx, f.sy, f.sw, f.sh, 1);
      bool failed = false;
      // The failing step sits between two creations. The first provides the surface that must come
      // back; the second would replace it with a 1 x 1 one if the run went on.
      auto s = common::AdoptRef(RunFresh({Surface(20, 20), step, Surface(1, 1)}, failed));
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(failed);
      EXPECT_EQ(s->GetWidth(), 20);  // the later creation did not run
      s.reset();
      // The text names the source rectangle first and the destination second, the reverse of the
      // setter's order. The CG name doesn't appear, so a missing CG reads the same as a bad
      // rectangle.
      const std::string expected = std::string(
          std::string("【構築手順】") + kind.what + "に失敗しました。切り取りＸ：" +
          std::to_string(f.sx) + " 切り取りＹ：" + std::to_string(f.sy) + " 切り取り幅：" +
          std::to_string(f.sw) + " 切り取り高さ：" + std::to_string(f.sh) + " 貼り付けＸ：" +
          std::to_string(f.dx) + " 貼り付けＹ：" + std::to_string(f.dy) + " 貼り付け幅：" +
          std::to_string(f.dw) + " 貼り付け高さ：" + std::to_string(f.dh) + "\n");
      EXPECT_EQ(debug_.Take(), expected);
    }
  }
}

// The limit applies to the scaled piece itself: 16385 x 2 is refused although only 4 columns of it
// could show on this target. The 4 x 4 surface still comes back, and the text gives the requested
// width, not a clipped one.
TEST_F(ConstructionMakerTest, ScaledPiecesAboveTheSideLimitAreRefused) {
  using P = CConstructionProcess;
  bool failed = false;
  auto s = common::AdoptRef(
      RunFresh({Surface(4, 4), Part(&P::SetCGPartScaledCopy, "pat", 0, 0, 16385, 2, 0, 0, 4, 4, 1)},
               failed));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(failed);
  s.reset();
  EXPECT_EQ(debug_.Take(),
            std::string("【構築手順】ＣＧ部分拡大縮小コピーに失敗しました。切り取りＸ：0 "
                        "切り取りＹ：0 切り取り幅：4 切り取り高さ：4 貼り付けＸ：0 "
                        "貼り付けＹ：0 貼り付け幅：16385 貼り付け高さ：2\n"));
}

}  // namespace
