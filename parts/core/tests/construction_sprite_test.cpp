// The construction sprite over a test CG archive: the appenders and their fixed values, Build
// through a maker (and without one), the shared cache surface, the visible area, the record laid
// down by hand and cut at every offset, the dump, definition trees and the kind factory's row.
#include "parts/core/construction_sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/tests/kind_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CConstructionSurfaceMaker;
using testsupport::LeBytes;
using testsupport::PartsPicture;

// Holds the creator's reference of a sprite for the test's scope.
common::Ref<CConstructionSprite> MakeConstructionSprite(CConstructionSurfaceMaker* maker) {
  // A null maker is accepted: the sprite still collects steps, but its Build fails.
  return common::AdoptRef(new CConstructionSprite(maker));
}

// Packs red, green, blue and alpha from the highest byte to the lowest, so opaque red reads
// 0xFF0000FF. The casts come before the shifts because a byte of 128 or more, shifted by 24 as a
// plain int, would not fit.
uint32_t ConstructionPixel(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class ConstructionSpriteTest : public ::testing::Test {
 protected:
  // The archive holds one 8 x 4 picture called "pic"; any other name counts as missing in these
  // tests.
  void SetUp() override { ASSERT_TRUE(world_.StartCG({{"pic", PartsPicture::Pattern(8, 4)}})); }

  testsupport::PartsWorld world_;
  // Declared after the world, so it is destroyed before it. The tests share it between sprites on
  // purpose where they expect a shared surface.
  CConstructionSurfaceMaker maker_;
};

TEST_F(ConstructionSpriteTest, AppendersClearOrAppendWithTheirFixedValues) {
  const CCharSpriteProperty font(256, 20, 1, 2, 3, 1.0f, 2.0f, 4, 5, 6);
  struct Case {
    const char* name;
    std::function<bool(CConstructionSprite&)> add;
    // True for the three creation calls, which empty the list before they add their step; the
    // other calls add to the end.
    bool clears;
    std::function<void(CConstructionProcess&)> expect;  // on a default step
  };
  const Case cases[] = {
      {"CreateSurface", [](auto& s) { return s.AddCreateSurface(100, 20); }, true,
       [](auto& e) {
         e.command = 0;
         e.destRect.width = 100;
         e.destRect.height = 20;
       }},
      {"CreatePixelSurface", [](auto& s) { return s.AddCreatePixelSurface(7, 9); }, true,
       [](auto& e) {
         e.command = 1;
         e.destRect.width = 7;
         e.destRect.height = 9;
       }},
      {"CreateCGSurface", [](auto& s) { return s.AddCreateCGSurface("pic"); }, true,
       [](auto& e) { e.SetCreateCGSurface("pic"); }},
      {"Fill", [](auto& s) { return s.AddFill(10, 11, 1, 2, 3); }, false,
       [](auto& e) { e.SetFill(0, 0, 10, 11, 1, 2, 3); }},
      {"BlendFill", [](auto& s) { return s.AddBlendFill(10, 11, 1, 2, 3); }, false,
       [](auto& e) { e.SetBlendFill(0, 0, 10, 11, 1, 2, 3, 255); }},
      {"FillAlphaOnly", [](auto& s) { return s.AddFillAlphaOnly(10, 11); }, false,
       [](auto& e) {
         // The fields are written by hand for this command. The caller gives only a size; the
         // alpha is fixed at 0, and the position stays at the origin.
         e.command = 5;
         e.destRect.width = 10;
         e.destRect.height = 11;
         e.color1.a = 0;
       }},
      {"FillWithAlpha", [](auto& s) { return s.AddFillWithAlpha(10, 11, 1, 2, 3, 4); }, false,
       [](auto& e) { e.SetFillWithAlpha(0, 0, 10, 11, 1, 2, 3, 4); }},
      {"TextDraw", [&](auto& s) { return s.AddTextDraw(5, 6, "AB", font, 1, 2); }, false,
       [&](auto& e) { e.SetTextDraw(5, 6, "AB", font, 1, 2); }},
      {"TextDrawCopy", [&](auto& s) { return s.AddTextDrawCopy("AB", font, 1, 2); }, false,
       [&](auto& e) { e.SetTextDrawCopy(0, 0, "AB", font, 1, 2); }},
      {"Gradient", [](auto& s) { return s.AddGradient(10, 11, 1, 2, 3, 4, 5, 6); }, false,
       [](auto& e) { e.SetGradient(0, 0, 10, 11, 1, 2, 3, 4, 5, 6); }},
      {"DrawRect", [](auto& s) { return s.AddDrawRect(1, 2, 10, 11, 4, 5, 6); }, false,
       [](auto& e) { e.SetDrawRect(1, 2, 10, 11, 4, 5, 6); }},
      {"CopyCG", [](auto& s) { return s.AddCopyCG("pic", 10, 11, 6, 7); }, false,
       [](auto& e) { e.SetCGPartCopy("pic", 0, 0, 10, 11, 0, 0, 6, 7, 1); }},
      {"DrawLine", [](auto& s) { return s.AddDrawLine(1, 2, 3, 4, 5, 6, 7); }, false,
       [](auto& e) { e.SetDrawLine(1, 2, 3, 4, 5, 6, 7, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = MakeConstructionSprite(&maker_);
    // Two steps are in the list before the call under test, so the count afterwards tells the two
    // behaviours apart: 1 after a clearing call, 3 after an appending one.
    sprite->AddCreateSurface(4, 4);
    sprite->AddFill(4, 4, 9, 9, 9);
    // Resets the mark so that the check at the end sees only what the tested call does.
    sprite->ClearChanged();
    EXPECT_TRUE(c.add(*sprite.get()));
    const size_t count = sprite->GetProcessList().GetCount();
    ASSERT_EQ(count, c.clears ? 1u : 3u);
    CConstructionProcess expected;
    c.expect(expected);
    // The new step is the last in either case, so index count - 1 finds it: 0 after a creation, 2
    // after an append.
    EXPECT_TRUE(sprite->GetProcess(int32_t(count - 1)).Equals(expected))
        << sprite->GetProcess(int32_t(count - 1)).ToString() << "\n"
        << expected.ToString();
    // Appending neither draws nor marks the sprite changed.
    EXPECT_FALSE(sprite->HasSurface());
    EXPECT_FALSE(sprite->IsChanged());
  }

  auto missing = MakeConstructionSprite(&maker_);
  missing->AddCreateSurface(4, 4);
  missing->AddFill(4, 4, 9, 9, 9);
  // The list is emptied even though the picture does not exist and nothing is added. A caller that
  // gets false here has lost its earlier steps.
  EXPECT_FALSE(missing->AddCreateCGSurface("absent"));
  EXPECT_EQ(missing->GetProcessList().GetCount(), 0u);
}

TEST_F(ConstructionSpriteTest, GetProcessOutsideTheListGivesADefaultStep) {
  auto sprite = MakeConstructionSprite(&maker_);
  sprite->AddCreateSurface(4, 4);
  sprite->AddFill(2, 2, 1, 2, 3);
  EXPECT_EQ(sprite->GetProcess(0).command, 0);
  EXPECT_EQ(sprite->GetProcess(1).command, 3);
  // With two steps, 2 is the first index past the end. A default step has command -1, which tells
  // it from the real steps here.
  for (int32_t index : {-1, 2, 1000}) {
    EXPECT_TRUE(sprite->GetProcess(index).Equals(CConstructionProcess())) << index;
  }
}

TEST_F(ConstructionSpriteTest, BuildShowsTheListAndSharesTheCachedSurface) {
  auto sprite = MakeConstructionSprite(&maker_);
  sprite->AddCreateSurface(100, 20);
  sprite->AddFill(10, 10, 255, 0, 0);
  EXPECT_FALSE(sprite->HasSurface());
  // Without a surface the width is 0, although the list already names 100 x 20: the size comes
  // from the built picture, not from the steps.
  EXPECT_EQ(sprite->GetWidth(), 0);
  // Clears the mark, so the change reported afterwards comes from Build.
  sprite->ClearChanged();
  ASSERT_TRUE(sprite->Build());
  EXPECT_TRUE(sprite->IsChanged());
  ASSERT_TRUE(sprite->HasSurface());
  EXPECT_EQ(sprite->GetWidth(), 100);
  EXPECT_EQ(sprite->GetHeight(), 20);
  ISurface* built = sprite->holder().PeekSurface();
  ASSERT_NE(built, nullptr);
  // The fill covers 0 to 9 in both directions. So (9, 9) is the last red pixel, and (10, 9) shows
  // the untouched ground of a new surface, which is opaque black.
  EXPECT_EQ(ConstructionPixel(built, 9, 9), 0xFF0000FFu);
  EXPECT_EQ(ConstructionPixel(built, 10, 9), 0x000000FFu);

  // An equal list elsewhere shows the same surface object.
  auto twin = MakeConstructionSprite(&maker_);
  twin->AddCreateSurface(100, 20);
  twin->AddFill(10, 10, 255, 0, 0);
  ASSERT_TRUE(twin->Build());
  // The pointers are equal because both sprites use the same maker, and it hands out one surface
  // for equal lists. Anything drawn directly onto that surface would appear in both sprites.
  EXPECT_EQ(twin->holder().PeekSurface(), built);

  // An empty list keeps the picture and succeeds.
  sprite->GetProcessList().Clear();
  sprite->ClearChanged();
  EXPECT_TRUE(sprite->Build());
  EXPECT_EQ(sprite->holder().PeekSurface(), built);
  EXPECT_FALSE(sprite->IsChanged());
}

TEST_F(ConstructionSpriteTest, FailedStepsAndMissingMakerReportFalse) {
  // A failing step after a creation shows what was drawn before it.
  auto partial = MakeConstructionSprite(&maker_);
  partial->AddCreateSurface(8, 8);
  partial->AddFill(2, 2, 0, 255, 0);
  partial->AddCopyCG("absent", 4, 4, 4, 4);
  // False does not mean that there is no picture. The green fill before the failing copy is
  // visible, so callers have to ask HasSurface separately.
  EXPECT_FALSE(partial->Build());
  ASSERT_TRUE(partial->HasSurface());
  EXPECT_EQ(ConstructionPixel(partial->holder().PeekSurface(), 1, 1), 0x00FF00FFu);

  // Nothing made: the old picture is gone and the holder stays empty.
  auto nothing = MakeConstructionSprite(&maker_);
  nothing->AddCreateSurface(8, 8);
  ASSERT_TRUE(nothing->Build());
  // The creation call drops the old steps, and a width of 0 cannot be made. The first picture was
  // built successfully, so its absence afterwards shows that Build removes it on failure.
  nothing->AddCreateSurface(0, 8);
  EXPECT_FALSE(nothing->Build());
  EXPECT_FALSE(nothing->HasSurface());
  EXPECT_EQ(nothing->GetSurfaceNumber(), -1);

  auto makerless = MakeConstructionSprite(nullptr);
  makerless->AddCreateSurface(8, 8);
  makerless->ClearChanged();
  // Without a maker Build fails, but it still marks the sprite as changed, unlike a Build of an
  // empty list.
  EXPECT_FALSE(makerless->Build());
  EXPECT_FALSE(makerless->HasSurface());
  EXPECT_TRUE(makerless->IsChanged());
}

TEST_F(ConstructionSpriteTest, WidthAndHeightFollowTheSurfaceArea) {
  auto sprite = MakeConstructionSprite(&maker_);
  sprite->AddCreatePixelSurface(200, 100);
  ASSERT_TRUE(sprite->Build());
  struct Case {
    common::CRect area;
    int32_t width, height;
  };
  // The visible size is the area cut at the surface's edge. On 200 x 100, an area from x 150 with
  // width 100 leaves 200 - 150 = 50, and one from y 90 with height 40 leaves 100 - 90 = 10.
  const Case cases[] = {
      {{150, 0, 100, 50}, 50, 50},
      {{0, 0, 0, 0}, 200, 100},
      {{10, 90, 30, 40}, 30, 10},
      {{0, 0, 30, 0}, 30, 0},  // only both sizes below 1 show the whole surface
  };
  for (const Case& c : cases) {
    sprite->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
    EXPECT_EQ(sprite->GetWidth(), c.width) << c.area.x << "," << c.area.y;
    EXPECT_EQ(sprite->GetHeight(), c.height) << c.area.x << "," << c.area.y;
  }
  // A negative value changes nothing.
  sprite->SetSurfaceArea(150, 0, 100, 50);
  // The mark has to be cleared after the valid call, or the refused one below could not be shown
  // to leave it alone.
  sprite->ClearChanged();
  sprite->SetSurfaceArea(-1, 0, 10, 10);
  // The whole call is refused when one value is negative: the 10 x 10 size in it is not taken over
  // either.
  EXPECT_TRUE(sprite->GetSurfaceArea().IsEqual(common::CRect(150, 0, 100, 50)));
  EXPECT_FALSE(sprite->IsChanged());
  sprite->SetSurfaceArea(0, 0, 0, 0);
  EXPECT_TRUE(sprite->IsChanged());
}

// A step count of 2, a creation of 100 x 50, a red fill of 20 x 20 at (10, 10) and an area of four
// zeros. In bytes: the count ends at 4, the first step at 16, the second at 48 and the area at 64.
std::vector<uint8_t> TwoStepRecord() {
  return LeBytes()
      .I32(2)
      .I32(0)
      .I32(100)
      .I32(50)
      .I32(3)
      .I32(10)
      .I32(10)
      .I32(20)
      .I32(20)
      .I32(255)
      .I32(0)
      .I32(0)
      .I32(0)
      .I32(0)
      .I32(0)
      .I32(0)
      .bytes;
}

TEST_F(ConstructionSpriteTest, RecordIsByteExactAndReloadsIntoAnEqualPicture) {
  const std::vector<uint8_t> record = TwoStepRecord();
  // Guards the layout by hand, since the test with the cut record relies on the offsets 16 and 48.
  ASSERT_EQ(record.size(), 64u);
  auto source = MakeConstructionSprite(&maker_);
  source->AddCreateSurface(100, 50);
  CConstructionProcess fill;
  // AddFill can only fill from the origin, so a fill at (10, 10) is made as a step and appended to
  // the list directly.
  fill.SetFill(10, 10, 20, 20, 255, 0, 0);
  source->GetProcessList().Append(fill);
  ASSERT_TRUE(source->Build());
  EXPECT_EQ(kindtest::SavedRecord(*source.get()), record);

  // A separate maker, so that the picture is drawn again rather than shared.
  CConstructionSurfaceMaker otherMaker;
  auto loaded = MakeConstructionSprite(&otherMaker);
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(loaded->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_TRUE(loaded->GetProcessList().Equals(source->GetProcessList()));
  // Nobody called Build on this sprite: Load draws the picture itself once the record is read.
  ASSERT_TRUE(loaded->HasSurface());
  ISurface* a = source->holder().PeekSurface();
  ISurface* b = loaded->holder().PeekSurface();
  // If both sprites showed one surface, the pixel loop would compare it with itself and prove
  // nothing.
  ASSERT_NE(a, b);
  // A coarse grid is enough, as it meets both the ground and the square from 10 to 29, for example
  // at x 12, y 14.
  for (int32_t y = 0; y < 50; y += 7) {
    for (int32_t x = 0; x < 100; x += 3) {
      ASSERT_EQ(ConstructionPixel(a, x, y), ConstructionPixel(b, x, y)) << x << "," << y;
    }
  }

  // The area comes last and is applied after the build.
  const std::vector<uint8_t> withArea =
      LeBytes().I32(1).I32(1).I32(30).I32(40).I32(5).I32(6).I32(7).I32(8).bytes;
  auto area = MakeConstructionSprite(&maker_);
  fileimage::CFileImageAnalyser areaReader(withArea);
  ASSERT_TRUE(area->Load(0, areaReader));
  EXPECT_TRUE(area->GetSurfaceArea().IsEqual(common::CRect(5, 6, 7, 8)));
  // The area begins at 5 and is 7 wide, which ends at 12 and so fits into the 30 pixels without
  // being cut.
  EXPECT_EQ(area->GetWidth(), 7);
  EXPECT_EQ(kindtest::SavedRecord(*area.get()), withArea);
}

TEST_F(ConstructionSpriteTest, RecordCutAtEveryOffsetFailsWithoutANewPicture) {
  const std::vector<uint8_t> record = TwoStepRecord();
  // Each length from 0 to 63 must fail. From 48 on both steps are complete and only the area is
  // short, yet no picture may appear.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto sprite = MakeConstructionSprite(&maker_);
    fileimage::CFileImageAnalyser reader(record.data(), cut);
    EXPECT_FALSE(sprite->Load(0, reader));
    EXPECT_FALSE(sprite->HasSurface());
    // The steps read before the cut stay: the first ends at byte 16, the second at 48.
    const size_t steps = cut >= 48 ? 2u : cut >= 16 ? 1u : 0u;
    EXPECT_EQ(sprite->GetProcessList().GetCount(), steps);
  }
  // A count far beyond the record reserves nothing and fails at the end.
  const std::vector<uint8_t> huge = LeBytes().I32(0x7FFFFFFF).I32(-1).I32(30).bytes;
  auto sprite = MakeConstructionSprite(&maker_);
  fileimage::CFileImageAnalyser reader(huge);
  EXPECT_FALSE(sprite->Load(0, reader));
  // Both stored commands, -1 and 30, are unknown and take four bytes each, so two default steps
  // are read. The third finds no data, and Load gives up long before the stated count.
  EXPECT_EQ(sprite->GetProcessList().GetCount(), 2u);
}

TEST_F(ConstructionSpriteTest, DumpListsEveryStepUnderItsNumber) {
  auto sprite = MakeConstructionSprite(&maker_);
  sprite->AddCreateSurface(4, 3);
  sprite->SetSurfaceArea(1, 2, 3, 4);
  std::string out;
  // The sprite has not been built; the dump needs only the list and the area.
  ASSERT_TRUE(sprite->DumpText("P", out));
  // Steps are numbered from 1, and each level adds one "*\t" after the caller's prefix. The
  // heading and the area line stand at the outer level, the area after the steps as in the record.
  EXPECT_EQ(out, common::TextFromUtf8("P手順リスト\r\n"
                                      "P*\t手順1\r\n"
                                      "P*\t*\tコマンド = 0\r\n"
                                      "P*\t*\t補間タイプ = 1\r\n"
                                      "P*\t*\t元矩形 = [0, 0, 0, 0]\r\n"
                                      "P*\t*\t先矩形 = [0, 0, 0, 0, 4, 3]\r\n"
                                      "P*\t*\t色１ = [0, 0, 0, 0]\r\n"
                                      "P*\t*\t色２ = [0, 0, 0]\r\n"
                                      "P*\t*\t文字間隔 = 0\r\n"
                                      "P*\t*\t行間隔 = 0\r\n"
                                      "P*\t*\tフォントタイプ = 0\r\n"
                                      "P*\t*\tフォントサイズ = 16\r\n"
                                      "P*\t*\tフォント色 = [255, 255, 255]\r\n"
                                      "P*\t*\tフォント太さ = 0.000000\r\n"
                                      "P*\t*\tフォント縁取り = 0.000000\r\n"
                                      "P*\t*\tフォント縁取り色 = [0, 0, 0]\r\n"
                                      "P*\t*\tテキスト = \"\"\r\n"
                                      "P*\t*\tＣＧ名 = \"\"\r\n"
                                      "P*\t*\t全体 = 0\r\n"
                                      "Pサーフェイスエリア = [1, 2, 3, 4]\r\n"));
}

TEST_F(ConstructionSpriteTest, TreeReadsTheStepsBuildsAndSetsTheArea) {
  using kindtest::Ints;
  using kindtest::T;
  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode create;
  // The group names play no part in this test's result: "a" and "b" are read as steps in the order
  // in which they stand in the list.
  create.name = "a";
  create.Add(Entry(T("コマンド"), ExValue::Int(0)));
  // All six elements are given because the size is in the last two: 40 x 30.
  create.Add(Entry(T("先矩形"), Ints({0, 0, 0, 0, 40, 30})));
  testsupport::ExNode fill;
  fill.name = "b";
  fill.Add(Entry(T("コマンド"), ExValue::Int(3)));
  fill.Add(Entry(T("先矩形"), Ints({0, 0, 0, 0, 5, 5})));
  // Red, green and blue only; the fill itself uses no alpha.
  fill.Add(Entry(T("色１"), Ints({0, 0, 255})));
  testsupport::ExNode full;
  full.Add(testsupport::Group(T("手順リスト"), {create, fill}));
  full.Add(Entry(T("サーフェイスエリア"), Ints({2, 3, 10, 20})));
  testsupport::ExNode none;
  none.Add(Entry(T("サーフェイスエリア"), Ints({2, 3, 10, 20})));
  const kindtest::Trees trees({{"Full", full}, {"None", none}});
  ASSERT_TRUE(trees.ok());

  auto sprite = MakeConstructionSprite(&maker_);
  // An area from before the load, so that the values from the tree have something to replace.
  sprite->SetSurfaceArea(1, 1, 1, 1);
  ASSERT_TRUE(sprite->LoadFromTree(0, trees.Node("Full")));
  ASSERT_EQ(sprite->GetProcessList().GetCount(), 2u);
  EXPECT_EQ(sprite->GetProcess(0).destRect.width, 40);
  EXPECT_EQ(sprite->GetProcess(1).color1.b, 255);
  // The key is absent, so the value is 0 and not the 1 of a default step.
  EXPECT_EQ(sprite->GetProcess(1).interpolationType, 0);
  ASSERT_TRUE(sprite->HasSurface());
  // The last pixel of the 5 x 5 fill, blue and opaque. Build was not called here: loading the tree
  // draws the picture.
  EXPECT_EQ(ConstructionPixel(sprite->holder().PeekSurface(), 4, 4), 0x0000FFFFu);
  EXPECT_TRUE(sprite->GetSurfaceArea().IsEqual(common::CRect(2, 3, 10, 20)));

  // No step list: the list empties, the old picture stays; no area key: the area is cleared.
  ISurface* before = sprite->holder().PeekSurface();
  ASSERT_TRUE(sprite->LoadFromTree(0, trees.Node("None")));
  EXPECT_EQ(sprite->GetProcessList().GetCount(), 0u);
  EXPECT_EQ(sprite->holder().PeekSurface(), before);
  // No tree has this name. The load still succeeds and treats each key as absent, which clears the
  // area set just before.
  ASSERT_TRUE(sprite->LoadFromTree(0, trees.Node("Missing")));
  EXPECT_TRUE(sprite->GetSurfaceArea().IsEqual(common::CRect(0, 0, 0, 0)));
  // The cleared area shows the whole surface again, and 40 is the width of the picture that
  // survived both loads.
  EXPECT_EQ(sprite->GetWidth(), 40);
}

TEST_F(ConstructionSpriteTest, KindFactoryRowAndPartsFactoryMaker) {
  partsengine::CLLPartsFactory factory(nullptr, nullptr);
  // The factory supplies a surface maker even though both of its arguments are null.
  ASSERT_NE(factory.GetSurfaceMaker(), nullptr);
  EXPECT_TRUE(partsengine::IsSpriteKindBuilt(partsengine::kSpriteConstruction));
  partsengine::SpriteMakeContext context;
  context.surfaceMaker = factory.GetSurfaceMaker();
  auto made =
      common::AdoptRef(partsengine::CreateSpriteOfType(partsengine::kSpriteConstruction, context));
  // Must hold before the static_cast below, which does not check the type itself.
  ASSERT_EQ(made->GetType(), 18u);
  auto* construction = static_cast<CConstructionSprite*>(made.get());
  EXPECT_EQ(construction->GetMaker(), factory.GetSurfaceMaker());
  construction->AddCreateSurface(3, 2);
  EXPECT_TRUE(construction->Build());
  EXPECT_EQ(construction->GetWidth(), 3);
  std::vector<pirrow::CSprite*> surfaces;
  construction->CollectSurfaces(surfaces);
  ASSERT_EQ(surfaces.size(), 1u);
  // The sprite handed to the collector is the holder's own, not a copy, so it is good only as long
  // as the holder keeps it.
  EXPECT_EQ(surfaces[0], construction->holder().GetSprite());
  // Gives up the reference; `construction` and the pointer in `surfaces` must not be used after
  // this.
  made.reset();

  // A part made with the factory's services hands the maker to its construction sprites.
  const auto part = common::AdoptRef(new partsengine::CLLParts(
      5, factory.GetSoundManager(), factory.GetFlatEngine(), factory.GetSurfaceMaker()));
  CConstructionSprite* state2 = part->GetSpriteAs<CConstructionSprite>(2);
  ASSERT_NE(state2, nullptr);
  EXPECT_EQ(state2->GetType(), 18u);
  // The same pointer, not just some maker: sprites share cached surfaces only through a common
  // maker.
  EXPECT_EQ(state2->GetMaker(), factory.GetSurfaceMaker());
}

}  // namespace

namespace {

// A button-like look (gradient face, outline, a pasted CG corner) built by the sprite and drawn
// by the sprite engine on the real renderer: the captured frame shows the built pixels exactly.
TEST(ConstructionSpriteRender, ButtonLookReadsBackPixelExact) {
  testsupport::PartsWorld world;
  // Red grows by 30 per column and green by 20 per row, so each pixel of the corner is different
  // and a shifted or mirrored copy is noticed. The largest values, 32 + 150 and 64 + 100, still
  // fit into a byte and do not spill into the next channel.
  ASSERT_TRUE(world.StartCG({{"corner", PartsPicture::FromPixels(6, 6, [](int32_t x, int32_t y) {
                                return uint32_t(0x20 + 30 * x) << 24 |
                                       uint32_t(0x40 + 20 * y) << 16 | 0x8000u | 0xFFu;
                              })}}));
  ASSERT_TRUE(world.StartSprites());
  CConstructionSurfaceMaker maker;
  auto button = MakeConstructionSprite(&maker);
  button->AddCreateSurface(48, 20);
  // The order of the steps matters: the gradient covers the whole face, the outline is drawn over
  // it, and the corner comes last and hides the upper left part of the outline.
  button->AddGradient(48, 20, 40, 60, 200, 10, 20, 90);
  button->AddDrawRect(0, 0, 48, 20, 250, 250, 250);
  button->AddCopyCG("corner", 6, 6, 6, 6);
  ASSERT_TRUE(button->Build());
  ISurface* built = button->holder().PeekSurface();
  ASSERT_NE(built, nullptr);

  partsengine::PartValues values;
  // The position must agree with the offset of 30 and 40 used when the frame is read back.
  values.posX = 30;
  values.posY = 40;
  values.textureFiltering = 0;
  const partsengine::CPartsProjection root(testsupport::kPartsScreenWidth,
                                           testsupport::kPartsScreenHeight);
  button->Draw(partsengine::CPartsProjection::MakeChild(root, values));
  button->QueuePrepare();
  const auto frame = common::AdoptRef(world.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < 20; ++y) {
    // The frame's alpha byte is forced to 0xFF and so is not compared, but the built pixel is used
    // as it is and must be opaque to match.
    for (int32_t x = 0; x < 48; ++x) {
      // Opaque everywhere, so the colour shows unchanged.
      ASSERT_EQ(ConstructionPixel(frame.get(), 30 + x, 40 + y) | 0xFFu,
                ConstructionPixel(built, x, y))
          << x << "," << y;
    }
  }
  // Spot values from the steps: outline, a gradient row, the pasted corner.
  EXPECT_EQ(ConstructionPixel(built, 0, 10), 0xFAFAFAFFu);
  // Row 10 of 20 is half way to the end colour: 40 - 15 = 25, 60 - 20 = 40 and 200 - 55 = 145. The
  // distance is divided by the full height; dividing by 19 would give a green of 39.
  EXPECT_EQ(ConstructionPixel(built, 20, 10), uint32_t(40 + 10 * -30 / 20) << 24 |
                                                  uint32_t(60 + 10 * -40 / 20) << 16 |
                                                  uint32_t(200 + 10 * -110 / 20) << 8 | 0xFFu);
  // Inside the corner at x 2, y 3: red is 32 + 2 * 30 = 92 and green 64 + 3 * 20 = 124.
  EXPECT_EQ(ConstructionPixel(built, 2, 3),
            uint32_t(0x20 + 60) << 24 | uint32_t(0x40 + 60) << 16 | 0x8000u | 0xFFu);
}

}  // namespace
