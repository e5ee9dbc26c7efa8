// The part view: state fallback, the state lock, time reset, focus events, hit tests through an
// alpha clipper, the typed operations on states outside 0..3, and parts drawn by the sprite
// engine and read back.
#include "parts/gui/gui_parts_view.h"

#include <gtest/gtest.h>

#include "foundation/surface.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUIPartsView;
using partsengine::CLLParts;
using partsengine::CLLPartsFactory;
using partsengine::CPartsProjection;
using partsengine::CRectangleDetectionSprite;

// Records the focus events a component passes on, with their sender.
class FocusRecorder final : public partsengine::CEventObserverBase {
 public:
  // The codes 21 for select and 22 for unselect are what the focus test compares, and the vector
  // keeps the events in the order they arrive.
  void OnSelect(IEventSender* sender) override { events.push_back({21, sender}); }
  void OnUnselect(IEventSender* sender) override { events.push_back({22, sender}); }
  // The senders are borrowed pointers, kept for comparison and not released here.
  std::vector<std::pair<int, IEventSender*>> events;
};

// Serves as the outermost projection for Update and UpdateTree, so a root part's position is
// measured in screen pixels.
CPartsProjection ScreenRoot() {
  return CPartsProjection(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
}

// Components are made through the list and linked to each other by number. Each test gets a fresh
// fixture, so the same small numbers can be used again without leftovers.
class PartsViewTest : public ::testing::Test {
 protected:
  CGUIComponent* Make(int32_t number) { return list_.GetOrCreate(number); }
  static CLLParts* PartsOf(CGUIComponent* c) { return c->GetPartsView()->GetParts(); }
  // A slot that always has something to show.
  static void GiveSurface(CGUIComponent* c, uint32_t state, int32_t w = 4, int32_t h = 4) {
    // Asking for a detection sprite turns the slot into that kind. Once it has a rectangle the
    // slot counts as having something to show, so the state fallback stops there.
    PartsOf(c)->GetSpriteAs<CRectangleDetectionSprite>(state)->SetRectangle(w, h);
  }

  // The list is given the factory's address, so the factory comes first: members are destroyed in
  // reverse order, and the factory must outlive the list.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

// The fallback is checked at both places where it applies: when a state is set through the view,
// and when a state stored directly in the parts is read back.
TEST_F(PartsViewTest, KeyDownFallsBackToCursorOnThenNormal) {
  struct Case {
    bool cursorOnSurface;
    int32_t shown;
  };
  for (const Case& c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.cursorOnSurface);
    // Each case has its own part, because a surface put into slot 2 by the first case would stay
    // there and change the outcome of the second.
    CGUIComponent* part = Make(c.cursorOnSurface ? 1 : 2);
    if (c.cursorOnSurface) GiveSurface(part, 2);
    CGUIPartsView* view = part->GetPartsView();
    // Slot 3 is still empty, so the view stores the state it fell back to: the parts end up
    // holding 2 or 1, not 3.
    view->SetState(3);
    EXPECT_EQ(PartsOf(part)->GetCurrentState(), c.shown);
    // Stored as key down (as the parts controller may), the state read back falls back too.
    PartsOf(part)->SetCurrentState(3);
    // The parts really hold 3 now, so the 2 or 1 seen here is worked out during the read.
    EXPECT_EQ(view->GetState(), c.shown);
    // A state with something to show is itself.
    GiveSurface(part, 3);
    EXPECT_EQ(view->GetState(), 3);
  }
}

// The stored state is changed behind the view's back, so a later SetState that got through the
// lock would be visible as 1 instead of 3.
TEST_F(PartsViewTest, LockKeepsTheStoredState) {
  CGUIComponent* part = Make(1);
  CGUIPartsView* view = part->GetPartsView();
  GiveSurface(part, 2);
  view->SetState(2);
  ASSERT_EQ(view->GetState(), 2);
  // The lock is set in the model, and the Update that follows is needed before the view stops
  // falling back.
  part->model().stateLock = 1;
  view->Update(0, false, ScreenRoot());  // the lock turns the fallback off
  PartsOf(part)->SetCurrentState(3);
  view->SetState(1);
  EXPECT_EQ(PartsOf(part)->GetCurrentState(), 3);
  // Slot 3 has nothing to show while slot 2 has, so with the fallback still active this would read
  // 2.
  EXPECT_EQ(view->GetState(), 3) << "no fallback while locked";
  part->model().stateLock = 0;
  // The values 4 and -1 lie directly outside the range 0..3, and 1000 far outside it. A refused
  // state leaves the stored 3 alone.
  for (int32_t bad : {4, -1, 1000}) {
    view->SetState(bad);
    EXPECT_EQ(PartsOf(part)->GetCurrentState(), 3) << bad;
  }
}

// Four SetFocus calls make two events, because a call that repeats the present focus is silent.
TEST_F(PartsViewTest, FocusSendsEachChangeOnce) {
  CGUIComponent* part = Make(1);
  FocusRecorder recorder;
  part->AddObserver(&recorder);
  CGUIPartsView* view = part->GetPartsView();
  view->SetFocus(true);
  view->SetFocus(true);
  EXPECT_TRUE(view->HasFocus());
  view->SetFocus(false);
  view->SetFocus(false);
  EXPECT_FALSE(view->HasFocus());
  // Asserted, not just expected, because the lines below index both entries.
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0].first, 21);
  EXPECT_EQ(recorder.events[1].first, 22);
  // The sender is the component, not its view, so an observer can tell which part changed.
  EXPECT_EQ(recorder.events[0].second, static_cast<IEventSender*>(part));
  // The component finds the focus in its tree and takes it away from every part of it.
  CGUIComponent* child = Make(2);
  // Only the model's list of child numbers is filled in here, which is enough for the focus search
  // and the reset to reach the child.
  part->model().children = {2};
  child->view()->SetFocus(true);
  EXPECT_EQ(part->FindFocusedInTree(), child);
  part->ResetView();
  EXPECT_FALSE(child->view()->HasFocus());
  EXPECT_EQ(part->FindFocusedInTree(), nullptr);
  // The recorder is a local and dies before the fixture's list, so the component must not keep a
  // pointer to it.
  part->RemoveObserver(&recorder);
}

