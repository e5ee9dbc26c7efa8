// The particle effect view over an effect read from its text: the same build gives the same
// particles frame by frame, a seeked frame equals the played one, the particle cap, rebuild
// detection, the sound triggers, the camera particle, the debug lines and the passes it draws
// in (on the recording graph engine); and an edit of the effect while a worker builds.
#include "engine3d/particles/particle_effect_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/sqt.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "engine3d/motion_render/billboard.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "engine3d/particles/tests/picture_recording_engine.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "tests/support/pol_writer.h"

namespace particleviewtest {

using teskengine::CParticleEffect;
using teskengine::CParticleEffectView;

// Three emitters: twenty billboards spawned in a seeded sphere along a path, three polygon
// particles (no model), and a camera that moves along Z.
constexpr const char* kThreeEmitters = R"(
ループ開始フレーム = 0
ループ終了フレーム = 120
オブジェクト "spark" = {
  種類 = ビルボード
  生成位置タイプ = 球
  生成距離 = 2.0
  位置リスト = { 0, 0, 0, 0 }, { 60, 3, 0, 0 }
  個数 = 20
  子フレーム = 30
  速度 = 10, 4
  開始サイズ = 1, 0.5
  終了サイズ = 0.2
  開始Ｚ回転角度 = 0, 90
  アルファフェードインフレーム = 5, 2
  テクスチャ = "spark"
  乱数の種 = 7
}
オブジェクト "rock" = {
  種類 = ポリゴンオブジェクト
  位置リスト = { 0, 0, 0, 0 }, { 100, 0, 5, 0 }
  個数 = 3
  子フレーム = 50
  速度 = 5, 2
  自由落下 = 1
  質量 = 2
  空気抵抗係数 = 1
  乱数の種 = 3
}
オブジェクト "eye" = {
  種類 = カメラ
  位置リスト = { 0, 0, 1, -5 }, { 120, 0, 1, 5 }
}
)";

struct RecordedSound {
  const void* data;
  int32_t size;
  uint32_t offsetMs;
};

class SoundRecorder final : public teskengine::IParticleSoundOutput {
 public:
  void PlayEffectSound(const void* data, int32_t size, uint32_t offsetMs) override {
    played.push_back({data, size, offsetMs});
  }
  std::vector<RecordedSound> played;
};

class ParticleView : public engine3dtest::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    Loose("fx\\spark.png", engine3dtest::PlainPng(2, 2));
    Open();
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(manager_.get());
    manager_->SetGameTextureManager(textures);
    engine_ = common::AdoptRef(new particletest::PictureRecordingEngine);
    ASSERT_TRUE(renderer_.Init(engine_.get()));
    renderer_.config().ShadingLevel = 2;
  }
  common::Ref<CParticleEffect> Effect(const std::string& utf8) {
    auto effect = common::AdoptRef(new CParticleEffect("fx", "fx\\fx.3de"));
    const std::string text = common::TextFromUtf8(utf8);
    EXPECT_TRUE(effect->Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                             manager_.get()));
    return effect;
  }
  std::unique_ptr<CParticleEffectView> View(CParticleEffect* effect) {
    auto view = std::make_unique<CParticleEffectView>(manager_->GetGameTextureManager(),
                                                      manager_.get());
    view->SetSoundOutput(&sound_);
    EXPECT_TRUE(view->Build(effect, nullptr));
    EXPECT_TRUE(view->Create(engine_.get()));
    return view;
  }
  static teskengine::ParticleInstance At(CParticleEffect* effect, float frame, int32_t mode = 1) {
    teskengine::ParticleInstance instance;
    instance.effect = effect;
    instance.frame = frame;
    instance.motionMode = mode;
    return instance;
  }
  // Every particle's state after an update at the frame, and the camera pose, as numbers.
  std::vector<float> StateAt(CParticleEffectView& view, CParticleEffect* effect, float frame) {
    teskengine::ParticleFrame scene;
    scene.cameraPosition = {0, 0, -10};
    EXPECT_TRUE(view.Update(At(effect, frame), scene, engine_.get())) << frame;
    std::vector<float> out;
    for (size_t i = 0; i < view.particleCount(); ++i) {
      const teskengine::CParticleObjectView& p = *view.particle(i);
      out.insert(out.end(), {float(p.alive()), p.worldPosition().x, p.worldPosition().y,
                             p.worldPosition().z});
      // A particle that is not alive shows nothing: its look is the last one it had.
      if (!p.alive()) continue;
      const auto& look = p.look();
      out.insert(out.end(), {look.width, look.height, look.angleZ, look.alpha});
      for (int c = 0; c < 4; ++c) {
        out.insert(out.end(), {p.billboard().corner(c).x, p.billboard().corner(c).y});
      }
    }
    teskengine::CSQT pose;
    EXPECT_TRUE(view.Prepare(At(effect, frame), pose));
    out.insert(out.end(), {pose.translation.x, pose.translation.y, pose.translation.z,
                           pose.rotation.y, pose.rotation.w});
    out.push_back(float(view.drawer().queue().size()));
    return out;
  }

  common::Ref<particletest::PictureRecordingEngine> engine_;
  teskengine::CRenderer renderer_;
  SoundRecorder sound_;
};

