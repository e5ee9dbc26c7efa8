// The glyph, frame and hit-area sprite kinds, each against a peer in the same run:
// - 100 numerals of 7 glyphs with SetNumber every frame (CG type 0, CGs from the cache) against
//   700 CG sprites each loading a glyph CG every frame: the cost of the rebuild around the loads;
// - the CG detection hit test of one point on a rotated part against the holder's hit test with
//   the alpha test on the same picture drawn with the same projection;
// - 100 loop CG sprites of 30 frames, AdvanceTime and Draw every frame (every frame holder is
//   moved), against Draw of 100 CG sprites.
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parts/core/cg_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::PartValues;

constexpr int kNumerals = 100;
constexpr int kLoops = 100;
constexpr int kFrames = 30;

struct KindsWorld {
  KindsWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    char name[16];
    for (int i = 0; i < 12; ++i) {
      std::snprintf(name, sizeof name, "num%02d", i);
      pictures.emplace_back(name, testsupport::PartsPicture::Pattern(16, 24));
    }
    for (int i = 0; i < kFrames; ++i) {
      std::snprintf(name, sizeof name, "ef%03d", i);
      pictures.emplace_back(name, testsupport::PartsPicture::Pattern(64, 64));
    }
    pictures.emplace_back("pic", testsupport::PartsPicture::Pattern(128, 128));
    ok = world.StartCG(pictures);
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

KindsWorld& TheKindsWorld() {
  static KindsWorld world;
  return world;
}

CPartsProjection KindsPart(float x, float y, float rotZ) {
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  PartValues part;
  part.posX = x;
  part.posY = y;
  part.rotZ = rotZ;
  return CPartsProjection::MakeChild(root, part);
}

template <class Kind>
std::vector<common::Ref<Kind>> MakeMany(int n) {
  std::vector<common::Ref<Kind>> out;
  for (int i = 0; i < n; ++i) out.push_back(common::AdoptRef(new Kind()));
  return out;
}

void BM_NumeralSetNumber(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  auto numerals = MakeMany<partsengine::CNumeralSprite>(kNumerals);
  for (const auto& n : numerals) n->SetCG("num%02d");
  int32_t value = 1000000;
  for (auto _ : state) {
    ++value;
    for (const auto& n : numerals) n->SetNumber(value);
  }
  state.SetItemsProcessed(state.iterations() * kNumerals * 7);
}
BENCHMARK(BM_NumeralSetNumber)->Unit(benchmark::kMicrosecond);

void BM_CGSpritesSetCG(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  auto sprites = MakeMany<partsengine::CCGSprite>(kNumerals * 7);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    for (const auto& s : sprites) s->SetCG(odd ? "num01" : "num02", 0);
  }
  state.SetItemsProcessed(state.iterations() * kNumerals * 7);
}
BENCHMARK(BM_CGSpritesSetCG)->Unit(benchmark::kMicrosecond);

void BM_CGDetectionHitTest(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  auto* s = new partsengine::CCGDetectionSprite();
  s->SetCG("pic");
  const CPartsProjection p = KindsPart(400, 300, 30);
  int32_t k = 0;
  for (auto _ : state) {
    k = (k + 7) & 127;
    benchmark::DoNotOptimize(s->HitTest(360 + k, 300 + k / 2, p, true));
  }
  s->Release();
}
BENCHMARK(BM_CGDetectionHitTest);

void BM_HolderAlphaHitTest(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  partsengine::CSpriteSurface holder;
  holder.LoadCG("pic");
  const CPartsProjection p = KindsPart(400, 300, 30);
  holder.Draw(p);
  int32_t k = 0;
  for (auto _ : state) {
    k = (k + 7) & 127;
    benchmark::DoNotOptimize(holder.HitTest(360 + k, 300 + k / 2, true));
  }
}
BENCHMARK(BM_HolderAlphaHitTest);

void BM_LoopCGFrame(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  auto loops = MakeMany<partsengine::CLoopCGSprite>(kLoops);
  for (const auto& l : loops) l->SetCG("ef%03d", 0, kFrames, 33);
  const CPartsProjection p = KindsPart(200, 200, 0);
  for (auto _ : state) {
    for (const auto& l : loops) {
      l->AdvanceTime(16);
      l->Draw(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLoops);
}
BENCHMARK(BM_LoopCGFrame)->Unit(benchmark::kMicrosecond);

void BM_CGSpriteFrame(benchmark::State& state) {
  if (!TheKindsWorld().ok) return state.SkipWithError("no world");
  auto sprites = MakeMany<partsengine::CCGSprite>(kLoops);
  for (const auto& s : sprites) s->SetCG("ef000", 0);
  const CPartsProjection p = KindsPart(200, 200, 0);
  for (auto _ : state) {
    for (const auto& s : sprites) s->Draw(p);
  }
  state.SetItemsProcessed(state.iterations() * kLoops);
}
BENCHMARK(BM_CGSpriteFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
