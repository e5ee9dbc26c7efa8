// The loop CG sprite over frames ef001..ef004 (frame i is 10 + i pixels wide): the frame clock
// with its skipped first step, restarts, counts of 0 and beyond the limit, a frame that fails
// midway, Draw, the name list, the record, the dump and the tree.
#include "parts/core/loop_cg_sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "image/cg_manager.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/kind_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using kindtest::Owned;
using kindtest::T;
using partsengine::CLoopCGSprite;
using partsengine::CPartsProjection;
using partsengine::PartValues;
using testsupport::PartsPicture;

CPartsProjection LoopPart() {
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  PartValues part;
  part.posX = 40;
  part.posY = 30;
  return CPartsProjection::MakeChild(root, part);
}

class LoopCGSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    for (int32_t i = 1; i <= 4; ++i)
      pictures.emplace_back("ef00" + std::to_string(i), PartsPicture::Pattern(10 + i, 20));
    ASSERT_TRUE(world_.StartCG(pictures));
  }
  static uint32_t Loads() {
    const auto& c = cgmanager::GetCGManager()->GetCounters();
    return c.cacheHits + c.decodes;
  }
  testsupport::PartsWorld world_;
};

TEST_F(LoopCGSpriteTest, ClockSkipsTheFirstStepAndWraps) {
  Owned<CLoopCGSprite> s;
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 100));
  const struct {
    int32_t step;
    int32_t frame, elapsed, width;
  } steps[] = {
      {100000, 0, 0, 11},  // the first step after SetCG is dropped whatever its length
      {250, 2, 50, 13},
      {250, 1, 0, 12},  // 300 ms: three frames on from 2
      {0, 1, 0, 12},
      {-500, 1, 0, 12},  // a negative step counts as 0
      {99, 1, 99, 12},
      {1, 2, 0, 13},
      {INT_MAX, 2 + int32_t((int64_t(INT_MAX) / 100) % 4), int32_t(int64_t(INT_MAX) % 100), 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.step);
    s->ClearChanged();
    s->AdvanceTime(st.step);
    EXPECT_EQ(s->currentFrame(), st.frame % 4);
    EXPECT_EQ(s->elapsed(), st.elapsed);
    if (st.width != 0) {
      EXPECT_EQ(s->GetWidth(), st.width);
    }
  }
  // ResetTime skips the next step again but keeps the frame.
  const int32_t frame = s->currentFrame();
  s->ResetTime();
  s->AdvanceTime(1000);
  EXPECT_EQ(s->currentFrame(), frame);
  EXPECT_EQ(s->elapsed(), 0);
  s->AdvanceTime(100);
  EXPECT_EQ(s->currentFrame(), (frame + 1) % 4);
}

TEST_F(LoopCGSpriteTest, TimePerCGOfZeroOrLessNeverAdvances) {
  for (int32_t perFrame : {0, -100, INT_MIN}) {
    SCOPED_TRACE(perFrame);
    Owned<CLoopCGSprite> s;
    ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, perFrame));
    for (int32_t step : {0, 1000, 1000, INT_MAX}) s->AdvanceTime(step);
    EXPECT_EQ(s->currentFrame(), 0);
  }
}

TEST_F(LoopCGSpriteTest, SameValuesRestartWithoutLoading) {
  Owned<CLoopCGSprite> s;
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 100));
  s->AdvanceTime(0);
  s->AdvanceTime(250);
  ASSERT_EQ(s->currentFrame(), 2);
  const uint32_t before = Loads();
  s->ClearChanged();
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 100));
  EXPECT_EQ(Loads(), before);
  EXPECT_TRUE(s->IsChanged());
  EXPECT_EQ(s->currentFrame(), 0);
  EXPECT_EQ(s->elapsed(), 0);
  s->AdvanceTime(250);  // skipped again
  EXPECT_EQ(s->currentFrame(), 0);
  // Any other value reloads every frame.
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 50));
  EXPECT_EQ(Loads(), before + 4);
}

