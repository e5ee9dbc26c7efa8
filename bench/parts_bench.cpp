// The sprite surface holder's own cost, each against a peer in the same run:
// - a frame of 1,000 parts (MakeChild, holder Draw, QueuePrepare) against filling the same
//   sprite-engine sprites with corners computed beforehand; without and with the frame drawn
//   and read back on the software rasteriser (argument 1);
// - the hit test of one point on 10,000 holders (plain, rotated by 30 degrees, plain with the
//   alpha test) against a scan of 10,000 CRect::IsInside;
// - Fill of a whole 1280 x 720 CG shown from the CG cache (the private copy included) against
//   memcpy of its pixels plus the bare pixel-operation fill.
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/common.h"
#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using partsengine::PartValues;

constexpr int kParts = 1000;
constexpr int kHolders = 10000;

// One world for the whole run: CG archive, pixel services, renderer and sprite engine.
struct World {
  World() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ok = world.StartCG({{"pic", testsupport::PartsPicture::Pattern(64, 64)},
                        {"big", testsupport::PartsPicture::Pattern(1280, 720)}}) &&
         world.StartSprites();
    ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
    if (maker != nullptr) {
      screen =
          maker->CreateSurface(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight, 32);
      maker->Release();
    }
  }
  testsupport::PartsWorld world;
  ISurface* screen = nullptr;
  bool ok = false;
};

World& TheWorld() {
  static World* w = new World;  // lives to the end of the process, like the engine's globals
  return *w;
}

PartValues PartAt(int i, float rotZ) {
  PartValues v;
  v.posX = float((i * 37) % 960);
  v.posY = float((i * 53) % 700);
  v.rotZ = rotZ;
  v.textureFiltering = 0;
  return v;
}

void EndFrame(bool draw) {
  if (draw) pirrow::CaptureScreen(TheWorld().screen);
  pirrow::GetSpriteEngine()->BeginFrame();
}

void BM_PartsFrame(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("no world");
  const bool draw = state.range(0) != 0;
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  std::vector<std::unique_ptr<CSpriteSurface>> holders;
  std::vector<PartValues> parts;
  for (int i = 0; i < kParts; ++i) {
    holders.push_back(std::make_unique<CSpriteSurface>());
    holders.back()->LoadCG("pic");
    parts.push_back(PartAt(i, float(i % 360)));
  }
  for (auto _ : state) {
    for (int i = 0; i < kParts; ++i) {
      const CPartsProjection p = CPartsProjection::MakeChild(root, parts[size_t(i)]);
      holders[size_t(i)]->Draw(p);
      holders[size_t(i)]->QueuePrepare();
    }
    EndFrame(draw);
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_PartsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: the same sprites, their corners computed once beforehand.
void BM_PrecomputedFrame(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("no world");
  const bool draw = state.range(0) != 0;
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  std::vector<std::unique_ptr<CSpriteSurface>> holders;
  std::vector<std::array<pirrow::SpriteCorner, 4>> corners;
  for (int i = 0; i < kParts; ++i) {
    holders.push_back(std::make_unique<CSpriteSurface>());
    holders.back()->LoadCG("pic");
    holders.back()->Draw(CPartsProjection::MakeChild(root, PartAt(i, float(i % 360))));
    const pirrow::CSprite* s = holders.back()->GetSprite();
    std::array<pirrow::SpriteCorner, 4> c;
    for (int k = 0; k < 4; ++k) {
      const pirrow::Float4& at = s->GetCorner(k);
      c[size_t(k)] = {at.x, at.y, at.z, at.w, s->GetTexCoordU(k), s->GetTexCoordV(k)};
    }
    corners.push_back(c);
  }
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  for (auto _ : state) {
    for (int i = 0; i < kParts; ++i) {
      pirrow::CSprite* s = holders[size_t(i)]->GetSprite();
      const auto& c = corners[size_t(i)];
      s->SetVisible(true);
      s->SetAlpha(255);
      s->SetDrawParameters(c[0], c[1], c[2], c[3], testsupport::kPartsScreenWidth,
                           testsupport::kPartsScreenHeight);
      engine->QueueSprite(s);
    }
    EndFrame(draw);
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_PrecomputedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Argument: 0 plain, 1 rotated, 2 plain with the alpha test.
void BM_HolderHitTest(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("no world");
  const int kind = int(state.range(0));
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  std::vector<std::unique_ptr<CSpriteSurface>> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.push_back(std::make_unique<CSpriteSurface>());
    holders.back()->LoadCG("pic");
    holders.back()->Draw(CPartsProjection::MakeChild(root, PartAt(i, kind == 1 ? 30.0f : 0.0f)));
  }
  for (auto _ : state) {
    int hits = 0;
    for (const auto& h : holders) hits += h->HitTest(500, 300, kind == 2);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kHolders);
}
BENCHMARK(BM_HolderHitTest)->Arg(0)->Arg(1)->Arg(2);

void BM_RectScan(benchmark::State& state) {
  std::vector<common::CRect> rects;
  for (int i = 0; i < kHolders; ++i) {
    const PartValues v = PartAt(i, 0);
    rects.emplace_back(int32_t(v.posX), int32_t(v.posY), 64, 64);
  }
  for (auto _ : state) {
    int hits = 0;
    for (const auto& r : rects) hits += r.IsInside(500, 300);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kHolders);
}
BENCHMARK(BM_RectScan);

void BM_HolderFillOfSharedCG(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("no world");
  CSpriteSurface h;
  for (auto _ : state) {
    h.LoadCG("big");  // shared with the cache again
    h.Fill(0, 0, 1280, 720, 10, 20, 30);
  }
}
BENCHMARK(BM_HolderFillOfSharedCG)->Unit(benchmark::kMicrosecond);

void BM_MemcpyAndFill(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("no world");
  CSpriteSurface cg, mine;
  cg.LoadCG("big");
  mine.CreateFilledSurface(1280, 720, 0, 0, 0, 0);
  ISurface* src = cg.PeekSurface();
  ISurface* dst = mine.PeekSurface();
  IGraph* graph = graph::GetGraph();
  const size_t bytes = size_t(src->GetPitch()) * 720;
  for (auto _ : state) {
    std::memcpy(dst->GetPixelAddress(0, 0), src->GetPixelAddress(0, 0), bytes);
    graph->FillColor(dst, 0, 0, 1280, 720, 10, 20, 30);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyAndFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
