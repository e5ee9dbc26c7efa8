// The TeskEngine motion and model functions (54 to 104) through the dispatch over real models: a
// skinned two-bone strip playing its motion in each mode, blending and swapping, bone world
// positions against a double-precision reference, the object and bone queries of a model with
// two objects and three bones, the bone index table, and the skeleton save written whole and read
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/core/scene/motion_state.h"
#include "engine3d/motion_render/skeleton.h"
#include "engine3d/particles/tests/tesk_model_fixture.h"
#include "tests/support/bon_writer.h"
#include "tests/support/file_size_limit.h"

namespace {

using teskengine::CMotionState;
using teskengine::CSceneInstance;
using teskmodeltest::TeskModelWorld;
using testsupport::TeskCall;
using testsupport::TextSlot;

constexpr double kPi = 3.14159265358979323846;

// A motion of the strip over `frames` frames: the root still, the joint turned about Z by
// `startDegrees` + `degreesPerFrame` x frame.
std::vector<uint8_t> BendMotion(uint32_t frames, float degreesPerFrame, float startDegrees = 0) {
  testsupport::MotDesc d;
  d.frameCount = frames;
  testsupport::MotTrackDesc root{"Root", 0, -1, {}};
  testsupport::MotTrackDesc joint{"joint", 1, 0, {}};
  for (uint32_t f = 0; f < frames; ++f) {
    root.keys.push_back({});
    testsupport::MotKeyDesc k;
    const double half = (startDegrees + double(degreesPerFrame) * f) * kPi / 360.0;
    k.translation[0] = motiontest::Inches(1.0f);
    k.rotation[2] = float(std::sin(half));
    k.rotation[3] = float(std::cos(half));
    joint.keys.push_back(k);
  }
  d.tracks = {root, joint};
  return testsupport::BuildMOT(d);
}

class TeskMotion : public TeskModelWorld {
 protected:
  // The strip as model "hero" with motion "bend" (11 frames, 9 degrees each) and "still" (the
  // joint at 90 degrees throughout); a type-2 instance of it, its number.
  int32_t Hero() {
    Loose("hero/hero.pol", testsupport::WritePol(motiontest::StripDesc()));
    Loose("hero/bend.mot", BendMotion(11, 9.0f));
    Loose("hero/still.mot", BendMotion(1, 0.0f, 90.0f));
    return Make(CSceneInstance::kSkinnedMerged, "hero");
  }
  static uint64_t Float1(int32_t number, int32_t n, float value) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Float(value).Run(number));
    return call.result;
  }
  static uint64_t Float2(int32_t number, int32_t n, float a, float b) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Float(a).Float(b).Run(number));
    return call.result;
  }
  // Function 103 on bone `bone` and the point; the three cells.
  static std::vector<float> WorldPos(int32_t n, int32_t bone, float x, float y, float z,
                                     uint64_t* result = nullptr) {
    std::vector<float> cells(3, -99.0f);
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(bone).Float(x).Float(y).Float(z).FloatCell(&cells[0])
                    .FloatCell(&cells[1]).FloatCell(&cells[2]).Run(103));
    if (result != nullptr) *result = call.result;
    return cells;
  }
};

