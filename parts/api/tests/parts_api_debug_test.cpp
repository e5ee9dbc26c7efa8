// The debugger queries taken by name, as a plug-in takes them: the parts-number list that only
// Parts_UpdatePartsNumberList refreshes, the controller answers, and the sprite-family queries
// that answer as their script functions do (text answers share one result text).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/surface.h"
#include "parts/api/parts_api_debug.h"
#include "parts/api/tests/parts_api_test_screen.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "render/sprites/sprite.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_debug_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

template <class F>
F Query(const char* name) {
  return reinterpret_cast<F>(partsapi::FindPartsDebugQuery(name));
}

using Void = void (*)();
using Count = int32_t (*)();
using AtIndex = int32_t (*)(int32_t);
using IntOf = int32_t (*)(int32_t, int32_t);
using FloatOf = float (*)(int32_t, int32_t);
using FlagOf = bool (*)(int32_t, int32_t);
using TextOf = const char* (*)(int32_t, int32_t);
using TextAt = const char* (*)(int32_t, int32_t, int32_t);
using IntAt = int32_t (*)(int32_t, int32_t, int32_t);
using FlagAt = bool (*)(int32_t, int32_t, int32_t);

// The sprite-engine sprites that show one state of a plain part, as the part itself lists them.
std::vector<pirrow::CSprite*> EngineSprites(PartsHarness& h, int32_t number, uint32_t state) {
  std::vector<pirrow::CSprite*> sprites;
  partsengine::CGUIPartsView* view = h.engine().GetPartsView(number);
  if (view != nullptr && view->GetParts() != nullptr) {
    view->GetParts()->GetSprite(state)->CollectSurfaces(sprites);
  }
  return sprites;
}

TEST(PartsDebugQueries, PartsNumberListChangesOnlyOnUpdate) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  auto update = Query<Void>("Parts_UpdatePartsNumberList");
  auto count = Query<Count>("Parts_GetNumofParts");
  auto at = Query<AtIndex>("Parts_GetPartsNumber");
  ASSERT_TRUE(update && count && at);
  // The list as the queries show it.
  auto listed = [&] {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < count(); ++i) numbers.push_back(at(i));
    return numbers;
  };
  auto has = [](const std::vector<int32_t>& numbers, int32_t n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
  };
  update();
  const std::vector<int32_t> before = listed();
  EXPECT_FALSE(has(before, 12));

  h.engine().GetMainScene().components().GetOrCreate(12);
  EXPECT_EQ(listed(), before);  // a new part waits for the next update
  update();
  std::vector<int32_t> after = listed();
  EXPECT_GT(after.size(), before.size());
  EXPECT_TRUE(has(after, 12));

  h.engine().GetMainScene().components().GetOrCreate(30);
  EXPECT_FALSE(has(listed(), 30));
  update();
  after = listed();
  EXPECT_GT(after.size(), before.size() + 1);
  EXPECT_TRUE(has(after, 12) && has(after, 30));
  for (int32_t index : {-1, count(), INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(at(index), 0);
  }
}

