// PartsEngine functions 421 to 453 called from scripts: the text sprite of a part state, its
// neutral results, text edits, layout switches, highlight ranges, the text and ruby decorations,
// and the ink of a text set by script in its box on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/core/text_line_sprite.h"
#include "parts/core/text_sprite.h"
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
using partsengine::CTextSprite;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// Builds short scripts that call the text functions by number, runs them on the parts harness and
// compares the outcome with exact values. A call's return value reaches the checks through the
// global named in Store, and values handed back by reference arrive in cells, globals declared in
// the same script. Setups and checks also go straight to the part's CTextSprite for what is not
// read by script here, such as the changed mark and the highlight list. The last test follows one
// text further, to the pixels of a captured frame.
PartsArg Cell(const char* global) {
  return PartsArg::Cell(global);
}
PartsArg Str(const char* text) {
  return PartsArg::Text(text);
}

// Part `number` made with a text sprite in `state`.
CTextSprite* MakeText(PartsHarness& h, int32_t number, uint32_t state) {
  // Called for its side effect: PartsOf needs the part to be there. The slots of a new part hold
  // an empty CG sprite, so GetSpriteAs is what puts the text sprite into the state.
  h.engine().GetMainScene().GetComponent(number);
  return PartsOf(h, number)->GetSpriteAs<CTextSprite>(state);
}

// Ten font globals fN0..fN9 (ints, with floats at 5 and 9) and the ref arguments of 439 / 451.
std::vector<PartsArg> FontCells(PartsScript& s, const std::string& prefix) {
  // The globals are declared in `s` as a side effect and the returned cells only name them, so the
  // cells belong in calls of that same script. A script that reads several fonts needs a prefix
  // for each, as with "t", "r" and "c" below.
  std::vector<PartsArg> cells;
  for (int i = 0; i < 10; ++i) {
    const std::string name = prefix + std::to_string(i);
    // The order of the ten values follows from the single setters tested below: 440 sets 0, 441
    // sets 1, 442 the colour at 2 to 4, 443 the weight at 5, 444 the edge colour at 6 to 8 and 445
    // the weight at 9. The two weights are the floats.
    if (i == 5 || i == 9) {
      s.FloatGlobal(name);
    } else {
      s.IntGlobal(name);
    }
    cells.push_back(PartsArg::Cell(name));
  }
  return cells;
}
// The ten values read back: floats as integers (the tests use whole weights).
std::vector<int32_t> FontValues(PartsHarness& h, const std::string& prefix) {
  std::vector<int32_t> out;
  for (int i = 0; i < 10; ++i) {
    const std::string name = prefix + std::to_string(i);
    // Each global is read with the type FontCells declared for it, so the indices 5 and 9 must
    // agree in both helpers. The cast cuts fractions off: a weight of 2.5 would pass as 2.
    out.push_back(i == 5 || i == 9 ? int32_t(h.vm().Float(name)) : h.vm().Int(name));
  }
  return out;
}
// Puts the part number in front and the state behind, so ten font cells become the twelve
// arguments of 439 or 451. `middle` is a copy, which lets one cell list serve several calls.
std::vector<PartsArg> With(int32_t part, std::vector<PartsArg> middle, int32_t state) {
  middle.insert(middle.begin(), PartsArg(part));
  middle.push_back(PartsArg(state));
  return middle;
}

