// The 3D pictures against plain peers in the same run:
// - a game texture's area-average reduction of a 2048 x 2048 picture at level 1, against a plain
//   2 x 2 box-filter loop over the same bytes;
// - packing 1,000 small rectangles into 1024 x 1024 atlases, against a plain shelf packer (time,
//   and the filled fraction of the atlases each ends with, in the "fill" counter);
// - creating 500 surface textures through their manager, against the same 500 textures made with
//   plain renderer calls (headless on Mesa's software rasteriser).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/resources/combine_surface.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/surface_texture.h"
#include "image/canvas_maker.h"
#include "tests/support/size_only_surface.h"

namespace {

common::Ref<ISurface> Noise(int32_t w, int32_t h, uint32_t seed) {
  canvasmaker::CCanvasMaker maker;
  auto s = common::AdoptRef(maker.CreateSurface(w, h, 32));
  std::mt19937 random(seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = s->GetPixelAddress(0, y);
    for (int32_t i = 0; i < 4 * w; ++i) row[i] = uint8_t(random());
  }
  return s;
}

void BM_Downscale(benchmark::State& state) {
  const auto source = Noise(2048, 2048, 1);
  canvasmaker::CCanvasMaker maker;
  const auto target = common::AdoptRef(maker.CreateSurface(1024, 1024, 32));
  for (auto _ : state) {
    teskengine::CGameTexture::Downscale(source.get(), target.get());
    benchmark::DoNotOptimize(target->GetPixelAddress(0, 0)[0]);
  }
}
BENCHMARK(BM_Downscale)->Unit(benchmark::kMillisecond);

void BM_Downscale_PlainBox(benchmark::State& state) {
  const auto source = Noise(2048, 2048, 1);
  canvasmaker::CCanvasMaker maker;
  const auto target = common::AdoptRef(maker.CreateSurface(1024, 1024, 32));
  for (auto _ : state) {
    for (int32_t y = 0; y < 1024; ++y) {
      const uint8_t* a = source->GetPixelAddress(0, 2 * y);
      const uint8_t* b = source->GetPixelAddress(0, 2 * y + 1);
      uint8_t* out = target->GetPixelAddress(0, y);
      for (int32_t x = 0; x < 1024 * 4; ++x) {
        const int32_t i = (x / 4) * 8 + x % 4;
        out[x] = uint8_t((a[i] + a[i + 4] + b[i] + b[i + 4]) >> 2);
      }
    }
    benchmark::DoNotOptimize(target->GetPixelAddress(0, 0)[0]);
  }
}
BENCHMARK(BM_Downscale_PlainBox)->Unit(benchmark::kMillisecond);

// 1,000 texture-like sizes: powers of two from 8 to 128 and some odd ones.
std::vector<common::Ref<ISurface>> SmallSurfaces() {
  std::mt19937 random(5);
  std::vector<common::Ref<ISurface>> out;
  for (int i = 0; i < 1000; ++i) {
    const int32_t w = (random() % 4 == 0) ? int32_t(8 + random() % 120) : 8 << (random() % 5);
    const int32_t h = (random() % 4 == 0) ? int32_t(8 + random() % 120) : 8 << (random() % 5);
    out.push_back(common::AdoptRef<ISurface>(new testsupport::SizeOnlySurface(w, h)));
  }
  return out;
}

double Area(const std::vector<common::Ref<ISurface>>& surfaces) {
  double area = 0;
  for (const auto& s : surfaces) area += double(s->GetWidth()) * s->GetHeight();
  return area;
}

void BM_AtlasPacking(benchmark::State& state) {
  const auto surfaces = SmallSurfaces();
  double atlasArea = 0;
  for (auto _ : state) {
    teskengine::CCombineSurfaceList list(1024, 1024);
    for (const auto& s : surfaces) list.Add(s.get());
    list.Finish();
    atlasArea = 0;
    for (size_t i = 0; i < list.GetCount(); ++i) {
      atlasArea += double(list.Get(i)->GetWidth()) * list.Get(i)->GetHeight();
    }
    benchmark::DoNotOptimize(atlasArea);
  }
  state.counters["fill"] = Area(surfaces) / atlasArea;
}
BENCHMARK(BM_AtlasPacking)->Unit(benchmark::kMicrosecond);

// Rows left to right in arrival order; a rectangle that does not fit the row opens a new one, one
// that does not fit the atlas opens a new atlas. Each atlas ends cut to the power-of-two extents
// it used, as the quad-tree atlases are by Finish.
void BM_AtlasPacking_PlainShelf(benchmark::State& state) {
  const auto surfaces = SmallSurfaces();
  double atlasArea = 0;
  for (auto _ : state) {
    struct Atlas {
      int32_t x = 0, y = 0, rowHeight = 0, usedWidth = 0;
      std::vector<std::pair<int32_t, int32_t>> places;
    };
    std::vector<Atlas> atlases(1);
    for (const auto& s : surfaces) {
      const int32_t w = s->GetWidth(), h = s->GetHeight();
      Atlas* a = &atlases.back();
      if (a->x + w > 1024) a->x = 0, a->y += a->rowHeight, a->rowHeight = 0;
      if (a->y + h > 1024) {
        atlases.emplace_back();
        a = &atlases.back();
      }
      a->places.emplace_back(a->x, a->y);
      a->x += w;
      a->usedWidth = std::max(a->usedWidth, a->x);
      a->rowHeight = std::max(a->rowHeight, h);
    }
    atlasArea = 0;
    for (const Atlas& a : atlases) {
      atlasArea += double(std::bit_ceil(uint32_t(a.usedWidth))) *
                   double(std::bit_ceil(uint32_t(a.y + a.rowHeight)));
    }
    benchmark::DoNotOptimize(atlasArea);
  }
  state.counters["fill"] = Area(surfaces) / atlasArea;
}
BENCHMARK(BM_AtlasPacking_PlainShelf)->Unit(benchmark::kMicrosecond);

benchrender::HeadlessRenderer& Renderer() {
  static benchrender::HeadlessRenderer renderer("pictures bench", 64, 64);
  return renderer;
}

std::vector<common::Ref<ISurface>> TextureSurfaces() {
  std::vector<common::Ref<ISurface>> out;
  for (uint32_t i = 0; i < 500; ++i) out.push_back(Noise(32, 32, i));
  return out;
}

void BM_SurfaceTextures(benchmark::State& state) {
  if (!Renderer().ok) return state.SkipWithError("no renderer");
  const auto surfaces = TextureSurfaces();
  for (auto _ : state) {
    teskengine::CSurfaceTextureManager manager;
    std::vector<common::Ref<teskengine::CSurfaceTexture>> held;
    for (const auto& s : surfaces) held.push_back(common::AdoptRef(manager.Get(s.get())));
    if (!manager.CreateTextures(Renderer().engine, false)) state.SkipWithError("create failed");
  }
}
BENCHMARK(BM_SurfaceTextures)->Unit(benchmark::kMillisecond);

void BM_SurfaceTextures_PlainCalls(benchmark::State& state) {
  if (!Renderer().ok) return state.SkipWithError("no renderer");
  const auto surfaces = TextureSurfaces();
  for (auto _ : state) {
    std::vector<common::Ref<ITexture>> made;
    for (const auto& s : surfaces) {
      made.push_back(common::Ref<ITexture>::Adopt(Renderer().engine->CreateTexture()));
      if (!made.back()->Create(s.get(), true)) state.SkipWithError("create failed");
    }
  }
}
BENCHMARK(BM_SurfaceTextures_PlainCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
