/*
 * Checks how a part's values turn into a place on screen and how a child projection takes over its
 * parent's state. Most tests start from a 1024 x 768 root, derive children from it with MakeChild
 * and compare either transformed points or the stored fields. MakeChild adds one record per level,
 * and these records are what later copying, resetting and camera changes work from. A projection
 * also holds counted references to a clipper and its sprite, so copies, assignments and
 * destruction have to keep those counts even.
 */
#include "parts/core/projection.h"

#include <gtest/gtest.h>

#include "render/sprites/sprite.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CProjection;
using partsengine::PartValues;

// Counts references without ever deleting itself, so it can live on the stack and be read after
// the projections are gone.
class CountedClipper : public partsengine::IClipperComponent {
 public:
  int32_t AddRef() override { return ++count; }
  int32_t Release() override { return --count; }
  pirrow::CSprite* GetFirstEngineSprite() override { return sprite; }
  // Starts at 1 for the test's own reference; a balanced run ends at 1 again.
  int32_t count = 1;
  // Null stands for a clipper that has no sprite to offer.
  pirrow::CSprite* sprite = nullptr;
};

struct ScreenPoint {
  float x, y;
};

// TransformPoint overwrites the coordinates it is given. They are by-value parameters here, so the
// caller's point is untouched.
ScreenPoint Screen(const CPartsProjection& p, float x, float y) {
  CPartsProjection::TransformPoint(x, y, p.worldMatrix, p, p.vanishingPoint[0],
                                   p.vanishingPoint[1]);
  return {x, y};
}

TEST(Projection, CameraPlaneDepthAndParallelCase) {
  const CProjection perspective(1024, 768);
  // Height over width: 768 / 1024 = 0.75.
  EXPECT_FLOAT_EQ(perspective.planeDepth, 0.75f);
  EXPECT_FLOAT_EQ(perspective.cameraPoint[2], 20.0f);
  CProjection parallel(1024, 768);
  // A negative field of view selects the parallel case, with its size as the scale: -2 gives 2
  // across and 2 * 1024 / 768 down, and the plane depth becomes 1.
  parallel.SetPerspective(1024, 768, -2.0f);
  EXPECT_FLOAT_EQ(parallel.planeDepth, 1.0f);
  EXPECT_FLOAT_EQ(parallel.projection.m[0], 2.0f);
  EXPECT_FLOAT_EQ(parallel.projection.m[5], 1024.0f * 2.0f / 768.0f);
}