// A case is a name, a setup on the harness (or none), the script and the check made after it has
// run. The cases use part 7 again and again with different contents, yet expect default values in
// it, so they hold only when each one starts from a new engine.
TEST(PartsEngineTextFunctions, TextSettingsAndDecorations) {
  RunScriptCases({
      {"part 0 and states -1 and 4 give the neutral results and make nothing",
       {},
       [](PartsScript& s) {
         // The text starts with a value of its own, so that a write by 422 would show. The numeric
         // globals get none and read -99 until something is stored in them.
         s.StringGlobal("text", "kept").IntGlobal("x");
         const std::vector<PartsArg> font = FontCells(s, "f");
         // Bad part and bad state are mixed on purpose: the calls name either part 0 with a good
         // state or part 5 with state -1 or 4. Part 5 is never given a good state, so the last
         // call can ask whether one of them made it by accident.
         s.Store("set", 421, {0, Str("a"), 1})
             .Store("add", 423, {5, Str("a"), 4})
             .Call(422, {PartsArg::Value("text"), 5, -1})
             .Store("del", 424, {5, 4})
             .Store("area", 425, {5, 1, 1, 1, 1, -1})
             .Call(426, {5, Cell("x"), Cell("x"), Cell("x"), Cell("x"), 4})
             .Call(427, {5, 0, 1, 1, 1, 1, 4})
             .Store("countReturn", 431, {5, 4})
             .Store("showTime", 433, {0, 1})
             .Store("pos", 435, {5, -1})
             .Store("tags", 437, {5, 4})
             .Store("deco", 438, {5, 510, 8, 1, 2, 3, 1.0f, 4, 5, 6, 2.0f, 4})
             .Call(439, With(5, font, -1))
             .Call(451, With(5, font, 4))
             .Store("color", 442, {5, 1, 2, 3, 4})
             .Store("charSpace", 448, {5, 4})
             .Store("lineSpace", 449, {5, -1})
             .Store("rubySpace", 453, {0, 1})
             .Store("exists", 3, {5});
       },
       [](PartsHarness& h) {
         for (const char* g :
              {"set", "add", "del", "area", "countReturn", "showTime", "pos", "tags", "deco",
               "color", "charSpace", "lineSpace", "rubySpace", "exists"}) {
           EXPECT_EQ(h.vm().Int(g), 0) << g;
         }
         EXPECT_EQ(h.vm().String("text"), "kept");
         EXPECT_EQ(h.vm().Int("x"), -99);
         EXPECT_EQ(FontValues(h, "f"), std::vector<int32_t>(10, -99));
         // The neutral result 0 alone would not show that a part was made along the way, so the
         // scene is asked as well.
         EXPECT_EQ(h.engine().GetMainScene().FindComponent(5), nullptr);
       }},
      {"423 appends, 422 reads, and 421 with the same text leaves the sprite untouched",
       {},
       [](PartsScript& s) {
         // Part 7 does not exist yet: the first append has to make the part and its text sprite,
         // and the second then adds to "a", giving "ab".
         s.StringGlobal("text")
             .Store("add1", 423, {7, Str("a"), 1})
             .Store("add2", 423, {7, Str("b"), 1})
             .Call(422, {PartsArg::Value("text"), 7, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("add1"), 1);
         EXPECT_EQ(h.vm().Int("add2"), 1);
         EXPECT_EQ(h.vm().String("text"), "ab");
       }},
      {"421 compares before it stores",
       [](PartsHarness& h) {
         CTextSprite* text = MakeText(h, 7, 1);
         text->SetText("ab");
         // SetText marks the sprite as changed. The mark is cleared here so that, if it is set at
         // the end, only the script's 421 can have set it.
         text->ClearChanged();
       },
       [](PartsScript& s) {
         s.Store("set", 421, {7, Str("ab"), 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(1)->IsChanged());
       }},
      {"424 removes the first line only when there is a line feed",
       {},
       [](PartsScript& s) {
         // Three states of one part hold the three inputs: "one\ntwo" loses its first line and
         // leaves "two", "one" has no line feed and stays, and "end\n" leaves an empty text
         // because nothing follows the line feed.
         s.StringGlobal("two").StringGlobal("one").StringGlobal("ended");
         s.Call(421, {7, Str("one\ntwo"), 1})
             .Store("del", 424, {7, 1})
             .Call(422, {PartsArg::Value("two"), 7, 1})
             .Call(421, {7, Str("one"), 2})
             .Call(424, {7, 2})
             .Call(422, {PartsArg::Value("one"), 7, 2})
             .Call(421, {7, Str("end\n"), 3})
             .Call(424, {7, 3})
             .Call(422, {PartsArg::Value("ended"), 7, 3});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("del"), 1);
         EXPECT_EQ(h.vm().String("two"), "two");
         EXPECT_EQ(h.vm().String("one"), "one");
         EXPECT_EQ(h.vm().String("ended"), "");
       }},
      {"a CG state read as text becomes the default font of a fresh text sprite",
       [](PartsHarness& h) {
         // The part is made first and its state 1 explicitly set to the CG kind, so the read by
         // 439 meets a sprite of the wrong kind.
         h.engine().GetMainScene().GetComponent(7);
         PartsOf(h, 7)->SetSpriteType(partsengine::kSpriteCG, 1);
       },
       [](PartsScript& s) { s.Call(439, With(7, FontCells(s, "f"), 1)); },
       [](PartsHarness& h) {
         EXPECT_EQ(FontValues(h, "f"), std::vector<int32_t>({0, 16, 255, 255, 255, 0, 0, 0, 0, 0}));
         // Reading is enough to change the kind: the getter leaves a text sprite in the state
         // where the CG sprite was.
         EXPECT_EQ(PartsOf(h, 7)->GetSprite(1)->GetType(), uint32_t(partsengine::kSpriteText));
       }},
      {"438 and 450 store both decorations; 442 and 444 clamp the colours",
       {},
       [](PartsScript& s) {
         const std::vector<PartsArg> text = FontCells(s, "t");
         const std::vector<PartsArg> ruby = FontCells(s, "r");
         const std::vector<PartsArg> clamped = FontCells(s, "c");
         // The text font goes in with values in range and must come back as given, while the ruby
         // font carries 300 and -1, which come back as 255 and 0. Reading both afterwards also
         // shows that neither call overwrites the other's values.
         s.Store("deco", 438, {7, 3, 20, 1, 2, 3, 2.0f, 4, 5, 6, 1.0f, 1})
             .Call(450, {7, 4, 10, 300, -1, 9, 1.0f, 8, 7, 6, 3.0f, 1})
             .Call(439, With(7, text, 1))
             .Call(451, With(7, ruby, 1))
             .Store("color", 442, {7, 300, -5, 128, 2})
             .Store("edge", 444, {7, -1, 256, 7, 2})
             .Call(439, With(7, clamped, 2));
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("deco"), 1);
         EXPECT_EQ(FontValues(h, "t"), std::vector<int32_t>({3, 20, 1, 2, 3, 2, 4, 5, 6, 1}));
         EXPECT_EQ(FontValues(h, "r"), std::vector<int32_t>({4, 10, 255, 0, 9, 1, 8, 7, 6, 3}));
         EXPECT_EQ(h.vm().Int("color"), 1);
         EXPECT_EQ(h.vm().Int("edge"), 1);
         // State 2 had no font set, so only the colours differ from the defaults: 300, -5, 128
         // became 255, 0, 128 and the edge -1, 256, 7 became 0, 255, 7. Type 0, size 16 and both
         // weights of 0 are untouched.
         EXPECT_EQ(FontValues(h, "c"), std::vector<int32_t>({0, 16, 255, 0, 128, 0, 0, 255, 7, 0}));
       }},
      {"438 with the stored font leaves the sprite untouched",
       [](PartsHarness& h) {
         CTextSprite* text = MakeText(h, 7, 1);
         text->SetText("a");
         text->ClearChanged();
       },
       [](PartsScript& s) {
         // These ten values are the defaults a new text sprite has, so the call brings nothing
         // new. It still returns 1, and the changed mark must stay clear.
         s.Store("deco", 438, {7, 0, 16, 255, 255, 255, 0.0f, 0, 0, 0, 0.0f, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("deco"), 1);
         EXPECT_FALSE(PartsOf(h, 7)->GetSprite(1)->IsChanged());
       }},
      {"the font setters, switches and spacings read back",
       {},
       [](PartsScript& s) {
         // Every value differs from its default or from its neighbours, so a setter that wrote to
         // the wrong field would show in a read. The line spacing of -2 checks that negative
         // spacing is kept.
         s.Call(440, {7, 12, 1})
             .Call(441, {7, 24, 1})
             .Call(443, {7, 3.0f, 1})
             .Call(445, {7, 2.0f, 1})
             .Call(430, {7, 1, 1})
             .Store("countReturn", 431, {7, 1})
             .Call(432, {7, 55, 1})
             .Store("showTime", 433, {7, 1})
             .Call(434, {7, 4, 1})
             .Store("pos", 435, {7, 1})
             .Call(436, {7, 1, 1})
             .Store("tags", 437, {7, 1})
             .Store("charSet", 446, {7, 3, 1})
             .Store("lineSet", 447, {7, -2, 1})
             .Store("charSpace", 448, {7, 1})
             .Store("lineSpace", 449, {7, 1})
             .Call(452, {7, 6, 1})
             .Store("rubySpace", 453, {7, 1})
             .Call(439, With(7, FontCells(s, "f"), 1));
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("countReturn"), 1);
         EXPECT_EQ(h.vm().Int("showTime"), 55);
         EXPECT_EQ(h.vm().Int("pos"), 4);
         EXPECT_EQ(h.vm().Int("tags"), 1);
         EXPECT_EQ(h.vm().Int("charSet"), 1);
         EXPECT_EQ(h.vm().Int("lineSet"), 1);
         EXPECT_EQ(h.vm().Int("charSpace"), 3);
         EXPECT_EQ(h.vm().Int("lineSpace"), -2);
         EXPECT_EQ(h.vm().Int("rubySpace"), 6);
         EXPECT_EQ(FontValues(h, "f"),
                   std::vector<int32_t>({12, 24, 255, 255, 255, 3, 0, 0, 0, 2}));
       }},
      {"highlights: 427 replaces, 428 adds, 429 clears",
       {},
       [](PartsScript& s) {
         // The range added first, start 0 and length 2, must vanish when 427 replaces the list,
         // and the next 428 adds behind the new one. State 2 gets a range of its own, and clearing
         // it must leave the two of state 1 alone.
         s.Call(428, {7, 0, 2, 1, 2, 3, 1})
             .Call(427, {7, 3, 4, 9, 8, 7, 1})
             .Call(428, {7, 10, 1, 4, 5, 6, 1})
             .Call(428, {7, 0, 1, 1, 1, 1, 2})
             .Call(429, {7, 2});
       },
       [](PartsHarness& h) {
         auto* text = PartsOf(h, 7)->GetSpriteAs<CTextSprite>(1);
         ASSERT_EQ(text->GetHighlights().size(), 2u);
         const partsengine::CTextHighlightModel& first = text->GetHighlights()[0];
         // The stored end is the last character of the range, not the one after it: 3 + 4 - 1 = 6.
         EXPECT_EQ(std::vector<int32_t>(
                       {first.start, first.length, first.end, first.r, first.g, first.b}),
                   std::vector<int32_t>({3, 4, 6, 9, 8, 7}));
         EXPECT_EQ(text->GetHighlights()[1].start, 10);
         EXPECT_TRUE(PartsOf(h, 7)->GetSpriteAs<CTextSprite>(2)->GetHighlights().empty());
       }},
      {"425 ignores a negative value and 426 reads the area",
       {},
       [](PartsScript& s) {
         s.IntGlobal("x").IntGlobal("y").IntGlobal("w").IntGlobal("h");
         // The second call differs only in its width of -30. It is dropped as a whole but still
         // returns 1, so a script learns of it only by reading the area back.
         s.Store("set", 425, {7, 1, 2, 30, 40, 1})
             .Store("negative", 425, {7, 1, 2, -30, 40, 1})
             .Call(426, {7, Cell("x"), Cell("y"), Cell("w"), Cell("h"), 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("set"), 1);
         EXPECT_EQ(h.vm().Int("negative"), 1);
         EXPECT_EQ(std::vector<int32_t>(
                       {h.vm().Int("x"), h.vm().Int("y"), h.vm().Int("w"), h.vm().Int("h")}),
                   std::vector<int32_t>({1, 2, 30, 40}));
       }},
  });
}

// A text set by script in the pack's font inks the screen inside its box and nowhere beside it.
TEST(PartsEngineTextFunctions, TextInksItsBox) {
  PartsHarness h;
  const std::vector<uint8_t> pack = texttest::TextTestPack();
  // The string is built from both iterators, so zero bytes in the pack are kept. The file is in
  // place before the text service and the engine start.
  h.world().dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
  ASSERT_TRUE(h.world().StartText());
  ASSERT_TRUE(h.world().StartSprites());
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // White letters without edge weight make the ink easy to tell from the background. The font is
  // set before the text.
  s.Store(
       "deco", 438,
       {4, texttest::kPackFontType, texttest::kGlyphHeight, 255, 255, 255, 0.0f, 0, 0, 0, 0.0f, 1})
      .Store("set", 421, {4, Str("ab"), 1});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("set"), 1);
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(4);
  ASSERT_NE(c, nullptr);
  c->model().posX = 40;
  c->model().posY = 30;
  // A frame's time reveals the characters.
  c->UpdateTree(1, false,
                partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                              testsupport::kPartsScreenHeight));
  c->view()->PrepareDraw();
  auto* text = PartsOf(h, 4)->GetSpriteAs<CTextSprite>(1);
  // The size is taken after the update and PrepareDraw, and must be above 0, or the box would be
  // empty and the scan below would prove nothing.
  const int32_t w = text->GetWidth(), ht = text->GetHeight();
  ASSERT_GT(w, 0);
  ASSERT_GT(ht, 0);
  auto frame = common::AdoptRef(h.world().CaptureFrame());
  ASSERT_NE(frame, nullptr);
  int32_t inside = 0, outside = 0;
  // The scan covers the box and 10 pixels on every side of it, starting at 30 - 10 = 20 down and
  // 40 - 10 = 30 across. Ink further away is not looked for.
  for (int32_t y = 20; y < 30 + ht + 10; ++y) {
    for (int32_t x = 30; x < 40 + w + 10; ++x) {
      const uint8_t* p = frame->GetPixelAddress(x, y);
      // A pixel counts as ink when its first three bytes are all above 128, so faint edges of a
      // letter are ignored inside and outside alike.
      const bool ink = p[0] > 128 && p[1] > 128 && p[2] > 128;
      // The far edges are exclusive: column 40 belongs to the box, columns 39 and 40 + w do not.
      const bool inBox = x >= 40 && x < 40 + w && y >= 30 && y < 30 + ht;
      // The conditional yields the variable itself, so the increment lands in the chosen counter.
      if (ink) ++(inBox ? inside : outside);
    }
  }
  frame.reset();
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
