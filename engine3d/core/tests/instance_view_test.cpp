// Instance views over recording drawables: the build job on the worker and the GPU step after
// it, a failed build that ends instead of staying pending, a type change, short switch lists, the
// debug-line view, and building without the worker.
#include "engine3d/core/scene/instance_view.h"

#include <gtest/gtest.h>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/tests/engine3d_fakes.h"
#include "engine3d/core/tests/scene_fixture.h"
#include "foundation/engine_text.h"

namespace {

using teskengine::CInstanceView;
using teskengine::CSceneInstance;

// A motion object that counts its makings and fails for a model named in `refuse`.
class CountingMotionObject final
    : public engine3dtest::RecordingDrawable<teskengine::IMotionObject> {
 public:
  CountingMotionObject(std::atomic<int>* creates, std::string refuse)
      : RecordingDrawable("motion", nullptr), creates_(creates), refuse_(std::move(refuse)) {}
  bool Create(teskengine::CCachedResource* data, bool option,
              teskengine::CSurfaceTextureManager*) override {
    ++*creates_;
    this->option = option;
    return data != nullptr && data->GetName() != refuse_;
  }
  bool Build(IGraphEngine*) override {
    built = true;
    return true;
  }
  bool IsBuilt() const override { return built; }
  void SetPlacement(const math::Vector3& at, const float*, const math::Vector3&, float shadow,
                    const bool* drawing, bool storedSwitch) override {
    position = at;
    shadowSize = shadow;
    edge = drawing[2];
    stored = storedSwitch;
  }
  void SetOffsetMatrices(std::vector<math::Matrix> given) override {
    offsets = std::move(given);
    ++offsetCalls;
  }
  bool Update(std::span<const math::Matrix> bones, const math::Matrix&, const math::Matrix&, float,
              float, int32_t) override {
    boneCount = bones.size();
    given.assign(bones.begin(), bones.end());
    ++updates;
    return true;
  }
  void ApplyDrawFlags() override {}
  bool DrawShadow(teskengine::CShadowMap*, IGraphEngine*, int32_t) override { return true; }

  bool built = false, option = false, edge = false, stored = false;
  float shadowSize = 0.0f;
  size_t boneCount = 0;
  std::vector<math::Matrix> given;  // the bone matrices of the last update
  int updates = 0;
  math::Vector3 position{};
  std::vector<math::Matrix> offsets;
  int offsetCalls = 0;

 private:
  std::atomic<int>* creates_;
  std::string refuse_;
};

class FakeBillboard final : public engine3dtest::RecordingDrawable<teskengine::IBillboard> {
 public:
  FakeBillboard() : RecordingDrawable("billboard", nullptr) {}
  void Clear() override {}
  bool LoadTextures(const std::string& n, int32_t frames) override {
    name = n;
    count = frames;
    return frames > 0;
  }
  bool CreateTextures(IGraphEngine*) override { return true; }
  bool CreateVertexBuffer(IGraphEngine*) override {
    built = true;
    return true;
  }
  bool IsSameSource(const std::string& n, int32_t frames) override {
    return n == name && frames == count;
  }
  void SetVertexPositions(const math::Vector3 c[4]) override { corner0 = c[0]; }
  void SetTextureCoords(const float[4][2]) override {}
  void SetCentre(const math::Vector3& c) override { centre = c; }
  void SetAlpha(float) override {}
  bool Update(int32_t f, const math::Matrix&, const math::Vector3&, const math::Vector3&) override {
    frame = f;
    return true;
  }
  std::string name;
  int32_t count = 0, frame = -1;
  bool built = false;
  math::Vector3 centre{}, corner0{};
};

class FakeLineView final : public engine3dtest::RecordingDrawable<teskengine::ILineListView> {
 public:
  FakeLineView() : RecordingDrawable("lines", nullptr) {}
  bool DrawLines(const std::vector<teskengine::CLine>& lines, const float colour[4], bool test,
                 bool write, IGraphEngine*) override {
    count = lines.size();
    red = colour[0];
    depthTest = test;
    depthWrite = write;
    return true;
  }
  size_t count = 0;
  float red = 0.0f;
  bool depthTest = false, depthWrite = false;
};

class ViewServices final : public scenetest::ForwardingServices {
 public:
  teskengine::IMotionObject* CreateMotionObject() override {
    return new CountingMotionObject(&creates, refuse);
  }
  teskengine::IBillboard* CreateBillboard(teskengine::CGameTextureManager*) override {
    return new FakeBillboard;
  }
  teskengine::ILineListView* CreateLineListView() override { return new FakeLineView; }
  std::atomic<int> creates{0};
  std::string refuse = "floor";
};

// A three-bone arm listed child first: the hand, the root (turned a quarter about Z, so x goes to
// y, and `rootX` inches along x) and the elbow, each child an inch out along its parent's x.
testsupport::PolDesc ThreeBoneArm(float rootX) {
  testsupport::PolDesc arm = motiontest::StripDesc();
  const float half = 0.70710678f;
  arm.bones.assign(3, {});
  arm.bones[0] = {"hand", 0, 2, {motiontest::Inches(1.0f), 0, 0}, {0, 0, 0, 1}};
  arm.bones[1] = {"root", 1, 0xFFFFFFFFu, {motiontest::Inches(rootX), 0, 0}, {0, 0, half, half}};
  arm.bones[2] = {"elbow", 2, 1, {motiontest::Inches(1.0f), 0, 0}, {0, 0, 0, 1}};
  return arm;
}

class InstanceView : public scenetest::SceneWorld {
 protected:
  teskengine::IMotionRenderServices* ServicesForTest() override { return &services_; }
  void SetUp() override {
    SceneWorld::SetUp();
    views_ = std::make_unique<teskengine::CInstanceViewList>(&worker_);
    views_->SetManagers(manager_.get(), nullptr);
  }
  void TearDown() override {
    views_.reset();
    SceneWorld::TearDown();
  }
  bool Build() { return views_->Build(*list_, options_, nullptr, nullptr); }
  bool Update() { return views_->UpdateAll(*list_, frame_, options_, nullptr); }
  CInstanceView* View(int slot) { return views_->Get(size_t(slot)); }
  CountingMotionObject* Motion(int slot) {
    return static_cast<CountingMotionObject*>(View(slot)->GetMotionObject());
  }
  std::vector<teskengine::CDrawInstance*> Drawables() {
    teskengine::CDrawInstanceList list;
    views_->CollectDrawables(list);
    return list.instances();
  }