TEST(PartsDebugQueries, ControllerAnswersFollowTheStack) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  auto length = Query<Count>("Parts_GetControllerLength");
  auto id = Query<AtIndex>("Parts_GetControllerID");
  ASSERT_TRUE(length && id);
  PartsScript s;
  s.Store("lengthBefore", 10, {}).Store("pushed", 4, {0}).Store("lengthAfter", 10, {});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("lengthAfter"), h.vm().Int("lengthBefore") + 1);
  ASSERT_EQ(length(), h.vm().Int("lengthAfter"));
  auto& stack = h.engine().GetMainScene().controllers();
  bool found = false;
  for (int32_t i = 0; i < length(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(id(i), stack.GetControllerID(i));
    found = found || id(i) == h.vm().Int("pushed");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(id(length()), stack.GetControllerID(length()));
}

// One script sets up one sprite of each family per part; each row reads it back by name.
TEST(PartsDebugQueries, SpriteQueriesAnswerAsTheScriptFunctions) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({{"pic", PartsPicture::Pattern(4, 3)},
                                 {"bar", PartsPicture::Pattern(8, 2)},
                                 {"walk00007", PartsPicture::Pattern(2, 2)},
                                 {"walk00008", PartsPicture::Pattern(3, 2)}}));
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("cg", 409, {5, PartsArg::Text("pic"), 1, 2})
      .Store("loop", 414, {6, PartsArg::Text("walk%05d"), 7, 2, 40, 1})
      .Store("hgauge", 454, {7, PartsArg::Text("bar"), 0})
      .Store("hrate", 456, {7, PartsArg(3.0f), PartsArg(4.0f), 0})
      .Store("vgauge", 461, {8, PartsArg::Text("bar"), 3})
      .Store("vrate", 463, {8, PartsArg(1.0f), PartsArg(8.0f), 3})
      .Store("numeral", 468, {9, PartsArg::Text("pic"), 2})
      .Store("number", 476, {9, 1234, 2})
      .Store("comma", 478, {9, 1, 2})
      .Store("space", 480, {9, -3, 2})
      .Call(486, {9, 1, 2})
      .Store("detect", 495, {10, PartsArg::Text("bar"), 0})
      .Store("charSpace", 446, {11, 6, 1})
      .Store("lineSpace", 447, {11, -2, 1})
      .Store("text", 421, {11, PartsArg::Text("ab"), 1})
      .Store("more", 423, {11, PartsArg::Text("cd"), 1})
      .Store("widths", 470, {12, PartsArg::Text("pic"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0});
  ASSERT_TRUE(h.Run(s));
  for (const char* flag :
       {"cg", "loop", "hgauge", "hrate", "vgauge", "vrate", "numeral", "number", "comma", "space",
        "detect", "charSpace", "lineSpace", "widths", "text", "more"}) {
    ASSERT_EQ(h.vm().Int(flag), 1) << flag;
  }

  struct IntRow {
    const char* name;
    int32_t number, state, expected;
  };
  for (const IntRow& row : std::vector<IntRow>{
           {"Parts_GetPartsCGDeform", 5, 2, 1},
           {"Parts_GetLoopCGTimeParCG", 6, 1, 40},
           {"Parts_NumofLoopCGCGList", 6, 1, 2},
           {"Parts_GetNumeralNumber", 9, 2, 1234},
           {"Parts_GetNumeralSpace", 9, 2, -3},
           {"Parts_GetNumeralCGType", 9, 2, 1},
           {"Parts_GetNumeralNumber", 9, 4, 0},  // state outside 0..3
           {"Parts_GetNumeralNumber", 0, 2, 0},  // number below 1
           {"Parts_NumofLoopCGCGList", 6, -1, 0},
           {"Parts_GetTextCharSpace", 11, 1, 6},
           {"Parts_GetTextLineSpace", 11, 1, -2},
           {"Parts_GetTextCharSpace", 11, 0, 0},
           {"Parts_GetPartsConstructionProcessCount", 13, 0, 0},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<IntOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(row.number, row.state), row.expected);
  }
  auto comma = Query<FlagOf>("Parts_IsNumeralShowComma");
  ASSERT_NE(comma, nullptr);
  EXPECT_TRUE(comma(9, 2));
  EXPECT_FALSE(comma(9, 1));

  struct FloatRow {
    const char* name;
    int32_t number, state;
    float expected;
  };
  for (const FloatRow& row : std::vector<FloatRow>{
           {"Parts_GetHGaugeNumerator", 7, 0, 3.0f},
           {"Parts_GetHGaugeDenominator", 7, 0, 4.0f},
           {"Parts_GetVGaugeNumerator", 8, 3, 1.0f},
           {"Parts_GetVGaugeDenominator", 8, 3, 8.0f},
           {"Parts_GetHGaugeNumerator", 7, 5, 0.0f},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<FloatOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(row.number, row.state), row.expected);
  }

  struct TextRow {
    const char* name;
    int32_t number, state;
    const char* expected;
  };
  for (const TextRow& row : std::vector<TextRow>{
           {"Parts_GetPartsCGName", 5, 2, "pic"},
           {"Parts_GetHGaugeCG", 7, 0, "bar"},
           {"Parts_GetVGaugeCG", 8, 3, "bar"},
           {"Parts_GetNumeralCGName", 9, 2, "pic"},
           {"Parts_GetPartsCGDetectionCGName", 10, 0, "bar"},
           {"Parts_GetPartsCGName", 5, 7, ""},
           {"Parts_GetHGaugeCG", -2, 0, ""},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<TextOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_STREQ(query(row.number, row.state), row.expected);
  }

  using IntAt = int32_t (*)(int32_t, int32_t, int32_t);
  auto width = Query<IntAt>("Parts_GetNumeralCGNumberWidth");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width(12, 0, 0), 1);
  EXPECT_EQ(width(12, 11, 0), 12);
  EXPECT_EQ(width(12, 12, 0), 0);
  EXPECT_EQ(width(12, -1, 0), 0);
  EXPECT_EQ(width(0, 0, 0), 0);

  // The runs of the decorated text, read one by one, give the text back; each run's font is the
  // sprite's (nothing changed it between the two texts).
  auto run = Query<TextAt>("Parts_GetPartsDecoratedText");
  auto runFont = Query<TextAt>("Parts_GetPartsDecoratedTextFont");
  auto font = Query<TextOf>("Parts_GetPartsFont");
  ASSERT_TRUE(run && runFont && font);
  const std::string spriteFont = font(11, 1);
  EXPECT_FALSE(spriteFont.empty());
  std::string joined;
  int32_t runs = 0;
  for (; runs < 16 && *run(11, runs, 1) != '\0'; ++runs) {
    joined += run(11, runs, 1);
    EXPECT_EQ(std::string(runFont(11, runs, 1)), spriteFont) << runs;
  }
  EXPECT_EQ(joined, "abcd");
  EXPECT_GE(runs, 1);
  EXPECT_STREQ(run(11, -1, 1), "");
  EXPECT_STREQ(runFont(11, runs, 1), "");
  EXPECT_STREQ(run(0, 0, 1), "");
  EXPECT_STREQ(font(11, 9), "");

  auto loopName = Query<TextAt>("Parts_GetLoopCGCGName");
  ASSERT_NE(loopName, nullptr);
  const char* first = loopName(6, 0, 1);
  EXPECT_STREQ(first, "walk00007");
  EXPECT_STREQ(loopName(6, 1, 1), "walk00008");
  EXPECT_EQ(loopName(6, 2, 1), first);  // one result text for every text query
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(loopName(6, -1, 1), "");
}