// The clipper covers 0..100 on both axes and the part 50..150, so they overlap in 50..100. The
// point (60, 60) lies in both, (120, 120) only in the part and (20, 20) only in the clipper.
TEST_F(PartsViewTest, HitGoesThroughTheAlphaClipper) {
  CGUIComponent* clipper = Make(1);
  GiveSurface(clipper, 1, 100, 100);
  CGUIComponent* part = Make(2);
  GiveSurface(part, 1, 100, 100);
  part->model().posX = 50;
  part->model().posY = 50;
  part->SetAlphaClipper(1);
  const CPartsProjection root = ScreenRoot();
  // The clipper is a root of its own here, so updating the part alone would not place it. Both
  // need their projection before the hit test.
  clipper->UpdateTree(0, false, root);
  part->UpdateTree(0, false, root);
  struct Case {
    int32_t x, y;
    bool hit;
  };
  for (const Case& c : {Case{60, 60, true}, Case{120, 120, false}, Case{20, 20, false}}) {
    EXPECT_EQ(part->view()->HitTest(c.x, c.y, 1), c.hit) << c.x << "," << c.y;
  }
  // The hit test may change the clipper's pixelDecide while it asks the clipper, so the value must
  // be 0 again afterwards.
  EXPECT_EQ(clipper->model().pixelDecide, 0) << "the clipper's flag is put back";
  part->SetAlphaClipper(0);
  part->UpdateTree(0, false, root);
  // The same point missed while the clipper was set. Number 0 takes the clipper away, and the
  // part's own area alone decides.
  EXPECT_TRUE(part->view()->HitTest(120, 120, 1));
}

