// The invisible hit areas: the CG detection sprite's alpha map under the part's projection
// (alpha, mirrors, origin modes, rotation, a perspective texel checked against the holder's own
// alpha hit test), the rectangle detection sprite's two modes, and both records, dumps and trees.
#include "parts/core/detection_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/kind_test_support.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using kindtest::Owned;
using kindtest::T;
using partsengine::CCGDetectionSprite;
using partsengine::CPartsProjection;
using partsengine::CRectangleDetectionSprite;
using partsengine::PartValues;
using testsupport::PartsPicture;

// Builds the part's projection as the child of a screen-sized root. The root is a local that is
// gone on return, so the result is used without it.
CPartsProjection DetectionPart(const PartValues& part) {
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  return CPartsProjection::MakeChild(root, part);
}

PartValues At(float x, float y) {
  PartValues part;
  part.posX = x;
  part.posY = y;
  return part;
}

// 9 x 9: only the centre pixel has alpha (1).
uint32_t DotPixel(int32_t x, int32_t y) {
  // Alpha is the lowest byte of the value. The dot's alpha is 1, the smallest that is not zero, so
  // a hit test with a higher threshold would miss it. The colour is the same everywhere and cannot
  // decide a hit.
  return 0x80808000u | (x == 4 && y == 4 ? 1u : 0u);
}

// 400 x 40: the right half opaque, the left half clear.
uint32_t WidePixel(int32_t x, int32_t) {
  // The seam is at the exact middle of the width, so an affine mapping would put it halfway
  // between the projected ends.
  return 0x20406000u | (x >= 200 ? 255u : 0u);
}

class DetectionSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG({{"dot", PartsPicture::FromPixels(9, 9, DotPixel)},
                                {"wide", PartsPicture::FromPixels(400, 40, WidePixel)},
                                {"pic", PartsPicture::Pattern(40, 20)}}));
  }
  testsupport::PartsWorld world_;
};