// Each mode through the dispatch follows the motion state's own rule step by step; the frame and
// mode getters answer what a state advanced directly holds.
TEST_F(TeskMotion, EachModePlaysAsTheMotionStateAdvances) {
  const int32_t n = Hero();
  ASSERT_EQ(WithText(54, n, "bend").result, 1u);
  struct Case {
    const char* what;
    int32_t mode;
    float begin, end, loopBegin, loopEnd, start;
  };
  const Case cases[] = {
      {"still", CMotionState::kStopped, 0, 10, 0, 10, 2},
      {"once", CMotionState::kPlayOnce, 0, 10, 0, 10, 1},
      {"once from a late frame", CMotionState::kPlayOnce, 2, 8, 0, 10, 7},
      {"loop", CMotionState::kLoop, 0, 10, 2, 6, 1},
  };
  const uint32_t steps[] = {100, 50, 100, 200, 33, 100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Ints(58, {0, n, c.mode}).result, 1u);
    ASSERT_EQ(Float2(60, n, c.begin, c.end), 1u);
    ASSERT_EQ(Float2(61, n, c.loopBegin, c.loopEnd), 1u);
    ASSERT_EQ(Float1(59, n, c.start), 1u);
    CMotionState expected;
    expected.mode = c.mode;
    expected.begin = c.begin;
    expected.end = c.end;
    expected.loopBegin = c.loopBegin;
    expected.loopEnd = c.loopEnd;
    expected.frame = c.start;
    for (uint32_t ms : steps) {
      Advance(ms);
      expected.Update(int32_t(ms), 30.0f);
      EXPECT_EQ(Ints(56, {0, n}).ResultInt(), expected.mode) << ms;
      EXPECT_EQ(Ints(57, {0, n}).ResultFloat(), expected.frame) << ms;
    }
  }
  // The speed scales the advance: 60 frames a second moves 6 frames in 100 ms.
  EXPECT_EQ(Ints(97, {0, n}).ResultFloat(), 30.0f);
  ASSERT_EQ(Float1(98, n, 60.0f), 1u);
  EXPECT_EQ(Ints(97, {0, n}).ResultFloat(), 60.0f);
  ASSERT_EQ(Ints(58, {0, n, CMotionState::kLoop}).result, 1u);
  ASSERT_EQ(Float2(61, n, 0, 10), 1u);
  ASSERT_EQ(Float1(59, n, 0.0f), 1u);
  Advance(100);
  EXPECT_FLOAT_EQ(Ints(57, {0, n}).ResultFloat(), 6.0f);
}

