// The library as the 3D engine starts it: the registered services make skeletons from polygon
// data's bone lists and motions through the motion cache, and the end withdraws them. A
// three-bone chain with its MOT, MPR and BON files is loaded through them and posed.
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/cached_resource.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/motion_render/skeleton.h"
#include "foundation/host_interfaces.h"
#include "tests/support/bon_writer.h"
#include "tests/support/mot_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using teskengine::CCachedResource;
using teskengine::CResourceManager;
using teskengine::CSkeleton;

class ServicesDebugMode final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// Polygon data as far as a skeleton reads it: a name and a bone list. `lying` claims one bone
// more than it can answer for.
class ServicesPolyData final : public CCachedResource, public teskengine::IPolyBoneList {
 public:
  ServicesPolyData(std::string name, std::vector<int32_t> parents, bool lying = false)
      : CCachedResource(std::move(name), nullptr), parents_(std::move(parents)), lying_(lying) {}
  int32_t GetBoneCount() const override { return int32_t(parents_.size()) + (lying_ ? 1 : 0); }
  bool GetObjectInfo(int32_t bone, int32_t& parent) const override {
    if (bone < 0 || bone >= int32_t(parents_.size())) return false;
    parent = parents_[size_t(bone)];
    return true;
  }

 private:
  ~ServicesPolyData() override = default;
  std::vector<int32_t> parents_;
  bool lying_;
};

// A cached resource of another kind: no bone list.
class ServicesOtherResource final : public CCachedResource {
 public:
  ServicesOtherResource() : CCachedResource("chara\\hero", nullptr) {}

 private:
  ~ServicesOtherResource() override = default;
};

// A loader of another library in the polygon slot: the start must keep it.
class ServicesPolyLoader final : public teskengine::IResourceLoaders {
 public:
  CCachedResource* LoadPolyData(const std::string&, teskengine::IResourceCacheOwner*,
                                teskengine::FileBytes, teskengine::FileBytes, const std::string&,
                                bool) override {
    return nullptr;
  }
  CCachedResource* LoadMotionData(const std::string&, teskengine::IResourceCacheOwner*,
                                  teskengine::FileBytes, teskengine::FileBytes) override {
    return nullptr;
  }
  teskengine::IParticleEffect* LoadParticleEffect(const std::string&, const std::string&,
                                                  teskengine::FileBytes,
                                                  CResourceManager*) override {
    return nullptr;
  }
};

// The chain in file units: the root 10 along X; bone 1 turned 90 degrees about Z and 10 above
// its parent; bone 2 10 along its parent's X. Two frames, the second equal to the first.
testsupport::MotDesc ServicesChainMot() {
  testsupport::MotKeyDesc root, turned, tip;
  root.translation[0] = 10;
  turned.rotation[2] = 0.70710678f;
  turned.rotation[3] = 0.70710678f;
  turned.translation[1] = 10;
  tip.translation[0] = 10;
  testsupport::MotDesc d;
  d.frameCount = 2;
  d.tracks = {{"root", 10, -1, {root, root}},
              {"turned", 11, 10, {turned, turned}},
              {"tip", 12, 11, {tip, tip}}};
  return d;
}

class Services : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::SetErrorLogMainThread();
    teskengine::RegisterResourceLoaders({&poly_, nullptr, nullptr});
    teskengine::StartMotionRender();
  }
  void TearDown() override {
    manager_.reset();
    teskengine::EndMotionRender();
    teskengine::RegisterResourceLoaders({});
    teskengine::ResetErrorLogMainThread();
  }
  void Loose(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("3D/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void Loose(const std::string& name, const std::string& text) {
    Loose(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  CResourceManager* Manager() {
    manager_ = std::make_unique<CResourceManager>(&debug_);
    EXPECT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\3D\\"));
    return manager_.get();
  }

  ServicesPolyLoader poly_;
  testsupport::TempDir dir_;
  ServicesDebugMode debug_;
  std::unique_ptr<CResourceManager> manager_;
};

TEST_F(Services, StartRegistersAndEndWithdrawsKeepingTheOtherLoaders) {
  EXPECT_EQ(teskengine::GetMotionRenderServices(), teskengine::GetMotionRenderServiceObject());
  EXPECT_EQ(teskengine::GetResourceLoaders().motion, teskengine::GetMotionDataLoader());
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, &poly_);

  // Loaded while registered, the motion comes through this library's loader; after the end no
  // motion loads.
  Loose(CResourceManager::GetMotionFileName("chara\\hero", "walk"),
        testsupport::BuildMOT(ServicesChainMot()));
  Loose(CResourceManager::GetMotionPropertyFileName("chara\\hero", "walk"), "");
  Loose(CResourceManager::GetMotionFileName("chara\\hero", "run"),
        testsupport::BuildMOT(ServicesChainMot()));
  Loose(CResourceManager::GetMotionPropertyFileName("chara\\hero", "run"), "");
  CResourceManager* manager = Manager();
  teskengine::IMotion* motion = teskengine::GetMotionRenderServices()->CreateMotion(manager);
  ASSERT_NE(motion, nullptr);
  EXPECT_TRUE(motion->Load("chara\\hero", "walk"));
  EXPECT_EQ(motion->GetBoneCount(), 3);

  teskengine::EndMotionRender();
  EXPECT_EQ(teskengine::GetMotionRenderServices(), nullptr);
  EXPECT_EQ(teskengine::GetResourceLoaders().motion, nullptr);
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, &poly_);
  EXPECT_FALSE(motion->Load("chara\\hero", "run"));
  motion->Release();

  // An end after another library took the slot leaves that library's loader in place.
  teskengine::StartMotionRender();
  teskengine::RegisterResourceLoaders({&poly_, &poly_, nullptr});
  teskengine::EndMotionRender();
  EXPECT_EQ(teskengine::GetResourceLoaders().motion, &poly_);
  manager_->ReleaseIdle();
}