TEST(Projection, GeometryOfPartsOnScreen) {
  struct Case {
    const char* name;
    PartValues part;
    float x, y;    // local point
    float sx, sy;  // expected screen point
    float tolerance;
  };
  // Screen y points down, so a clockwise quarter turn sends local (10, 0) to (0, 10), and the
  // position makes it (100, 110).
  PartValues rotated;
  rotated.posX = rotated.posY = 100;
  rotated.rotZ = 90;
  PartValues mirrored;
  mirrored.posX = mirrored.posY = 100;
  mirrored.flipX = true;
  // The origin is taken off before the position is added: 50 - 50 + 100 = 100.
  PartValues origin;
  origin.posX = origin.posY = 100;
  origin.originX = origin.originY = 50;
  // Without perspective, 60 degrees would put local x 100 and -100 at 50 pixels either side of
  // 512. The right side recedes to 47.8 and the left comes nearer at 52.4, which fixes the sense
  // of the turn.
  PartValues turned;
  turned.posX = 512;
  turned.posY = 384;
  turned.rotY = 60;
  PartValues plain;
  // Scaling applies to the local point and not to the position: 10 + 5 * 2 = 20 and 0 + 5 * 3 =
  // 15.
  PartValues magnified;
  magnified.posX = 10;
  magnified.magX = 2;
  magnified.magY = 3;
  const Case cases[] = {
      {"identity", plain, 37, -12, 37, -12, 1e-3f},
      {"rotZ clockwise", rotated, 10, 0, 100, 110, 1e-3f},
      {"mirrorX", mirrored, 10, 0, 90, 100, 1e-3f},
      {"origin point", origin, 50, 50, 100, 100, 1e-3f},
      {"magnification", magnified, 5, 5, 20, 15, 1e-3f},
      {"rotY right", turned, 100, 0, 559.8f, 384, 0.05f},
      {"rotY left", turned, -100, 0, 459.6f, 384, 0.05f},
  };
  const CPartsProjection root(1024, 768);
  for (const Case& c : cases) {
    const CPartsProjection p = CPartsProjection::MakeChild(root, c.part);
    const ScreenPoint s = Screen(p, c.x, c.y);
    EXPECT_NEAR(s.x, c.sx, c.tolerance) << c.name;
    EXPECT_NEAR(s.y, c.sy, c.tolerance) << c.name;
  }
  CPartsProjection offset(1024, 768);
  offset.AddLocalOffset(10, 5);
  const ScreenPoint s = Screen(offset, 0, 0);
  EXPECT_NEAR(s.x, 10, 1e-3f);
  EXPECT_NEAR(s.y, 5, 1e-3f);
  // ProjectToScreen agrees with TransformPoint about pixel (0, 0); ClipVertices with it once
  // divided by w and scaled by the half view size.
  const CPartsProjection r = CPartsProjection::MakeChild(root, rotated);
  const auto projected = CPartsProjection::ProjectToScreen(r, r.worldMatrix, 10, 0);
  EXPECT_NEAR(projected.x, 100, 1e-3f);
  EXPECT_NEAR(projected.y, 110, 1e-3f);
  const CPartsProjection t = CPartsProjection::MakeChild(root, turned);
  const float quad[4][2] = {{100, 0}, {-100, 0}, {0, 50}, {20, 20}};
  partsengine::ClipVertex clip[4];
  CPartsProjection::ClipVertices(t.worldMatrix, quad, t, 512, 384, clip);
  for (int i = 0; i < 4; ++i) {
    // Fresh copies, since TransformPoint writes its result over them while the clip values came
    // from the untouched quad.
    float x = quad[i][0], y = quad[i][1];
    CPartsProjection::TransformPoint(x, y, t.worldMatrix, t, 512, 384);
    EXPECT_NEAR(clip[i].x / clip[i].w * 512, x, 0.01f) << i;
    // Clip-space y points up and screen y down, hence the minus sign.
    EXPECT_NEAR(-clip[i].y / clip[i].w * 384, y, 0.01f) << i;
  }
}

TEST(Projection, AttributesCombineAndRecordsKeepMirrors) {
  const CPartsProjection root(1024, 768);
  PartValues half;
  half.alpha = 128;
  half.mulR = 128;
  half.mulG = 255;
  half.addB = 7;
  half.flipX = true;
  half.drawFilter = 3;
  half.textureFiltering = 0;
  // The same values are applied twice. Alpha and the multiply colour scale by 128 / 255, so 128
  // becomes 64.25 and is kept as 64; the add colour sums, 7 + 7 = 14.
  CPartsProjection p = CPartsProjection::MakeChild(CPartsProjection::MakeChild(root, half), half);
  EXPECT_EQ(p.alpha, 64);
  EXPECT_EQ(p.mulColor[0], 64);
  EXPECT_EQ(p.mulColor[1], 255);
  EXPECT_EQ(p.addColor[2], 14);
  // Two mirrors cancel in the combined flag, but each record keeps its own -1, so evaluating the
  // records again still mirrors at both levels.
  EXPECT_FALSE(p.flipX);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0].mirrorX, -1.0f);
  EXPECT_EQ(p.records[1].mirrorX, -1.0f);
  EXPECT_EQ(p.drawFilter, 3);
  EXPECT_EQ(p.textureFiltering, 0);
  // Hostile values do not overflow.
  PartValues huge;
  huge.alpha = INT32_MAX;
  huge.addR = INT32_MAX;
  // The second level would need twice INT32_MAX for the add colour; the result stays at the limit
  // instead of wrapping.
  CPartsProjection h = CPartsProjection::MakeChild(CPartsProjection::MakeChild(root, huge), huge);
  EXPECT_EQ(h.addColor[0], INT32_MAX);
  EXPECT_EQ(h.alpha, INT32_MAX);
}

