// Key-frame evaluation per value type and mode, and the ".mpr" material animation of a motion:
// its definitions, its stops and its messages.
#include "engine3d/motion_render/key_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/motion_render/motion_data.h"
#include "tests/support/mot_writer.h"
#include "tests/support/notice_capture.h"

namespace {

using teskengine::CFrameAddColor;
using teskengine::CFrameIndex;
using teskengine::CFrameMulAlpha;
using teskengine::CFrameMulColor;
using teskengine::CMotionData;
using teskengine::EvaluateAddColorKeys;
using teskengine::EvaluateIndexKeys;
using teskengine::EvaluateMulAlphaKeys;
using teskengine::EvaluateMulColorKeys;
using teskengine::KeyTrack;
using teskengine::ResetErrorLogMainThread;
using teskengine::ShowQueuedErrors;

// A key is written as frame, mode, value. The cases here expect modes 1 and 2 to blend linearly
// towards the next key, and modes 0 and 7 to hold.
TEST(KeyFrames, EvaluationFollowsTheEarlierKeysMode) {
  // At frame 5 the first pair gives 1 + (0.5 - 1) x 5 / 10 = 0.75. At frame 25 the pair is the
  // second key of frame 20 and the key of 30: 0.25 + 0.75 x 5 / 10 = 0.625. The 0 of the first key
  // at frame 20 must not show in either place.
  const KeyTrack<CFrameMulAlpha> alpha = {{0, 1, CFrameMulAlpha(1.0f)},
                                          {10, 0, CFrameMulAlpha(0.5f)},
                                          {20, 2, CFrameMulAlpha(0.0f)},
                                          {20, 1, CFrameMulAlpha(0.25f)},
                                          {30, 1, CFrameMulAlpha(1.0f)}};
  const struct {
    float frame, alpha;
  } alphaCases[] = {
      {-3, 1.0f},    // before the first key: the first value
      {0, 1.0f},     // on a key
      {5, 0.75f},    // mode 1: linear
      {15, 0.5f},    // mode 0: holds until the next key
      {20, 0.25f},   // two keys of one frame: the later is the last at or before
      {25, 0.625f},  // from the second key of frame 20 towards 30
      {30, 1.0f},    // the last key
      {1e9f, 1.0f},  // far beyond
      {std::nanf(""), 1.0f},
  };
  for (const auto& c : alphaCases) {
    SCOPED_TRACE(c.frame);
    EXPECT_FLOAT_EQ(EvaluateMulAlphaKeys(alpha, c.frame), c.alpha);
  }

  // Frame 1 lies a quarter of the way to 4, so r rises from 0 to 0.25, b falls from 1 to 0.75 and
  // g, equal in both keys, stays.
  const KeyTrack<CFrameMulColor> mul = {{0, 2, CFrameMulColor(0, 0.5f, 1, 0)},
                                        {4, 1, CFrameMulColor(1, 0.5f, 0, 1)}};
  const CFrameMulColor m = EvaluateMulColorKeys(mul, 1);
  EXPECT_FLOAT_EQ(m.r, 0.25f);
  EXPECT_FLOAT_EQ(m.g, 0.5f);
  EXPECT_FLOAT_EQ(m.b, 0.75f);
  EXPECT_FLOAT_EQ(m.a, 0.25f);
  const KeyTrack<CFrameAddColor> add = {{0, 7, CFrameAddColor(0.5f, 0, 0, 0)},
                                        {4, 1, CFrameAddColor(1, 1, 1, 1)}};
  // This close to the next key the two readings are far apart: a linear blend would give 0.5 + 0.5
  // x 3.9 / 4 = 0.9875.
  EXPECT_FLOAT_EQ(EvaluateAddColorKeys(add, 3.9f).r, 0.5f);  // mode 7 holds
  EXPECT_FLOAT_EQ(EvaluateAddColorKeys(add, 4).g, 1.0f);

  // Empty tracks give the neutral values.
  const CFrameMulColor none = EvaluateMulColorKeys({}, 3);
  EXPECT_EQ(none.r, 1.0f);
  EXPECT_EQ(none.a, 1.0f);
  EXPECT_EQ(EvaluateAddColorKeys({}, 3).r, 0.0f);
  EXPECT_EQ(EvaluateAddColorKeys({}, 3).a, 0.0f);
  EXPECT_EQ(EvaluateMulAlphaKeys({}, 3), 1.0f);
  EXPECT_EQ(EvaluateIndexKeys({}, 3), 0);

  // Index tracks hold.
  const KeyTrack<CFrameIndex> index = {{0, 0, CFrameIndex(0)}, {10, 0, CFrameIndex(3)}};
  // A linear blend would give 2.97, an index that no key holds.
  EXPECT_EQ(EvaluateIndexKeys(index, 9.9f), 0);
  EXPECT_EQ(EvaluateIndexKeys(index, 10), 3);
  EXPECT_EQ(EvaluateIndexKeys(index, -5), 0);
  EXPECT_EQ(index[0].link, -1);
}

class Mpr : public testing::Test {
 protected:
  void SetUp() override {
    // With the main thread forgotten, errors are queued, which lets Messages() collect them later.
    // What earlier tests left in the queue is shown into a capture that is thrown away; the
    // capture must exist before the queue is shown.
    ResetErrorLogMainThread();
    testsupport::NoticeCapture drop;
    ShowQueuedErrors();
    motion_ = new CMotionData("hero/walk", nullptr);
  }
  void TearDown() override { motion_->Release(); }
  bool Parse(const std::string& text) { return motion_->ParseMPR(text.data(), text.size()); }
  // Showing the queue also empties it, so each call returns just what has come in since the last
  // one. The tests rely on this to count messages per step.
  std::vector<std::string> Messages() {
    testsupport::NoticeCapture capture;
    ShowQueuedErrors();
    std::vector<std::string> texts;
    for (const std::string& n : capture.Notices()) {
      texts.push_back(testsupport::DecodeNoticeText(n));
    }
    return texts;
  }
  CMotionData* motion_ = nullptr;
};

TEST_F(Mpr, DefinitionsFillTheirTracksSorted) {
  // The frame comes first in each bracket, then the values. A "Mesh" line sets the name under
  // which the mesh definitions after it are filed; the MeshMulAlpha above it still goes to the
  // empty name.
  ASSERT_TRUE(Parse("ObjectMulAlpha = (10, 0.5)\n"
                    "ObjectMulAlpha = (0, 1)\n"
                    "ObjectMulDiffuse = (0, 1, 0.5, 0.25)\n"
                    "ObjectAddAmbient = (3, 0.1, 0.2, 0.3)\n"
                    "MeshMulAlpha = (0, 0.5)\n"
                    "Mesh = \"body\"\n"
                    "MeshMulDiffuse = (5, 1, 1, 1)\n"
                    "MeshMulDiffuse = (5, 0, 0, 0)\n"
                    "MeshMulDiffuse = (2, 0.5, 0.5, 0.5)\n"
                    "MeshAddAmbient = (1, 1, 2, 3)\n"
                    "MeshTextureAnime = (10, 3)\n"
                    "MeshTextureAnime = (0, 0)\n"));
  ASSERT_EQ(motion_->objectAlpha.size(), 2u);
  EXPECT_EQ(motion_->objectAlpha[0].frame, 0);
  // 0.75 needs both the sort (0 before 10) and a linear mode, though the text names no mode.
  EXPECT_FLOAT_EQ(EvaluateMulAlphaKeys(motion_->objectAlpha, 5), 0.75f);
  EXPECT_FLOAT_EQ(EvaluateMulAlphaKeys(motion_->objectAlpha, 20), 0.5f);
  EXPECT_FLOAT_EQ(EvaluateMulAlphaKeys(motion_->objectAlpha, -3), 1.0f);
  ASSERT_EQ(motion_->objectDiffuse.size(), 1u);
  EXPECT_EQ(motion_->objectDiffuse[0].mode, 1);
  EXPECT_EQ(motion_->objectDiffuse[0].value.g, 0.5f);
  EXPECT_EQ(motion_->objectDiffuse[0].value.a, 0.0f);  // colours get 0 as their fourth
  EXPECT_EQ(motion_->objectAmbient[0].value.b, 0.3f);
  // Before any "Mesh": the mesh with the empty name.
  ASSERT_EQ(motion_->meshAlpha.count(""), 1u);
  EXPECT_EQ(motion_->meshAlpha.count("body"), 0u);
  const auto& diffuse = motion_->meshDiffuse.at("body");
  ASSERT_EQ(diffuse.size(), 3u);
  // Frames written as 5, 5, 2 come out as 2, 5, 5. The sort must be stable, or the two keys of
  // frame 5 could swap and change which value counts from there on.
  EXPECT_EQ(diffuse[0].frame, 2);
  // Two keys of frame 5 keep their file order.
  EXPECT_EQ(diffuse[1].value.r, 1.0f);
  EXPECT_EQ(diffuse[2].value.r, 0.0f);
  EXPECT_EQ(motion_->meshAmbient.at("body")[0].value.b, 3.0f);
  const auto& texture = motion_->meshTexture.at("body");
  EXPECT_EQ(texture[0].mode, 0);
  EXPECT_EQ(EvaluateIndexKeys(texture, 9.9f), 0);
  EXPECT_EQ(EvaluateIndexKeys(texture, 10), 3);
  EXPECT_TRUE(Messages().empty());
}

// A value of the wrong kind or count stops the parse without a message; an unknown name stops it
// with one that quotes the name.
TEST_F(Mpr, BadDefinitionsStopTheParse) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> messages;
  } cases[] = {
      {"float frame", "ObjectMulAlpha = (1.5, 1)", {}},
      {"too few values", "ObjectMulDiffuse = (0, 1, 1)", {}},
      {"too many values", "ObjectMulAlpha = (0, 1, 2)", {}},
      {"string for a number", "MeshAddAmbient = (0, \"x\", 1, 1)", {}},
      {"float texture index", "MeshTextureAnime = (0, 1.0)", {}},
      {"mesh name not a string", "Mesh = 3", {}},
      {"unknown name", "Foo = 1", {"MPRデータに解析できない定義名【 Foo 】が現れました\n"}},
      {"names are case-sensitive", "objectmulalpha = (0, 1)",
       {"MPRデータに解析できない定義名【 objectmulalpha 】が現れました\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one motion, so the keys of the case before must go, or the count of two
    // below would not hold.
    motion_->Clear();
    // Two good keys stand before the bad line and one behind it. A sort would have put frame 1 in
    // front of 9, and reading on would have added a third key.
    EXPECT_FALSE(Parse("ObjectMulAlpha = (9, 0.5)\nObjectMulAlpha = (1, 1)\n" + c.text +
                       "\nObjectMulAlpha = (0, 0)"));
    // The keys before the stop stay, in file order and unsorted; nothing after it is read.
    ASSERT_EQ(motion_->objectAlpha.size(), 2u);
    EXPECT_EQ(motion_->objectAlpha[0].frame, 9);
    EXPECT_EQ(Messages(), c.messages);
  }
  // A text the property parser refuses: its own message, then the motion's.
  motion_->Clear();
  EXPECT_FALSE(Parse("ObjectMulAlpha = (0, 1"));
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("MPRデータの解析に失敗しました"), std::string::npos) << messages[0];
}

// The result of Load follows the motion bytes alone: a bad material text adds a message, but the
// bone is there and the answer is still true.
TEST_F(Mpr, AFailedMaterialParseLeavesTheMotionLoaded) {
  testsupport::MotDesc desc;
  desc.frameCount = 1;
  desc.tracks = {{"root", 1, -1, {testsupport::MotKeyDesc{}}}};
  const std::vector<uint8_t> mot = testsupport::BuildMOT(desc);
  const std::string bad = "Foo = 1";
  EXPECT_TRUE(motion_->Load({mot.data(), mot.size()},
                            {reinterpret_cast<const uint8_t*>(bad.data()), bad.size()}));
  EXPECT_EQ(motion_->GetBoneCount(), 1);
  EXPECT_EQ(Messages().size(), 1u);
  // An empty text is no material animation (and no message).
  EXPECT_TRUE(motion_->Load({mot.data(), mot.size()}, {}));
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
