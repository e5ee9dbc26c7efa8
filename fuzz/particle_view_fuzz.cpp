// Feeds arbitrary bytes to the particle-effect text reader and plays whatever loads through a
// particle effect view: the build, frames before, inside and far past the keys (a frame that is
// not a number among them), the camera particle, and the debug lines of every emitter. Inputs
// asking for more particles than a few thousand are skipped to keep the runs fast (the view's
// own cap is tested elsewhere).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/sqt.h"
#include "engine3d/particles/particle_effect_view.h"
#include "foundation/engine_text.h"
#include "foundation/ref.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/recording_graph_engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  const char* const utf8[] = {
      "オブジェクト \"火\" = {\r\n\t種類 = ビルボード\r\n\t移動タイプ = ベジェ\r\n"
      "\t生成位置タイプ = 球\r\n\t生成距離 = 2\r\n\t個数 = 8\r\n\t子フレーム = 20\r\n"
      "\t位置リスト = { 0, 1, 2, 3 }, { 10, 4, 5, 6, なし }, { 20, 7, 8, 9, 球面線形, 1.5, 45 }\r\n"
      "\t回転リスト = { 0, 10, 20, 30, 球面線形 }\r\n\t速度 = 10, 4\r\n\t加速度 = -2, 1\r\n"
      "\t自由落下 = 1\r\n\t質量 = 2\r\n\t空気抵抗係数 = 1\r\n\t方向タイプ = エミッタ方向\r\n"
      "\t方向角度 = 30\r\n\t姿勢タイプ = 移動方向\r\n\tエミッタ連動タイプ = 3\r\n}\r\n",
      "オブジェクト \"目\" = { 種類 = カメラ 姿勢タイプ = ターゲット ターゲット名 = \"的\" "
      "位置リスト = { 0, 0, 0, 0 }, { 30, 0, 0, 5 } }\r\n"
      "オブジェクト \"的\" = { 種類 = カメラ振動 生成位置タイプ = 水平面 生成距離 = 1 "
      "位置リスト = { 0, 1, 0, 0 } フレーム参照 = ターゲット[1] }",
      "オブジェクト \"a\" = { 個数 = 3 方向タイプ = 任意平面 方向 = 0, 0, 0 }",
  };
  std::vector<std::string> gbk;
  for (const char* text : utf8) gbk.push_back(common::TextFromUtf8(text));
  fuzzsupport::InitializeWithTextSeeds({gbk[0], gbk[1], gbk[2]});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rendertest::RecordingGraphEngine* graph = new rendertest::RecordingGraphEngine;
  auto effect = common::AdoptRef(new teskengine::CParticleEffect("fuzz", "fuzz.3de"));
  if (effect->Load(data, size, nullptr)) {
    int64_t total = 0;
    for (teskengine::CEmitter& emitter : effect->emitters) {
      total += std::max(0, emitter.particleCount);
      emitter.showPath = emitter.showOutline = true;
    }
    if (total <= 4000) {
      teskengine::CParticleEffectView view(nullptr, nullptr);
      if (view.Build(effect.get(), nullptr) && view.Create(graph)) {
        teskengine::ParticleInstance instance;
        instance.effect = effect.get();
        instance.motionMode = 1;
        instance.referencedFrame = [](int32_t number, float& frame) {
          frame = float(number);
          return number >= 0;
        };
        for (float f : {-5.0f, 0.0f, 7.5f, 19.99f, 1e6f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
          instance.frame = f;
          view.Update(instance, {}, graph);
          teskengine::CSQT pose;
          view.Prepare(instance, pose);
        }
      }
    }
  }
  graph->calls.clear();
  graph->shaders.clear();
  teskengine::TakeQueuedErrors();
  return 0;
}
