// PartsEngine functions 454 to 498 called from scripts: gauges, the numeral and the detection
// sprites of a part state, their neutral results and stored values, and a gauge at half and a
// numeral of digit CGs read back from the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using partsapitest::PartsOf;
using partsapitest::RunScriptCases;
using partsapitest::ScriptCase;
using partsengine::CLLParts;
using partsengine::CNumeralSprite;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

// Passes the global itself rather than its value, so what a getter writes through the argument can
// be read from the harness once the script has run.
PartsArg Ref(const std::string& global) {
  return PartsArg::Cell(global);
}

// Int globals prefix0..prefix(n-1) and their cells.
std::vector<PartsArg> IntCells(PartsScript& s, const std::string& prefix, int n) {
  // Cells come out in the order of their suffixes, so the i-th output of a getter lands in prefix
  // + i. A cell that no call writes still reads -99 after the run, which is how the first case
  // tells "left alone" from "set to 0".
  std::vector<PartsArg> cells;
  for (int i = 0; i < n; ++i) {
    s.IntGlobal(prefix + std::to_string(i));
    cells.push_back(Ref(prefix + std::to_string(i)));
  }
  return cells;
}
// Reads back by the same naming scheme as IntCells, so prefix and n have to match the call that
// declared the globals.
std::vector<int32_t> IntValues(PartsHarness& h, const std::string& prefix, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(h.vm().Int(prefix + std::to_string(i)));
  return out;
}
// part, the arguments, state.
std::vector<PartsArg> Around(int32_t part, std::vector<PartsArg> middle, int32_t state) {
  // The vector is taken by value, so a caller's list of cells stays unchanged and can be used
  // again. Around(7, {a0, a1, a2, a3}, 1) gives the argument list 7, a0, a1, a2, a3, 1.
  middle.insert(middle.begin(), PartsArg(part));
  middle.push_back(PartsArg(state));
  return middle;
}

// Supplies the start step for the cases: two pictures, "bar" and "mask". The name "none" used
// below is deliberately absent from this list, so a setter given it has to answer 0. Sprites are
// not started here as they are in the read-back tests, because these cases look at stored values
// and not at the screen.
void RunGaugeCases(const std::vector<ScriptCase>& cases) {
  RunScriptCases(cases, [](PartsHarness& h) {
    return h.world().StartCG(
        {{"bar", PartsPicture::Pattern(8, 2)}, {"mask", PartsPicture::Pattern(3, 3)}});
  });
}

