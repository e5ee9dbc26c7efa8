// The controls' default look, each against a peer in the same run:
// - the raised frame of a 200 x 30 button: its construction steps appended by the default look
//   and run into a surface by a fresh construction surface maker (no cache hit), against filling
//   the same gradient and bevel into a pixel array with a plain loop;
// - 10,000 text changes on a button model whose listener rebuilds the face's three looks (steps
//   only, the face has no surface maker) each time, against the same changes while the rebuild is
//   held, which rebuilds once at the resume.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_view.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CConstructionSprite;
using partsengine::CGUIPlainCG;
using partsengine::CLLParts;

struct LookWorld {
  LookWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ok = world.StartSurfaces();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

LookWorld& TheLookWorld() {
  static LookWorld world;
  return world;
}

void BM_DefaultLookStepsAndSurface(benchmark::State& state) {
  if (!TheLookWorld().ok) return state.SkipWithError("world");
  CLLParts* part = new CLLParts(1, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    CConstructionSprite* sprite = part->GetSpriteAs<CConstructionSprite>(1);
    sprite->AddCreatePixelSurface(200, 30);
    CGUIPlainCG(&CGUIPlainCG::FrameNormal, 200, 200, 200).AddProcess(*part, 200, 30, 1);
    partsengine::CConstructionSurfaceMaker maker;
    bool failed = false;
    ISurface* s = maker.Run(sprite->GetProcessList(), failed);
    if (s == nullptr || failed) return state.SkipWithError("run");
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  part->Release();
}
BENCHMARK(BM_DefaultLookStepsAndSurface);

uint32_t LookPixel(int32_t v) {
  const uint32_t c = uint32_t(std::clamp(v, 0, 255));
  return c << 24 | c << 16 | c << 8 | 0xFFu;
}

void BM_DefaultLookPlainLoop(benchmark::State& state) {
  const int32_t w = 200, h = 30, base = 200;
  for (auto _ : state) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t p = LookPixel(base + 10 + y * -20 / h);
      std::fill_n(pixels.begin() + ptrdiff_t(y) * w, w, p);
    }
    const uint32_t light = LookPixel(base + 40), dark = LookPixel(base - 90);
    std::fill_n(pixels.begin(), 2 * w, light);
    std::fill_n(pixels.begin() + ptrdiff_t(h - 2) * w, 2 * w, dark);
    for (int32_t y = 2; y <= h - 2; ++y) pixels[size_t(y) * w] = light;
    for (int32_t y = 2; y <= h - 3; ++y) {
      pixels[size_t(y) * w + 1] = light;
      pixels[size_t(y) * w + w - 2] = dark;
    }
    for (int32_t y = 1; y <= h - 3; ++y) pixels[size_t(y) * w + w - 1] = dark;
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DefaultLookPlainLoop);

// A listener doing what the button view's rebuild does with the face's steps.
class FaceRebuild final : public partsengine::IUpdateEvent {
 public:
  FaceRebuild(partsengine::CGUIButtonModel& model, CLLParts& face) : model_(model), face_(face) {}
  void OnUpdate() override {
    if (!hold.Admit()) return;
    ++rebuilds;
    partsengine::BuildButtonFaceLooks(model_, face_,
                                      [](const auto&, const std::string&) { return 8; });
  }
  partsengine::CGUIUpdateHold hold;
  int64_t rebuilds = 0;

 private:
  partsengine::CGUIButtonModel& model_;
  CLLParts& face_;
};

void SetTexts(benchmark::State& state, bool held) {
  CLLParts* face = new CLLParts(1, nullptr, nullptr, nullptr);
  partsengine::CGUIButtonModel model;
  FaceRebuild rebuild(model, *face);
  model.SetListener(&rebuild);
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) texts.push_back("t" + std::to_string(i));
  for (auto _ : state) {
    if (held) rebuild.hold.Suspend();
    for (const std::string& t : texts) model.SetText(t);
    model.SetText("");
    if (held) rebuild.hold.Resume(&rebuild);
  }
  state.counters["rebuilds/iter"] = double(rebuild.rebuilds) / double(state.iterations());
  face->Release();
}

void BM_SetText10000Free(benchmark::State& state) {
  SetTexts(state, false);
}
void BM_SetText10000Held(benchmark::State& state) {
  SetTexts(state, true);
}
BENCHMARK(BM_SetText10000Free);
BENCHMARK(BM_SetText10000Held);

}  // namespace

BENCHMARK_MAIN();
