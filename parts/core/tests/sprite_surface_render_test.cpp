// Holders drawn by the sprite engine on the real renderer (llvmpipe when headless) and read
// back: placement, rotation, mirrors, perspective and alpha as the projection gives them; the
// render list; screen captures into a holder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/surface.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using partsengine::PartValues;
using testsupport::PartsPicture;

// Opaque and never black, so every drawn pixel shows and compares exactly.
uint32_t OpaquePixel(int32_t x, int32_t y) {
  // Setting the lowest red bit keeps red at 1 or more whatever the pattern gives, which is what
  // makes a nonzero colour mean "drawn" in the ink counts. Alpha sits in the low byte, so callers
  // shift right by 8 to compare with FrameRgb.
  return (PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0x01000000u | 0xFFu;
}

uint32_t FrameRgb(ISurface* s, int32_t x, int32_t y) {
  // Packs the first three bytes as 0xRRGGBB and drops the alpha, so bytes 10, 20, 30 (hex) give
  // 0x102030.
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class HolderRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT that fails in SetUp makes gtest skip the test body, so the tests can rely on "pic"
    // and the sprite engine being there.
    ASSERT_TRUE(world_.StartCG({{"pic", PartsPicture::FromPixels(100, 50, OpaquePixel)}}));
    ASSERT_TRUE(world_.StartSprites());
  }

  // Draws the picture with the part's values and captures the frame.
  ISurface* Render(const PartValues& part, CPartsProjection* out = nullptr) {
    // The order matters: Draw writes the projection's values into the holder's sprite,
    // QueuePrepare decides from them whether to list it, and the capture then renders the list.
    // The returned frame carries a reference that the caller must adopt.
    CSpriteSurface h;
    EXPECT_TRUE(h.LoadCG("pic"));
    const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    const CPartsProjection p = CPartsProjection::MakeChild(root, part);
    // Hands back the very projection used for drawing, so a caller can compute expected screen
    // positions from the same matrix.
    if (out != nullptr) *out = p;
    h.Draw(p);
    h.QueuePrepare();
    return world_.CaptureFrame();
  }

  // Overwrites x and y, given in the part's own coordinates, with their screen position,
  // perspective about the vanishing point included.
  static void ScreenOf(const CPartsProjection& p, float& x, float& y) {
    CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                     p.vanishingPoint[1]);
  }

  testsupport::PartsWorld world_;
};

TEST_F(HolderRenderTest, PointFilteredPictureIsPixelExact) {
  // Filter mode 0 takes the nearest texel. A blending filter could mix neighbouring pixels and
  // break the exact comparison below.
  PartValues plain;
  plain.posX = 10;
  plain.posY = 20;
  plain.textureFiltering = 0;
  // A quarter turn swings the picture about its origin, so it is placed well away from the top and
  // left edges. Any part leaving the screen would break both the pixel lookup and the ink count.
  PartValues turned = plain;
  turned.posX = 300;
  turned.posY = 200;
  turned.rotZ = 90;
  PartValues mirrored = plain;
  mirrored.posX = 500;
  mirrored.flipX = true;
  PartValues flipped = plain;
  flipped.posY = 400;
  flipped.flipY = true;
  struct Case {
    const char* name;
    PartValues part;
  };
  const Case cases[] = {{"plain", plain},
                        {"rotated 90", turned},
                        {"left-right mirror", mirrored},
                        {"top-bottom mirror", flipped}};
  for (const Case& c : cases) {
    CPartsProjection p;
    auto frame = common::AdoptRef(Render(c.part, &p));
    ASSERT_NE(frame.get(), nullptr) << c.name;
    // Each picture pixel lands, unchanged, on the screen pixel under its mapped centre...
    for (int32_t j = 0; j < 50; ++j) {
      for (int32_t i = 0; i < 100; ++i) {
        // The centre is mapped rather than the corner, because a corner falls on the border
        // between screen pixels, where the slightest rounding changes the floor. In the plain case
        // picture pixel 0,0 maps to 10.5,20.5 and so to screen pixel 10,20.
        float x = float(i) + 0.5f, y = float(j) + 0.5f;
        ScreenOf(p, x, y);
        ASSERT_EQ(FrameRgb(frame.get(), int32_t(std::floor(x)), int32_t(std::floor(y))),
                  OpaquePixel(i, j) >> 8)
            << c.name << " picture pixel " << i << "," << j;
      }
    }
    // ... and nothing else is drawn.
    int32_t ink = 0;
    // Counts the pixels that are not black. As OpaquePixel is never black, 100 * 50 = 5000 leaves
    // no room for stray pixels beside those compared above.
    for (int32_t y = 0; y < frame->GetHeight(); ++y) {
      for (int32_t x = 0; x < frame->GetWidth(); ++x) ink += FrameRgb(frame.get(), x, y) != 0;
    }
    EXPECT_EQ(ink, 100 * 50) << c.name;
  }
}