TEST_F(PartsViewTest, TypedOperationsOutsideTheStatesChangeNothing) {
  CGUIComponent* part = Make(1);
  CGUIPartsView* view = part->GetPartsView();
  // Slot 1 gets a kind different from the others, so a bad state that wrongly landed in some slot
  // would show up in the kinds checked after the loop.
  ASSERT_TRUE(part->SetPartsType(13, 1));
  for (int32_t bad : {4, -1, INT32_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(view->GetCGName(bad), "");
    EXPECT_EQ(view->GetHGaugeCGName(bad), "");
    EXPECT_FALSE(view->SetNumeralParams(1, 2, 3, 4, bad));
    // The sevens are a marker: a refused call must leave the caller's array as it was.
    int32_t corners[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(view->GetDetectionRect(corners, bad));
    EXPECT_EQ(corners[0], 7);
    partsengine::CCharSpriteProperty property;
    EXPECT_FALSE(view->SetTextProperty(property, bad));
    EXPECT_FALSE(view->SetTextHighlight(0, 1, 1, 2, 3, bad));
    EXPECT_EQ(view->GetWidth(bad), 0);
    EXPECT_EQ(view->GetStateSprite(bad), nullptr);
  }
  // The parts core reaches a state's sprite itself (a 3D layer part's plug-in lives there).
  for (uint32_t s = 0; s <= 3; ++s)
    EXPECT_EQ(view->GetStateSprite(int32_t(s)), PartsOf(part)->GetSprite(s));
  // None of the refused calls has converted a slot: slot 1 is still 13 and the rest are still 11.
  for (int32_t s = 0; s <= 3; ++s) EXPECT_EQ(view->GetComponentType(s), s == 1 ? 13 : 11);
  // Inside the states the accessor turns the slot into the asked kind.
  EXPECT_EQ(view->GetCGName(1), "");
  // Even a getter converts: asking slot 1 for a picture name replaced its kind 13 by 11, so such a
  // call is not a harmless read.
  EXPECT_EQ(view->GetComponentType(1), 11);
  int32_t corners[8] = {};
  EXPECT_TRUE(view->GetDetectionRect(corners, 2));
  EXPECT_EQ(view->GetComponentType(2), 17);
}

TEST_F(PartsViewTest, ConstructionStepsAreCopiedOnlyInsideTheList) {
  CGUIComponent* part = Make(1);
  CGUIPartsView* view = part->GetPartsView();
  // No state is passed, and the checks below find both fills in slot 1.
  ASSERT_TRUE(view->AddConstructionFill(4, 3, 10, 20, 30));
  ASSERT_TRUE(view->AddConstructionFill(5, 6, 1, 2, 3));
  EXPECT_EQ(view->GetComponentType(1), 18);
  // Slot 1 is already a construction sprite, so this call fetches it without converting it, and
  // the steps remain.
  auto* sprite = PartsOf(part)->GetSpriteAs<partsengine::CConstructionSprite>(1);
  ASSERT_EQ(sprite->GetProcessList().GetCount(), 2u);
  partsengine::CConstructionProcess step;
  // Index 1 is the second fill. Comparing with both entries shows that the right one was copied.
  ASSERT_TRUE(view->GetConstructionProcess(1, step, 1));
  EXPECT_TRUE(step.Equals(sprite->GetProcessList().Get(1)));
  EXPECT_FALSE(step.Equals(sprite->GetProcessList().Get(0)));
  const partsengine::CConstructionProcess blank;
  struct Case {
    int32_t index, state;
  };
  // With two steps, index 2 is the first one past the end. The last two cases pair a valid index
  // with a bad state, so the state alone makes them fail.
  for (const Case& c : {Case{2, 1}, Case{-1, 1}, Case{INT32_MAX, 1}, Case{0, 4}, Case{0, -1}}) {
    SCOPED_TRACE(testing::Message() << c.index << " in state " << c.state);
    partsengine::CConstructionProcess untouched;
    EXPECT_FALSE(view->GetConstructionProcess(c.index, untouched, c.state));
    EXPECT_TRUE(untouched.Equals(blank));
  }
  EXPECT_FALSE(view->ClearConstruction(4));
  EXPECT_EQ(sprite->GetProcessList().GetCount(), 2u);
  EXPECT_TRUE(view->ClearConstruction(1));
  EXPECT_EQ(sprite->GetProcessList().GetCount(), 0u);
}

// The return value tells whether the state took the values, not whether they were new: the
// repeated call returns true and still marks nothing.
TEST_F(PartsViewTest, NumeralAreaMarksChangedOnlyWhenItDiffers) {
  CGUIComponent* part = Make(1);
  CGUIPartsView* view = part->GetPartsView();
  ASSERT_TRUE(view->SetNumeralParams(1, 2, 30, 40, 1));
  auto* numeral = PartsOf(part)->GetSpriteAs<partsengine::CNumeralSprite>(1);
  // The first call has marked the sprite, so the mark is cleared before the repeat is judged.
  numeral->ClearChanged();
  EXPECT_TRUE(view->SetNumeralParams(1, 2, 30, 40, 1));
  EXPECT_FALSE(numeral->IsChanged());
  EXPECT_TRUE(view->SetNumeralParams(1, 2, 31, 40, 1));
  EXPECT_TRUE(numeral->IsChanged());
}

TEST_F(PartsViewTest, ChildThatIsNotClickableShowsItsParentsState) {
  CGUIComponent* parent = Make(1);
  CGUIComponent* child = Make(2);
  parent->model().children = {2};
  child->model().parentNumber = 1;
  // Both parts need something to show in slot 2, otherwise the fallback would turn state 2 into 1
  // and hide the result.
  GiveSurface(parent, 2);
  GiveSurface(child, 2);
  parent->GetPartsView()->SetState(2);
  // The child takes over the parent's state during the tree update, not at the moment the parent
  // changes.
  parent->UpdateTree(0, false, ScreenRoot());
  EXPECT_EQ(child->view()->GetState(), 2);
  child->model().clickable = 1;
  parent->GetPartsView()->SetState(1);
  parent->UpdateTree(0, false, ScreenRoot());
  EXPECT_EQ(child->view()->GetState(), 2) << "a clickable child keeps its own state";
}

// ---- drawn by the sprite engine ----

uint32_t OpaqueColour(int32_t x, int32_t y) {
  // The layout is red, green, blue, alpha from the top byte down. Setting the lowest bit of red
  // keeps each pixel from being pure black, so a picture pixel always differs from the empty
  // background.
  return (testsupport::PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0x01000000u | 0xFFu;
}

// Packs the first three bytes in the same order as OpaqueColour shifted right by 8, so the two
// compare directly.
uint32_t RgbAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class PartsViewDrawTest : public PartsViewTest {
 protected:
  void SetUp() override {
    // Pictures f0 and f1 exist but f2 does not, and the frame name test depends on that gap. A
    // failed assertion in SetUp keeps the test body from running.
    ASSERT_TRUE(world_.StartCG(
        {{"pic", testsupport::PartsPicture::FromPixels(kWidth, kHeight, OpaqueColour)},
         {"f0", testsupport::PartsPicture::FromPixels(2, 2, OpaqueColour)},
         {"f1", testsupport::PartsPicture::FromPixels(2, 2, OpaqueColour)}}));
    ASSERT_TRUE(world_.StartSprites());
  }
  // The parts go before the world that holds their pictures.
  void TearDown() override { list_.Clear(); }

  CGUIComponent* MakePicture(int32_t number) {
    CGUIComponent* c = Make(number);
    // Filtering would mix neighbouring pixels, and the exact comparison at full alpha would fail.
    c->model().textureFiltering = 0;
    // EXPECT is used because the function returns a value, and the ASSERT macros work only in
    // functions returning void.
    EXPECT_TRUE(PartsOf(c)->GetSpriteAs<partsengine::CCGSprite>(1)->SetCG("pic", 0));
    return c;
  }

  ISurface* Draw(std::initializer_list<CGUIComponent*> roots) {
    // Only roots are passed, since UpdateTree carries position and state down to the children. The
    // pass after it covers the whole list, so children are prepared as well.
    for (CGUIComponent* c : roots) c->UpdateTree(0, false, ScreenRoot());
    list_.ForEachComponent([](CGUIComponent* c) { c->view()->PrepareDraw(); });
    return world_.CaptureFrame();
  }

  // Every pixel of the picture at (left, top) within the tolerance of the alpha.
  void ExpectPictureAt(ISurface* frame, int32_t left, int32_t top, int32_t alpha) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t got = RgbAt(frame, left + x, top + y);
        const uint32_t want = OpaqueColour(x, y) >> 8;
        for (int c = 0; c < 3; ++c) {
          const int g = int((got >> (16 - 8 * c)) & 0xFF);
          const int w = int((want >> (16 - 8 * c)) & 0xFF);
          if (alpha == 255) {
            ASSERT_EQ(g, w) << x << "," << y << " channel " << c;
          } else {
            // Blending over black leaves w * alpha / 255: with alpha 128 a channel of 200 gives
            // about 100.4, so 100 and 101 both pass.
            ASSERT_NEAR(g, w * alpha / 255.0, 1.0) << x << "," << y << " channel " << c;
          }
        }
      }
    }
    // Just outside stays black.
    EXPECT_EQ(RgbAt(frame, left - 1, top), 0u);
    EXPECT_EQ(RgbAt(frame, left + kWidth, top + kHeight - 1), 0u);
  }

  // The sides differ, so a width used in place of a height shows up as a shifted or cut picture.
  static constexpr int32_t kWidth = 9;
  static constexpr int32_t kHeight = 7;
  // As a member of the derived fixture this is destroyed before the base's list, so TearDown has
  // to empty the list by hand.
  testsupport::PartsWorld world_;
};