// Each case holds a title, a step on the engine before the script, the script itself and the
// checks on what it left behind. Calls go by function number, so the argument order in each row
// has to follow the declaration of that number.
TEST(PartsEngineGaugeFunctions, GaugesNumeralsAndDetection) {
  RunGaugeCases({
      {"part 0 and states -1 and 4 give the neutral results and make nothing",
       {},
       [](PartsScript& s) {
         // The string starts as "kept" so that a getter which clears its output would be noticed,
         // not just one which writes a name.
         s.StringGlobal("name", "kept").FloatGlobal("numerator").FloatGlobal("vden");
         const std::vector<PartsArg> corners = IntCells(s, "c", 8);
         const std::vector<PartsArg> widths = IntCells(s, "w", 12);
         // "bar" and "mask" are loaded, so the 0 answers come from the part number or the state
         // and not from a lookup that failed. Function 3 asks for part 5 last, after the refused
         // calls had their chance to make it.
         s.Store("hcg", 454, {0, PartsArg::Text("bar"), 1})
             .Store("vcg", 461, {5, PartsArg::Text("bar"), 4})
             .Call(455, {PartsArg::Value("name"), 5, -1})
             .Store("numerator", 457, {0, 1})
             .Store("vden", 465, {5, 4})
             .Store("rate", 456, {5, 1.0f, 2.0f, -1})
             .Store("harea", 459, {5, 1, 2, 3, 4, 4})
             .Store("number", 476, {5, 3, 4})
             .Store("getNumber", 477, {5, -1})
             .Store("length", 483, {0, 1})
             .Call(471, Around(5, widths, 4))
             .Store("size", 490, {5, 10, 10, 4})
             .Call(492, Around(5, corners, -1))
             .Store("detect", 495, {5, PartsArg::Text("mask"), 4})
             .Store("comma", 479, {5, -1})
             .Store("exists", 3, {5});
       },
       [](PartsHarness& h) {
         for (const char* g : {"hcg", "vcg", "rate", "harea", "number", "getNumber", "length",
                               "size", "detect", "comma", "exists"}) {
           EXPECT_EQ(h.vm().Int(g), 0) << g;
         }
         EXPECT_EQ(h.vm().Float("numerator"), 0.0f);
         EXPECT_EQ(h.vm().Float("vden"), 0.0f);
         EXPECT_EQ(h.vm().String("name"), "kept");
         EXPECT_EQ(IntValues(h, "c", 8), std::vector<int32_t>(8, -99));
         EXPECT_EQ(IntValues(h, "w", 12), std::vector<int32_t>(12, -99));
         // FindComponent looks the part up without making it, so the check cannot create what it
         // tests for. GetComponent, used in the setup steps below, would not do here.
         EXPECT_EQ(h.engine().GetMainScene().FindComponent(5), nullptr);
       }},
      {"both gauges: CG, rates compared as a pair, areas without the negative check",
       {},
       [](PartsScript& s) {
         s.StringGlobal("hname").StringGlobal("vname");
         const std::vector<PartsArg> harea = IntCells(s, "ha", 4);
         const std::vector<PartsArg> varea = IntCells(s, "va", 4);
         // The missing picture goes to state 2, which keeps the "bar" of state 1 intact for the
         // name getter. The horizontal gauge is on part 7 and the vertical one on part 8, so
         // neither replaces the other's sprite.
         s.Store("hcg", 454, {7, PartsArg::Text("bar"), 1})
             .Store("missing", 454, {7, PartsArg::Text("none"), 2})
             .Call(455, {PartsArg::Value("hname"), 7, 1})
             .Call(456, {7, 3.0f, 4.0f, 1})
             .Call(456, {7, 3.0f, 6.0f, 1})
             .Store("hnum", 457, {7, 1})
             .Store("hden", 458, {7, 1})
             .Store("harea", 459, {7, -1, 2, -3, 4, 1})
             .Call(460, Around(7, harea, 1))
             .Store("vcg", 461, {8, PartsArg::Text("bar"), 1})
             .Call(462, {PartsArg::Value("vname"), 8, 1})
             .Store("vrate", 463, {8, 1.0f, 2.0f, 1})
             .Store("vnum", 464, {8, 1})
             .Store("vden", 465, {8, 1})
             .Store("varea", 466, {8, 5, 6, 7, -8, 1})
             .Call(467, Around(8, varea, 1))
             .Store("fresh", 457, {9, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("hcg"), 1);
         EXPECT_EQ(h.vm().Int("missing"), 0);
         EXPECT_EQ(h.vm().String("hname"), "bar");
         // The two rate calls were 3/4 and then 3/6. The numerator is equal in both, so a
         // comparison of the numerator alone would drop the second call and leave 4 as the
         // denominator; reading 6 shows that a difference in either number stores the pair.
         EXPECT_EQ(h.vm().Float("hnum"), 3.0f);
         EXPECT_EQ(h.vm().Float("hden"), 6.0f);
         EXPECT_EQ(h.vm().Int("harea"), 1);
         EXPECT_EQ(IntValues(h, "ha", 4), std::vector<int32_t>({-1, 2, -3, 4}));
         EXPECT_EQ(h.vm().Int("vcg"), 1);
         EXPECT_EQ(h.vm().String("vname"), "bar");
         EXPECT_EQ(h.vm().Int("vrate"), 1);
         EXPECT_EQ(h.vm().Float("vnum"), 1.0f);
         EXPECT_EQ(h.vm().Float("vden"), 2.0f);
         EXPECT_EQ(IntValues(h, "va", 4), std::vector<int32_t>({5, 6, 7, -8}));
         // Nothing but script calls touched part 8, so it was the vertical gauge functions that
         // gave state 1 this sprite type.
         EXPECT_EQ(PartsOf(h, 8)->GetSprite(1)->GetType(), uint32_t(partsengine::kSpriteVGauge));
         EXPECT_EQ(h.vm().Float("fresh"), 100.0f);  // a fresh gauge is full
       }},
      {"the gauge area compares before it stores",
       [](PartsHarness& h) {
         // The area is set directly on the sprite and the changed flag is cleared afterwards. From
         // here on, only the script's call could raise the flag again.
         h.engine().GetMainScene().GetComponent(7);
         auto* gauge = PartsOf(h, 7)->GetSpriteAs<partsengine::CHGaugeSprite>(1);
         gauge->SetSurfaceArea(1, 2, 3, 4);
         gauge->ClearChanged();
       },
       [](PartsScript& s) {
         s.Store("same", 459, {7, 1, 2, 3, 4, 1});
       },
       [](PartsHarness& h) {
         // The answer says that the call was accepted, not that something changed: it is 1 even
         // for an area equal to the stored one.
         EXPECT_EQ(h.vm().Int("same"), 1);
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(1)->IsChanged());
       }},
      {"numeral values, digit count, display types and the font",
       {},
       [](PartsScript& s) {
         s.StringGlobal("name");
         const std::vector<PartsArg> widths = IntCells(s, "w", 12);
         const std::vector<PartsArg> area = IntCells(s, "a", 4);
         // The order of this list is the output order of function 473: five ints, a float, three
         // ints, a float. It mirrors the values given to 472, so a cell added in the wrong place
         // would receive a value of another meaning or type.
         std::vector<PartsArg> font = IntCells(s, "f", 5);
         s.FloatGlobal("fw").IntGlobal("er").IntGlobal("eg").IntGlobal("eb").FloatGlobal("few");
         for (const char* g : {"fw", "er", "eg", "eb", "few"}) font.push_back(Ref(g));
         // Builds the long argument list of function 470: part, CG name, twelve widths 1 to 12 and
         // the state, 15 arguments in all. The widths differ so that a swapped pair shows when
         // they are read back.
         std::vector<PartsArg> withList = {7, PartsArg::Text("digits")};
         for (int32_t i = 0; i < 12; ++i) withList.push_back(PartsArg(i + 1));
         withList.push_back(PartsArg(1));
         // The order of calls matters, because the display type is read after each setter that
         // decides it. The width list gives 1, the values 3 and -1 are ignored and leave 1, the
         // font gives 2 and the CG name gives 0.
         s.Store("number", 476, {7, 12345, 1})
             .Store("getNumber", 477, {7, 1})
             .Store("comma", 478, {7, 1, 1})
             .Store("isComma", 479, {7, 1})
             .Store("space", 480, {7, -2, 1})
             .Store("getSpace", 481, {7, 1})
             .Store("lenSet", 482, {7, -3, 1})
             .Store("len", 483, {7, 1})
             .Call(474, {7, 1, 1})
             .Store("full", 475, {7, 1})
             .Call(488, {7, 1, 1})
             .Store("pad", 489, {7, 1})
             .Store("withList", 470, withList)
             .Call(471, Around(7, widths, 1))
             .Store("typeList", 487, {7, 1})
             .Call(486, {7, 3, 1})
             .Call(486, {7, -1, 1})
             .Store("typeKept", 487, {7, 1})
             .Call(472, {7, 2, 20, 300, 4, 5, 1.0f, 6, 7, 8, 2.0f, 1})
             .Store("typeFont", 487, {7, 1})
             .Call(473, Around(7, font, 1))
             .Store("cg", 468, {7, PartsArg::Text("n%d"), 1})
             .Call(469, {PartsArg::Value("name"), 7, 1})
             .Store("typeCG", 487, {7, 1})
             .Store("areaSet", 484, {7, -1, 0, 5, -5, 1})
             .Call(485, Around(7, area, 1));
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("number"), 1);
         EXPECT_EQ(h.vm().Int("getNumber"), 12345);
         EXPECT_EQ(h.vm().Int("comma"), 1);
         EXPECT_EQ(h.vm().Int("isComma"), 1);
         EXPECT_EQ(h.vm().Int("space"), 1);
         // Spacing may be negative and is read back as given, unlike the digit count below.
         EXPECT_EQ(h.vm().Int("getSpace"), -2);
         EXPECT_EQ(h.vm().Int("lenSet"), 1);
         // A digit count of -3 is accepted, with answer 1, but is held as 0.
         EXPECT_EQ(h.vm().Int("len"), 0);
         EXPECT_EQ(h.vm().Int("full"), 1);
         EXPECT_EQ(h.vm().Int("pad"), 1);
         EXPECT_EQ(h.vm().Int("withList"), 1);
         EXPECT_EQ(IntValues(h, "w", 12),
                   std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
         EXPECT_EQ(h.vm().Int("typeList"), 1);
         EXPECT_EQ(h.vm().Int("typeKept"), 1);
         EXPECT_EQ(h.vm().Int("typeFont"), 2);
         // The third value was given as 300 and comes back as 255, the top of a colour byte; the
         // others are in range and unchanged.
         EXPECT_EQ(IntValues(h, "f", 5), std::vector<int32_t>({2, 20, 255, 4, 5}));
         EXPECT_EQ(h.vm().Float("fw"), 1.0f);
         EXPECT_EQ(std::vector<int32_t>({h.vm().Int("er"), h.vm().Int("eg"), h.vm().Int("eb")}),
                   std::vector<int32_t>({6, 7, 8}));
         EXPECT_EQ(h.vm().Float("few"), 2.0f);
         // The answer is 1 although the loaded pictures are only "bar" and "mask". Success here
         // does not depend on pictures for the digits, and the pattern is read back with its "%d"
         // unexpanded.
         EXPECT_EQ(h.vm().Int("cg"), 1);
         EXPECT_EQ(h.vm().String("name"), "n%d");
         EXPECT_EQ(h.vm().Int("typeCG"), 0);
         EXPECT_EQ(h.vm().Int("areaSet"), 1);
         EXPECT_EQ(IntValues(h, "a", 4), std::vector<int32_t>({-1, 0, 5, -5}));
       }},
      {"a numeral getter turns a CG state into a numeral; 0 after -3 changes nothing",
       [](PartsHarness& h) {
         // State 2 is prepared as a numeral with its flag cleared, while state 1 is left as it was
         // made, so the two halves of this case do not disturb each other.
         h.engine().GetMainScene().GetComponent(7);
         auto* numeral = PartsOf(h, 7)->GetSpriteAs<CNumeralSprite>(2);
         numeral->SetDigitCount(-3);
         numeral->ClearChanged();
       },
       [](PartsScript& s) {
         s.Store("number", 477, {7, 1}).Store("len", 482, {7, 0, 2});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("number"), 0);
         // Reading the number was enough to replace the sprite of state 1, so getters of this
         // family are not free of side effects on an existing part.
         EXPECT_EQ(PartsOf(h, 7)->GetSprite(1)->GetType(), uint32_t(partsengine::kSpriteNumeral));
         EXPECT_EQ(h.vm().Int("len"), 1);
         // The -3 from the setup is already held as 0, so setting 0 finds an equal value and the
         // flag stays clear. Comparing against the raw -3 would raise it.
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(2)->IsChanged());
       }},
      {"detection: a size gives rectangle corners, free corners read back, areas stored",
       {},
       [](PartsScript& s) {
         const std::vector<PartsArg> rect = IntCells(s, "r", 8);
         const std::vector<PartsArg> quad = IntCells(s, "q", 8);
         const std::vector<PartsArg> area = IntCells(s, "a", 4);
         const std::vector<PartsArg> cgArea = IntCells(s, "g", 4);
         s.StringGlobal("name");
         // State 1 gets a size and state 2 free corners, so both modes of the sprite exist side by
         // side on part 7. The missing mask again goes to a state other than the one whose name is
         // read back.
         s.Store("size", 490, {7, 100, 50, 1})
             .Call(492, Around(7, rect, 1))
             .Call(491, {7, 1, 2, 30, 4, -5, 60, 70, 80, 2})
             .Call(492, Around(7, quad, 2))
             .Store("areaSet", 493, {7, -1, -2, 3, 4, 1})
             .Call(494, Around(7, area, 1))
             .Store("cg", 495, {8, PartsArg::Text("mask"), 1})
             .Store("cgMissing", 495, {8, PartsArg::Text("none"), 2})
             .Call(496, {PartsArg::Value("name"), 8, 1})
             .Store("cgArea", 497, {8, 0, -1, 2, 3, 1})
             .Call(498, Around(8, cgArea, 1));
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("size"), 1);
         // The corners are x, y pairs running left to right and then top to bottom: a size of 100
         // by 50 gives (0,0), (100,0), (0,50), (100,50). The order is not a walk around the
         // outline.
         EXPECT_EQ(IntValues(h, "r", 8), std::vector<int32_t>({0, 0, 100, 0, 0, 50, 100, 50}));
         auto* rect = PartsOf(h, 7)->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1);
         EXPECT_TRUE(rect->IsRectangleMode());
         EXPECT_EQ(IntValues(h, "q", 8), std::vector<int32_t>({1, 2, 30, 4, -5, 60, 70, 80}));
         EXPECT_FALSE(PartsOf(h, 7)
                          ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(2)
                          ->IsRectangleMode());
         EXPECT_EQ(h.vm().Int("areaSet"), 1);
         EXPECT_EQ(IntValues(h, "a", 4), std::vector<int32_t>({-1, -2, 3, 4}));
         EXPECT_EQ(h.vm().Int("cg"), 1);
         EXPECT_EQ(h.vm().Int("cgMissing"), 0);
         EXPECT_EQ(h.vm().String("name"), "mask");
         EXPECT_EQ(IntValues(h, "g", 4), std::vector<int32_t>({0, -1, 2, 3}));
       }},
  });
}

