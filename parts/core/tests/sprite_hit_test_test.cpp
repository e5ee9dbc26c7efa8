// The holder's hit test: a table over corners laid down directly in the sprite-engine sprite,
// then the same test through Draw with the projection's rotation and mirrors.
#include <gtest/gtest.h>

#include <memory>

#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using partsengine::PartValues;

constexpr int32_t kScreenW = 1024, kScreenH = 768;

struct HitCorner {
  float x, y;      // screen pixels
  float depth, w;  // depth z / w and the clip-space w
  float u, v;      // texture pixels
};

// Hands the corners to the sprite as the holder's Draw would (clip space of a 1024 x 768 view).
void SetHitCorners(pirrow::CSprite* s, const HitCorner (&c)[4]) {
  pirrow::SpriteCorner sc[4];
  for (int k = 0; k < 4; ++k) {
    const float w = c[k].w;
    sc[k] = {c[k].x / (kScreenW / 2.0f) * w,
             -c[k].y / (kScreenH / 2.0f) * w,
             c[k].depth * w,
             w,
             c[k].u,
             c[k].v};
  }
  s->SetDrawParameters(sc[0], sc[1], sc[2], sc[3], kScreenW, kScreenH);
}

class HitTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSurfaces());
    holder_ = std::make_unique<CSpriteSurface>();  // binds the canvas maker just started
    // 100 x 50; the alpha of a column: 0 -> 255, 1-9 -> 0, 10 -> 1, 11-29 -> 0, 30-98 -> 255,
    // 99 -> 0.
    ASSERT_TRUE(holder_->CreateFilledSurface(100, 50, 9, 9, 9, 255));
    ASSERT_TRUE(holder_->FillWithAlpha(1, 0, 29, 50, 9, 9, 9, 0));
    ASSERT_TRUE(holder_->FillWithAlpha(10, 0, 1, 50, 9, 9, 9, 1));
    ASSERT_TRUE(holder_->FillWithAlpha(99, 0, 1, 50, 9, 9, 9, 0));
  }

  testsupport::PartsWorld world_;
  std::unique_ptr<CSpriteSurface> holder_;
};

TEST_F(HitTestTest, PointsAgainstQuads) {
  // The picture at (10, 20), unrotated.
  const HitCorner plain[4] = {{10, 20, 0, 1, 0, 0},
                              {110, 20, 0, 1, 100, 0},
                              {10, 70, 0, 1, 0, 50},
                              {110, 70, 0, 1, 100, 50}};
  // Turned by 45 degrees: a diamond with its corners on the axes.
  const HitCorner diamond[4] = {
      {50, 0, 0, 1, 0, 0}, {100, 50, 0, 1, 100, 0}, {0, 50, 0, 1, 0, 50}, {50, 100, 0, 1, 100, 50}};
  const HitCorner zeroWidth[4] = {
      {10, 0, 0, 1, 0, 0}, {10, 0, 0, 1, 100, 0}, {10, 50, 0, 1, 0, 50}, {10, 50, 0, 1, 100, 50}};
  // Left and right swapped without the holder's reordering: seen from behind.
  const HitCorner behind[4] = {{110, 20, 0, 1, 0, 0},
                               {10, 20, 0, 1, 100, 0},
                               {110, 70, 0, 1, 0, 50},
                               {10, 70, 0, 1, 100, 50}};
  // The right edge three times as deep (w = 3): the texture is compressed toward it.
  const HitCorner perspective[4] = {{0, 0, 0.5f, 1, 0, 0},
                                    {100, 0, 0.9f, 3, 100, 0},
                                    {0, 100, 0.5f, 1, 0, 50},
                                    {100, 100, 0.9f, 3, 100, 50}};
  // Texture coordinates running from -0.5 and up to 100 (W).
  const HitCorner beforeLeft[4] = {{10, 20, 0, 1, -0.5f, 0},
                                   {110, 20, 0, 1, 99.5f, 0},
                                   {10, 70, 0, 1, -0.5f, 50},
                                   {110, 70, 0, 1, 99.5f, 50}};
  const HitCorner pastRight[4] = {{10, 20, 0, 1, 1, 0},
                                  {110, 20, 0, 1, 101, 0},
                                  {10, 70, 0, 1, 1, 50},
                                  {110, 70, 0, 1, 101, 50}};
  struct Case {
    const char* name;
    const HitCorner (*corners)[4];
    int32_t x, y;
    bool alphaTest;
    bool hit;
  };
  const Case cases[] = {
      {"top-left corner", &plain, 10, 20, false, true},
      {"last pixel inside", &plain, 109, 69, false, true},
      {"right edge is outside", &plain, 110, 20, false, false},
      {"bottom edge is outside", &plain, 10, 70, false, false},
      {"left of it", &plain, 9, 20, false, false},
      {"alpha 0 without the alpha test", &plain, 15, 30, false, true},
      {"alpha 0", &plain, 15, 30, true, false},
      {"alpha 1", &plain, 20, 30, true, true},
      {"alpha 255", &plain, 45, 30, true, true},
      {"diamond centre", &diamond, 50, 50, false, true},
      {"diamond edge P0-P2", &diamond, 25, 25, false, true},
      {"inside the box, outside the diamond", &diamond, 10, 10, false, false},
      {"just inside edge P1-P3", &diamond, 75, 74, false, true},
      {"just outside edge P1-P3", &diamond, 76, 75, false, false},
      {"zero width", &zeroWidth, 10, 10, false, false},
      {"seen from behind", &behind, 50, 40, false, false},
      // Affine interpolation would read column 50 (opaque); the perspective one reads 25.
      {"perspective texel", &perspective, 50, 10, true, false},
      {"perspective without the alpha test", &perspective, 50, 10, false, true},
      {"texel -0.5 reads column 0", &beforeLeft, 10, 30, true, true},
      {"texel W reads column W - 1", &pastRight, 109, 30, true, false},
  };
  for (const Case& c : cases) {
    SetHitCorners(holder_->GetSprite(), *c.corners);
    EXPECT_EQ(holder_->HitTest(c.x, c.y, c.alphaTest), c.hit) << c.name;
  }

  CSpriteSurface empty;
  EXPECT_FALSE(empty.HitTest(0, 0, false));
  empty.EnsureSprite();  // a sprite without surface
  EXPECT_FALSE(empty.HitTest(0, 0, false));
}