TEST_F(ParticleView, TheSameEffectPlaysTheSameAndASeekedFrameEqualsThePlayedOne) {
  auto effect = Effect(kThreeEmitters);
  auto first = View(effect.get());
  auto second = View(effect.get());
  ASSERT_EQ(first->particleCount(), 24u);
  std::vector<std::vector<float>> played;
  size_t queuedMost = 0;
  for (int f = 0; f < 120; ++f) {
    played.push_back(StateAt(*first, effect.get(), float(f)));
    EXPECT_EQ(StateAt(*second, effect.get(), float(f)), played.back()) << "frame " << f;
    queuedMost = std::max(queuedMost, first->drawer().queue().size());
  }
  EXPECT_GT(queuedMost, 0u);
  // Seeking: a fresh view jumps to frames out of order and sees what the played one saw.
  auto seeker = View(effect.get());
  for (int f : {119, 3, 60, 0, 45, 45, 90}) {
    EXPECT_EQ(StateAt(*seeker, effect.get(), float(f)), played[size_t(f)]) << "frame " << f;
  }
  // The camera moves along Z between its keys (the effect at the origin, unturned).
  teskengine::CSQT pose;
  ASSERT_TRUE(first->Prepare(At(effect.get(), 60), pose));
  EXPECT_NEAR(pose.translation.z, 0.0f, 1e-5f);
  EXPECT_NEAR(pose.translation.y, 1.0f, 1e-5f);

  // Another seed changes only its own emitter's particles.
  effect->emitters[0].randomSeed = 8;
  auto reseeded = View(effect.get());
  (void)StateAt(*first, effect.get(), 20);
  (void)StateAt(*reseeded, effect.get(), 20);
  bool sparkDiffers = false;
  for (size_t i = 0; i < 24; ++i) {
    const bool same = first->particle(i)->worldPosition().x ==
                          reseeded->particle(i)->worldPosition().x &&
                      first->particle(i)->worldPosition().y ==
                          reseeded->particle(i)->worldPosition().y;
    if (i < 20 && !same) sparkDiffers = true;
    if (i >= 20) {
      EXPECT_TRUE(same) << i;
    }
  }
  EXPECT_TRUE(sparkDiffers);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ParticleView, AnEffectAskingForTooManyParticlesFailsItsBuild) {
  auto effect = Effect("オブジェクト \"many\" = { 種類 = カメラ振動 個数 = 40000 }\n"
                       "オブジェクト \"more\" = { 種類 = カメラ振動 個数 = 30000 }\n");
  CParticleEffectView view(nullptr, nullptr);
  EXPECT_FALSE(view.Build(effect.get(), nullptr));
  EXPECT_EQ(view.particleCount(), 0u);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("65536"), std::string::npos);
  // At the cap it builds.
  effect->emitters[1].particleCount = 25536;
  EXPECT_TRUE(view.Build(effect.get(), nullptr));
  EXPECT_EQ(view.particleCount(), 65536u);
  // Negative counts make no particles.
  effect->emitters[0].particleCount = -5;
  EXPECT_TRUE(view.Build(effect.get(), nullptr));
  EXPECT_EQ(view.particleCount(), 25536u);
}