TEST_F(PartsViewDrawTest, PictureSitsWhereEachOriginModePutsIt) {
  CGUIComponent* part = MakePicture(1);
  part->model().posX = 100;
  part->model().posY = 80;
  for (int32_t mode = 1; mode <= 9; ++mode) {
    SCOPED_TRACE(mode);
    part->model().originMode = mode;
    int32_t ox = 0, oy = 0;
    // The expected offset comes from the component's own function, so the loop checks that drawing
    // and ProjectQuad both agree with it.
    CGUIComponent::OriginOffset(mode, kWidth, kHeight, ox, oy);
    auto frame = common::AdoptRef(Draw({part}));
    ASSERT_NE(frame.get(), nullptr);
    ExpectPictureAt(frame.get(), 100 + ox, 80 + oy, 255);
    float quad[8];
    // The corners come as x, y pairs in the order top left, top right, bottom left, bottom right,
    // which is why the bottom right is at indices 6 and 7.
    part->ProjectQuad(quad, 1);
    // The projection's matrices leave a rounding error far below a pixel.
    EXPECT_NEAR(quad[0], float(100 + ox), 1e-3);
    EXPECT_NEAR(quad[1], float(80 + oy), 1e-3);
    EXPECT_NEAR(quad[2], float(100 + ox + kWidth), 1e-3);
    EXPECT_NEAR(quad[5], float(80 + oy + kHeight), 1e-3);
    EXPECT_NEAR(quad[6], float(100 + ox + kWidth), 1e-3);
    EXPECT_NEAR(quad[7], float(80 + oy + kHeight), 1e-3);
  }
}

