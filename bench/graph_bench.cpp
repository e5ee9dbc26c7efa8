// Every pixel operation on 1280 x 720 canvas surfaces, with pixman doing the same composites as
// the peer (OVER for the blend by alpha, SRC for the copy, a bilinear scale for the bilinear
// resize, a solid fill for the fill) and memcpy of the same bytes for the copy. Each benchmark
// counts destination pixels, so the items-per-second columns compare directly.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The resizes stretch a 960 x 540 source onto the whole destination.
constexpr int kSmallWidth = 960;
constexpr int kSmallHeight = 540;

using SurfacePtr = common::Ref<ISurface>;

// Writes one generator draw to each byte, alpha included, so a fixed seed gives the same picture
// in every run. Rows are addressed one by one because the pitch may exceed width * 4. The surface
// must hold 4 bytes per pixel, the colour-only one too, as the loop writes width * 4 bytes to each
// row.
SurfacePtr Random(ISurface* s, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < s->GetHeight(); ++y) {
    uint8_t* p = s->GetPixelAddress(0, y);
    for (int x = 0; x < s->GetWidth() * 4; ++x) p[x] = uint8_t(rng());
  }
  return SurfacePtr::Adopt(s);
}

struct Fixture {
  // Each surface gets its own seed, so source and destination never start out with the same bytes.
  // The maker is needed only while the surfaces are created and is released before any benchmark
  // uses them.
  Fixture() {
    ICanvasMaker* maker = new canvasmaker::CCanvasMaker;
    src = Random(maker->CreateSurface(kWidth, kHeight, 32), 1);
    small = Random(maker->CreateSurface(kSmallWidth, kSmallHeight, 32), 2);
    dst = Random(maker->CreateSurface(kWidth, kHeight, 32), 3);
    colourOnly = Random(maker->CreatePixelSurface(kWidth, kHeight, 32), 4);
    maker->Release();
  }
  SurfacePtr src, small, dst, colourOnly;
  graph::CGraph graph;
};

// Built on the first call, inside the first benchmark that runs, so registering costs no surface
// memory. All benchmarks then share these surfaces and nothing refills them: a destination holds
// whatever the previous iteration or benchmark left there.
Fixture& Surfaces() {
  static Fixture fixture;
  return fixture;
}