// Every per-sprite query reads the sprite it names: the CG of a drawn part, the frames of a loop
// CG, and nothing for empty entries, other states, numbers below 1 and indexes past the sprites.
TEST(PartsDebugQueries, PerSpriteQueriesReadTheSpritesOfTheState) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({{"pic", PartsPicture::Pattern(4, 3)},
                                 {"walk00007", PartsPicture::Pattern(2, 2)},
                                 {"walk00008", PartsPicture::Pattern(3, 5)},
                                 {"d01", PartsPicture::Pattern(3, 2)},
                                 {"d03", PartsPicture::Pattern(5, 2)}}));
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // The numeral 1234 drawn from one picture per digit, of which only 1 and 3 exist: its list holds
  // a sprite, an empty entry, a sprite and an empty entry.
  s.Store("numeral", 468, {7, PartsArg::Text("d%02d"), 2})
      .Store("digits", 476, {7, 1234, 2})
      .Store("cg", 409, {5, PartsArg::Text("pic"), 0, 1})
      .Call(84, {5, 20.5f, 10.75f})
      .Call(110, {5, 200})
      .Store("loop", 414, {6, PartsArg::Text("walk%05d"), 7, 2, 40, 1})
      .Call(12, {16, 0, 1});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("cg"), 1);
  ASSERT_EQ(h.vm().Int("loop"), 1);

  auto count = Query<IntOf>("Parts_GetNumofSprite");
  auto number = Query<IntAt>("Parts_GetSpriteNumber");
  auto x = Query<IntAt>("Parts_GetSpriteX");
  auto y = Query<IntAt>("Parts_GetSpriteY");
  auto z = Query<IntAt>("Parts_GetSpriteZ");
  auto width = Query<IntAt>("Parts_GetSpriteWidth");
  auto height = Query<IntAt>("Parts_GetSpriteHeight");
  auto alpha = Query<IntAt>("Parts_GetSpriteAlpha");
  auto filter = Query<IntAt>("Parts_GetSpriteFilterType");
  auto surface = Query<IntAt>("Parts_GetSpriteSurface");
  auto shown = Query<FlagAt>("Parts_IsSpriteShow");
  auto alphaMap = Query<FlagAt>("Parts_ExistsSpriteAMap");
  ASSERT_TRUE(count && number && x && y && z && width && height && alpha && filter && surface &&
              shown && alphaMap);

  // The drawn CG: its place on the screen, size and opacity.
  const std::vector<pirrow::CSprite*> cg = EngineSprites(h, 5, 1);
  ASSERT_EQ(cg.size(), 1u);
  ASSERT_NE(cg[0], nullptr);
  EXPECT_EQ(count(5, 1), 1);
  EXPECT_EQ(x(5, 0, 1), 20);
  EXPECT_EQ(y(5, 0, 1), 10);
  EXPECT_EQ(width(5, 0, 1), 4);
  EXPECT_EQ(height(5, 0, 1), 3);
  EXPECT_EQ(alpha(5, 0, 1), 200);
  EXPECT_TRUE(shown(5, 0, 1));
  EXPECT_TRUE(alphaMap(5, 0, 1));
  EXPECT_EQ(number(5, 0, 1), cg[0]->GetZ());
  EXPECT_EQ(z(5, 0, 1), cg[0]->GetZ());
  EXPECT_EQ(filter(5, 0, 1), cg[0]->GetFilterMode());
  EXPECT_NE(surface(5, 0, 1), 0);
  cg[0]->SetZ(37);
  cg[0]->SetFilterMode(2);
  cg[0]->SetVisible(false);
  EXPECT_EQ(number(5, 0, 1), 37);
  EXPECT_EQ(z(5, 0, 1), 37);
  EXPECT_EQ(filter(5, 0, 1), 2);
  EXPECT_FALSE(shown(5, 0, 1));

  // The frames of the loop CG, in order.
  EXPECT_EQ(count(6, 1), 2);
  EXPECT_EQ(width(6, 0, 1), 2);
  EXPECT_EQ(height(6, 1, 1), 5);

  // The empty entries of the numeral are counted, and skipped by index.
  ASSERT_EQ(h.vm().Int("numeral"), 1);
  ASSERT_EQ(h.vm().Int("digits"), 1);
  ASSERT_EQ(EngineSprites(h, 7, 2).size(), 4u);
  EXPECT_EQ(count(7, 2), 4);
  EXPECT_EQ(width(7, 0, 2), 3);
  EXPECT_EQ(width(7, 1, 2), 5);
  EXPECT_EQ(width(7, 2, 2), 0);

  // Nothing is named: every query answers 0 or false.
  struct Empty {
    const char* what;
    int32_t number, index, state;
  };
  for (const Empty& e : std::vector<Empty>{
           {"index past the sprites", 5, 1, 1},
           {"negative index", 5, -1, 1},
           {"state without a CG (one empty entry)", 5, 0, 0},
           {"state outside 0..3", 5, 0, 4},
           {"negative state", 5, 0, -1},
           {"number below 1", 0, 0, 1},
           {"index past the frames", 6, 2, 1},
           {"index past the numeral's two sprites", 7, 2, 2},
       }) {
    SCOPED_TRACE(e.what);
    for (auto query : {number, x, y, z, width, height, alpha, filter, surface}) {
      EXPECT_EQ(query(e.number, e.index, e.state), 0);
    }
    EXPECT_FALSE(shown(e.number, e.index, e.state));
    EXPECT_FALSE(alphaMap(e.number, e.index, e.state));
  }
  // Empty entries are counted: a state whose CG sprite shows nothing has one.
  EXPECT_EQ(count(5, 0), 1);
  EXPECT_EQ(count(5, 4), 0);
  EXPECT_EQ(count(0, 1), 0);
  EXPECT_EQ(count(-7, 1), 0);
  // A new number is made by the query, as by the other queries except Parts_IsExist.
  auto exists = Query<bool (*)(int32_t)>("Parts_IsExist");
  ASSERT_NE(exists, nullptr);
  EXPECT_FALSE(exists(40));
  EXPECT_FALSE(exists(40));
  EXPECT_EQ(count(40, 2), 1);
  EXPECT_TRUE(exists(40));
}