// The bent tip at a chosen frame: bone 1's world position of a point in its space equals the
// double-precision pose (turned about Z at the joint x = 1), moved by the instance's position.
TEST_F(TeskMotion, BoneWorldPositionsFollowThePose) {
  const int32_t n = Hero();
  uint64_t ok = 0;
  ASSERT_EQ(WithText(54, n, "bend").result, 1u);
  ASSERT_EQ(Ints(58, {0, n, CMotionState::kStopped}).result, 1u);
  ASSERT_EQ(Float2(60, n, 0, 10), 1u);
  TeskCall move;
  ASSERT_TRUE(move.Int(0).Int(n).Float(0.5f).Float(-1.0f).Float(2.0f).Run(11));
  // The pose of a standing motion at a chosen key frame.
  for (int32_t frame : {0, 3, 7, 10}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(Float1(59, n, float(frame)), 1u);
    Advance(10);
    ASSERT_EQ(Ints(57, {0, n}).ResultFloat(), float(frame));
    const double theta = 9.0 * double(frame) * kPi / 180.0;
    const std::vector<float> tip = WorldPos(n, 1, 1.0f, 0.25f, 0.0f, &ok);
    EXPECT_EQ(ok, 1u);
    const double x = 1.0 + std::cos(theta) - 0.25 * std::sin(theta) + 0.5;
    const double y = std::sin(theta) + 0.25 * std::cos(theta) - 1.0;
    EXPECT_NEAR(tip[0], x, 2e-5);
    EXPECT_NEAR(tip[1], y, 2e-5);
    EXPECT_NEAR(tip[2], 2.0, 2e-5);
    // Bone 0 does not move: only the instance's position is added.
    const std::vector<float> root = WorldPos(n, 0, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(root[0], 1.5, 1e-6);
    EXPECT_NEAR(root[1], -1.0, 1e-6);
  }
  // A bone out of range gives the point back, and so does an instance without polygon data.
  EXPECT_EQ(WorldPos(n, 2, 4.0f, 5.0f, 6.0f, &ok), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(ok, 1u);
  EXPECT_EQ(WorldPos(n, -1, 4.0f, 5.0f, 6.0f, &ok), (std::vector<float>{4, 5, 6}));
  const int32_t bare = Make(0, "");
  EXPECT_EQ(WorldPos(bare, 0, 1.0f, 2.0f, 3.0f, &ok), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ok, 1u);
  // Only a missing instance fails, and leaves the cells alone.
  EXPECT_EQ(WorldPos(9, 0, 1.0f, 2.0f, 3.0f, &ok), (std::vector<float>{-99, -99, -99}));
  EXPECT_EQ(ok, 0u);
}

// Blend on: the pose is the current motion at its frame blended with the next at its frame by
// the rate; swap exchanges the motions with their states; clear empties the next state.
TEST_F(TeskMotion, BlendSwapAndClearOfTheNextMotion) {
  const int32_t n = Hero();
  CSceneInstance* hero = Instance(n);
  ASSERT_EQ(WithText(54, n, "bend").result, 1u);
  ASSERT_EQ(WithText(62, n, "still").result, 1u);
  EXPECT_EQ(Ints(69, {0, n}).result, 0u);
  ASSERT_EQ(Float1(67, n, 0.25f), 1u);
  ASSERT_EQ(Ints(68, {0, n, 1}).result, 1u);
  EXPECT_EQ(Ints(69, {0, n}).result, 1u);
  ASSERT_EQ(Ints(58, {0, n, CMotionState::kLoop}).result, 1u);
  ASSERT_EQ(Float2(60, n, 0, 10), 1u);
  ASSERT_EQ(Float2(61, n, 0, 10), 1u);
  ASSERT_EQ(Ints(63, {0, n, CMotionState::kPlayOnce}).result, 1u);
  ASSERT_EQ(Float2(65, n, 0, 4), 1u);
  ASSERT_EQ(Float2(66, n, 1, 3), 1u);
  ASSERT_EQ(Float1(64, n, 1.0f), 1u);
  Advance(100);
  EXPECT_EQ(hero->blendRate, 0.25f);
  EXPECT_EQ(hero->nextMotionState.frame, 4.0f) << "the next state advances beside the current";
  std::vector<math::Matrix> blended;
  EXPECT_NEAR(hero->motionState.frame, 3.0f, 1e-5f);
  ASSERT_TRUE(hero->GetMotion()->GetBlendedMatrixList(hero->GetNextMotion(), 0.25f,
                                                     hero->motionState.frame, 4.0f, blended));
  ASSERT_EQ(hero->GetBoneMatrices().size(), blended.size());
  for (size_t b = 0; b < blended.size(); ++b) {
    for (int k = 0; k < 16; ++k) EXPECT_EQ(hero->GetBoneMatrices()[b].m[k], blended[b].m[k]);
  }
  // Blend off: the plain pose of the current motion.
  ASSERT_EQ(Ints(68, {0, n, 0}).result, 1u);
  Advance(1);
  // Between key frames the pose is interpolated: near the exact turn, far from the blend's.
  const double theta = 9.0 * double(hero->motionState.frame) * kPi / 180.0;
  const std::vector<float> tip = WorldPos(n, 1, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(tip[0], 1.0 + std::cos(theta), 1e-3);
  EXPECT_NEAR(tip[1], std::sin(theta), 1e-3);

  // Swap: the state set for the next motion is now the current one, with its motion.
  TextSlot name;
  TeskCall names;
  ASSERT_TRUE(names.Int(0).Int(n).Text(&name).Run(142));
  EXPECT_EQ(name.text, "bend");
  const CMotionState before = hero->motionState;
  const CMotionState next = hero->nextMotionState;
  EXPECT_EQ(next.mode, CMotionState::kStopped) << "the single play ended at frame 4";
  ASSERT_EQ(Ints(72, {0, n}).result, 1u);
  EXPECT_EQ(Ints(56, {0, n}).ResultInt(), next.mode);
  EXPECT_EQ(Ints(57, {0, n}).ResultFloat(), 4.0f);
  EXPECT_EQ(hero->motionState.loopBegin, 1.0f);
  EXPECT_EQ(hero->nextMotionState.frame, before.frame);
  EXPECT_EQ(hero->nextMotionState.mode, CMotionState::kLoop);
  ASSERT_TRUE(names.Run(142));
  EXPECT_EQ(name.text, "still");
  // The joint of "still" stands at 90 degrees.
  ASSERT_EQ(Ints(58, {0, n, CMotionState::kStopped}).result, 1u);
  Advance(1);
  const std::vector<float> bent = WorldPos(n, 1, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(bent[0], 1.0, 2e-5);
  EXPECT_NEAR(bent[1], 1.0, 2e-5);
  // Clear: the next state goes back to zeros and its motion is gone.
  ASSERT_EQ(Ints(73, {0, n}).result, 1u);
  EXPECT_EQ(hero->GetNextMotion(), nullptr);
  EXPECT_EQ(hero->nextMotionState.mode, 0);
  EXPECT_EQ(hero->nextMotionState.frame, 0.0f);
  EXPECT_EQ(hero->nextMotionState.loopEnd, 0.0f);
  // The stored flag is kept apart.
  EXPECT_EQ(Ints(70, {0, n}).result, 0u);
  EXPECT_EQ(Ints(71, {0, n, 7}).result, 1u);
  EXPECT_EQ(Ints(70, {0, n}).result, 1u);
}

TEST_F(TeskMotion, LoadingAndExistenceOfMotions) {
  const int32_t n = Hero();
  EXPECT_EQ(WithText(55, n, "bend").result, 1u);
  EXPECT_EQ(WithText(55, n, "missing").result, 0u);
  // Loading a motion that is not there fails (reported), and leaves no motion.
  EXPECT_EQ(WithText(54, n, "missing").result, 0u);
  EXPECT_EQ(Instance(n)->GetMotion(), nullptr);
  EXPECT_EQ(WithText(102, n, "joint").ResultInt(), -1) << "no motion";
  // An instance without a model: no motion can be loaded and none exists.
  const int32_t bare = Make(CSceneInstance::kSkinnedMerged, "");
  EXPECT_EQ(WithText(55, bare, "bend").result, 0u);
  EXPECT_EQ(WithText(54, bare, "bend").result, 0u);
  EXPECT_EQ(WithText(62, bare, "bend").result, 0u);
  // The bone track search: exact names only.
  ASSERT_EQ(WithText(54, n, "bend").result, 1u);
  EXPECT_EQ(WithText(102, n, "Root").ResultInt(), 0);
  EXPECT_EQ(WithText(102, n, "joint").ResultInt(), 1);
  EXPECT_EQ(WithText(102, n, "Joint").ResultInt(), -1);
  EXPECT_EQ(WithText(102, n, "join").ResultInt(), -1);
  EXPECT_EQ(WithText(102, n, "").ResultInt(), -1);
}

// A model of two objects and three bones: counts, names in name order as their bytes stand,
// parents, and the misses.
TEST_F(TeskMotion, ObjectAndBoneQueriesOfAModel) {
  testsupport::PolDesc d = motiontest::StripDesc();
  testsupport::PolObjectDesc arm = d.objects[0];
  arm.name = "\xb1\xdb arm";  // engine-text bytes kept as they are
  d.objects.push_back(arm);
  testsupport::PolBoneDesc tip;
  tip.name = "tip";
  tip.id = 7;
  tip.parent = 1;
  d.bones.push_back(tip);
  Loose("pair/pair.pol", testsupport::WritePol(d));
  const int32_t n = Make(CSceneInstance::kSkinnedSeparate, "pair");
  EXPECT_EQ(Ints(74, {0, n}).ResultInt(), 2);
  EXPECT_EQ(Ints(99, {0, n}).ResultInt(), 3);
  auto text = [&](int32_t number, int32_t index, std::string* out) {
    TextSlot slot("unchanged");
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(index).Text(&slot).Run(number));
    *out = slot.text;
    return call.result;
  };
  std::string out;
  EXPECT_EQ(text(75, 0, &out), 1u);
  EXPECT_EQ(out, "strip(both)");
  EXPECT_EQ(text(75, 1, &out), 1u);
  EXPECT_EQ(out, "\xb1\xdb arm");
  for (int32_t bad : {2, -1}) {
    EXPECT_EQ(text(75, bad, &out), 0u);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(text(100, bad + 1, &out), bad == 2 ? 0u : 1u);
  }
  const char* bones[] = {"Root", "joint", "tip"};
  const int32_t parents[] = {-1, 0, 1};
  for (int32_t b = 0; b < 3; ++b) {
    EXPECT_EQ(text(100, b, &out), 1u);
    EXPECT_EQ(out, bones[b]);
    int32_t parent = -5;
    TeskCall call;
    ASSERT_TRUE(call.Int(0).Int(n).Int(b).IntCell(&parent).Run(101));
    EXPECT_EQ(call.result, 1u);
    EXPECT_EQ(parent, parents[b]);
  }
  EXPECT_EQ(text(100, 3, &out), 0u);
  EXPECT_EQ(out, "unchanged");
  int32_t parent = -5;
  TeskCall call;
  ASSERT_TRUE(call.Int(0).Int(n).Int(3).IntCell(&parent).Run(101));
  EXPECT_EQ(call.result, 0u);
  EXPECT_EQ(parent, -5);
  // Without polygon data every count is 0.
  const int32_t bare = Make(CSceneInstance::kSkinnedSeparate, "");
  EXPECT_EQ(Ints(74, {0, bare}).ResultInt(), 0);
  EXPECT_EQ(Ints(99, {0, bare}).ResultInt(), 0);
}

// Sixteen slots: each stores its own value; slot 16 and -1 are refused and read -1.
TEST_F(TeskMotion, TheBoneIndexTableHasSixteenSlots) {
  const int32_t n = Make(0, "");
  for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(Ints(96, {0, n, s}).ResultInt(), -1) << s;
  for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(Ints(95, {0, n, s, 100 + s}).result, 1u);
  for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(Ints(96, {0, n, s}).ResultInt(), 100 + s);
  for (int32_t s : {16, -1, 1000}) {
    EXPECT_EQ(Ints(95, {0, n, s, 5}).result, 0u) << s;
    EXPECT_EQ(Ints(96, {0, n, s}).ResultInt(), -1) << s;
  }
  EXPECT_EQ(Instance(n)->linkedInstances.size(), 16u);
}

// The skeleton save writes the ".bone" file beside the model under the skeleton's name: for the
// defaults exactly the bytes laid down from the file's table, for changed bones and shapes a file
// that reads back to the same values. A write that fails part-way keeps the old file.
TEST_F(TeskMotion, SkeletonSaveWritesWholeFilesThatReadBack) {
  const int32_t n = Hero();
  const auto* skeleton = dynamic_cast<const teskengine::CSkeleton*>(Instance(n)->GetSkeleton());
  ASSERT_NE(skeleton, nullptr);
  std::string relative = skeleton->GetName();
  ASSERT_FALSE(relative.empty());
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  ASSERT_EQ(Ints(104, {0, n}).result, 1u);
  testsupport::BonDesc defaults;
  defaults.bones.resize(2);
  const std::vector<uint8_t> expected = testsupport::BuildBON(defaults);
  EXPECT_EQ(ReadLoose(relative), std::string(expected.begin(), expected.end()));

  // Settings and a shape through the dispatch, saved, read into a fresh skeleton.
  ASSERT_EQ(Ints(106, {0, n, 1, 1}).result, 1u);
  TeskCall mass;
  ASSERT_TRUE(mass.Int(0).Int(n).Int(1).Float(2.5f).Run(112));
  TeskCall limits;
  ASSERT_TRUE(limits.Int(0).Int(n).Int(1).Float(-30.0f).Float(-40.0f).Float(-50.0f).Run(110));
  ASSERT_EQ(Ints(129, {0, n}).result, 1u);
  ASSERT_EQ(Ints(128, {0, n, 0, 1}).result, 1u);
  TeskCall radius;
  ASSERT_TRUE(radius.Int(0).Int(n).Int(0).Float(0.75f).Run(127));
  ASSERT_EQ(Ints(104, {0, n}).result, 1u);
  const std::string saved = ReadLoose(relative);
  teskengine::CSkeleton back;
  const int32_t parents[] = {-1, 0};
  ASSERT_TRUE(back.LoadBones(parents, "elsewhere", h_->app().GetResourceManager()));
  ASSERT_TRUE(back.ReadBON(teskengine::FileBytes{
      reinterpret_cast<const uint8_t*>(saved.data()), saved.size()}));
  EXPECT_TRUE(back.GetBones().GetBone(1)->dynamic);
  EXPECT_FALSE(back.GetBones().GetBone(0)->dynamic);
  EXPECT_EQ(back.GetBones().GetBone(1)->mass, 2.5f);
  EXPECT_EQ(back.GetBones().GetBone(1)->angleMinimum.y, -40.0f);
  ASSERT_EQ(back.GetShapes().GetCount(), 1);
  EXPECT_EQ(back.GetShapes().GetShapes()[0].bone, 1);
  EXPECT_EQ(back.GetShapes().GetShapes()[0].shape.radius, 0.75f);
  EXPECT_EQ(back.WriteBON(), skeleton->WriteBON());

  // A failing write: false, and the file saved before stays whole.
  const uint64_t refused =
      testsupport::WithFileSizeLimit(8, [&] { return Ints(104, {0, n}).result; });
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(ReadLoose(relative), saved);
  // Without polygon data there is no skeleton name to save under.
  EXPECT_EQ(Ints(104, {0, Make(CSceneInstance::kSkinnedMerged, "")}).result, 0u);
}

}  // namespace
