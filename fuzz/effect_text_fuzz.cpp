// Feeds arbitrary bytes to the particle-effect text reader; whatever loads is written, read and
// written again, and the two texts must be the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/engine_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  const char* const utf8[] = {
      "ループ開始フレーム = 0\r\nループ終了フレーム = 30\r\n"
      "オブジェクト \"火\" = {\r\n\t種類 =\r\n\t\tビルボード\r\n\t移動タイプ = ベジェ\r\n"
      "\t位置リスト = { 0, 1, 2, 3 }, { 10, 4, 5, 6, なし }, { 20, 7, 8, 9, 球面線形, 1.5, 45 }\r\n"
      "\tサイズリスト = { 0, 1, 線形 }\r\n\t回転リスト = { 0, 10, 20, 30, 球面線形 }\r\n"
      "\t乗算カラーリスト = { 0, 1, 0.5, 0.25, 線形 }\r\n\t開始サイズ = 1.5, 0.5\r\n"
      "\tテクスチャ = \"fire\", \"\"\r\n\tフレーム参照 = ターゲット[2]\r\n\t姿勢タイプ = 1\r\n"
      "\tダメージ = 1, 2\r\n\tＸ軸公転角度 = 1, 2\r\n\tアルファフェードイン時間 = 1000\r\n}\r\n",
      "オブジェクト \"a\" = { }",
      "オブジェクト \"b\" = { 方向タイプ = 斜め 種類 = 光 }",
      "ループ開始フレーム = 10",
  };
  std::vector<std::string> gbk;
  for (const char* text : utf8) gbk.push_back(common::TextFromUtf8(text));
  // The converted texts are passed by index, so a fifth entry in the array above would be
  // converted but not seeded unless it is added here as well.
  fuzzsupport::InitializeWithTextSeeds({gbk[0], gbk[1], gbk[2], gbk[3]});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* effect = new teskengine::CParticleEffect("fuzz", "fuzz.3de");
  // Input that does not load is no failure; control goes straight to the release at the end.
  if (effect->Load(data, size, nullptr)) {
    int32_t start, end;
    effect->GetFrameRange(start, end);
    for (const teskengine::CEmitter& emitter : effect->emitters) {
      // Samples a negative frame, zero, a fractional frame and one far beyond the seeds' key
      // frames; the positions are discarded.
      for (float f : {-1.0f, 0.0f, 7.5f, 1e9f}) emitter.GetPosition(f);
    }
    std::string first;
    // A refused save is accepted, but once a text is produced it has to load again.
    if (effect->SaveToText(first)) {
      auto* again = new teskengine::CParticleEffect("fuzz", "fuzz.3de");
      if (!again->Load(reinterpret_cast<const uint8_t*>(first.data()), first.size(), nullptr)) {
        std::abort();  // a saved text that does not load
      }
      std::string second;
      // The second text is compared with the first, not with the input, which may spell the same
      // effect differently.
      if (!again->SaveToText(second) || second != first) std::abort();
      again->Release();
    }
  }
  effect->Release();
  // Takes the errors this input queued, so they do not carry over to the next one in the same
  // process.
  teskengine::TakeQueuedErrors();
  return 0;
}