// A control lists the sprites of the parts its view is made of, whatever state is asked.
TEST(PartsDebugQueries, AControlListsThePartsOfItsView) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  // The button's looks for its normal, cursor-on and pressed states.
  ASSERT_TRUE(h.world().StartCG({{ENGINE_TEXT("btn／通常"), PartsPicture::Pattern(50, 30)},
                                 {ENGINE_TEXT("btn／オン"), PartsPicture::Pattern(50, 30)},
                                 {ENGINE_TEXT("btn／ダウン"), PartsPicture::Pattern(50, 30)}}));
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Call(209, {8, PartsArg::Text("btn")}).Call(12, {16, 0, 1});
  ASSERT_TRUE(h.Run(s));
  auto count = Query<IntOf>("Parts_GetNumofSprite");
  auto width = Query<IntAt>("Parts_GetSpriteWidth");
  auto height = Query<IntAt>("Parts_GetSpriteHeight");
  ASSERT_TRUE(count && width && height);
  const int32_t listed = count(8, 1);
  EXPECT_GE(listed, 3);
  for (int32_t state : {0, 2, 9, -1}) EXPECT_EQ(count(8, state), listed) << state;
  int32_t sized = 0;
  for (int32_t i = 0; i < listed; ++i) sized += width(8, i, 7) == 50 && height(8, i, 7) == 30;
  EXPECT_GE(sized, 3);
}