TEST_F(ParticleView, AnEmptyEffectBuildsAndDrawsNothing) {
  auto effect = Effect("");
  auto view = View(effect.get());
  EXPECT_EQ(view->particleCount(), 0u);
  ASSERT_TRUE(view->Update(At(effect.get(), 5), {}, engine_.get()));
  engine_->record().calls.clear();
  EXPECT_TRUE(view->Draw(4, &renderer_, engine_.get()));
  EXPECT_TRUE(engine_->record().calls.empty());
  // Without an effect the frame fails; unbuilt views do nothing.
  EXPECT_FALSE(view->Update(At(nullptr, 5), {}, engine_.get()));
  CParticleEffectView idle(nullptr, nullptr);
  EXPECT_TRUE(idle.Update(At(nullptr, 5), {}, engine_.get()));
}

TEST_F(ParticleView, ItKnowsTheEffectAndEditCounterItWasBuiltFrom) {
  auto effect = Effect(kThreeEmitters);
  auto view = View(effect.get());
  const int32_t counter = effect->GetEditCounter();
  EXPECT_TRUE(view->IsBuiltFrom("fx", counter));
  EXPECT_FALSE(view->IsBuiltFrom("fx", counter + 1));
  EXPECT_FALSE(view->IsBuiltFrom("fx2", counter));
  // The display flags change no build: the counter stays.
  effect->emitters[0].visible = false;
  effect->emitters[0].showPath = true;
  EXPECT_TRUE(view->IsBuiltFrom("fx", effect->GetEditCounter()));
  ASSERT_TRUE(effect->InsertEmitter(0));
  EXPECT_FALSE(view->IsBuiltFrom("fx", effect->GetEditCounter()));
}

TEST_F(ParticleView, TheSoundStartsWheneverTheFrameDoesNotAdvance) {
  auto effect = Effect(kThreeEmitters);
  auto memory = common::AdoptRef(new common::CIMemory);
  ASSERT_TRUE(memory->Alloc(64));
  effect->SetSound(memory.get());
  auto view = View(effect.get());
  const struct {
    float frame;
    int32_t mode;
    bool plays;
    uint32_t offsetMs;
  } steps[] = {
      {0, 1, true, 0},      // the first check after the build
      {1, 1, false, 0},     // advancing: keeps playing
      {2, 2, false, 0},
      {2, 2, true, 66},     // the same frame again: 2 x 1000 x 0.033333335, truncated
      {1.5f, 1, true, 50},  // back
      {30, 0, false, 0},    // stopped: nothing, and the last frame stays 1.5
      {1.5f, 1, true, 50},
      {90, 1, false, 0},
      {0, 1, true, 0},      // the loop comes round
  };
  for (const auto& s : steps) {
    sound_.played.clear();
    ASSERT_TRUE(view->Update(At(effect.get(), s.frame, s.mode), {}, engine_.get()));
    ASSERT_EQ(sound_.played.size(), s.plays ? 1u : 0u) << s.frame << " mode " << s.mode;
    if (!s.plays) continue;
    EXPECT_EQ(sound_.played[0].offsetMs, s.offsetMs) << s.frame;
    EXPECT_EQ(sound_.played[0].data, memory->GetData());
    EXPECT_EQ(sound_.played[0].size, 64);
  }
  EXPECT_EQ(teskengine::ParticleSoundOffsetMs(-3), 0u);
  EXPECT_EQ(teskengine::ParticleSoundOffsetMs(std::nanf("")), 0u);
  EXPECT_EQ(teskengine::ParticleSoundOffsetMs(1e30f), 0xFFFFFFFFu);
  EXPECT_EQ(teskengine::ParticleSoundOffsetMs(300), 10000u);
  // An effect without sound plays nothing.
  auto quiet = View(Effect(kThreeEmitters).get());
  sound_.played.clear();
  ASSERT_TRUE(quiet->Update(At(effect.get(), 0), {}, engine_.get()));
  EXPECT_TRUE(sound_.played.empty());
}