void Count(benchmark::State& state) {
  // Call this after the timing loop, when iterations() is final. One iteration counts 1280 * 720 =
  // 921,600 pixels and 3,686,400 bytes, so the byte total passes the 32-bit signed range at 583
  // iterations; hence the 64-bit product. A resize is counted the same way, although it reads only
  // 960 * 540 = 518,400 source pixels.
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

using Op = std::function<void(IGraph&, ISurface* dst, ISurface* src, ISurface* small)>;

// One benchmark of an IGraph operation; `colourOnly` draws onto the colour-only destination,
// `simd` false turns the SIMD forms off first.
void RegisterGraph(const std::string& name, Op op, bool colourOnly = false, bool simd = true) {
  // The lambda captures by value because it runs from main, long after RegisterGraph has returned
  // and its parameters are gone.
  benchmark::RegisterBenchmark(("Graph/" + name).c_str(), [=](benchmark::State& state) {
    Fixture& f = Surfaces();
    // The graph object is shared, so the mode is set on each entry, before timing starts, and put
    // back to true after the loop. Without that second call a plain run would leave SIMD off for
    // whatever uses the graph next.
    f.graph.Init(simd);
    ISurface* dst = colourOnly ? f.colourOnly.get() : f.dst.get();
    for (auto _ : state) {
      op(f.graph, dst, f.src.get(), f.small.get());
      // Makes the compiler treat the pixels as observed, so it cannot drop or merge writes whose
      // result nobody reads.
      benchmark::ClobberMemory();
    }
    f.graph.Init(true);
    Count(state);
  });
}

// A pixman image over a canvas surface; bytes R, G, B, A are a8b8g8r8 in little-endian words.
pixman_image_t* Wrap(ISurface* s) {
  // Pixman does not copy or own the bits passed here: the image is a view of the surface, which
  // must outlive it. The stride argument is in bytes, so the pitch goes in unchanged.
  return pixman_image_create_bits(PIXMAN_a8b8g8r8, s->GetWidth(), s->GetHeight(),
                                  reinterpret_cast<uint32_t*>(s->GetPixelAddress(0, 0)),
                                  s->GetPitch());
}

void RegisterPixman(const std::string& name, pixman_op_t op, bool scaled) {
  benchmark::RegisterBenchmark(("Pixman/" + name).c_str(), [=](benchmark::State& state) {
    Fixture& f = Surfaces();
    pixman_image_t* src = Wrap(scaled ? f.small.get() : f.src.get());
    pixman_image_t* dst = Wrap(f.dst.get());
    if (scaled) {
      pixman_transform_t t;
      // A pixman transform maps destination coordinates to source ones, so enlarging takes a
      // factor below 1. In 16.16 fixed point, 960 * 65536 / 1280 = 49152, which is exactly 0.75;
      // 540 / 720 gives the same, so the integer divisions lose nothing.
      pixman_transform_init_scale(&t, pixman_int_to_fixed(kSmallWidth) / kWidth,
                                  pixman_int_to_fixed(kSmallHeight) / kHeight);
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) {
      pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
      benchmark::ClobberMemory();
    }
    // Drops only the pixman image objects; the pixels stay with the fixture for later benchmarks.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    Count(state);
  });
}

void PixmanFill(benchmark::State& state) {
  Fixture& f = Surfaces();
  ISurface* dst = f.dst.get();
  for (auto _ : state) {
    // Unlike the image constructor, pixman_fill takes its stride in 32-bit words, hence the
    // division by 4. On a little-endian machine the colour word lands in memory as the bytes 33 22
    // 11 80, that is R, G, B, A.
    pixman_fill(reinterpret_cast<uint32_t*>(dst->GetPixelAddress(0, 0)), dst->GetPitch() / 4, 32, 0,
                0, kWidth, kHeight, 0x80112233u);
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(PixmanFill)->Name("Pixman/Fill");

// The copy's floor: the same rows moved with memcpy.
void Memcpy(benchmark::State& state) {
  Fixture& f = Surfaces();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      // Copies 1280 * 4 = 5,120 bytes per row and looks up both addresses each time, so the two
      // surfaces may have different pitches and row padding is left alone.
      std::memcpy(f.dst->GetPixelAddress(0, y), f.src->GetPixelAddress(0, y), size_t(kWidth) * 4);
    }
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(Memcpy)->Name("Memcpy/Copy");

// Returns a value only so that a namespace-scope constant can be initialised with it. In these
// lambdas the third parameter is the full-size source and the fourth the small one; an operation
// leaves unnamed what it does not use.
int Register() {
  const int W = kWidth, H = kHeight, SW = kSmallWidth, SH = kSmallHeight;
  RegisterGraph("CopyColor", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyColor(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph(
      "CopyColor/colour-only",
      [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) { g.CopyColor(d, 0, 0, s, 0, 0, W, H); },
      true);
  RegisterGraph("CopyAlpha", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyAlpha(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("BlendColor", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.BlendColor(d, 0, 0, s, 0, 0, W, H, 100);
  });
  RegisterGraph("AddColor", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.AddColor(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("BlendByAlpha", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.BlendByAlpha(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph(
      "BlendByAlpha/colour-only",
      [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
        g.BlendByAlpha(d, 0, 0, s, 0, 0, W, H);
      },
      true);
  // Same call and destination as the entry above but with SIMD off, so the ratio of the two times
  // is the gain from the SIMD form.
  RegisterGraph(
      "BlendByAlpha/colour-only/plain",
      [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
        g.BlendByAlpha(d, 0, 0, s, 0, 0, W, H);
      },
      true, false);
  RegisterGraph("PaintByAlpha", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.PaintByAlpha(d, 0, 0, s, 0, 0, W, H, 1, 2, 3);
  });
  RegisterGraph("LayerByAlpha", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.LayerByAlpha(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("MultiplyColor", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.MultiplyColor(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("FillColor", [=](IGraph& g, ISurface* d, ISurface*, ISurface*) {
    g.FillColor(d, 0, 0, W, H, 1, 2, 3);
  });
  RegisterGraph(
      "FillColor/colour-only",
      [=](IGraph& g, ISurface* d, ISurface*, ISurface*) { g.FillColor(d, 0, 0, W, H, 1, 2, 3); },
      true);
  RegisterGraph("FillAlpha", [=](IGraph& g, ISurface* d, ISurface*, ISurface*) {
    g.FillAlpha(d, 0, 0, W, H, 9);
  });
  RegisterGraph("BlendFillColor", [=](IGraph& g, ISurface* d, ISurface*, ISurface*) {
    g.BlendFillColor(d, 0, 0, W, H, 1, 2, 3, 100);
  });
  // Here s names the fourth parameter, the small surface, not the full-size source as in the
  // copies. Its rectangle must stay SW x SH: W x H would reach outside the 960 x 540 pixels.
  RegisterGraph("StretchCopyColor", [=](IGraph& g, ISurface* d, ISurface*, ISurface* s) {
    g.StretchCopyColor(d, 0, 0, W, H, s, 0, 0, SW, SH);
  });
  RegisterGraph("ResampleColor", [=](IGraph& g, ISurface* d, ISurface*, ISurface* s) {
    g.ResampleColor(d, 0, 0, W, H, s, 0, 0, SW, SH);
  });
  RegisterGraph("Resample", [=](IGraph& g, ISurface* d, ISurface*, ISurface* s) {
    g.Resample(d, 0, 0, W, H, s, 0, 0, SW, SH);
  });
  RegisterGraph("CopyColorMirrorX", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyColorMirrorX(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("CopyColorMirrorY", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyColorMirrorY(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("CopyAlphaMirrorX", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyAlphaMirrorX(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("CopyAlphaMirrorY", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyAlphaMirrorY(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("BlurColorX/r4", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.BlurColorX(d, 0, 0, s, 0, 0, W, H, 4);
  });
  RegisterGraph("BlurColorY/r4", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.BlurColorY(d, 0, 0, s, 0, 0, W, H, 4);
  });
  RegisterGraph("Copy", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.Copy(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("CopyAlphaRect", [=](IGraph& g, ISurface* d, ISurface* s, ISurface*) {
    g.CopyAlphaRect(d, 0, 0, s, 0, 0, W, H);
  });
  RegisterGraph("Fill", [=](IGraph& g, ISurface* d, ISurface*, ISurface*) {
    g.Fill(d, 0, 0, W, H, 1, 2, 3, 4);
  });
  RegisterGraph("StretchCopy", [=](IGraph& g, ISurface* d, ISurface*, ISurface* s) {
    g.StretchCopy(d, 0, 0, W, H, s, 0, 0, SW, SH);
  });
  RegisterGraph("StretchBilinear", [=](IGraph& g, ISurface* d, ISurface*, ISurface* s) {
    g.StretchBilinear(d, 0, 0, W, H, s, 0, 0, SW, SH);
  });
  RegisterPixman("BlendByAlpha/over", PIXMAN_OP_OVER, false);
  RegisterPixman("Copy/src", PIXMAN_OP_SRC, false);
  RegisterPixman("StretchBilinear/src-bilinear", PIXMAN_OP_SRC, true);
  return 0;
}

// Its initialiser runs before main, so the benchmarks are already registered when BENCHMARK_MAIN
// looks for them. PixmanFill and Memcpy register ahead of these, since statics in one source file
// are initialised in order of definition.
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