// At (100, 100) the dot's only texel with alpha, (4, 4), lies at screen (104, 104). With magX = -1
// the picture runs to the left and that texel comes to x 96; with flipX, column 4 of 9 maps onto
// itself. Both mirror rows therefore aim at the spot where a mirrored lookup would hit, and expect
// a miss.
TEST_F(DetectionSpriteTest, CGDetectionHitsWhereTheAlphaIsNotZero) {
  PartValues mirrored = At(100, 100);
  mirrored.magX = -1;
  PartValues flipped = At(100, 100);
  flipped.flipX = true;
  PartValues centred = At(100, 100);
  centred.originPosMode = 5;
  PartValues turned = At(100, 100);
  // Turned by 90 degrees about (100, 100), the 40 x 20 picture covers x 80 to 100 and y 100 to
  // 140, and (90, 130) is local (30, 10). The point (130, 105) lies in the unturned rectangle and
  // must miss.
  turned.rotZ = 90;
  const struct {
    const char* name;
    const char* cg;
    PartValues part;
    // All zeros means that no area is chosen and the whole CG counts. Otherwise the size bounds
    // the offset from the corner: offset 4 is inside a width of 5 and outside a width of 4.
    common::CRect area;
    int32_t x, y;
    bool hit;
  } cases[] = {
      {"centre", "dot", At(100, 100), {}, 104, 104, true},
      {"corner", "dot", At(100, 100), {}, 100, 100, false},
      {"next to the centre", "dot", At(100, 100), {}, 105, 104, false},
      {"outside", "dot", At(100, 100), {}, 109, 104, false},
      {"scaled by -1 is never hit", "dot", mirrored, {}, 96, 104, false},
      {"mirror flag is never hit", "dot", flipped, {}, 104, 104, false},
      {"centre mode", "dot", centred, {}, 100, 100, true},
      // The texel counts from the area's corner: the area's x and y are not added.
      {"area at the centre reads texel 0", "dot", At(100, 100), {4, 4, 1, 1}, 100, 100, false},
      {"area keeps the map", "dot", At(100, 100), {0, 0, 5, 5}, 104, 104, true},
      {"area cuts the bottom right", "dot", At(100, 100), {0, 0, 4, 4}, 104, 104, false},
      {"turned part, inside", "pic", turned, {}, 90, 130, true},
      {"turned part, where it was", "pic", turned, {}, 130, 105, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<CCGDetectionSprite> s;
    ASSERT_TRUE(s->SetCG(c.cg));
    s->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
    EXPECT_EQ(s->HitTest(c.x, c.y, DetectionPart(c.part), false), c.hit);
    EXPECT_EQ(s->HitTest(c.x, c.y, DetectionPart(c.part), true), c.hit);  // the flag is unused
  }
}

TEST_F(DetectionSpriteTest, CGDetectionTexelUnderPerspectiveFollowsTheDepth) {
  // "wide" is 400 x 40, clear left of column 200 and opaque from it. Turned about Y, the near
  // half of the picture takes more of the screen than the far half: the seam is not halfway
  // across the projected quad.
  PartValues part = At(300, 200);
  part.rotY = 60;
  const CPartsProjection p = DetectionPart(part);
  auto screenX = [&](float localX) {
    return CPartsProjection::ProjectToScreen(p, p.worldMatrix, localX, 20).x;
  };
  const float left = screenX(0), right = screenX(400), seam = screenX(200);
  const float y = CPartsProjection::ProjectToScreen(p, p.worldMatrix, 200, 20).y;
  const float halfway = (left + right) / 2;
  // The last two cases stand half the gap away from the seam. A gap over 4 pixels keeps them more
  // than 2 away, so cutting the coordinate to an integer, which moves it by less than 1, cannot
  // carry them across.
  ASSERT_GT(std::fabs(seam - halfway), 4.0f) << "the turn shows no perspective";
  Owned<CCGDetectionSprite> s;
  ASSERT_TRUE(s->SetCG("wide"));
  const bool opaqueRight = right > left;
  const struct {
    const char* name;
    float x;
    bool hit;
  } cases[] = {
      {"left end", left + (opaqueRight ? 2.0f : -2.0f), !opaqueRight},
      {"right end", right + (opaqueRight ? -2.0f : 2.0f), opaqueRight},
      // Between the true seam and the affine one the answer is the perspective one.
      {"past the seam", seam + (halfway - seam) / 2, (halfway > seam) == opaqueRight},
      {"before the seam", seam - (halfway - seam) / 2, (halfway < seam) == opaqueRight},
  };
  // Suppose the picture's right end is on the right and halfway is 10 pixels right of the seam.
  // "past the seam" then tests 5 pixels right of it, where the texel is opaque, while an affine
  // lookup would still read a clear column.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s->HitTest(int32_t(c.x), int32_t(y), p, false), c.hit) << c.x << "," << y;
  }
}

TEST_F(DetectionSpriteTest, CGDetectionSetCGFailureAndSizes) {
  Owned<CCGDetectionSprite> s;
  EXPECT_TRUE(s->HasSurface());  // even without a CG
  EXPECT_FALSE(s->HitTest(0, 0, DetectionPart(At(0, 0)), false));
  ASSERT_TRUE(s->SetCG("pic"));
  EXPECT_EQ(s->alphaMap().size(), 40u * 20u);
  EXPECT_EQ(s->GetWidth(), 40);
  s->SetSurfaceArea(30, 5, 20, 0);  // a width with a zero height is empty
  // The area is cut to the CG: from x 30 only 40 - 30 = 10 of the 20 columns asked for are left.
  EXPECT_EQ(s->GetWidth(), 10);
  EXPECT_EQ(s->GetHeight(), 0);
  EXPECT_FALSE(s->HitTest(1, 1, DetectionPart(At(0, 0)), false));
  s->SetSurfaceArea(30, 5, 20, 100);
  EXPECT_EQ(s->GetWidth(), 10);
  EXPECT_EQ(s->GetHeight(), 15);
  // A CG that cannot be loaded empties the map and keeps the name and size.
  EXPECT_FALSE(s->SetCG("missing"));
  EXPECT_EQ(s->GetCGName(), "pic");
  EXPECT_TRUE(s->alphaMap().empty());
  EXPECT_EQ(s->cgWidth(), 40);
  // The kept size would still take in (1, 1); it is the empty map that makes this a miss.
  EXPECT_FALSE(s->HitTest(1, 1, DetectionPart(At(0, 0)), false));
  // An empty name loads as nothing: size 0 x 0.
  EXPECT_TRUE(s->SetCG(""));
  EXPECT_EQ(s->cgWidth(), 0);
  EXPECT_EQ(s->GetSurfaceNumber(), -1);
}

