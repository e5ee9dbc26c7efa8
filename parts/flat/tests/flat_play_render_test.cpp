// A flat played on the real renderer (llvmpipe when headless) and read back: the picture of the
// frame the view was driven to, at that frame's key position, pixel for pixel; and what the view
// puts on the sprite engine's list.
#include <gtest/gtest.h>

#include "foundation/surface.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_proxy_data.h"
#include "parts/flat/flat_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"

namespace partsengine {
namespace {

using testsupport::PartsPicture;

// Opaque and never black, so every drawn pixel shows and compares exactly.
uint32_t FlatOpaquePixel(int32_t x, int32_t y) {
  return (PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0x01000000u | 0xFFu;
}

uint32_t FlatFrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

constexpr int32_t kPicW = 100, kPicH = 50;

class FlatPlayRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG({}));
    ASSERT_TRUE(world_.StartSprites());
    // One picture layer at 30 frames per second; frame k's key at (10 + 7k, 20 + 3k), point
    // filtered; frame 6 has alpha 0; the layer ends after frame 7, the time line after 9.
    testsupport::FlatLayer layer;
    layer.name = "picture";
    layer.source = "pic.tga";
    layer.kind = 3;
    layer.frameCount = 8;
    for (int32_t k = 0; k < 8; ++k) {
      testsupport::FlatGraphicKey key;
      key.posX = float(10 + 7 * k);
      key.posY = float(20 + 3 * k);
      key.filterType = 0;
      key.alpha = k == 6 ? 0 : 255;
      layer.graphicKeys.push_back(key);
    }
    flatplaytest::FlatRecipe recipe;
    recipe.layers.push_back(layer);
    recipe.layers.push_back(flatplaytest::MovingLayer("none", 0, 10));
    recipe.library.push_back(flatplaytest::PictureEntry(
        "pic.tga", kPicW, kPicH, PartsPicture::FromPixels(kPicW, kPicH, FlatOpaquePixel)));
    data_ = flatplaytest::LoadFlat(recipe);
    ASSERT_NE(data_, nullptr);
    view_ = common::AdoptRef(new CFlatView(&context_, &proxy_));
    view_->RootProjection() =
        CPartsProjection(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    view_->SetData(data_.get());
  }
  void TearDown() override {
    view_.reset();
    data_.reset();
  }
  size_t QueuedCount() {
    pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
    return engine->GetQueuedSprites().size();
  }
  void ClearQueue() { pirrow::GetSpriteEngine()->BeginFrame(); }

  testsupport::PartsWorld world_;
  int32_t context_ = 0;
  CFlatProxyData proxy_;
  common::Ref<CFlatData> data_;
  common::Ref<CFlatView> view_;
};

TEST_F(FlatPlayRenderTest, FrameOfTheTimeIsDrawnAtItsKeyPosition) {
  view_->ElapsedMs = 0;
  view_->Update();
  view_->ElapsedMs = 134;  // frame 4: 1 to 3 stepped undrawn
  view_->Update();
  ASSERT_EQ(view_->GetRootLayerView()->GetCurrentFrame(), 4);
  view_->GetRootLayerView()->QueueDraw();
  ASSERT_EQ(QueuedCount(), 1u);
  const auto frame = common::AdoptRef(world_.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  const int32_t x0 = 10 + 7 * 4, y0 = 20 + 3 * 4;
  int32_t ink = 0;
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const uint32_t got = FlatFrameRgb(frame.get(), x, y);
      const bool inside = x >= x0 && x < x0 + kPicW && y >= y0 && y < y0 + kPicH;
      if (inside) {
        ASSERT_EQ(got, FlatOpaquePixel(x - x0, y - y0) >> 8) << "screen " << x << "," << y;
      } else {
        ink += got != 0;
      }
    }
  }
  EXPECT_EQ(ink, 0) << "pixels drawn outside the picture";
}

TEST_F(FlatPlayRenderTest, OnlyShownPicturesWithAlphaAreQueued) {
  struct Step {
    int32_t ms;
    size_t queued;
  };
  const Step steps[] = {
      {0, 1},    // frame 0
      {200, 0},  // frame 6: alpha 0
      {234, 1},  // frame 7
      {267, 0},  // frame 8: the layer has no key
      {300, 0},  // frame 9
  };
  for (const Step& s : steps) {
    view_->ElapsedMs = s.ms;
    view_->Update();
    view_->GetRootLayerView()->QueueDraw();
    EXPECT_EQ(QueuedCount(), s.queued) << s.ms;
    ClearQueue();
  }
  // A hidden root projection hides the picture too.
  view_->Seek(0);
  view_->RootProjection().show = false;
  view_->Update();
  view_->GetRootLayerView()->QueueDraw();
  EXPECT_EQ(QueuedCount(), 0u);
  ClearQueue();
  // The flat view's hit test re-shows the frame and tests its picture.
  view_->RootProjection().show = true;
  EXPECT_TRUE(view_->HitTest(10 + 1, 20 + 1, false));
  EXPECT_FALSE(view_->HitTest(10 + kPicW + 1, 20 + 1, false));
}

}  // namespace
}  // namespace partsengine