TEST_F(LoopCGSpriteTest, CountZeroShowsNothing) {
  Owned<CLoopCGSprite> s;
  for (int32_t count : {0, -3}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(s->SetCG("ef%03d", 1, count, 100));
    EXPECT_TRUE(s->frames().empty());
    EXPECT_FALSE(s->HasSurface());
    EXPECT_EQ(s->GetSurfaceNumber(), -1);
    EXPECT_FALSE(s->HitTest(40, 30, LoopPart(), false));
    EXPECT_EQ(s->GetWidth(), 0);
    s->AdvanceTime(0);
    s->AdvanceTime(500);
    s->Draw(LoopPart());
    EXPECT_EQ(s->currentFrame(), 0);
  }
}

TEST_F(LoopCGSpriteTest, FrameFailingMidwayLeavesAnIndexThatIsChecked) {
  Owned<CLoopCGSprite> s;
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 100));
  s->AdvanceTime(0);
  s->AdvanceTime(350);
  ASSERT_EQ(s->currentFrame(), 3);
  // ef003 and ef004 load, ef005 does not: the two stay, the stored values do not change.
  EXPECT_FALSE(s->SetCG("ef%03d", 3, 4, 50));
  ASSERT_EQ(s->frames().size(), 2u);
  EXPECT_EQ(s->GetStartNumber(), 1);
  EXPECT_EQ(s->GetCount(), 4);
  EXPECT_EQ(s->GetTimePerCG(), 100);
  EXPECT_EQ(s->currentFrame(), 3);
  // Frame 3 names no frame now.
  EXPECT_EQ(s->GetWidth(), 0);
  EXPECT_EQ(s->GetHeight(), 0);
  EXPECT_EQ(s->GetSurfaceNumber(), -1);
  EXPECT_FALSE(s->HitTest(41, 31, LoopPart(), false));
  s->Draw(LoopPart());
  for (const auto& frame : s->frames()) EXPECT_FALSE(frame->GetSprite()->visible);
  // The next step brings the index back into the list: (3 + 1) mod 2.
  s->AdvanceTime(100);
  EXPECT_EQ(s->currentFrame(), 0);
  EXPECT_EQ(s->GetWidth(), 13);

  // Counts beyond the limit fail before anything is loaded.
  const uint32_t before = Loads();
  EXPECT_FALSE(s->SetCG("ef%03d", 1, partsengine::kMaxLoopCGFrames + 1, 100));
  EXPECT_FALSE(s->SetCG("ef%03d", 1, INT_MAX, 100));
  EXPECT_EQ(Loads(), before);
  EXPECT_EQ(s->frames().size(), 2u);
}

TEST_F(LoopCGSpriteTest, DrawMovesEveryFrameAndShowsTheCurrentOne) {
  Owned<CLoopCGSprite> s;
  ASSERT_TRUE(s->SetCG("ef%03d", 1, 4, 100));
  s->SetSurfaceArea(2, 3, 5, 6);
  s->AdvanceTime(0);
  s->AdvanceTime(100);
  s->Draw(LoopPart());
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const pirrow::CSprite& sprite = *s->frames()[i]->GetSprite();
    EXPECT_EQ(sprite.visible, i == 1);
    EXPECT_NEAR(sprite.pixelCorners[0].x, 40, 1e-3);
    EXPECT_NEAR(sprite.pixelCorners[0].y, 30, 1e-3);
    EXPECT_FLOAT_EQ(sprite.texCoords[0][0], 2);
    EXPECT_FLOAT_EQ(sprite.texCoords[3][1], 9);
  }
  EXPECT_EQ(s->GetWidth(), 5);
  EXPECT_TRUE(s->HitTest(41, 31, LoopPart(), false));
  EXPECT_FALSE(s->HitTest(46, 31, LoopPart(), false));
  std::vector<pirrow::CSprite*> sprites;
  s->CollectSurfaces(sprites);
  ASSERT_EQ(sprites.size(), 4u);
  EXPECT_EQ(sprites[2], s->frames()[2]->GetSprite());
}