TEST_F(PartsViewDrawTest, ChildAddsItsParentsPositionAndAlphaBlends) {
  CGUIComponent* parent = MakePicture(1);
  parent->model().posX = 40;
  parent->model().posY = 30;
  CGUIComponent* child = MakePicture(2);
  // The child is entered both in the tree and in the model's list of numbers before drawing.
  ASSERT_TRUE(parent->tree().AddChild(2));
  parent->model().children.push_back(2);
  child->model().posX = 200;
  child->model().posY = 100;
  child->model().alpha = 128;
  auto frame = common::AdoptRef(Draw({parent}));
  ASSERT_NE(frame.get(), nullptr);
  ExpectPictureAt(frame.get(), 40, 30, 255);
  // The child's position is relative: 40 + 200 = 240 and 30 + 100 = 130. Its alpha of 128 does not
  // touch the parent.
  ExpectPictureAt(frame.get(), 240, 130, 128);
  EXPECT_NEAR(child->GetProjectedOriginX(), 240.0f, 1e-3);
  EXPECT_NEAR(child->GetProjectedOriginY(), 130.0f, 1e-3);
}

// A restart zeroes the loop's elapsed time within its frame (and the next step is skipped).
TEST_F(PartsViewDrawTest, TimeRestartsOnlyOnARealChange) {
  CGUIComponent* part = Make(1);
  CGUIPartsView* view = part->GetPartsView();
  auto* loop = PartsOf(part)->GetSpriteAs<partsengine::CLoopCGSprite>(2);
  ASSERT_TRUE(loop->SetCG("f%d", 0, 2, 10));
  loop->AdvanceTime(0);  // setting the frames restarts the loop too
  loop->AdvanceTime(3);
  ASSERT_EQ(loop->elapsed(), 3);
  // The part was in state 1, so this is a real change, and it also reaches a sprite that was set
  // up before its state was shown.
  view->SetState(2);
  ASSERT_EQ(PartsOf(part)->GetCurrentState(), 2);
  EXPECT_EQ(loop->elapsed(), 0) << "a real change restarts";
  loop->AdvanceTime(3);  // the step right after a restart is skipped
  loop->AdvanceTime(15);
  // The 15 that count fill the first frame of 10 and leave 5, so elapsed is the time within frame
  // 1 and not a total.
  ASSERT_EQ(loop->elapsed(), 5);
  ASSERT_EQ(loop->currentFrame(), 1);
  view->SetState(2);
  EXPECT_EQ(loop->elapsed(), 5) << "the same state: no restart";
  // Switches off the restart for state 2 alone. Going to 1 and back is then a real change that
  // leaves the loop's time at 5.
  part->model().SetTimeReset(2, false);
  view->SetState(1);
  view->SetState(2);
  EXPECT_EQ(PartsOf(part)->GetCurrentState(), 2);
  EXPECT_EQ(loop->elapsed(), 5) << "without the reset entry the time runs on";
}