  ViewServices services_;
  std::unique_ptr<teskengine::CInstanceViewList> views_;
  std::vector<int32_t> options_{0, 0, 0};
  teskengine::CViewFrame frame_;
};

TEST_F(InstanceView, ThreadedMotionObjectIsMadeOnTheWorkerAndBuiltInTheNextBuild) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  ASSERT_TRUE(hero->Load("hero"));
  worker_.WaitAll();
  hero->SetPos(1, 2, 3);
  hero->objectParam[1] = 0.75f;
  ASSERT_TRUE(Build());  // queues the object's job
  worker_.WaitAll();
  ASSERT_NE(Motion(0), nullptr);
  EXPECT_FALSE(Motion(0)->built);
  EXPECT_TRUE(Drawables().empty());  // made, not yet built: not drawn
  ASSERT_TRUE(Build());  // the GPU step
  EXPECT_TRUE(Motion(0)->built);
  EXPECT_FALSE(views_->IsLoading());
  ASSERT_TRUE(Update());
  EXPECT_EQ(Motion(0)->position.y, 2.0f);
  EXPECT_EQ(Motion(0)->shadowSize, 0.75f);
  EXPECT_TRUE(Motion(0)->edge);
  EXPECT_EQ(Drawables().size(), 1u);
  EXPECT_TRUE(views_->IsUpToDate(*list_, false));
  // Render option 0 changes: the object is made again with it.
  options_[0] = 1;
  EXPECT_FALSE(views_->IsUpToDate(*list_, true));
  ASSERT_TRUE(Build());
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  EXPECT_TRUE(Motion(0)->option);
  EXPECT_EQ(services_.creates.load(), 2);
  // Another type in the same slot: the motion object goes, a billboard comes.
  Loose("leaf\\leaf.png", "p");
  hero->Unload();
  hero->type = CSceneInstance::kBillboard;
  EXPECT_FALSE(views_->IsUpToDate(*list_, true));
  ASSERT_TRUE(hero->Load("leaf"));
  ASSERT_TRUE(Build());
  EXPECT_EQ(View(0)->GetMotionObject(), nullptr);
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  auto* board = static_cast<FakeBillboard*>(View(0)->GetBillboard());
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->built);
  EXPECT_EQ(board->name, "leaf");
  hero->motionState.frame = 2.7f;
  ASSERT_TRUE(Update());
  EXPECT_EQ(board->frame, 2);
  EXPECT_EQ(board->centre.x, 1.0f);
  // Fewer than four corners: the update fails.
  hero->corners.resize(3);
  EXPECT_FALSE(Update());
}