// Rectangle mode follows the origin mode, while corner-point mode leaves out the part's turn and
// scale. Borders count as inside on both ends: 100 x 50 centred on (200, 200) spans x 150 to 250
// and y 175 to 225, and 149, 251, 174 and 226 are the first misses.
TEST_F(DetectionSpriteTest, RectangleDetectionHitTables) {
  PartValues centred = At(200, 200);
  centred.originPosMode = 5;
  PartValues turned = At(300, 300);
  // A turned quad would cover x 280 to 300 and y 300 to 340. The point (295, 310) would be in it
  // and must miss, while (340, 320), the far corner of the unturned quad, must hit.
  turned.rotZ = 90;
  PartValues scaled = At(300, 300);
  scaled.magX = 3;
  struct Point {
    int32_t x, y;
    bool hit;
  };
  const struct {
    const char* name;
    bool quad;
    // A rectangle uses the first two as width and height, and the other six stay zero. A quad uses
    // four x, y pairs in the order top left, top right, bottom left, bottom right, so they do not
    // run round the outline.
    int32_t values[8];
    PartValues part;
    // For the quads that enclose nothing, the far point (500, 500) guards against a side test that
    // collapses when corners coincide and then accepts the whole screen.
    std::vector<Point> points;
  } cases[] = {
      {"rectangle 100 x 50 centred",
       false,
       {100, 50},
       centred,
       {{150, 175, true},
        {250, 225, true},
        {200, 200, true},
        {251, 200, false},
        {149, 200, false},
        {200, 174, false},
        {200, 226, false}}},
      {"corner points do not turn",
       true,
       {0, 0, 40, 0, 0, 20, 40, 20},
       turned,
       {{310, 305, true}, {340, 320, true}, {295, 310, false}, {305, 330, false}}},
      {"corner points do not scale",
       true,
       {0, 0, 40, 0, 0, 20, 40, 20},
       scaled,
       {{339, 310, true}, {341, 310, false}}},
      {"all corners at the origin",
       true,
       {0, 0, 0, 0, 0, 0, 0, 0},
       At(10, 10),
       {{10, 10, false}, {11, 11, false}, {500, 500, false}}},
      {"a flat quad",
       true,
       {0, 0, 10, 0, 0, 0, 10, 0},
       At(10, 10),
       {{15, 10, false}, {500, 500, false}}},
      {"a rectangle without size", false, {0, 50}, At(10, 10), {{10, 10, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<CRectangleDetectionSprite> s;
    const int32_t* v = c.values;
    if (c.quad)
      s->SetQuad(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    else
      s->SetRectangle(v[0], v[1]);
    for (const Point& p : c.points)
      EXPECT_EQ(s->HitTest(p.x, p.y, DetectionPart(c.part), false), p.hit) << p.x << "," << p.y;
  }
}

TEST_F(DetectionSpriteTest, RectangleDetectionSizes) {
  Owned<CRectangleDetectionSprite> s;
  EXPECT_FALSE(s->IsChanged());
  EXPECT_TRUE(s->HasSurface());
  s->SetQuad(0, 0, 100, 10, -5, 60, 90, 70);
  EXPECT_FALSE(s->IsRectangleMode());
  // A quad is measured by its bounding box: x runs from -5 to 100, which gives 105, and y from 0
  // to 70.
  EXPECT_EQ(s->GetWidth(), 105);
  EXPECT_EQ(s->GetHeight(), 70);
  s->SetSurfaceArea(1, 1, 1, 1);  // corner-point mode ignores the area
  EXPECT_EQ(s->GetWidth(), 105);
  s->SetRectangle(100, 50);
  EXPECT_TRUE(s->IsRectangleMode());
  const struct {
    common::CRect area;
    int32_t w, h;
  } cases[] = {
      {{0, 0, 0, 0}, 100, 50},
      {{10, 0, 200, 20}, 90, 20},
      {{10, 0, 200, 0}, 100, 50},  // the area applies only with both sizes set
      {{-10, -10, 30, 30}, 30, 30},
  };
  // The area is cut at the right and bottom: x 10 leaves 90 of the 100 columns, and height 20
  // fits. A negative x or y takes nothing off, so -10 with width 30 still gives 30.
  for (const auto& c : cases) {
    s->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
    EXPECT_EQ(s->GetWidth(), c.w) << c.area.x << "," << c.area.width;
    EXPECT_EQ(s->GetHeight(), c.h) << c.area.y << "," << c.area.height;
  }
  EXPECT_FALSE(s->IsChanged());
}

TEST_F(DetectionSpriteTest, CGDetectionRecordDumpAndTree) {
  testsupport::LeBytes b;
  b.Text("dot").I32(0).I32(1).I32(5).I32(6);
  Owned<CCGDetectionSprite> s;
  fileimage::CFileImageAnalyser reader(b.bytes);
  ASSERT_TRUE(s->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(s->GetCGName(), "dot");
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(0, 1, 5, 6)));
  // Saving gives back the same bytes, so a field added to the load has to be saved as well, in the
  // same place.
  EXPECT_EQ(kindtest::SavedRecord(*s), b.bytes);
  // A CG that cannot be loaded does not fail the load.
  testsupport::LeBytes missing;
  missing.Text("missing").I32(0).I32(0).I32(0).I32(0);
  Owned<CCGDetectionSprite> m;
  fileimage::CFileImageAnalyser missingReader(missing.bytes);
  EXPECT_TRUE(m->Load(0, missingReader));
  EXPECT_TRUE(m->alphaMap().empty());
  kindtest::ExpectEveryCutFails<CCGDetectionSprite>(b.bytes);

  std::string dump;
  ASSERT_TRUE(s->DumpText("", dump));
  EXPECT_EQ(dump, T("ＣＧ名") + " = \"dot\"\r\n" + T("サーフェイスエリア") + " = [0, 1, 5, 6]\r\n");

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode node;
  node.Add(Entry(T("ＣＧ名"), ExValue::String("missing")));
  node.Add(Entry(T("サーフェイスエリア"), kindtest::Ints({1, 2, 3})));
  kindtest::Trees trees({{"cg", node}});
  ASSERT_TRUE(trees.ok());
  Owned<CCGDetectionSprite> t;
  EXPECT_TRUE(t->LoadFromTree(0, trees.Node("cg")));  // the failed CG is ignored
  EXPECT_TRUE(t->GetSurfaceArea().IsEqual(common::CRect(1, 2, 3, 0)));
}

TEST_F(DetectionSpriteTest, RectangleDetectionRecordDumpAndTree) {
  testsupport::LeBytes b;
  // The record is one mode byte, four corners as pairs of floats and the area as four integers: 1
  // + 32 + 16 = 49 bytes.
  b.U8(0).F32(1.9f).F32(-1.9f).F32(100).F32(10).F32(-5).F32(60).F32(90).F32(70.5f);
  b.I32(1).I32(2).I32(3).I32(4);
  Owned<CRectangleDetectionSprite> s;
  fileimage::CFileImageAnalyser reader(b.bytes);
  ASSERT_TRUE(s->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_FALSE(s->IsRectangleMode());
  int32_t quad[8];
  s->GetQuad(quad);
  // GetQuad cuts toward zero, so -1.9 gives -1 and not -2, and 70.5 gives 70. The corners
  // themselves stay floats, which the byte-for-byte save below depends on.
  EXPECT_EQ(std::vector<int32_t>(quad, quad + 8),
            (std::vector<int32_t>{1, -1, 100, 10, -5, 60, 90, 70}));
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(1, 2, 3, 4)));
  EXPECT_EQ(kindtest::SavedRecord(*s), b.bytes);
  kindtest::ExpectEveryCutFails<CRectangleDetectionSprite>(b.bytes);
  // The fields read before a cut stay: mode, then the first corner.
  Owned<CRectangleDetectionSprite> cut;
  // Eleven bytes hold the mode, both floats of the first corner and half of the next float, so the
  // load breaks off inside the second corner.
  fileimage::CFileImageAnalyser cutReader(b.bytes.data(), 1 + 8 + 2);
  EXPECT_FALSE(cut->Load(0, cutReader));
  EXPECT_FALSE(cut->IsRectangleMode());
  EXPECT_FLOAT_EQ(cut->corners()[0].y, -1.9f);
  // A mode byte other than 1 reads as false.
  b.bytes[0] = 2;
  Owned<CRectangleDetectionSprite> two;
  fileimage::CFileImageAnalyser twoReader(b.bytes);
  ASSERT_TRUE(two->Load(0, twoReader));
  EXPECT_FALSE(two->IsRectangleMode());

  std::string dump;
  ASSERT_TRUE(s->DumpText("", dump));
  EXPECT_EQ(dump, T("矩形モード") + " = 0\r\n" + T("左上") + " = [1.900000, -1.900000]\r\n" +
                      T("右上") + " = [100.000000, 10.000000]\r\n" + T("左下") +
                      " = [-5.000000, 60.000000]\r\n" + T("右下") +
                      " = [90.000000, 70.500000]\r\n" + T("サーフェイスエリア") +
                      " = [1, 2, 3, 4]\r\n");

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode node;
  node.Add(Entry(T("矩形モード"), ExValue::Int(1)));
  node.Add(Entry(T("右上"), kindtest::Floats({64.5f, 0})));
  node.Add(Entry(T("左下"), kindtest::Floats({0, 32})));
  node.Add(Entry(T("右下"), kindtest::Floats({64.5f})));  // y missing: 0
  node.Add(Entry(T("サーフェイスエリア"), kindtest::Ints({0, 0, 10, 10})));
  kindtest::Trees trees({{"rect", node}});
  ASSERT_TRUE(trees.ok());
  Owned<CRectangleDetectionSprite> t;
  EXPECT_TRUE(t->LoadFromTree(0, trees.Node("rect")));
  EXPECT_TRUE(t->IsRectangleMode());
  EXPECT_FLOAT_EQ(t->corners()[1].x, 64.5f);
  EXPECT_FLOAT_EQ(t->corners()[3].y, 0);
  // In rectangle mode the loaded area applies and cuts the 64.5 wide rectangle down to 10.
  EXPECT_EQ(t->GetWidth(), 10);
  EXPECT_EQ(t->GetHeight(), 10);
  // A missing node is rectangle mode only when the key says 1: all zeros, corner-point mode.
  Owned<CRectangleDetectionSprite> empty;
  EXPECT_TRUE(empty->LoadFromTree(0, trees.Node("missing")));
  EXPECT_FALSE(empty->IsRectangleMode());
}

}  // namespace