// Screen read-back: the parts are drawn at scale 1 on integer positions.
class GaugeReadBack : public ::testing::Test {
 protected:
  // Forces the low byte, alpha, to 255, so that the colour drawn does not mix with the background
  // and can be compared exactly.
  static uint32_t Opaque(int32_t x, int32_t y) {
    return (PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0xFFu;
  }
  // Packs the three colour bytes as 0xRRGGBB and drops alpha. A source pixel 0x112233FF therefore
  // has to be compared after a shift right by 8, as 0x112233.
  static uint32_t RgbAt(ISurface* frame, int32_t x, int32_t y) {
    const uint8_t* p = frame->GetPixelAddress(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // Moves the part, updates it, prepares its view and captures the screen, in that order: the
  // position has to be in the model before the update that works from it. Returns null if the part
  // does not exist; otherwise the caller owns the reference to the frame, which is why the tests
  // adopt it.
  ISurface* DrawPart(int32_t number, float x, float y) {
    partsengine::CGUIComponent* c = h_.engine().GetMainScene().FindComponent(number);
    if (c == nullptr) return nullptr;
    c->model().posX = x;
    c->model().posY = y;
    c->UpdateTree(0, false,
                  partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                                testsupport::kPartsScreenHeight));
    c->view()->PrepareDraw();
    return h_.world().CaptureFrame();
  }
  PartsHarness h_;
};

TEST_F(GaugeReadBack, HorizontalGaugeAtHalfShowsHalfTheWidth) {
  ASSERT_TRUE(h_.world().StartCG({{"bar", PartsPicture::FromPixels(8, 3, Opaque)}}));
  ASSERT_TRUE(h_.world().StartSprites());
  ASSERT_TRUE(h_.StartEngine());
  PartsScript s;
  // A rate of 1 to 2 on a picture 8 wide leaves 4 columns visible.
  s.Store("cg", 454, {3, PartsArg::Text("bar"), 1}).Store("rate", 456, {3, 1.0f, 2.0f, 1});
  ASSERT_TRUE(h_.Run(s));
  ASSERT_EQ(h_.vm().Int("cg"), 1);
  const auto frame = common::AdoptRef(DrawPart(3, 10, 20));
  ASSERT_NE(frame, nullptr);
  // Sampled far away from the gauge, which covers at most 8 by 3 pixels from (10, 20).
  const uint32_t background = RgbAt(frame.get(), 600, 600);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // Columns 0 to 3 must show the picture's own columns 0 to 3, so the gauge is cut off at half
      // and not squeezed. Columns 4 to 7 must show the background.
      const uint32_t want = x < 4 ? Opaque(x, y) >> 8 : background;
      EXPECT_EQ(RgbAt(frame.get(), 10 + x, 20 + y), want) << x << "," << y;
    }
  }
}