TEST_F(ParticleView, TheCameraParticleWhoseRangeHoldsTheFrameWins) {
  auto effect = Effect(
      "オブジェクト \"a\" = { 種類 = カメラ 位置リスト = { 10, 1, 0, 0 }, { 50, 1, 0, 0 } }\n"
      "オブジェクト \"b\" = { 種類 = カメラ 位置リスト = { 0, 2, 0, 0 }, { 60, 2, 0, 0 } }\n"
      "オブジェクト \"c\" = { 種類 = カメラ 位置リスト = { 20, 3, 0, 0 }, { 60, 3, 0, 0 } }\n"
      "オブジェクト \"d\" = { 種類 = カメラ 位置リスト = { 100, 4, 0, 0 }, { 200, 4, 0, 0 } }\n");
  auto view = View(effect.get());
  const struct {
    float frame;
    float x;  // the chosen camera's X
    bool none;
  } cases[] = {{5, 2, false}, {30, 1, false}, {55, 2, false},
               {70, 3, false},  // both ended at 60: the later start wins
               {150, 4, false}};
  for (const auto& c : cases) {
    teskengine::CSQT pose;
    ASSERT_TRUE(view->Prepare(At(effect.get(), c.frame), pose)) << c.frame;
    EXPECT_FLOAT_EQ(pose.translation.x, c.x) << c.frame;
  }
  // Before every start: no camera, the pose untouched.
  auto late = View(Effect("オブジェクト \"d\" = { 種類 = カメラ 位置リスト = { 100, 4, 0, 0 } }").get());
  teskengine::CSQT pose;
  pose.translation.x = 99;
  ASSERT_TRUE(late->Prepare(At(effect.get(), 50), pose));
  EXPECT_EQ(pose.translation.x, 99);
  EXPECT_FALSE(view->Prepare(At(nullptr, 50), pose));
}

