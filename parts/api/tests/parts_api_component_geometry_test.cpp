// The geometry, kind, state and activation functions driven by scripts: projected points and
// corners for every origin mode on a part with a known CG size below a moved and scaled parent,
// total Z, the view kind per state, the part view's state rules, and the focus of activation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "parts/api/parts_api.h"
#include "parts/api/tests/parts_api_test_screen.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

// Named: the test files share unity batches.
namespace partsapi_component_geometry_test {

using partsengine::CGUIComponent;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

constexpr int32_t kCGWidth = 40;
constexpr int32_t kCGHeight = 20;

// Starts the engine over a CG archive holding "pic" (40 x 20) and "alt" (8 x 6).
bool StartWithPictures(PartsHarness& h) {
  return h.world().StartSprites() &&
         h.world().StartCG({{"pic", testsupport::PartsPicture::Pattern(kCGWidth, kCGHeight)},
                            {"alt", testsupport::PartsPicture::Pattern(8, 6)}}) &&
         h.StartEngine();
}

// Makes the part and shows the CG in the state.
bool ShowCG(PartsHarness& h, int32_t number, const std::string& cg, int32_t state) {
  CGUIComponent* c = h.engine().GetMainScene().GetComponent(number);
  if (c == nullptr) return false;
  auto* sprite =
      c->GetPartsView()->GetParts()->GetSpriteAs<partsengine::CCGSprite>(uint32_t(state));
  return sprite != nullptr && sprite->SetCG(cg, 0);
}

// The point of the part's own plane through its projection of the last frame.
void Project(const partsengine::CPartsProjection& p, float& x, float& y) {
  partsengine::CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                                p.vanishingPoint[1]);
}

TEST(PartsEngineComponentGeometry, ProjectedPointsFollowTheOriginModeThroughTheProjection) {
  struct ModeCase {
    int32_t mode;
    int32_t left, top;  // the rectangle's top-left corner relative to the anchor
  };
  const ModeCase modes[] = {
      {0, 0, 0},     {1, 0, 0},   {2, -20, 0},   {3, -40, 0},   {4, 0, -10}, {5, -20, -10},
      {6, -40, -10}, {7, 0, -20}, {8, -20, -20}, {9, -40, -20}, {10, 0, 0},
  };
  constexpr int32_t kParent = 50;
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(StartWithPictures(h));
  PartsScript s;
  s.Call(84, {kParent, 100.0f, 50.0f}).Call(122, {kParent, 2.0f}).Call(85, {kParent, 5});
  for (size_t i = 0; i < std::size(modes); ++i) {
    const int32_t n = 51 + int32_t(i);
    ASSERT_TRUE(ShowCG(h, n, "pic", 1));
    s.Call(159, {kParent, n}).Call(100, {n, modes[i].mode}).Call(84, {n, 10.0f, 6.0f});
    s.Call(85, {n, int32_t(i)});
  }
  s.Call(12, {16, 0, 1});
  for (size_t i = 0; i < std::size(modes); ++i) {
    const int32_t n = 51 + int32_t(i);
    const std::string k = std::to_string(i);
    s.Store("anchorX" + k, 89, {n}).Store("anchorY" + k, 90, {n});
    s.Store("cornerX" + k, 94, {n, 1}).Store("cornerY" + k, 95, {n, 1});
    std::vector<PartsArg> quad{n};
    for (int c = 0; c < 8; ++c) {
      s.FloatGlobal("quad" + k + "_" + std::to_string(c));
      quad.push_back(PartsArg::Cell("quad" + k + "_" + std::to_string(c)));
    }
    quad.push_back(1);
    s.Call(93, quad);
    s.Store("width" + k, 104, {n, 1}).Store("height" + k, 105, {n, 1});
    s.Store("normalWidth" + k, 102, {n}).Store("normalHeight" + k, 103, {n});
    s.Store("totalZ" + k, 91, {n});
  }
  s.Store("parentMaxZ", 92, {kParent}).Store("parentTotalZ", 91, {kParent});
  ASSERT_TRUE(h.Run(s));

  for (size_t i = 0; i < std::size(modes); ++i) {
    const ModeCase& m = modes[i];
    const std::string k = std::to_string(i);
    SCOPED_TRACE("origin mode " + std::to_string(m.mode));
    CGUIComponent* c = h.engine().GetMainScene().FindComponent(51 + int32_t(i));
    ASSERT_NE(c, nullptr);
    const partsengine::CPartsProjection& p = c->GetCurrentProjection();
    float ax = 0, ay = 0;
    Project(p, ax, ay);
    EXPECT_FLOAT_EQ(h.vm().Float("anchorX" + k), ax);
    EXPECT_FLOAT_EQ(h.vm().Float("anchorY" + k), ay);
    const float corners[4][2] = {{float(m.left), float(m.top)},
                                 {float(m.left + kCGWidth), float(m.top)},
                                 {float(m.left), float(m.top + kCGHeight)},
                                 {float(m.left + kCGWidth), float(m.top + kCGHeight)}};
    for (int corner = 0; corner < 4; ++corner) {
      float x = corners[corner][0], y = corners[corner][1];
      Project(p, x, y);
      EXPECT_FLOAT_EQ(h.vm().Float("quad" + k + "_" + std::to_string(2 * corner)), x) << corner;
      EXPECT_FLOAT_EQ(h.vm().Float("quad" + k + "_" + std::to_string(2 * corner + 1)), y) << corner;
      if (corner == 0) {
        EXPECT_FLOAT_EQ(h.vm().Float("cornerX" + k), x);
        EXPECT_FLOAT_EQ(h.vm().Float("cornerY" + k), y);
      }
    }
    EXPECT_EQ(h.vm().Int("width" + k), kCGWidth);
    EXPECT_EQ(h.vm().Int("height" + k), kCGHeight);
    EXPECT_EQ(h.vm().Int("normalWidth" + k), kCGWidth);
    EXPECT_EQ(h.vm().Int("normalHeight" + k), kCGHeight);
    EXPECT_EQ(h.vm().Int("totalZ" + k), 5 + int32_t(i));
  }
  // The parent's scale reaches its children: the right edge of mode 1 lies 80 pixels right.
  EXPECT_FLOAT_EQ(h.vm().Float("quad1_2") - h.vm().Float("quad1_0"), 2.0f * kCGWidth);
  EXPECT_EQ(h.vm().Int("parentTotalZ"), 5);
  EXPECT_EQ(h.vm().Int("parentMaxZ"), 5 + int32_t(std::size(modes)) - 1);
}