TEST(Projection, ClipperReferencesBalance) {
  pirrow::CSprite sprite;  // counted; the test owns the last reference
  CountedClipper withSprite;
  withSprite.sprite = &sprite;
  CountedClipper withoutSprite;
  {
    // The inner scope destroys every projection before the final counts are read.
    const CPartsProjection root(1024, 768);
    PartValues clipped;
    clipped.alphaClipper = &withSprite;
    const CPartsProjection a = CPartsProjection::MakeChild(root, clipped);
    EXPECT_EQ(a.GetAlphaClipper(), &withSprite);
    EXPECT_EQ(a.GetClipperSprite(), &sprite);
    const CPartsProjection b = CPartsProjection::MakeChild(a, PartValues{});  // null keeps
    EXPECT_EQ(b.GetAlphaClipper(), &withSprite);
    EXPECT_EQ(b.GetClipperSprite(), &sprite);
    PartValues other;
    other.alphaClipper = &withoutSprite;
    CPartsProjection c = CPartsProjection::MakeChild(b, other);
    EXPECT_EQ(c.GetAlphaClipper(), &withoutSprite);
    // The new clipper has no sprite, so the inherited sprite must go rather than stay beside a
    // clipper it does not belong to.
    EXPECT_EQ(c.GetClipperSprite(), nullptr);
    c.Compose(a);
    // Assigning over a projection that already holds references must release those as well as take
    // the new ones.
    c = b;
    CPartsProjection d(root);
    // The root copy has no clipper, so composing is the only way the sprite can reach d.
    d.Compose(c);
    EXPECT_EQ(d.GetClipperSprite(), &sprite);
    EXPECT_GT(withSprite.count, 1);
  }
  EXPECT_EQ(withSprite.count, 1);
  EXPECT_EQ(withoutSprite.count, 1);
  EXPECT_EQ(sprite.RefCount(), 1);
}

TEST(Projection, CopySelectedResetAndSyncCamera) {
  const CPartsProjection root(1024, 768);
  PartValues v;
  v.posX = 30;
  v.posY = 40;
  v.originX = 5;
  v.originY = 6;
  v.rotZ = 10;
  const CPartsProjection source = CPartsProjection::MakeChild(root, v);
  CPartsProjection target(1024, 768);
  // The first flag alone carries the position over. Origin and rotation stay at 0, so local (0, 0)
  // lands exactly on (30, 40).
  target.CopySelected(source, true, false, false, false, false, false, false, false, false, false);
  ASSERT_EQ(target.records.size(), 1u);
  EXPECT_EQ(target.records[0].posX, 30);
  EXPECT_EQ(target.records[0].posY, 40);
  EXPECT_EQ(target.records[0].originOffsetX, 0);
  EXPECT_EQ(target.records[0].rotZ, 0);
  const ScreenPoint moved = Screen(target, 0, 0);
  EXPECT_NEAR(moved.x, 30, 1e-3f);
  EXPECT_NEAR(moved.y, 40, 1e-3f);

  CPartsProjection reset = source;
  // The second flag keeps the origin while position and rotation return to 0. The record stores
  // the origin negated, so 5 reads as -5.
  reset.ResetInherited(false, true, false, false, false, false, false, false, false, false);
  EXPECT_EQ(reset.records[0].posX, 0);
  EXPECT_EQ(reset.records[0].originOffsetX, -5);
  EXPECT_EQ(reset.records[0].rotZ, 0);

  CPartsProjection synced = source;
  CProjection nearly = synced.camera;
  // So small a difference counts as the same camera. The altered plane depth of 99 must therefore
  // not arrive, and 0.75 stays.
  nearly.fov += 1e-8f;
  nearly.planeDepth = 99;  // would show a copy
  synced.SyncCamera(nearly);
  EXPECT_EQ(synced.camera.planeDepth, 0.75f);
  // A changed width is a real difference, so the whole camera is taken over.
  CProjection wider(2048, 768);
  synced.SyncCamera(wider);
  EXPECT_EQ(synced.camera.width, 2048);
  // A flat transform maps pixels alike under every camera once the records are re-evaluated.
  const ScreenPoint s = Screen(synced, 0, 0);
  const ScreenPoint expected = Screen(source, 0, 0);
  EXPECT_NEAR(s.x, expected.x, 1e-2f);
  EXPECT_NEAR(s.y, expected.y, 1e-2f);
}

}  // namespace