TEST_F(LoopCGSpriteTest, NameListAppliesTheNameFormat) {
  const struct {
    const char* name;
    int32_t start, count;
    std::vector<std::string> want;
  } cases[] = {
      {"ef%03d", 1, 3, {"ef001", "ef002", "ef003"}},
      {"ef004", 7, 2, {"ef004", "ef004"}},  // no conversion: the same CG for every frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<CLoopCGSprite> s;
    ASSERT_TRUE(s->SetCG(c.name, c.start, c.count, 10));
    std::vector<std::string> names{"kept"};
    s->GetCGNameList(names);
    names.erase(names.begin());
    EXPECT_EQ(names, c.want);
  }
  // Names with other conversions are literal names: they load nothing and touch nothing.
  for (const char* hostile : {"%s%s%s", "%n%n", "%d%d", "%x%p"}) {
    Owned<CLoopCGSprite> s;
    EXPECT_FALSE(s->SetCG(hostile, 1, 2, 10)) << hostile;
  }
}

testsupport::LeBytes LoopRecord(int32_t count) {
  testsupport::LeBytes b;
  b.Text("ef%03d").I32(2).I32(count).I32(80).I32(1).I32(2).I32(3).I32(4);
  return b;
}

TEST_F(LoopCGSpriteTest, RecordDumpAndTree) {
  const std::vector<uint8_t> record = LoopRecord(3).bytes;
  Owned<CLoopCGSprite> s;
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(s->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(s->GetCGName(), "ef%03d");
  EXPECT_EQ(s->GetStartNumber(), 2);
  EXPECT_EQ(s->GetCount(), 3);
  EXPECT_EQ(s->GetTimePerCG(), 80);
  EXPECT_EQ(s->frames().size(), 3u);
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(1, 2, 3, 4)));
  EXPECT_EQ(kindtest::SavedRecord(*s), record);
  // A frame beyond the archive fails the load.
  const std::vector<uint8_t> tooMany = LoopRecord(4).bytes;
  Owned<CLoopCGSprite> failed;
  fileimage::CFileImageAnalyser failedReader(tooMany);
  EXPECT_FALSE(failed->Load(0, failedReader));
  kindtest::ExpectEveryCutFails<CLoopCGSprite>(record);

  std::string dump;
  ASSERT_TRUE(s->DumpText("*\t", dump));
  EXPECT_EQ(dump, "*\t" + T("ＣＧ名") + " = \"ef%03d\"\r\n*\t" + T("開始番号") + " = 2\r\n*\t" +
                      T("枚数") + " = 3\r\n*\t" + T("表示ミリ秒") + " = 80\r\n*\t" +
                      T("サーフェイスエリア") + " = [1, 2, 3, 4]\r\n");

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode node;
  node.Add(Entry(T("ＣＧ名"), ExValue::String("ef%03d")));
  node.Add(Entry(T("開始番号"), ExValue::Int(3)));
  node.Add(Entry(T("枚数"), ExValue::Int(2)));
  node.Add(Entry(T("表示ミリ秒"), ExValue::Int(40)));
  node.Add(Entry(T("サーフェイスエリア"), kindtest::Ints({0, 0, 4, 4})));
  testsupport::ExNode bad = node;
  bad.children[2] = Entry(T("枚数"), ExValue::Int(3));  // ef005 does not exist
  kindtest::Trees trees({{"loop", node}, {"bad", bad}});
  ASSERT_TRUE(trees.ok());
  Owned<CLoopCGSprite> fromTree;
  EXPECT_TRUE(fromTree->LoadFromTree(0, trees.Node("loop")));
  EXPECT_EQ(fromTree->frames().size(), 2u);
  EXPECT_EQ(fromTree->GetTimePerCG(), 40);
  EXPECT_EQ(fromTree->GetWidth(), 4);
  Owned<CLoopCGSprite> badTree;
  EXPECT_FALSE(badTree->LoadFromTree(0, trees.Node("bad")));
  // A missing node reads as an empty name and a count of 0, which succeeds.
  Owned<CLoopCGSprite> empty;
  EXPECT_TRUE(empty->LoadFromTree(0, trees.Node("missing")));
}

}  // namespace
