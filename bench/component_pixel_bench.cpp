// The component pixel operations on 24-bit surfaces at 800×600, 1024×768 and 1920×1080, in bytes
// a second, each beside memcpy of the same rows (the bandwidth ceiling) in the same run: Graph's
// Copy, Blend, AlphaBlend, Fill and StretchCopy on the table path and the vector path,
// PixelOpsSimd's Copy, and PixelFx's cross-fade beside Graph's Blend of the same size.
//
// The components are loaded from build/bin as a host loads them. Arguments: the size index and,
// where there is a choice, the path (0 the tables, 1 the vector path).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "components/graph/graph_interfaces.h"
#include "components/pixelfx/pixelfx_interfaces.h"
#include "tests/support/component_surfaces.h"

namespace {

using canvasmakerdll::ISurface;
using testsupport::SurfacePtr;

const int32_t kSizes[][2] = {{800, 600}, {1024, 768}, {1920, 1080}};

struct Components {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, graph{"Graph"}, simd{"PixelOpsSimd"},
      fx{"PixelFx"};
  canvasmakerdll::ICanvasMaker* maker =
      canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
  graphdll::IPixelOps* ops = graph.Get<graphdll::IPixelOps>(graphdll::kGraphId);
  pixelopssimd::IPixelOpsTable* simdOps =
      simd.Get<pixelopssimd::IPixelOpsTable>(pixelopssimd::kPixelOpsSimdId);
  pixelfx::IPixelFx* fxOps = fx.Get<pixelfx::IPixelFx>(pixelfx::kPixelFxId);
  Components() {
    ops->Init();
    simdOps->Init();
  }
};

Components& Loaded() {
  static Components components;
  return components;
}

// Source, second source and destination of one size, filled at random.
struct Pictures {
  SurfacePtr d, s, s2;
  int32_t w, h;
  explicit Pictures(benchmark::State& state) {
    w = kSizes[state.range(0)][0];
    h = kSizes[state.range(0)][1];
    std::mt19937 random(1);
    d = testsupport::RandomSurface(Loaded().maker, w, h, 24, random);
    s = testsupport::RandomSurface(Loaded().maker, w, h, 24, random);
    s2 = testsupport::RandomSurface(Loaded().maker, w, h, 24, random);
  }
  void Count(benchmark::State& state) const {
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 3);
  }
};

void SetPath(benchmark::State& state) {
  Loaded().ops->SetUseMmx(state.range(1) != 0);
}

void BM_Memcpy(benchmark::State& state) {
  Pictures p(state);
  for (auto _ : state) {
    for (int32_t y = 0; y < p.h; ++y) {
      std::memcpy(p.d->GetPixelAddress(0, y), p.s->GetPixelAddress(0, y), size_t(p.w) * 3);
    }
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_GraphCopy(benchmark::State& state) {
  Pictures p(state);
  SetPath(state);
  for (auto _ : state) {
    Loaded().ops->Copy(p.d.get(), 0, 0, p.s.get(), 0, 0, p.w, p.h);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_SimdCopy(benchmark::State& state) {
  Pictures p(state);
  for (auto _ : state) {
    Loaded().simdOps->Copy(p.d.get(), 0, 0, p.s.get(), 0, 0, p.w, p.h);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_GraphBlend(benchmark::State& state) {
  Pictures p(state);
  SetPath(state);
  for (auto _ : state) {
    Loaded().ops->Blend(p.d.get(), 0, 0, p.s.get(), 0, 0, p.w, p.h, 100);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_GraphAlphaBlend(benchmark::State& state) {
  Pictures p(state);
  SetPath(state);
  for (auto _ : state) {
    Loaded().ops->AlphaBlend(p.d.get(), 0, 0, p.s.get(), 0, 0, p.w, p.h);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_GraphFill(benchmark::State& state) {
  Pictures p(state);
  for (auto _ : state) {
    Loaded().ops->Fill(p.d.get(), 0, 0, p.w, p.h, 10, 20, 30);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

// A stretch of the half-size top-left rectangle over the whole destination.
void BM_GraphStretchCopy(benchmark::State& state) {
  Pictures p(state);
  for (auto _ : state) {
    Loaded().ops->StretchCopy(p.d.get(), 0, 0, p.w, p.h, p.s.get(), 0, 0, float(p.w / 2),
                              float(p.h / 2));
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void BM_PixelFxCrossFade(benchmark::State& state) {
  Pictures p(state);
  for (auto _ : state) {
    Loaded().fxOps->CrossFade(p.d.get(), 0, 0, p.s.get(), 0, 0, p.s2.get(), 0, 0, p.w, p.h, 100);
    benchmark::ClobberMemory();
  }
  p.Count(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < 3; ++i) b->Arg(i);
}
void SizesAndPaths(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < 3; ++i)
    for (int64_t path = 0; path < 2; ++path) b->Args({i, path});
}

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_GraphCopy)->Apply(SizesAndPaths);
BENCHMARK(BM_SimdCopy)->Apply(Sizes);
BENCHMARK(BM_GraphBlend)->Apply(SizesAndPaths);
BENCHMARK(BM_GraphAlphaBlend)->Apply(SizesAndPaths);
BENCHMARK(BM_GraphFill)->Apply(Sizes);
BENCHMARK(BM_GraphStretchCopy)->Apply(Sizes);
BENCHMARK(BM_PixelFxCrossFade)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