// Function 93 writes through the cells it is given and skips the ones it is not.
TEST(PartsEngineComponentGeometry, ScreenQuadSkipsMissingCells) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(StartWithPictures(h));
  ASSERT_TRUE(ShowCG(h, 7, "pic", 1));
  float cells[8];
  std::fill(std::begin(cells), std::end(cells), -1.0f);
  uint64_t args[10] = {hll::FromInt(7)};
  for (int i = 0; i < 8; ++i) args[1 + i] = i % 2 == 0 ? hll::FromPointer(&cells[i]) : 0;
  args[9] = hll::FromInt(1);
  uint64_t result = 0;
  ASSERT_TRUE(PartsEngine_Dispatch(93, args, &result));
  float quad[8];
  h.engine().GetMainScene().FindComponent(7)->ProjectQuad(quad, 1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cells[i], i % 2 == 0 ? quad[i] : -1.0f) << i;
  }
}

TEST(PartsEngineComponentGeometry, KindsAndStatesFollowTheViewRules) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(StartWithPictures(h));
  for (int32_t state : {1, 2}) ASSERT_TRUE(ShowCG(h, 10, "pic", state));
  ASSERT_TRUE(ShowCG(h, 11, "pic", 1));
  ASSERT_TRUE(ShowCG(h, 12, "pic", 1));
  ASSERT_TRUE(ShowCG(h, 12, "alt", 2));
  PartsScript s;
  // Part 10 has CGs in states 1 and 2; 11 only in 1 (state 2 falls back to 1).
  s.Call(96, {10, 2}).Store("shown10", 97, {10});
  s.Call(96, {11, 2}).Store("shown11", 97, {11});
  s.Call(96, {10, 9}).Store("outside", 97, {10});  // a state outside 0..3: nothing
  // The lock keeps the state.
  s.Call(98, {12, 1}).Call(96, {12, 2}).Store("locked", 97, {12}).Store("lockedWidth", 102, {12});
  s.Call(98, {12, 0}).Call(96, {12, 2}).Store("unlocked", 97, {12});
  s.Store("stateTwoWidth", 104, {12, 2}).Store("stateTwoHeight", 105, {12, 2});
  // Kinds: a sprite type per state, a control kind for every state.
  s.Call(82, {20, 13, 2}).Store("type20s2", 83, {20, 2}).Store("type20s1", 83, {20, 1});
  s.Call(82, {21, 0, 1}).Store("button", 83, {21, 1}).Store("buttonS3", 83, {21, 3});
  s.Store("buttonBefore", 97, {21});
  s.Call(96, {21, 3}).Store("buttonAfter", 97, {21});  // a control ignores 96
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("shown10"), 2);
  EXPECT_EQ(h.vm().Int("shown11"), 1);
  EXPECT_EQ(h.vm().Int("outside"), 2);
  EXPECT_EQ(h.vm().Int("locked"), 1);
  EXPECT_EQ(h.vm().Int("lockedWidth"), kCGWidth);
  EXPECT_EQ(h.vm().Int("unlocked"), 2);
  EXPECT_EQ(h.vm().Int("stateTwoWidth"), 8);
  EXPECT_EQ(h.vm().Int("stateTwoHeight"), 6);
  EXPECT_EQ(h.vm().Int("type20s2"), 13);
  EXPECT_EQ(h.vm().Int("type20s1"), 11);
  EXPECT_EQ(h.vm().Int("button"), 0);
  EXPECT_EQ(h.vm().Int("buttonS3"), 0);
  CGUIComponent* button = h.engine().GetMainScene().FindComponent(21);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->view()->GetViewKind(), partsengine::kViewButton);
  EXPECT_EQ(h.vm().Int("buttonAfter"), h.vm().Int("buttonBefore"));
  EXPECT_NE(h.vm().Int("buttonAfter"), 3);
}

TEST(PartsEngineComponentGeometry, ActivationMovesTheFocusWithinTheController) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  // Part 40 sits outside every controller tree.
  CGUIComponent* stray = h.engine().GetMainScene().GetComponent(40);
  ASSERT_NE(stray, nullptr);
  if (CGUIComponent* parent = stray->Find(stray->model().parentNumber)) {
    parent->model().RemoveChild(40);
  }
  stray->model().parentNumber = 0;
  PartsScript s;
  s.Call(159, {30, 31});
  s.Call(78, {31}).Store("first31", 79, {31});
  s.Call(78, {32}).Store("then31", 79, {31}).Store("then32", 79, {32});
  s.Call(78, {40}).Store("stray", 79, {40}).Store("still32", 79, {32});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("first31"), 1);
  EXPECT_EQ(h.vm().Int("then31"), 0) << "a child of a part below the owner loses the focus";
  EXPECT_EQ(h.vm().Int("then32"), 1);
  EXPECT_EQ(h.vm().Int("stray"), 0) << "no controller owns it";
  EXPECT_EQ(h.vm().Int("still32"), 1);
}

}  // namespace partsapi_component_geometry_test
