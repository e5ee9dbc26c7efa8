// Motion handles over the resource manager's motion cache with this library's loader: loads,
// the empty name, a refused file, and two threads taking and releasing one cached motion.
#include "engine3d/motion_render/motion.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/motion_render/motion_data.h"
#include "foundation/host_interfaces.h"
#include "tests/support/mot_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using teskengine::CMotion;
using teskengine::CMotionData;
using teskengine::CResourceManager;

class MotionDebugMode final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

class Motion : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::RegisterResourceLoaders({nullptr, teskengine::GetMotionDataLoader(), nullptr});
    teskengine::SetErrorLogMainThread();
    testsupport::MotDesc desc;
    desc.frameCount = 2;
    desc.tracks = {{"root", 1, -1, {{}, {}}}, {"arm", 2, 1, {{}, {}}}};
    const std::vector<uint8_t> mot = testsupport::BuildMOT(desc);
    Loose(CResourceManager::GetMotionFileName("hero", "walk"), std::string(mot.begin(), mot.end()));
    Loose(CResourceManager::GetMotionPropertyFileName("hero", "walk"), "ObjectMulAlpha = (0, 1)");
    Loose(CResourceManager::GetMotionFileName("hero", "bad"), "MOT");
    Loose(CResourceManager::GetMotionPropertyFileName("hero", "bad"), "");
    manager_ = std::make_unique<CResourceManager>(&debug_);
    ASSERT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\3D\\"));
  }
  void TearDown() override {
    manager_.reset();
    teskengine::RegisterResourceLoaders({});
    teskengine::ResetErrorLogMainThread();
  }
  void Loose(std::string name, const std::string& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("3D/" + name, bytes);
  }

  testsupport::TempDir dir_;
  MotionDebugMode debug_;
  std::unique_ptr<CResourceManager> manager_;
};

TEST_F(Motion, LoadsSharedDataAndDropsItForAnEmptyName) {
  auto* a = new CMotion(manager_.get());
  auto* b = new CMotion(manager_.get());
  ASSERT_TRUE(a->Load("hero", "walk"));
  ASSERT_TRUE(b->Load("hero", "walk"));
  EXPECT_EQ(a->GetName(), "walk");
  EXPECT_EQ(a->GetBoneCount(), 2);
  ASSERT_NE(a->GetData(), nullptr);
  EXPECT_EQ(a->GetData(), b->GetData());  // one cached motion for both
  EXPECT_EQ(a->GetData()->objectAlpha.size(), 1u);
  EXPECT_EQ(a->GetData()->GetTracks()[1].parentIndex, 0);

  EXPECT_TRUE(a->Load("hero", ""));
  EXPECT_EQ(a->GetBoneCount(), 0);
  EXPECT_TRUE(a->GetName().empty());
  EXPECT_FALSE(b->Load("hero", "bad"));
  EXPECT_FALSE(b->Load("hero", "missing"));
  EXPECT_EQ(b->GetBoneCount(), 0);
  EXPECT_EQ(a->AddRef(), 2);
  EXPECT_EQ(a->Release(), 1);
  a->Release();
  b->Release();
  // Only the cache held the motion: the frame's idle release frees it (ASan reports a leak
  // otherwise).
  manager_->ReleaseIdle();
}

// The main thread releases its motions (telling the cache, under the cache lock) while a worker
// takes cache hits (cache lock, then the motion's count), and the other way round; the idle pass
// runs between. Neither side may wait for the other's lock while holding its own.
TEST_F(Motion, ThreadedTakeAndReleaseInBothOrders) {
  constexpr int kRounds = 2000;
  auto worker = [this] {
    for (int i = 0; i < kRounds; ++i) {
      auto* m = new CMotion(manager_.get());
      EXPECT_TRUE(m->Load("hero", "walk"));
      m->Release();
    }
  };
  for (int order = 0; order < 2; ++order) {
    std::thread other(worker);
    for (int i = 0; i < kRounds; ++i) {
      teskengine::CCachedResource* data = manager_->LoadMotionData("hero", "walk");
      ASSERT_NE(data, nullptr);
      if (order == 0) {
        data->Release();
        manager_->ReleaseIdle();
      } else {
        manager_->ReleaseIdle();
        data->Release();
      }
    }
    other.join();
  }
  manager_->ReleaseIdle();
}

}  // namespace
