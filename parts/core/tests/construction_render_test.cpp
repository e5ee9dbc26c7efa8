// A button-like construction (background, gradient, outline, caption from the font pack, a CG
// piece) built by the maker, shown through a holder by the sprite engine on the real renderer
// (llvmpipe when headless) and read back pixel for pixel.
#include <gtest/gtest.h>

#include "foundation/surface.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/text_fixture.h"

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using partsengine::CPartsProjection;
using partsengine::PartValues;

uint32_t LookFrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class ConstructionRenderTest : public texttest::TextWorldTest {
 protected:
  void SetUp() override {
    texttest::TextWorldTest::SetUp();
    ASSERT_TRUE(world_.StartCG({{"pat", testsupport::PartsPicture::Pattern(16, 16)}}));
    ASSERT_TRUE(world_.StartSprites());
  }
};

TEST_F(ConstructionRenderTest, AButtonLookIsDrawnPixelExact) {
  CConstructionProcessList look;
  CConstructionProcess step;
  step.command = partsengine::kConstructCreateSurface;
  step.destRect.width = 60;
  step.destRect.height = 20;
  look.Append(step);
  step.SetGradient(0, 0, 60, 20, 30, 60, 200, 200, 230, 250);
  look.Append(step);
  step.SetDrawRect(0, 0, 60, 20, 255, 255, 0);
  look.Append(step);
  step.SetTextDraw(6, 6, "ab c", texttest::PackFont(255, 20, 20), 1, 0);
  look.Append(step);
  step.SetCGPartBlend("pat", 44, 2, 12, 12, 2, 2, 12, 12, 1);
  look.Append(step);

  partsengine::CConstructionSurfaceMaker maker;
  bool failed = true;
  const auto built = common::AdoptRef(maker.Run(look, failed));
  ASSERT_NE(built, nullptr);
  EXPECT_FALSE(failed);
  ASSERT_TRUE(built->HasAlpha());
  // Every step keeps the opaque alpha of the creation, so the screen shows the colours as built.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(built->GetPixelAddress(x, y)[3], 255);

  partsengine::CSpriteSurface holder;
  holder.SetSurface(built.get());
  PartValues part;
  part.posX = 30;
  part.posY = 40;
  part.textureFiltering = 0;
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  holder.Draw(CPartsProjection::MakeChild(root, part));
  holder.QueuePrepare();
  const auto frame = common::AdoptRef(world_.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const bool inside = x >= 30 && x < 90 && y >= 40 && y < 60;
      const uint32_t expected = inside ? LookFrameRgb(built.get(), x - 30, y - 40) : 0;
      ASSERT_EQ(LookFrameRgb(frame.get(), x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
