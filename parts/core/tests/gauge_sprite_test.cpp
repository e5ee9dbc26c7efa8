// The gauge sprites over test CGs: the cut as Draw hands it to the sprite (texture rectangle,
// place, visibility), a vertical gauge read back from llvmpipe, SetCG failures, the record, the
// dump and the tree.
#include "parts/core/gauge_sprite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/core/tests/kind_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using kindtest::Owned;
using kindtest::T;
using partsengine::CGaugeSprite;
using partsengine::CHGaugeSprite;
using partsengine::CPartsProjection;
using partsengine::CVGaugeSprite;
using partsengine::PartValues;
using testsupport::PartsPicture;

// Opaque and never black, so every drawn pixel shows on the black frame.
uint32_t GaugePixel(int32_t x, int32_t y) {
  // Pixels are packed as 0xRRGGBBAA. The low byte becomes alpha 255, and the lowest red bit is
  // set, so red is at least 1 even where the pattern yields 0.
  return (PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0x01000000u | 0xFFu;
}

// Gives a child of a screen-sized root moved by (x, y), so a gauge's own pixel (0, 0) lands on
// screen at (x, y).
CPartsProjection GaugePart(float x, float y) {
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  PartValues part;
  part.posX = x;
  part.posY = y;
  part.textureFiltering = 0;
  return CPartsProjection::MakeChild(root, part);
}

class GaugeSpriteTest : public ::testing::Test {
 protected:
  // Only the CGs are started here, which is enough to inspect a sprite after Draw. A test that
  // captures a frame must also call StartSprites.
  void SetUp() override {
    // The odd width of 201 makes a half cut fall between two columns, which shows how the fraction
    // is handled.
    ASSERT_TRUE(world_.StartCG({{"bar", PartsPicture::FromPixels(201, 40, GaugePixel)},
                                {"col", PartsPicture::FromPixels(30, 80, GaugePixel)}}));
  }
  testsupport::PartsWorld world_;
};

TEST_F(GaugeSpriteTest, DrawCutsTheVisibleAreaByTheRatio) {
  // Half of 201 columns is 100.5, and the cut keeps 100. A horizontal gauge keeps its left
  // columns, a vertical one its bottom rows: 25 of 100 on 80 rows keeps 20, so v runs from 60 to
  // 80 and the top edge drops by the 60 missing rows, 50 + 60 = 110. With the area at row 20, 40
  // rows high, half leaves rows 40 to 59. The top moves only by the 20 rows cut from the area, to
  // 70, because the area's own origin does not shift the picture.
  const struct {
    const char* name;
    bool vertical;
    float numerator, denominator;
    common::CRect area;
    bool visible;
    float u0, u1, v0, v1;  // texture rectangle
    float top;             // screen y of the top edge (the part is at 100, 50)
  } cases[] = {
      {"50 of 100 on 201 columns", false, 50, 100, {}, true, 0, 100, 0, 40, 50},
      {"above 1 is whole", false, 150, 100, {}, true, 0, 201, 0, 40, 50},
      {"negative hides", false, -10, 100, {}, false, 0, 0, 0, 0, 0},
      {"denominator 0 is whole", false, 3, 0, {}, true, 0, 201, 0, 40, 50},
      {"area columns 10 to 59", false, 100, 100, {10, 0, 50, 40}, true, 10, 60, 0, 40, 50},
      {"area without height hides", false, 100, 100, {10, 0, 50, 0}, false, 0, 0, 0, 0, 0},
      {"vertical 25 of 100 on 80 rows", true, 25, 100, {}, true, 0, 30, 60, 80, 110},
      {"vertical in an area", true, 50, 100, {0, 20, 30, 40}, true, 0, 30, 40, 60, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The casts give both branches of the conditional one type; AdoptRef takes over the reference
    // the new sprite comes with.
    const auto gauge =
        common::AdoptRef(c.vertical ? static_cast<CGaugeSprite*>(new CVGaugeSprite())
                                    : static_cast<CGaugeSprite*>(new CHGaugeSprite()));
    ASSERT_TRUE(gauge->SetCG(c.vertical ? "col" : "bar"));
    gauge->SetRate(c.numerator, c.denominator);
    // Cases without an area pass four zeros, which selects the whole CG. An area with a width but
    // no height is a real, empty area and hides the gauge.
    gauge->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
    gauge->Draw(GaugePart(100, 50));
    const pirrow::CSprite& s = *gauge->holder().GetSprite();
    EXPECT_EQ(s.IsVisible(), c.visible);
    // A hidden case has only zeros as fillers in the table, so its coordinates are not compared.
    if (c.visible) {
      // Corners 0 and 3 are the top left and bottom right. Texture coordinates are in CG pixels,
      // not in the range 0 to 1.
      EXPECT_FLOAT_EQ(s.GetTexCoordU(0), c.u0);
      EXPECT_FLOAT_EQ(s.GetTexCoordU(3), c.u1);
      EXPECT_FLOAT_EQ(s.GetTexCoordV(0), c.v0);
      EXPECT_FLOAT_EQ(s.GetTexCoordV(3), c.v1);
      EXPECT_NEAR(s.GetPixelCorner(0).x, 100, 1e-3);
      EXPECT_NEAR(s.GetPixelCorner(0).y, c.top, 1e-3);
    }
    // The ratio never changes the size.
    const common::CRect whole =
        partsengine::ApplySurfaceArea(c.vertical ? 30 : 201, c.vertical ? 80 : 40, c.area);
    // Layout sees the size of the area, or of the CG without one, even when the gauge is hidden by
    // a negative ratio.
    EXPECT_EQ(gauge->GetWidth(), whole.width);
    EXPECT_EQ(gauge->GetHeight(), whole.height);
  }
}

TEST_F(GaugeSpriteTest, VerticalGaugeReadsBackPixelExact) {
  ASSERT_TRUE(world_.StartSprites());
  Owned<CVGaugeSprite> gauge;
  ASSERT_TRUE(gauge->SetCG("col"));
  gauge->SetRate(25, 100);
  gauge->Draw(GaugePart(10, 20));
  // Draw sets up the cut and the place; the sprite must then be queued to appear in the captured
  // frame.
  gauge->QueuePrepare();
  auto frame = common::AdoptRef(world_.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  // Rows 60..79 of the CG at screen rows 80..99; nothing above them.
  for (int32_t y = 10; y < 110; ++y) {
    // The scan reaches past the gauge on all sides, so a stray row or column drawn outside the cut
    // fails too.
    for (int32_t x = 5; x < 45; ++x) {
      const uint8_t* p = frame->GetPixelAddress(x, y);
      const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      const bool inside = x >= 10 && x < 40 && y >= 80 && y < 100;
      // The part's origin is subtracted, not the top of the cut: screen row 80 must show CG row
      // 60. The shift drops alpha to match the packed RGB.
      const uint32_t want = inside ? GaugePixel(x - 10, y - 20) >> 8 : 0;
      ASSERT_EQ(got, want) << x << "," << y;
    }
  }
  frame.reset();
  // The hit test follows the cut.
  EXPECT_TRUE(gauge->HitTest(15, 85, GaugePart(10, 20), false));
  // Row 70 lies within the full 80-row picture, which spans screen rows 20 to 99, but above the
  // cut, so it must miss.
  EXPECT_FALSE(gauge->HitTest(15, 70, GaugePart(10, 20), false));
}

TEST_F(GaugeSpriteTest, FailedCGKeepsThePreviousOne) {
  Owned<CHGaugeSprite> gauge;
  ASSERT_TRUE(gauge->SetCG("bar"));
  EXPECT_FALSE(gauge->SetCG("missing"));
  EXPECT_EQ(gauge->GetCGName(), "bar");
  EXPECT_EQ(gauge->GetWidth(), 201);
  EXPECT_TRUE(gauge->HasSurface());
  // An empty name empties the gauge and succeeds.
  EXPECT_TRUE(gauge->SetCG(""));
  EXPECT_FALSE(gauge->HasSurface());
  // -1 stands for no CG.
  EXPECT_EQ(gauge->GetSurfaceNumber(), -1);
  std::vector<pirrow::CSprite*> sprites;
  gauge->CollectSurfaces(sprites);
  // An empty gauge still adds one entry, a null, so users of the list must expect null pointers.
  EXPECT_EQ(sprites, std::vector<pirrow::CSprite*>{nullptr});
}

testsupport::LeBytes GaugeRecord(const std::string& name) {
  testsupport::LeBytes b;
  // Field order is the CG name, numerator, denominator, then the area as x, y, width, height. Both
  // floats are exact in binary, so saving can reproduce the record byte for byte.
  b.Text(name).F32(30.5f).F32(61.0f).I32(10).I32(0).I32(50).I32(40);
  return b;
}

TEST_F(GaugeSpriteTest, RecordDumpAndTree) {
  const std::vector<uint8_t> record = GaugeRecord("bar").bytes;
  Owned<CVGaugeSprite> gauge;
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(gauge->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(gauge->GetType(), 15u);
  EXPECT_EQ(gauge->GetCGName(), "bar");
  EXPECT_FLOAT_EQ(gauge->GetNumerator(), 30.5f);
  EXPECT_FLOAT_EQ(gauge->GetDenominator(), 61.0f);
  EXPECT_TRUE(gauge->GetSurfaceArea().IsEqual(common::CRect(10, 0, 50, 40)));
  EXPECT_EQ(kindtest::SavedRecord(*gauge), record);

  // A CG that cannot be loaded fails the load after the area was applied.
  const std::vector<uint8_t> missing = GaugeRecord("missing").bytes;
  Owned<CHGaugeSprite> other;
  fileimage::CFileImageAnalyser missingReader(missing);
  EXPECT_FALSE(other->Load(0, missingReader));
  EXPECT_TRUE(other->GetSurfaceArea().IsEqual(common::CRect(10, 0, 50, 40)));
  // The numerator is still 100 rather than the record's 30.5, because the rate is applied only
  // once the CG has loaded.
  EXPECT_FLOAT_EQ(other->GetNumerator(), 100.0f);

  // The record loaded above as a vertical gauge serves the horizontal kind as well: both share one
  // layout.
  kindtest::ExpectEveryCutFails<CHGaugeSprite>(record);

  std::string dump;
  ASSERT_TRUE(gauge->DumpText("", dump));
  // The dump lists the denominator before the numerator, the reverse of the binary record.
  EXPECT_EQ(dump, T("ＣＧ名") + " = \"bar\"\r\n" + T("分母") + " = 61.000000\r\n" + T("分子") +
                      " = 30.500000\r\n" + T("サーフェイスエリア") + " = [10, 0, 50, 40]\r\n");

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode good;
  good.Add(Entry(T("ＣＧ名"), ExValue::String("col")));
  good.Add(Entry(T("分母"), ExValue::Float(8)));
  good.Add(Entry(T("分子"), ExValue::Float(2)));
  // Four different values make a swapped pair of area fields show up.
  good.Add(Entry(T("サーフェイスエリア"), kindtest::Ints({1, 2, 3, 4})));
  testsupport::ExNode bad;
  // The numerator of 2 is there to be ignored: the load must stop at the CG name before using it.
  bad.Add(Entry(T("ＣＧ名"), ExValue::String("missing")));
  bad.Add(Entry(T("分子"), ExValue::Float(2)));
  kindtest::Trees trees({{"good", good}, {"bad", bad}});
  ASSERT_TRUE(trees.ok());
  Owned<CHGaugeSprite> fromTree;
  EXPECT_TRUE(fromTree->LoadFromTree(0, trees.Node("good")));
  EXPECT_EQ(fromTree->GetCGName(), "col");
  EXPECT_FLOAT_EQ(fromTree->GetNumerator(), 2);
  EXPECT_FLOAT_EQ(fromTree->GetDenominator(), 8);
  EXPECT_TRUE(fromTree->GetSurfaceArea().IsEqual(common::CRect(1, 2, 3, 4)));
  Owned<CHGaugeSprite> failed;
  EXPECT_FALSE(failed->LoadFromTree(0, trees.Node("bad")));
  EXPECT_FLOAT_EQ(failed->GetNumerator(), 100.0f);  // the rate is not reached
}

}  // namespace