TEST_F(HolderRenderTest, PerspectiveInkBoxAndHalfAlpha) {
  // Origin mode 5 puts the origin at the picture's centre, so the turn about the vertical axis
  // leaves the centre at 400,300 and moves one side edge nearer and the other farther.
  PartValues turned;
  turned.posX = 400;
  turned.posY = 300;
  turned.originPosMode = 5;
  turned.rotY = 60;
  turned.textureFiltering = 0;
  CPartsProjection p;
  auto frame = common::AdoptRef(Render(turned, &p));
  ASSERT_NE(frame.get(), nullptr);
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  // The corners are relative to the centre origin, half of 100 x 50 each way. All four are needed
  // because perspective makes the two side edges differ in height.
  for (const auto& corner : {std::pair{-50.f, -25.f}, {50.f, -25.f}, {-50.f, 25.f}, {50.f, 25.f}}) {
    float x = corner.first, y = corner.second;
    ScreenOf(p, x, y);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // A frame without ink keeps these start values, which are far from any expected edge, so the
  // comparisons below fail instead of passing by chance.
  int32_t inkLeft = INT32_MAX, inkRight = -1, inkTop = INT32_MAX, inkBottom = -1;
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      if (FrameRgb(frame.get(), x, y) == 0) continue;
      inkLeft = std::min(inkLeft, x);
      // The right and bottom bounds are exclusive: the last inked pixel x reaches to x + 1, which
      // is what the projected edge is measured against.
      inkRight = std::max(inkRight, x + 1);
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y + 1);
    }
  }
  // Without perspective a 60 degree turn would leave 100 * cos 60 = 50 pixels; the limit of 90
  // leaves room for the enlargement of the nearer side.
  EXPECT_LT(right - left, 90.0f);  // turned away: narrower than 100
  EXPECT_NEAR(inkLeft, left, 1.0f);
  EXPECT_NEAR(inkRight, right, 1.0f);
  EXPECT_NEAR(inkTop, top, 1.0f);
  EXPECT_NEAR(inkBottom, bottom, 1.0f);

  PartValues half;
  half.posX = 10;
  half.posY = 20;
  half.alpha = 128;
  half.textureFiltering = 0;
  auto blended = common::AdoptRef(Render(half));
  ASSERT_NE(blended.get(), nullptr);
  for (int32_t j = 0; j < 50; j += 7) {
    for (int32_t i = 0; i < 100; i += 9) {
      const uint32_t got = FrameRgb(blended.get(), 10 + i, 20 + j);
      const uint32_t want = OpaquePixel(i, j) >> 8;
      for (int c = 0; c < 3; ++c) {
        const int g = int((got >> (16 - 8 * c)) & 0xFF), w = int((want >> (16 - 8 * c)) & 0xFF);
        // Over the black background the result is the colour times 128 / 255. A channel of 200
        // should give about 100.4, so 100 and 101 both pass.
        EXPECT_NEAR(g, w * 128.0 / 255.0, 1.0) << i << "," << j << " channel " << c;
      }
    }
  }
}

TEST_F(HolderRenderTest, RenderListAndScreenCapture) {
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  ASSERT_NE(engine, nullptr);
  CSpriteSurface shown, capture;
  ASSERT_TRUE(shown.LoadCG("pic"));
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  PartValues at;
  at.posX = 10;
  at.posY = 20;
  at.textureFiltering = 0;
  // Draw alone writes the sprite's values and lists nothing; the list is still empty further down,
  // until QueuePrepare is called on this holder.
  shown.Draw(CPartsProjection::MakeChild(root, at));

  // Only a visible sprite with a surface and some alpha is listed; listing adds a reference.
  CPartsProjection hidden = CPartsProjection::MakeChild(root, at);
  hidden.show = false;
  CPartsProjection clear = CPartsProjection::MakeChild(root, at);
  clear.alpha = 0;
  CSpriteSurface blank;
  // This holder has a sprite but no surface, which is the third reason for not being listed, next
  // to hidden and fully transparent.
  blank.EnsureSprite();
  blank.QueuePrepare();
  CSpriteSurface other;
  ASSERT_TRUE(other.LoadCG("pic"));
  other.Draw(hidden);
  other.QueuePrepare();
  other.Draw(clear);
  other.QueuePrepare();
  EXPECT_TRUE(engine->GetQueuedSprites().empty());
  shown.QueuePrepare();
  ASSERT_EQ(engine->GetQueuedSprites().size(), 1u);
  EXPECT_EQ(engine->GetQueuedSprites()[0], shown.GetSprite());
  // One reference belongs to the holder and one to the render list, so a listed sprite outlives
  // its holder until the list is emptied.
  EXPECT_EQ(shown.GetSprite()->RefCount(), 2);

  // The capture shows the listed picture, not the capturing holder itself.
  capture.EnsureSprite();
  capture.QueuePrepare();  // no surface yet: not listed
  ASSERT_TRUE(capture.CaptureScreen());
  EXPECT_TRUE(capture.IsShown());
  EXPECT_TRUE(capture.GetSprite()->IsVisible());
  ISurface* picture = capture.PeekSurface();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetWidth(), testsupport::kPartsScreenWidth);
  EXPECT_FALSE(picture->HasAlpha());
  // The picture lies at 10,20 and is 100 x 50, so its last pixel is at 10 + 99, 20 + 49 = 109,69
  // and column 110 is the first one beside it.
  EXPECT_EQ(FrameRgb(picture, 10, 20), OpaquePixel(0, 0) >> 8);
  EXPECT_EQ(FrameRgb(picture, 109, 69), OpaquePixel(99, 49) >> 8);
  EXPECT_EQ(FrameRgb(picture, 110, 20), 0u);

  // Starting a frame drops the list's reference, leaving the holder's alone.
  engine->BeginFrame();
  EXPECT_EQ(shown.GetSprite()->RefCount(), 1);
}

}  // namespace