TEST_F(GaugeReadBack, NumeralOfDigitCGsShowsTheDigitsAtItsPositions) {
  // Digit d is (d + 2) pixels wide, 2 high, in a colour of its own.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> digits;
  // The names n0 to n9 are what the pattern "n%d" yields for the digits. Because the widths
  // differ, a wrong digit or a fixed advance would shift the pixels that follow.
  for (int32_t d = 0; d < 10; ++d) {
    digits.push_back(
        {"n" + std::to_string(d), PartsPicture::FromPixels(d + 2, 2, [d](int32_t x, int32_t y) {
           // Red tells the digit, green the column and blue the row. Digit 3 at x 2, y 1 is 70,
           // 32, 64. The largest values, 190 for red and 160 for green, still fit in a byte.
           return uint32_t(20 * d + 10) << 24 | uint32_t(x * 16) << 16 | uint32_t(y * 64) << 8 |
                  0xFFu;
         })});
  }
  ASSERT_TRUE(h_.world().StartCG(digits));
  ASSERT_TRUE(h_.world().StartSprites());
  ASSERT_TRUE(h_.StartEngine());
  PartsScript s;
  s.Store("cg", 468, {3, PartsArg::Text("n%d"), 1})
      .Store("space", 480, {3, 1, 1})
      .Store("number", 476, {3, 307, 1});
  ASSERT_TRUE(h_.Run(s));
  ASSERT_EQ(h_.vm().Int("number"), 1);
  auto* numeral = PartsOf(h_, 3)->GetSpriteAs<CNumeralSprite>(1);
  // One holder for each digit of 307, the inner zero included.
  ASSERT_EQ(numeral->holders().size(), 3u);
  const auto frame = common::AdoptRef(DrawPart(3, 50, 40));
  ASSERT_NE(frame, nullptr);
  // 3 (5 wide), one pixel of space, 0 (2 wide), a pixel, 7 (9 wide).
  int32_t pen = 0;
  for (int32_t d : {3, 0, 7}) {
    SCOPED_TRACE(d);
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < d + 2; ++x) {
        const uint32_t want =
            uint32_t(20 * d + 10) << 16 | uint32_t(x * 16) << 8 | uint32_t(y * 64);
        EXPECT_EQ(RgbAt(frame.get(), 50 + pen + x, 40 + y), want) << x << "," << y;
      }
    }
    // Advances by the digit's width plus the spacing of 1: the 3 starts at 0, the 0 at 0 + 5 + 1 =
    // 6 and the 7 at 6 + 2 + 1 = 9, which is 50, 56 and 59 on the screen.
    pen += d + 2 + 1;
  }
}

}  // namespace