// Surface handles give the same surface back while it is shown and turn stale when it is gone;
// a handle never handed out resolves to nothing.
TEST(PartsDebugQueries, SurfaceHandlesResolveToTheirSurfaceUntilItIsGone) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({{"pic", PartsPicture::Pattern(4, 3)}}));
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("cg", 409, {5, PartsArg::Text("pic"), 0, 1})
      .Store("cg2", 409, {6, PartsArg::Text("pic"), 0, 2});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("cg") + h.vm().Int("cg2"), 2);
  auto surface = Query<IntAt>("Parts_GetSpriteSurface");
  auto alphaMap = Query<FlagAt>("Parts_ExistsSpriteAMap");
  auto width = Query<IntAt>("Parts_GetSpriteWidth");
  ASSERT_TRUE(surface && alphaMap && width);

  const std::vector<pirrow::CSprite*> cg = EngineSprites(h, 5, 1);
  ASSERT_EQ(cg.size(), 1u);
  const int32_t handle = surface(5, 0, 1);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(surface(5, 0, 1), handle);
  EXPECT_EQ(partsapi::ResolveSpriteSurfaceHandle(handle), cg[0]->GetSurface());
  // The same picture shown by another part is the same surface (the CG cache shares it).
  const std::vector<pirrow::CSprite*> other = EngineSprites(h, 6, 2);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(surface(6, 0, 2) == handle, other[0]->GetSurface() == cg[0]->GetSurface());

  // A construction picture: a surface of its own, colour only.
  partsengine::CGUIPartsView* view = h.engine().GetPartsView(9);
  ASSERT_NE(view, nullptr);
  auto* construction = view->GetParts()->GetSpriteAs<partsengine::CConstructionSprite>(0);
  ASSERT_NE(construction, nullptr);
  ASSERT_TRUE(construction->AddCreatePixelSurface(5, 4));
  ASSERT_TRUE(construction->Build());
  EXPECT_EQ(width(9, 0, 0), 5);
  EXPECT_FALSE(alphaMap(9, 0, 0));
  const int32_t built = surface(9, 0, 0);
  ASSERT_GT(built, 0);
  EXPECT_NE(built, handle);
  ISurface* first = partsapi::ResolveSpriteSurfaceHandle(built);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetWidth(), 5);
  // Built again, the sprite shows a new surface: the old handle is stale, the new one resolves.
  ASSERT_TRUE(construction->AddCreateSurface(6, 2));
  ASSERT_TRUE(construction->Build());
  const int32_t rebuilt = surface(9, 0, 0);
  ASSERT_GT(rebuilt, 0);
  EXPECT_NE(rebuilt, built);
  EXPECT_EQ(partsapi::ResolveSpriteSurfaceHandle(built), nullptr);
  ISurface* second = partsapi::ResolveSpriteSurfaceHandle(rebuilt);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetWidth(), 6);
  EXPECT_TRUE(alphaMap(9, 0, 0));

  // Zero, negatives, slot numbers outside the table and later generations of a used slot.
  for (int32_t bogus :
       {0, -1, INT32_MIN, INT32_MAX, 0x100, (1 << 8) | 65, handle + (1 << 8), handle + (1 << 20)}) {
    SCOPED_TRACE(bogus);
    EXPECT_EQ(partsapi::ResolveSpriteSurfaceHandle(bogus), nullptr);
  }
  EXPECT_EQ(partsapi::ResolveSpriteSurfaceHandle(handle), cg[0]->GetSurface());
}