// The view's renderer comes through the services: made, its parameters and configuration read,
// set up on a graph engine (none here: refused), destroyed.
TEST_F(Services, TheRendererIsMadeAndReadThroughTheServices) {
  teskengine::IMotionRenderServices* services = teskengine::GetMotionRenderServices();
  ASSERT_NE(services, nullptr);
  teskengine::CRenderer* renderer = services->CreateRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(services->GetRenderParam(renderer), &renderer->renderParam());
  EXPECT_EQ(services->GetRenderConfig(renderer), &renderer->config());
  EXPECT_FALSE(services->InitRenderer(renderer, nullptr, nullptr));
  EXPECT_EQ(services->GetRenderParam(nullptr), nullptr);
  services->DestroyRenderer(renderer);
}

TEST_F(Services, ChainWithItsMotionMaterialsAndBoneFileLoadsAndPoses) {
  testsupport::BonDesc bon;
  bon.bones.resize(3);
  bon.bones[2].damping = 0.25f;
  testsupport::BonShapeDesc shape;
  shape.bone = 2;
  shape.radius = 0.5f;
  bon.shapes = {shape};
  Loose("chara\\hero.bone", testsupport::BuildBON(bon));
  Loose(CResourceManager::GetMotionFileName("chara\\hero", "walk"),
        testsupport::BuildMOT(ServicesChainMot()));
  Loose(CResourceManager::GetMotionPropertyFileName("chara\\hero", "walk"),
        "ObjectMulAlpha = (0, 0.5)\n");
  CResourceManager* manager = Manager();
  teskengine::IMotionRenderServices* services = teskengine::GetMotionRenderServices();
  ASSERT_NE(services, nullptr);

  auto* data = new ServicesPolyData("chara\\hero", {-1, 0, 1});
  std::unique_ptr<teskengine::ISkeleton> skeleton(services->CreateSkeleton());
  ASSERT_TRUE(skeleton->Load(data, manager));
  data->Release();
  EXPECT_EQ(skeleton->GetBoneCount(), 3);
  auto& bones = static_cast<CSkeleton&>(*skeleton);
  EXPECT_EQ(bones.GetName(), "chara\\hero.bone");
  EXPECT_EQ(bones.GetBones().GetBone(2)->damping, 0.25f);
  EXPECT_EQ(bones.GetShapes().GetCount(), 1);

  teskengine::IMotion* motion = services->CreateMotion(manager);
  ASSERT_TRUE(motion->Load("chara\\hero", "walk"));
  const teskengine::CMotionData* md = static_cast<teskengine::CMotion*>(motion)->GetData();
  ASSERT_NE(md, nullptr);
  ASSERT_EQ(md->objectAlpha.size(), 1u);
  EXPECT_EQ(teskengine::EvaluateMulAlphaKeys(md->objectAlpha, 1.0f), 0.5f);

  std::vector<teskengine::CSQT> pose;
  md->GetSQTList(pose, 0.5f);
  bones.Update(pose, 0.016f);
  std::vector<math::Matrix> matrices;
  bones.GetMatrixList(matrices);
  ASSERT_EQ(matrices.size(), 3u);
  // Hand-worked in world units (0.0254 per file unit): the tip's own 0.254 along X turns with
  // its parent to +Y, on top of the parent's (0.254, 0.254, 0); the tip keeps the turn.
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.254f, 0.508f, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(matrices[2].m[i], expected[i], 1e-6f) << i;
  // The cross-fade of the motion with itself at rate 0, composed by matrices along the track
  // parents, agrees with the skeleton's dual-quaternion pass.
  std::vector<math::Matrix> blended;
  md->GetBlendedMatrixList(*md, 0.0f, blended, 0.5f, 0.5f);
  ASSERT_EQ(blended.size(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(blended[b].m[i], matrices[b].m[i], 1e-6f);
  }
  motion->Release();
  manager_->ReleaseIdle();
}

TEST_F(Services, SkeletonLoadRefusesWhatIsNotAUsableBoneList) {
  testsupport::BonDesc fourBones;
  fourBones.bones.resize(4);
  Loose("chara\\other.bone", testsupport::BuildBON(fourBones));
  CResourceManager* manager = Manager();
  const struct {
    const char* name;
    CCachedResource* data;
  } cases[] = {
      {"no polygon data", nullptr},
      {"a resource without a bone list", new ServicesOtherResource},
      {"a bone its own ancestor", new ServicesPolyData("chara\\hero", {1, 0})},
      {"a parent past the last bone", new ServicesPolyData("chara\\hero", {-1, 2})},
      {"a count the list cannot answer for", new ServicesPolyData("chara\\hero", {-1}, true)},
      {"a bone file of another model", new ServicesPolyData("chara\\other", {-1, 0, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<teskengine::ISkeleton> skeleton(
        teskengine::GetMotionRenderServices()->CreateSkeleton());
    EXPECT_FALSE(skeleton->Load(c.data, manager));
    if (c.data != nullptr) c.data->Release();
  }
  // A model without bones has an empty skeleton and no file is looked for.
  auto* none = new ServicesPolyData("chara\\other", {});
  CSkeleton empty;
  EXPECT_TRUE(empty.Load(none, nullptr));
  EXPECT_EQ(empty.GetBoneCount(), 0);
  none->Release();
}

}  // namespace
