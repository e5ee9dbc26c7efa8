// The parts view's flat operations: the state's flat sprite reached through the part, its name,
// rewinding, running to the end frame, sound pairs and info text, and neutral answers for states
// outside 0..3 and for a state without a loaded flat.
#include <gtest/gtest.h>

#include "foundation/surface.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "tests/support/kpa_writer.h"

namespace partsengine {
namespace {

using flatplaytest::WalkPixel;
using flatplaytest::WalkRecipe;
constexpr int32_t kWalkW = flatplaytest::kWalkWidth, kWalkH = flatplaytest::kWalkHeight;

// Packs the pixel's first three bytes with p[0] highest and leaves the fourth out, so a result
// compares with a WalkPixel value shifted right by 8.
uint32_t ScreenRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Puts two flats, "anim" and "walk", into an archive on disk and starts an engine over it, so
// views made from the list get real flat sprites.
class PartsViewFlatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG({}));
    flatplaytest::FlatRecipe recipe;
    recipe.header.fps = 10;
    recipe.library = {flatplaytest::PictureEntry("pic")};
    recipe.layers = {flatplaytest::MovingLayer("pic", 0, 12)};
    const flatplaytest::FlatBytes bytes = flatplaytest::BuildFlat(recipe);
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"anim", std::string(bytes.begin(), bytes.end())});
    const flatplaytest::FlatBytes walk = flatplaytest::BuildFlat(WalkRecipe());
    desc.entries.push_back({"walk", std::string(walk.begin(), walk.end())});
    // Written before the engine is initialized, so the flats are on disk by the time it can ask
    // for them.
    world_.dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
    ASSERT_TRUE(engine_.Initialize());
    // If the flat kind were not registered, GetFlatSprite would return null, as a later test
    // shows; stopping here gives a clearer failure.
    ASSERT_TRUE(IsSpriteKindBuilt(kSpriteFlat));
  }
  void TearDown() override {
    // The parts go before the engine, since their sprites were made through a factory that points
    // at it.
    list_.Clear();
    engine_.Finalize();
  }
  CGUIPartsView* View(int32_t number) { return list_.GetOrCreate(number)->GetPartsView(); }

  testsupport::PartsWorld world_;
  flatplaytest::SoundRecorder sounds_;
  CFlatEngine engine_;
  // Declaration order matters: the factory takes the engine's address and the list takes the
  // factory's, and destruction runs the other way round.
  CLLPartsFactory factory_{nullptr, &engine_};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(PartsViewFlatTest, OperationsReachTheStatesFlatSprite) {
  CGUIPartsView* view = View(1);
  // The sprite exists before a flat is loaded into it, so the empty answers below come from the
  // missing flat and not from a missing sprite.
  CFlatSprite* sprite = view->GetFlatSprite(1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(view->GetParts()->GetFlatSprite(1), static_cast<CSprite*>(sprite));
  // A state without a loaded flat: neutral answers.
  EXPECT_EQ(view->GetFlatName(1), "");
  EXPECT_FALSE(view->SeekFlatToEnd(1));
  EXPECT_EQ(view->GetFlatDataName(1), "");

  ASSERT_TRUE(sprite->SetFlatName("anim"));
  EXPECT_EQ(view->GetFlatName(1), "anim");
  sprite->ClearChanged();
  ASSERT_TRUE(view->SeekFlatToEnd(1));
  const int32_t end = sprite->View().GetData()->TimeLine->EndFrame;
  EXPECT_GT(end, 0);
  EXPECT_EQ(sprite->View().GetRootLayerView()->GetCurrentFrame(), end);

  // Set by hand, so the check after the rewind can tell whether the rewind cleared it.
  sprite->View().Stopped = true;
  ASSERT_TRUE(view->RewindFlat(1));
  // The rewind is still pending, yet the root layer already reports frame 0.
  EXPECT_TRUE(sprite->View().RewindPending);
  EXPECT_TRUE(sprite->View().Stopped);  // a rewind does not touch the stop flag
  EXPECT_EQ(sprite->View().GetRootLayerView()->GetCurrentFrame(), 0);

  sprite->AddSoundPair("se", "boom");
  EXPECT_EQ(view->GetFlatSoundPair("se", 1), "boom");
  EXPECT_EQ(view->GetFlatSoundPair("se", 2), "");
  EXPECT_EQ(view->GetFlatDataName(1), sprite->GetDataName());
}

TEST_F(PartsViewFlatTest, StatesOutsideTheSlotsGiveNeutralAnswers) {
  CGUIPartsView* view = View(2);
  // State 1 gets a flat, so an out-of-range state wrongly mapped onto that slot would answer with
  // a name instead of an empty string.
  ASSERT_TRUE(view->GetFlatSprite(1)->SetFlatName("anim"));
  // One below the range, the first above it, and one far out.
  for (int32_t state : {-1, 4, 1000}) {
    SCOPED_TRACE(state);
    EXPECT_EQ(view->GetFlatSprite(state), nullptr);
    EXPECT_EQ(view->GetFlatName(state), "");
    EXPECT_FALSE(view->RewindFlat(state));
    EXPECT_FALSE(view->SeekFlatToEnd(state));
    EXPECT_EQ(view->GetFlatSoundPair("se", state), "");
    EXPECT_EQ(view->GetFlatDataName(state), "");
  }
}

TEST_F(PartsViewFlatTest, WithoutTheFlatKindThereIsNoFlatSprite) {
  // Registering null removes the kind and hands back the earlier creator. It is done before the
  // view is created, so no flat sprite can have been made for it.
  const SpriteCreator previous = RegisterSpriteKind(kSpriteFlat, nullptr);
  CGUIPartsView* view = View(3);
  EXPECT_EQ(view->GetFlatSprite(1), nullptr);
  EXPECT_EQ(view->GetFlatName(1), "");
  EXPECT_FALSE(view->RewindFlat(1));
  // Registration lives outside the fixture, so the creator has to be put back for other tests. The
  // checks above use EXPECT, which carries on after a failure, so this line is still reached.
  RegisterSpriteKind(kSpriteFlat, previous);
}

class PartsViewFlatDrawTest : public PartsViewFlatTest {
 protected:
  void SetUp() override {
    PartsViewFlatTest::SetUp();
    // Drawing needs the sprite system as well, which the tests that just query a view do without.
    ASSERT_TRUE(world_.StartSprites());
  }
};

TEST_F(PartsViewFlatDrawTest, APartShowsTheFlatsFrameAtItsKeyPosition) {
  CGUIComponent* part = list_.GetOrCreate(7);
  part->model().posX = 100;
  part->model().posY = 80;
  ASSERT_TRUE(part->GetPartsView()->GetFlatSprite(1)->SetFlatName("walk"));
  const CPartsProjection screen(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  part->UpdateTree(100, false, screen);  // the rewind: frame 0, no time added
  part->UpdateTree(400, false, screen);  // frame 4
  part->view()->PrepareDraw();
  auto frame = common::AdoptRef(world_.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  // Part position, plus the offset 10, 20, plus 7 and 3 pixels for each of four frames: the
  // picture's corner is at 138, 112.
  const int32_t x0 = 100 + 10 + 7 * 4, y0 = 80 + 20 + 3 * 4;
  int32_t ink = 0;
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const uint32_t got = ScreenRgb(frame.get(), x, y);
      if (x >= x0 && x < x0 + kWalkW && y >= y0 && y < y0 + kWalkH) {
        // ASSERT ends the test at the first wrong pixel; a shifted picture would otherwise report
        // nearly its whole area.
        ASSERT_EQ(got, WalkPixel(x - x0, y - y0) >> 8) << "screen " << x << "," << y;
      } else {
        // Stray pixels are summed and checked once after the loop, giving one message with their
        // number.
        ink += got != 0;
      }
    }
  }
  EXPECT_EQ(ink, 0) << "pixels drawn outside the picture";
  frame.reset();
  // The hit test draws through the part's projection first, then tests the shown picture.
  CLLParts* parts = part->GetPartsView()->GetParts();
  EXPECT_TRUE(part->GetPartsView()->HitTest(x0 + 1, y0 + 1, 1));
  // An x of 78 is left of the picture's edge at 138 and even of the part's own 100; y is
  // unchanged, so x alone makes this a miss.
  EXPECT_FALSE(part->GetPartsView()->HitTest(x0 - 60, y0 + 1, 1));
  EXPECT_TRUE(parts->GetFlatSprite(1)->HasSurface());
  std::vector<pirrow::CSprite*> shown;
  parts->GetFlatSprite(1)->CollectSurfaces(shown);
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace partsengine
