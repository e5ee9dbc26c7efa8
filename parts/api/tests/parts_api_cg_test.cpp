// PartsEngine functions 409 to 420 called from scripts: the CG and loop CG sprites of a part
// state, their neutral results, the kind change made by setters and getters, the two surface
// area rules, and a CG set by script read back from the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_view.h"
#include "tests/support/parts_harness.h"

namespace {

using partsapitest::PartsOf;
using partsapitest::RunScriptCases;
using partsapitest::ScriptCase;
using partsengine::CCGSprite;
using partsengine::CLLParts;
using partsengine::CLoopCGSprite;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

// Scripts built with PartsScript call the numbered functions, and the answers land in script
// globals that the checks read once the script has run. Checks also look at the sprites inside the
// engine, so a right answer over a wrong sprite still fails. The table cases share one small CG
// archive, and each consists of an optional native setup, a script and a check. The last test does
// without the table and steps the frame itself, from the script's call to the captured screen.
PartsArg C(const char* global) {
  return PartsArg::Cell(global);
}
PartsArg V(const char* global) {
  return PartsArg::Value(global);
}
PartsArg T(const char* text) {
  return PartsArg::Text(text);
}

// A part without CLLParts answers 0 instead of being dereferenced. The result is unsigned, so the
// checks cast the sprite constants before comparing.
uint32_t KindOf(PartsHarness& h, int32_t number, uint32_t state) {
  CLLParts* parts = PartsOf(h, number);
  return parts != nullptr ? parts->GetSprite(state)->GetType() : 0;
}

// Globals x, y, w, h for the surface area getters.
void AreaGlobals(PartsScript& s) {
  s.IntGlobal("x").IntGlobal("y").IntGlobal("w").IntGlobal("h");
}
std::vector<int32_t> Area(PartsHarness& h) {
  return {h.vm().Int("x"), h.vm().Int("y"), h.vm().Int("w"), h.vm().Int("h")};
}

void RunCGCases(const std::vector<ScriptCase>& cases) {
  RunScriptCases(cases, [](PartsHarness& h) {
    return h.world().StartCG({{"pic", PartsPicture::Pattern(4, 3)},
                              {"walk00007", PartsPicture::Pattern(2, 2)},
                              {"walk00008", PartsPicture::Pattern(3, 2)}});
  });
}

TEST(PartsEngineCGFunctions, StatesPartsKindsAndAreas) {
  RunCGCases({
      {"part 0 and states -1 and 4 give the neutral results and make nothing",
       {},
       [](PartsScript& s) {
         AreaGlobals(s);
         // The names start as "kept" so that a getter that writes nothing can be told from one
         // that writes an empty string. States 0 to 3 exist, so -1 and 4 probe just past both
         // ends.
         s.StringGlobal("name", "kept")
             .StringGlobal("loopName", "kept")
             .Store("set0", 409, {0, T("pic"), 0, 1})
             .Store("setLow", 409, {5, T("pic"), 0, -1})
             .Store("setHigh", 409, {5, T("pic"), 0, 4})
             .Call(410, {5, V("name"), 4})
             .Store("deform", 411, {5, -1})
             .Store("area", 412, {5, 1, 1, 1, 1, 4})
             .Call(413, {0, C("x"), C("y"), C("w"), C("h"), 1})
             .Call(416, {5, C("x"), C("y"), C("w"), C("h"), -1})
             .Store("loop", 414, {5, T("walk"), 7, 2, 10, 4})
             .Store("loopArea", 415, {5, 1, 1, 1, 1, -1})
             .Call(417, {V("loopName"), 5, 4})
             .Store("start", 418, {0, 1})
             .Store("count", 419, {5, 4})
             .Store("time", 420, {5, -1})
             .Store("exists", 3, {5});
       },
       [](PartsHarness& h) {
         // Function 3 fills "exists" last, after the refused calls on part 5, so its 0 shows that
         // none of them made the part.
         for (const char* g : {"set0", "setLow", "setHigh", "area", "loop", "loopArea", "deform",
                               "start", "count", "time", "exists"}) {
           EXPECT_EQ(h.vm().Int(g), 0) << g;
         }
         EXPECT_EQ(h.vm().String("name"), "kept");
         EXPECT_EQ(h.vm().String("loopName"), "kept");
         // The script gives these globals no value, and -99 is what they hold until a getter
         // writes, so neither 413 nor 416 touched them.
         EXPECT_EQ(Area(h), std::vector<int32_t>({-99, -99, -99, -99}));
         EXPECT_EQ(h.engine().GetMainScene().FindComponent(5), nullptr);
       }},
      {"409 makes a new part show the CG; 410 and 411 read it back; a missing CG is false",
       {},
       [](PartsScript& s) {
         // The deform value is 1 rather than 0 so that reading it back differs from the neutral
         // result. The missing CG goes to part 8, which leaves part 7 as the first call made it.
         s.StringGlobal("name")
             .Store("set", 409, {7, T("pic"), 1, 2})
             .Call(410, {7, V("name"), 2})
             .Store("deform", 411, {7, 2})
             .Store("missing", 409, {8, T("nothing"), 0, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(h.vm().String("name"), "pic");
         EXPECT_EQ(h.vm().Int("deform"), 1);
         EXPECT_EQ(h.vm().Int("missing"), 0);
         auto* cg = PartsOf(h, 7)->GetSpriteAs<CCGSprite>(2);
         EXPECT_TRUE(cg->HasSurface());
         EXPECT_EQ(cg->GetWidth(), 4);
       }},
      {"409 with the CG already shown keeps the sprite untouched",
       [](PartsHarness& h) {
         h.engine().GetMainScene().GetComponent(7);
         auto* cg = PartsOf(h, 7)->GetSpriteAs<CCGSprite>(1);
         ASSERT_TRUE(cg->SetCG("pic", 0));
         // With the mark cleared after the setup's own SetCG, a mark found later can only come
         // from the script's call.
         cg->ClearChanged();
       },
       [](PartsScript& s) {
         s.Store("set", 409, {7, T("pic"), 0, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(1)->IsChanged());
       }},
      {"409 replaces a text sprite; a getter of the loop CG empties a CG state",
       [](PartsHarness& h) {
         h.engine().GetMainScene().GetComponent(7);
         // State 1 gets a text sprite for the setter to replace and state 3 a CG for the getter to
         // lose, so one script covers both changes.
         PartsOf(h, 7)->SetSpriteType(partsengine::kSpriteText, 1);
         ASSERT_TRUE(PartsOf(h, 7)->GetSpriteAs<CCGSprite>(3)->SetCG("pic", 0));
       },
       [](PartsScript& s) {
         s.Store("set", 409, {7, T("pic"), 0, 1}).Store("start", 418, {7, 3});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(KindOf(h, 7, 1), uint32_t(partsengine::kSpriteCG));
         EXPECT_EQ(h.vm().Int("start"), 0);
         // Reading the start number was enough to swap the sprite, so the CG set up in state 3 is
         // gone and the name is empty. The kind is asserted before the typed access on the next
         // line.
         ASSERT_EQ(KindOf(h, 7, 3), uint32_t(partsengine::kSpriteLoopCG));
         EXPECT_EQ(PartsOf(h, 7)->GetSpriteAs<CLoopCGSprite>(3)->GetCGName(), "");
       }},
      {"a button's view is turned into a parts view",
       [](PartsHarness& h) {
         ASSERT_NE(h.engine().GetMainScene().GetComponent(7)->GetButtonView(), nullptr);
       },
       [](PartsScript& s) {
         s.Store("set", 409, {7, T("pic"), 0, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(h.engine().GetMainScene().FindComponent(7)->view()->GetViewKind(),
                   int32_t(partsengine::kViewParts));
         EXPECT_EQ(PartsOf(h, 7)->GetSpriteAs<CCGSprite>(1)->GetCGName(), "pic");
       }},
      {"the CG area ignores a negative value; the loop CG area stores it",
       {},
       [](PartsScript& s) {
         // The CG area and the loop CG area need separate globals: both are read back in one
         // script, and the second getter would overwrite the first one's numbers.
         s.IntGlobal("cx").IntGlobal("cy").IntGlobal("cw").IntGlobal("ch");
         AreaGlobals(s);
         // Of 5, 6, -1, 8 only the width is negative, but the whole call is dropped: the area
         // stays 1, 2, 3, 4 and the result is still 1.
         s.Store("set", 412, {7, 1, 2, 3, 4, 1})
             .Store("negative", 412, {7, 5, 6, -1, 8, 1})
             .Call(413, {7, C("cx"), C("cy"), C("cw"), C("ch"), 1})
             .Store("loopSet", 415, {7, -1, 2, 3, -4, 2})
             .Call(416, {7, C("x"), C("y"), C("w"), C("h"), 2});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(h.vm().Int("negative"), 1);
         EXPECT_EQ(std::vector<int32_t>(
                       {h.vm().Int("cx"), h.vm().Int("cy"), h.vm().Int("cw"), h.vm().Int("ch")}),
                   std::vector<int32_t>({1, 2, 3, 4}));
         EXPECT_EQ(h.vm().Int("loopSet"), 1);
         EXPECT_EQ(Area(h), std::vector<int32_t>({-1, 2, 3, -4}));
       }},
      {"the loop CG area compares before it stores",
       [](PartsHarness& h) {
         h.engine().GetMainScene().GetComponent(7);
         auto* loop = PartsOf(h, 7)->GetSpriteAs<CLoopCGSprite>(1);
         loop->SetSurfaceArea(1, 2, 3, 4);
         loop->ClearChanged();
       },
       [](PartsScript& s) {
         s.Store("same", 415, {7, 1, 2, 3, 4, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("same"), 1);
         // The script passes the same 1, 2, 3, 4 that the setup stored, so 415 answers 1 without
         // marking the sprite as changed.
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(1)->IsChanged());
       }},
      {"414 loads numbered frames and 417 to 420 read them; missing frames are false",
       {},
       [](PartsScript& s) {
         // The pattern gives walk00007 and walk00008 for a start of 7 and a count of 2. A count of
         // 3 also asks for walk00009, which the archive lacks, so that call answers 0.
         s.StringGlobal("name")
             .Store("set", 414, {7, T("walk%05d"), 7, 2, 40, 1})
             .Call(417, {V("name"), 7, 1})
             .Store("start", 418, {7, 1})
             .Store("count", 419, {7, 1})
             .Store("time", 420, {7, 1})
             .Store("missing", 414, {8, T("walk%05d"), 7, 3, 40, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(h.vm().String("name"), "walk%05d");
         EXPECT_EQ(h.vm().Int("start"), 7);
         EXPECT_EQ(h.vm().Int("count"), 2);
         EXPECT_EQ(h.vm().Int("time"), 40);
         EXPECT_EQ(h.vm().Int("missing"), 0);
         EXPECT_EQ(PartsOf(h, 7)->GetSpriteAs<CLoopCGSprite>(1)->frames().size(), 2u);
       }},
  });
}

// A CG given to a fresh part by script is drawn at scale 1 at the part's place pixel for pixel.
TEST(PartsEngineCGFunctions, SetPartsCGShowsThePicturePixelForPixel) {
  constexpr int32_t kW = 6, kH = 5;
  PartsHarness h;
  // The low byte is alpha; setting it to 0xFF makes each pixel opaque, so nothing behind the part
  // mixes into the colours compared below.
  ASSERT_TRUE(h.world().StartCG({{"pic", PartsPicture::FromPixels(kW, kH, [](int32_t x, int32_t y) {
                                    return (PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0xFFu;
                                  })}}));
  ASSERT_TRUE(h.world().StartSprites());
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("set", 409, {3, T("pic"), 0, 1});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("set"), 1);
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(3);
  ASSERT_NE(c, nullptr);
  // The script sets no position, so it is written to the model here. UpdateTree has to come after
  // it to bring the position into the projection, then PrepareDraw, and only then the capture.
  c->model().posX = 20;
  c->model().posY = 10;
  c->UpdateTree(0, false,
                partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                              testsupport::kPartsScreenHeight));
  c->view()->PrepareDraw();
  const auto frame = common::AdoptRef(h.world().CaptureFrame());
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = frame->GetPixelAddress(20 + x, 10 + y);
      // The first three frame bytes are packed into the low 24 bits. Shifting the pattern pixel
      // right by 8 drops its alpha byte, so 0x112233FF would be compared as 0x112233.
      const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      EXPECT_EQ(got, PartsPicture::PatternPixel(x, y) >> 8) << x << "," << y;
    }
  }
}

}  // namespace