TEST_F(ParticleView, DebugLinesFollowTheDisplayFlags) {
  auto effect = Effect(
      "オブジェクト \"one\" = { 種類 = ビルボード 位置リスト = { 10, 0, 0, 0 } テクスチャ = \"spark\" "
      "個数 = 2 }\n"
      "オブジェクト \"path\" = { 種類 = カメラ振動 生成位置タイプ = 球 生成距離 = 1 "
      "位置リスト = { 0, 0, 0, 0 }, { 20, 1, 0, 0 } 個数 = 0 }\n");
  auto view = View(effect.get());
  const auto LinesAt = [&](float frame) {
    EXPECT_TRUE(view->Update(At(effect.get(), frame), {}, engine_.get()));
    return view->debugLines() != nullptr ? view->debugLines()->lineCount() : -1;
  };
  EXPECT_EQ(LinesAt(10), -1);  // no flag: no line view at all
  effect->emitters[0].showPath = true;
  EXPECT_EQ(LinesAt(3), 12);         // one key: its box, no path, no current marker
  EXPECT_EQ(LinesAt(10.5f), 12 + 63);  // the key's frame: three arrows of 21 lines
  EXPECT_EQ(LinesAt(11), 12);
  effect->emitters[0].showPath = false;
  effect->emitters[0].showOutline = true;
  EXPECT_EQ(LinesAt(10), 8);  // two live billboards, four edges each
  effect->emitters[0].showOutline = false;
  effect->emitters[1].showPath = true;
  // Two boxes, one path line, the current marker and three circles of the sphere.
  EXPECT_EQ(LinesAt(5), 12 + 12 + 1 + 12 + 60);
  EXPECT_EQ(LinesAt(25), 12 + 12 + 1 + 60);  // past the last key: no current marker

  // The lines draw in pass 6 only; pass 2 draws nothing at all.
  engine_->record().calls.clear();
  EXPECT_TRUE(view->Draw(2, &renderer_, engine_.get()));
  EXPECT_TRUE(view->Draw(0, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->record().Count("Draw"), 0);
  EXPECT_TRUE(view->Draw(6, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->record().Count("DrawLines"), 1);
}

TEST_F(ParticleView, BillboardsDrawInPassFourInOneBatchPerPicture) {
  auto effect = Effect(kThreeEmitters);
  auto view = View(effect.get());
  ASSERT_TRUE(view->Update(At(effect.get(), 20), {}, engine_.get()));
  const size_t queued = view->drawer().queue().size();
  ASSERT_GT(queued, 1u);
  for (int32_t pass : {0, 1, 2, 3, 5, 6}) {
    engine_->record().calls.clear();
    EXPECT_TRUE(view->Draw(pass, &renderer_, engine_.get()));
    EXPECT_EQ(engine_->record().Count("Draw v"), 0) << pass;
  }
  engine_->record().calls.clear();
  EXPECT_TRUE(view->Draw(4, &renderer_, engine_.get()));
  // One emitter, one picture, one colour: one draw of every queued quad.
  std::vector<std::string> draws;
  for (const std::string& call : engine_->record().calls) {
    if (call.rfind("Draw v", 0) == 0) draws.push_back(call);
  }
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NE(draws[0].find(" 0 " + std::to_string(2 * queued)), std::string::npos) << draws[0];
  EXPECT_TRUE(view->IsAlpha());
  EXPECT_EQ(view->GetDepth(), -std::numeric_limits<float>::max());
}

// Polygon particles through the static polygon object: the model loads from the effect's folder,
// each live particle's object is placed, scaled and coloured with the instance's values and
// handed over back to front, and drawn in the passes the object draws in.
TEST_F(ParticleView, PolygonParticlesPlaceTheirModels) {
  teskengine::RegisterResourceLoaders({teskengine::GetPolyDataLoader(), nullptr, nullptr});
  // The meshes draw through the motion-render library's set-up.
  teskengine::RegisterMotionRenderServices(teskengine::GetMotionRenderServiceObject());
  const std::vector<uint8_t> pol = testsupport::WritePol(motiontest::StripDesc(false));
  Loose("fx\\rock\\rock.pol", pol);
  Loose("fx\\rock\\rock.opr", {});
  auto effect = Effect(
      "オブジェクト \"rocks\" = { 種類 = ポリゴンオブジェクト ポリゴン = \"rock\" 姿勢タイプ = なし "
      "個数 = 2 開始サイズ = 2 終了サイズ = 2 開始Ｙ回転角度 = 90 終了Ｙ回転角度 = 90 "
      "位置リスト = { 0, 0, 0, 1 }, { 10, 0, 0, 5 } "
      "乗算カラーリスト = { 0, 0.5, 1, 1, なし } }");
  teskengine::CSurfaceTextureManager surfaces;  // what the polygon models build with
  auto view = std::make_unique<CParticleEffectView>(manager_->GetGameTextureManager(),
                                                    manager_.get());
  ASSERT_TRUE(view->Build(effect.get(), &surfaces));
  ASSERT_TRUE(view->Create(engine_.get()));
  ASSERT_EQ(view->particleCount(), 2u);
  ASSERT_NE(view->particle(0)->polygonObject(), nullptr);
  teskengine::ParticleInstance instance = At(effect.get(), 10);
  instance.scale = {3, 1, 1};
  instance.mulColour[1] = 0.5f;
  instance.addColour[2] = 0.25f;
  teskengine::ParticleFrame scene;
  scene.cameraPosition = {0, 0, -10};
  ASSERT_TRUE(view->Update(instance, scene, engine_.get()));
  ASSERT_EQ(view->polygonDrawables().size(), 2u);
  // Back to front: the particle at z 5 first.
  EXPECT_EQ(view->polygonDrawables()[0], view->particle(1)->polygonObject());
  const teskengine::CPolyObject& rock = *view->particle(0)->polygonObject();
  EXPECT_FLOAT_EQ(rock.position.z, 1);
  // Size 2 x the instance's X scale 3 is 6; X gets the scale once more.
  EXPECT_FLOAT_EQ(rock.scale.x, 3 * 6);
  EXPECT_FLOAT_EQ(rock.scale.y, 1 * 6);
  EXPECT_FLOAT_EQ(rock.scale.z, 1 * 6);
  EXPECT_FLOAT_EQ(rock.mulColour[0], 0.5f);
  EXPECT_FLOAT_EQ(rock.mulColour[1], 0.5f);
  EXPECT_FLOAT_EQ(rock.addColour[2], 0.25f);
  // Turned 90 degrees about Y: +X goes to -Z.
  EXPECT_NEAR(rock.baseMatrix.m[2], -1.0f, 1e-5f);
  engine_->record().calls.clear();
  for (int32_t pass = 0; pass < 6; ++pass) EXPECT_TRUE(view->Draw(pass, &renderer_, engine_.get()));
  EXPECT_GT(engine_->record().Count("DrawIndexed"), 0);
  // Clear gives the buffers back; Create makes them again.
  view->Clear();
  EXPECT_FALSE(rock.IsDrawable());
  ASSERT_TRUE(view->Create(engine_.get()));
  ASSERT_TRUE(view->Update(instance, scene, engine_.get()));
  EXPECT_TRUE(rock.IsDrawable());
  // A model that is not there fails the build.
  auto missing = Effect("オブジェクト \"x\" = { 種類 = ポリゴンオブジェクト ポリゴン = \"stone\" }");
  CParticleEffectView failed(manager_->GetGameTextureManager(), manager_.get());
  EXPECT_FALSE(failed.Build(missing.get(), &surfaces));
  teskengine::RegisterResourceLoaders({});
  teskengine::RegisterMotionRenderServices(nullptr);
  Errors();
}

// An edit of the effect on this thread while a worker builds views from it: the build copies
// under the effect's edit lock and the edits take it, so no build reads a key list that an edit
// is reallocating (the sanitizers watch).
TEST_F(ParticleView, ThreadedEditsDuringABuild) {
  auto effect = Effect(kThreeEmitters);
  // Long key lists make the copy take long enough for the edits to meet it.
  for (teskengine::CEmitter& e : effect->emitters) {
    for (int k = 0; k < 4000; ++k) {
      e.sizeKeys.emplace_back(k, 1, teskengine::CEmitterSize(1.0f));
    }
  }
  std::vector<size_t> counts;
  std::thread worker([&] {
    for (int i = 0; i < 40; ++i) {
      CParticleEffectView view(manager_->GetGameTextureManager(), manager_.get());
      if (view.Build(effect.get(), nullptr)) counts.push_back(view.particleCount());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    thread::CCriticalLock lock(effect->EditLock());
    teskengine::CEmitter& e = effect->emitters[size_t(i % 3)];
    e.positionKeys.emplace_back(200 + i, 1, teskengine::CEmitterPos(float(i), 0, 0, 0, 0));
    if (e.positionKeys.size() > 8) e.positionKeys.erase(e.positionKeys.begin() + 2);
    e.particleCount = 1 + i % 5;
    // Reallocated on every edit: a build reading it unlocked would read freed memory.
    e.sizeKeys.emplace_back(i, 1, teskengine::CEmitterSize(2.0f));
    e.sizeKeys.shrink_to_fit();
    ++effect->editCounter;
  }
  worker.join();
  EXPECT_EQ(counts.size(), 40u);
  for (size_t n : counts) EXPECT_LE(n, 24u);
  Errors();
}

}  // namespace particleviewtest