// A failed build ends: the view is not loading, the model's reference is given back, the
// failure is reported once and not tried again every frame; new data tries again.
TEST_F(InstanceView, ThreadedFailedBuildEndsAndIsNotRetriedEveryFrame) {
  CSceneInstance* floor = Make(CSceneInstance::kSkinnedMerged);
  floor->SetUseWorker(false);
  ASSERT_TRUE(floor->Load("floor"));
  teskengine::CCachedResource* data = floor->GetPolyData();
  ASSERT_NE(data, nullptr);
  const int32_t held = data->RefCount();
  ASSERT_TRUE(Build());
  EXPECT_EQ(data->RefCount(), held + 1);  // the job's reference
  worker_.WaitAll();
  EXPECT_FALSE(views_->IsLoading());
  EXPECT_FALSE(list_->IsLoading());
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(Build());
    ASSERT_TRUE(Update());
    worker_.WaitAll();
  }
  EXPECT_EQ(services_.creates.load(), 1);
  EXPECT_EQ(data->RefCount(), held);
  EXPECT_EQ(View(0)->GetMotionObject(), nullptr);
  EXPECT_TRUE(Drawables().empty());
  const std::string errors = Errors();
  const std::string message = ENGINE_TEXT("モーションオブジェクト【 floor 】\nの読み込みに失敗しました");
  ASSERT_NE(errors.find(message), std::string::npos);
  EXPECT_EQ(errors.find(message, errors.find(message) + 1), std::string::npos);
  // Another model is tried.
  ASSERT_TRUE(floor->Load("hero"));
  ASSERT_TRUE(Build());
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  EXPECT_EQ(services_.creates.load(), 2);
  ASSERT_NE(Motion(0), nullptr);
  EXPECT_TRUE(Motion(0)->built);
}

TEST_F(InstanceView, ShortSwitchListsCountMissingEntriesAsOn) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  CSceneInstance* lines = Make(CSceneInstance::kDebugLines);
  views_->SetUseWorker(false);
  ASSERT_TRUE(Build());
  ASSERT_TRUE(Update());
  EXPECT_EQ(View(1)->GetLineView(), nullptr);  // no lines, no line view
  lines->AddDebugSphere({0, 0, 0}, 1u, 1.0f);
  lines->multiplyColour[0] = 0.5f;
  struct Case {
    std::vector<int32_t> switches;
    bool stored, depthTest, depthWrite;
  };
  const Case cases[] = {{{1, 1, 1}, true, true, true},
                        {{0, 1, 0}, false, false, true},
                        {{0}, true, false, true},
                        {{}, true, true, true}};
  for (const Case& c : cases) {
    hero->switches = c.switches;
    lines->switches = c.switches;
    ASSERT_TRUE(Update());
    EXPECT_EQ(Motion(0)->stored, c.stored) << c.switches.size();
    auto* view = static_cast<FakeLineView*>(View(1)->GetLineView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->count, 60u);
    EXPECT_EQ(view->red, 0.5f);
    EXPECT_EQ(view->depthTest, c.depthTest) << c.switches.size();
    EXPECT_EQ(view->depthWrite, c.depthWrite) << c.switches.size();
  }
  lines->ClearDebugLines();
  ASSERT_TRUE(Update());
  EXPECT_EQ(View(1)->GetLineView(), nullptr);
}

// Before its instance has bone matrices, a motion object is given the model's bind pose.
TEST_F(InstanceView, BindPoseBeforeTheFirstSkeletonUpdate) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  EXPECT_EQ(hero->GetPolyDataInfo(), "");
  std::vector<math::Matrix> pose;
  EXPECT_FALSE(hero->GetBindPoseMatrices(pose));
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->GetBindPoseMatrices(pose));
  ASSERT_EQ(pose.size(), 2u);
  EXPECT_NEAR(pose[1].m[12], 1.0f, 1e-5f);  // the joint sits at x = 1
  EXPECT_NE(hero->GetPolyDataInfo(), "");
  views_->SetUseWorker(false);
  ASSERT_TRUE(Build());
  ASSERT_TRUE(hero->GetBoneMatrices().empty());
  ASSERT_TRUE(Update());
  EXPECT_EQ(Motion(0)->boneCount, 2u);
}