// Through Draw: what the projection places on screen is where the hit test hits, mirrored or not.
TEST_F(HitTestTest, DrawnPartsHitWhereTheyAreDrawn) {
  const CPartsProjection root(kScreenW, kScreenH);
  struct Case {
    const char* name;
    PartValues part;
  };
  PartValues at;
  at.posX = 10;
  at.posY = 20;
  PartValues turned = at;
  turned.posX = 300;
  turned.posY = 200;
  turned.originPosMode = 5;
  turned.rotZ = 45;
  PartValues mirrored = at;
  mirrored.flipX = true;
  PartValues flipped = at;
  flipped.flipY = true;
  PartValues both = turned;
  both.flipX = both.flipY = true;
  const Case cases[] = {{"plain", at},
                        {"rotated 45", turned},
                        {"left-right mirror", mirrored},
                        {"top-bottom mirror", flipped},
                        {"both mirrors, rotated", both}};
  for (const Case& c : cases) {
    const CPartsProjection p = CPartsProjection::MakeChild(root, c.part);
    holder_->Draw(p);
    // The screen places of local points well inside and well outside the picture.
    const int32_t ox = c.part.originPosMode == 5 ? -50 : 0;
    const int32_t oy = c.part.originPosMode == 5 ? -25 : 0;
    const float inside[][2] = {{50, 25}, {5, 5}, {94, 44}};
    const float outside[][2] = {{-6, 25}, {106, 25}, {50, -6}, {50, 56}};
    for (const auto& q : inside) {
      float x = float(ox) + q[0], y = float(oy) + q[1];
      CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                       p.vanishingPoint[1]);
      EXPECT_TRUE(holder_->HitTest(int32_t(x), int32_t(y), false))
          << c.name << " local " << q[0] << "," << q[1];
    }
    // With the alpha test the texel under the point is the one drawn there: column 5 is clear,
    // column 40 opaque, whichever way the picture is mirrored.
    const float clearTexel[2] = {5.5f, 25.5f}, opaqueTexel[2] = {40.5f, 25.5f};
    for (const auto* q : {clearTexel, opaqueTexel}) {
      float x = float(ox) + q[0], y = float(oy) + q[1];
      CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                       p.vanishingPoint[1]);
      EXPECT_EQ(holder_->HitTest(int32_t(x), int32_t(y), true), q == opaqueTexel)
          << c.name << " texel " << q[0];
    }
    for (const auto& q : outside) {
      float x = float(ox) + q[0], y = float(oy) + q[1];
      CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                       p.vanishingPoint[1]);
      EXPECT_FALSE(holder_->HitTest(int32_t(x), int32_t(y), false))
          << c.name << " local " << q[0] << "," << q[1];
    }
  }
  // The unrotated picture at (10, 20): the edges of its box. The projection's single precision
  // puts the corners a few millionths of a pixel off (109.99998); they still count as 110.
  holder_->Draw(CPartsProjection::MakeChild(root, at));
  EXPECT_TRUE(holder_->HitTest(10, 20, false));
  EXPECT_TRUE(holder_->HitTest(109, 69, false));
  EXPECT_FALSE(holder_->HitTest(110, 20, false));
  EXPECT_FALSE(holder_->HitTest(10, 70, false));
  // A camera of size 0 gives no finite corners: no hit, and nothing undefined on the way.
  CPartsProjection none(0, 0);
  holder_->Draw(CPartsProjection::MakeChild(none, at));
  EXPECT_FALSE(holder_->HitTest(10, 20, true));
}

}  // namespace