TEST_F(PartsViewDrawTest, CGMotionChecksEveryFrameName) {
  CGUIComponent* part = Make(1);
  // The numbers 0 and 2 ask for f0 and f1. The next call reaches f2, which is not loaded, and the
  // one after has no frames to check and so passes.
  EXPECT_TRUE(part->AddCGMotion("f%d", 0, 2, 0, 100, ""));
  EXPECT_FALSE(part->AddCGMotion("f%d", 1, 3, 0, 100, ""));
  EXPECT_TRUE(part->AddCGMotion("missing%d", 0, 0, 0, 100, ""));
  // A name without the index is the same for every frame: a huge count ends at once.
  EXPECT_TRUE(part->AddCGMotion("pic", 0, INT32_MAX, 0, 100, ""));
  // The first name asked for already fails here, at the very top of the int range.
  EXPECT_FALSE(part->AddCGMotion("f%d", INT32_MAX - 1, INT32_MAX, 0, 100, ""));
  ASSERT_NE(part->model().FindMotions(), nullptr);
  EXPECT_EQ(part->model().FindMotions()->cgFrameList.records.size(), 5u)
      << "a failed check keeps the motion";
}

TEST_F(PartsViewDrawTest, MotionsReachTheSpriteOfTheShownState) {
  CGUIComponent* part = Make(1);
  part->model().AddCGMotion("f%d", 0, 2, 0, 100, "");
  part->BeginMotion();
  part->UpdateMotion(60, false);
  // At 60 of 100 ms two frames give 2 * 0.6 = 1.2, which is frame 1.
  EXPECT_EQ(part->GetPartsView()->GetCGName(1), "f1");
  part->model().AddCGMotion("nothing%d", 0, 1, 0, 100, "");
  part->BeginMotion();
  part->FinishMotion();
  // Frames that cannot be found do not stop the motion from being taken to its end time.
  EXPECT_EQ(part->model().motionTime, 100);
}

TEST_F(PartsViewTest, GaugeAndNumeralMotionsSetTheirSprites) {
  CGUIComponent* gauged = Make(1);
  gauged->model().AddHGaugeMotion(0, 10, 10, 10, 0, 100, "");
  gauged->BeginMotion();
  gauged->UpdateMotion(25, true);  // skip rate 3: 75 ms
  auto* gauge = PartsOf(gauged)->GetSpriteAs<partsengine::CHGaugeSprite>(1);
  // The numerator runs from 0 to 10 in 100 ms, so 75 ms give 7.5, while the denominator stays at
  // 10.
  EXPECT_FLOAT_EQ(gauge->GetNumerator(), 7.5f);
  EXPECT_FLOAT_EQ(gauge->GetDenominator(), 10.0f);
  gauge->ClearChanged();
  // A step of 0 ms computes the same 7.5 over 10 again.
  gauged->UpdateMotion(0, false);
  EXPECT_FALSE(gauge->IsChanged()) << "the same rate marks nothing";

  CGUIComponent* counted = Make(2);
  counted->model().AddNumeralMotion(0, 200, 0, 100, "");
  counted->BeginMotion();
  counted->UpdateMotion(75, false);
  // 75 of 100 ms on the way from 0 to 200 is 150.
  EXPECT_EQ(PartsOf(counted)->GetSpriteAs<partsengine::CNumeralSprite>(1)->GetNumber(), 150);

  // A part without sprite motions keeps its kind of view and sprites.
  CGUIComponent* plain = Make(3);
  ASSERT_TRUE(plain->SetPartsType(13, 1));
  plain->model().AddAlphaMotion(0, 255, 0, 100, "");
  plain->BeginMotion();
  plain->UpdateMotion(50, false);
  // Half of 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(plain->model().alpha, 127);
  EXPECT_EQ(plain->view()->GetComponentType(1), 13);
}

}  // namespace