// A motion object is given its offsets once, when it is made: each bone's bind-pose world matrix
// inverted, the parent's turn carried down the chain whatever the order of the bone list.
TEST_F(InstanceView, MotionObjectIsGivenTheInverseBindPoseOnce) {
  WritePol("arm", ThreeBoneArm(0.0f));
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("arm"));
  views_->SetUseWorker(false);
  ASSERT_TRUE(Build());
  ASSERT_NE(Motion(0), nullptr);
  EXPECT_EQ(Motion(0)->offsetCalls, 1);
  ASSERT_EQ(Motion(0)->offsets.size(), 3u);
  // A point of the bind pose in model space, and where it lies in the bone's own space.
  struct Case {
    int bone;
    math::Vector3 model, own;
  };
  const Case cases[] = {
      {1, {0, 0, 0}, {0, 0, 0}}, {1, {0, 1, 0}, {1, 0, 0}},  {2, {0, 1, 0}, {0, 0, 0}},
      {2, {-1, 1, 0}, {0, 1, 0}}, {0, {0, 2, 0}, {0, 0, 0}}, {0, {0, 3, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    math::Vector3 at;
    math::TransformVector3(&c.model, &at, &Motion(0)->offsets[size_t(c.bone)]);
    EXPECT_NEAR(at.x, c.own.x, 1e-5f);
    EXPECT_NEAR(at.y, c.own.y, 1e-5f);
    EXPECT_NEAR(at.z, c.own.z, 1e-5f);
  }
  ASSERT_TRUE(Update());
  ASSERT_TRUE(Build());
  ASSERT_TRUE(Update());
  EXPECT_EQ(Motion(0)->offsetCalls, 1);
}

// Before a motion poses the skeleton, the skinning (offset i x bone matrix i) leaves every bone
// where the model stands: with the arm's root turned and its hand two bones out, no bone is moved.
TEST_F(InstanceView, WithoutAMotionTheSkinningLeavesTheModelInItsBindPose) {
  WritePol("arm", ThreeBoneArm(0.5f));
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("arm"));
  views_->SetUseWorker(false);
  ASSERT_TRUE(Build());
  ASSERT_TRUE(hero->GetBoneMatrices().empty());
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Update());
    ASSERT_NE(Motion(0), nullptr);
    ASSERT_EQ(Motion(0)->offsets.size(), 3u);
    ASSERT_EQ(Motion(0)->given.size(), 3u);
    // Points of the model through each bone's skinning matrix stay where they are.
    const math::Vector3 points[] = {{0, 0, 0}, {2, 0, 0}, {0.5f, 1, 0}, {0.5f, 2, 1}};
    for (size_t bone = 0; bone < 3; ++bone) {
      math::Matrix skin = Motion(0)->offsets[bone];
      math::MatrixMultiply(&skin, &Motion(0)->given[bone]);
      for (const math::Vector3& p : points) {
        SCOPED_TRACE(testing::Message() << "bone " << bone << " point " << p.x << "," << p.y);
        math::Vector3 at;
        math::TransformVector3(&p, &at, &skin);
        EXPECT_NEAR(at.x, p.x, 1e-5f);
        EXPECT_NEAR(at.y, p.y, 1e-5f);
        EXPECT_NEAR(at.z, p.z, 1e-5f);
      }
    }
  }
}

TEST_F(InstanceView, WithoutTheWorkerBuildLeavesObjectsBuilt) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->LoadMotion("walk"));
  hero->motionState.frame = 0.5f;
  list_->UpdateAll(16, 1);
  views_->SetUseWorker(false);
  ASSERT_TRUE(Build());
  ASSERT_NE(Motion(0), nullptr);
  EXPECT_TRUE(Motion(0)->built);
  EXPECT_FALSE(views_->IsLoading());
  ASSERT_TRUE(Update());
  EXPECT_EQ(Motion(0)->boneCount, 2u);
  // An emptied slot loses its view.
  list_->DeleteInstance(0);
  EXPECT_FALSE(views_->IsUpToDate(*list_, false));
  ASSERT_TRUE(Build());
  EXPECT_TRUE(views_->IsUpToDate(*list_, false));
  EXPECT_EQ(View(0), nullptr);
}

}  // namespace
