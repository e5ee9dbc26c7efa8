// A type-8 scene instance with the particle library started: its effect is read from the game
// folder on the worker, its instance view builds the real particle view there, updates it every
// frame and draws it; an edit that raises the effect's edit counter makes the view be built
// again, and a camera particle moves the scene camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/instance_view.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/sqt.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "engine3d/particles/particle_effect_view.h"
#include "engine3d/particles/tests/picture_recording_engine.h"
#include "foundation/engine_text.h"
#include "foundation/thread.h"

namespace particleinstancetest {

using teskengine::CSceneInstance;

class ParticleInstance : public engine3dtest::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    teskengine::StartParticles();
    Loose("fire\\spark.png", engine3dtest::PlainPng(2, 2));
    const std::string text = common::TextFromUtf8(
        "オブジェクト \"spark\" = { 種類 = ビルボード 個数 = 4 子フレーム = 20 速度 = 5, 2 "
        "位置リスト = { 0, 0, 0, 0 }, { 30, 1, 0, 0 } テクスチャ = \"spark\" 乱数の種 = 9 }\n"
        "オブジェクト \"eye\" = { 種類 = カメラ 位置リスト = { 0, 0, 2, 0 }, { 60, 6, 2, 0 } }\n");
    Loose("fire\\fire.3de", std::vector<uint8_t>(text.begin(), text.end()));
    Open();
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(manager_.get());
    manager_->SetGameTextureManager(textures);
    ASSERT_TRUE(worker_.Start());
    list_ = std::make_unique<teskengine::CInstanceList>(&worker_);
    list_->SetResourceManager(manager_.get());
    list_->SetGameTextureManager(textures);
    views_ = std::make_unique<teskengine::CInstanceViewList>(&worker_);
    views_->SetManagers(manager_.get(), textures);
    engine_ = common::AdoptRef(new particletest::PictureRecordingEngine);
  }
  void TearDown() override {
    views_.reset();
    list_.reset();
    worker_.WaitAll();
    worker_.Clear();
    teskengine::EndParticles();
    PictureTest::TearDown();
  }
  bool Build() { return views_->Build(*list_, options_, nullptr, engine_.get()); }
  bool Update() { return views_->UpdateAll(*list_, frame_, options_, engine_.get()); }
  teskengine::CParticleEffectView* View() {
    teskengine::CInstanceView* view = views_->Get(0);
    return view != nullptr ? dynamic_cast<teskengine::CParticleEffectView*>(view->GetParticleView())
                           : nullptr;
  }

  thread::CWorkerThreadManager worker_;
  std::unique_ptr<teskengine::CInstanceList> list_;
  std::unique_ptr<teskengine::CInstanceViewList> views_;
  common::Ref<particletest::PictureRecordingEngine> engine_;
  std::vector<int32_t> options_{0, 0, 0};
  teskengine::CViewFrame frame_;
};

TEST_F(ParticleInstance, ThreadedATypeEightInstanceShowsTheRealView) {
  CSceneInstance* fire = list_->Get(list_->CreateInstance(nullptr));
  ASSERT_TRUE(Build());  // a list of no particle view first: its camera walk has nothing to ask
  fire->type = CSceneInstance::kParticleEffect;
  ASSERT_TRUE(fire->Load("fire"));
  worker_.WaitAll();
  ASSERT_NE(fire->GetParticleEffect(), nullptr);
  ASSERT_TRUE(Build());  // the view's build goes to the worker
  worker_.WaitAll();
  ASSERT_TRUE(Build());  // its GPU step
  teskengine::CParticleEffectView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->built());
  EXPECT_EQ(view->particleCount(), 5u);
  EXPECT_TRUE(views_->IsUpToDate(*list_, false));

  fire->motionState.frame = 10;
  ASSERT_TRUE(Update());
  EXPECT_EQ(view->drawer().queue().size(), 2u);  // spawned at 0 and 10, alive for 20 frames
  teskengine::CDrawInstanceList drawables;
  views_->CollectDrawables(drawables);
  ASSERT_EQ(drawables.instances().size(), 1u);
  EXPECT_EQ(drawables.instances()[0], view);

  // The camera particle moves the scene camera along X.
  teskengine::CSQT pose;
  fire->motionState.frame = 30;
  ASSERT_TRUE(views_->PrepareParticleViews(*list_, pose));
  EXPECT_NEAR(pose.translation.x, 3.0f, 1e-5f);
  EXPECT_NEAR(pose.translation.y, 2.0f, 1e-5f);

  // A display flag changes no build; an edit that raises the counter builds a new view.
  auto* effect = dynamic_cast<teskengine::CParticleEffect*>(fire->GetParticleEffect());
  ASSERT_NE(effect, nullptr);
  effect->emitters[0].visible = false;
  EXPECT_TRUE(views_->IsUpToDate(*list_, false));
  {
    thread::CCriticalLock lock(effect->EditLock());
    effect->emitters[0].particleCount = 7;
    ++effect->editCounter;
  }
  EXPECT_FALSE(views_->IsUpToDate(*list_, false));
  ASSERT_TRUE(Build());
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->particleCount(), 8u);
  EXPECT_TRUE(View()->IsBuiltFrom("fire", effect->GetEditCounter()));
  ASSERT_TRUE(Update());
  EXPECT_TRUE(View()->drawer().queue().empty());  // the emitter is hidden
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ParticleInstance, ThreadedAFailedBuildIsReportedOnceWithTheEffectsName) {
  const std::string text = common::TextFromUtf8(
      "オブジェクト \"huge\" = { 種類 = カメラ振動 個数 = 100000 }\n");
  Loose("huge\\huge.3de", std::vector<uint8_t>(text.begin(), text.end()));
  CSceneInstance* huge = list_->Get(list_->CreateInstance(nullptr));
  huge->type = CSceneInstance::kParticleEffect;
  ASSERT_TRUE(huge->Load("huge"));
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  worker_.WaitAll();
  ASSERT_TRUE(Build());
  EXPECT_EQ(View(), nullptr);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u);  // the cap, then the instance view's failure
  EXPECT_NE(errors[0].find("65536"), std::string::npos);
  EXPECT_NE(errors[1].find("huge"), std::string::npos);
  // Not tried again every frame.
  ASSERT_TRUE(Build());
  worker_.WaitAll();
  EXPECT_TRUE(Errors().empty());
}

}  // namespace particleinstancetest