// The construction step query gives the one-line description of the step; a default step past
// the list; the empty text where no sprite is named. It shares the result text.
TEST(PartsDebugQueries, ConstructionStepDescriptions) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  partsengine::CGUIPartsView* view = h.engine().GetPartsView(9);
  ASSERT_NE(view, nullptr);
  auto* construction = view->GetParts()->GetSpriteAs<partsengine::CConstructionSprite>(2);
  ASSERT_NE(construction, nullptr);
  ASSERT_TRUE(construction->AddCreatePixelSurface(5, 4));
  ASSERT_TRUE(construction->AddFill(3, 2, 10, 20, 30));
  auto step = Query<TextAt>("Parts_GetPartsConstructionProcess");
  auto stepCount = Query<IntOf>("Parts_GetPartsConstructionProcessCount");
  ASSERT_TRUE(step && stepCount);
  EXPECT_EQ(stepCount(9, 2), 2);
  const char* first = step(9, 0, 2);
  const std::string firstText = first;
  EXPECT_EQ(firstText, construction->GetProcess(0).ToString());
  const std::string secondText = step(9, 1, 2);
  EXPECT_EQ(secondText, construction->GetProcess(1).ToString());
  // The command comes first: a colour-only surface (1), then the fill (3) with its rectangle and
  // colour.
  EXPECT_EQ(firstText.rfind("1,1,0,0,0,0,0,0,0,0,5,4,", 0), 0u) << firstText;
  EXPECT_EQ(secondText.rfind("3,1,0,0,0,0,0,0,0,0,3,2,10,20,30,", 0), 0u) << secondText;
  const std::string defaultStep =
      "-1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,16,255,255,255,0.000000,0.000000,0,0,0,,,0";
  for (int32_t index : {2, -1, INT32_MAX}) {
    EXPECT_EQ(std::string(step(9, index, 2)), defaultStep) << index;
  }
  EXPECT_STREQ(first, defaultStep.c_str());  // one result text
  EXPECT_STREQ(step(0, 0, 2), "");
  EXPECT_STREQ(step(9, 0, 4), "");
}

}  // namespace partsapi_debug_test
