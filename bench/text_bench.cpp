// Character rendering without the cache (the text creator: glyph at four times the size, the
// growth for the edge, the 4 x 4 reduction and the composition) beside plain FreeType rendering
// the same characters at the same four-times size into an 8-bit buffer (FT_Load_Char and
// FT_Render_Glyph; also with the engine's own load flags), and the cost of a cache hit. Each
// benchmark counts characters, so the items-per-second columns compare directly.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/text_surface_creater.h"
#include "image/text_surface_manager.h"
#include "platform/font.h"

namespace {

// Half-width and full-width characters, as code page 936 text and as Unicode.
struct Sample {
  std::string text;
  char32_t code;
};

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"A", U'A'},
      {"g", U'g'},
      {"W", U'W'},
      {"7", U'7'},
      {ENGINE_TEXT("中"), U'中'},
      {ENGINE_TEXT("字"), U'字'},
      {ENGINE_TEXT("黑"), U'黑'},
      {ENGINE_TEXT("体"), U'体'},
  };
  return samples;
}

struct Tools {
  common::Ref<ICanvasMaker> maker = common::AdoptRef<ICanvasMaker>(new canvasmaker::CCanvasMaker);
  graph::CGraph graph;
};

void BM_TextCreater(benchmark::State& state) {
  Tools tools;
  textsurface::CTextSurfaceCreater creater;
  creater.SetCanvasMaker(tools.maker.get());
  creater.SetGraph(&tools.graph);
  textsurface::CTextSurfaceProperty p;
  p.FontSize = int32_t(state.range(0));
  p.EdgeWeight = float(state.range(1));
  const std::vector<Sample>& samples = Samples();
  size_t i = 0;
  for (auto _ : state) {
    ISurface* s = creater.Create(p, samples[i++ % samples.size()].text);
    if (s == nullptr) {
      state.SkipWithError("no surface");
      break;
    }
    benchmark::DoNotOptimize(s->GetPixelAddress(0, 0));
    s->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TextCreater)->ArgsProduct({{16, 32, 64}, {0, 2}});

// The peer: the same face file, the same four-times character height, each glyph loaded,
// rendered and copied into a cleared 8-bit cell buffer.
void PlainFreeType(benchmark::State& state, FT_Int32 loadFlags) {
  const int32_t height = 4 * int32_t(state.range(0));
  auto font = platform::Font::Open(textsurface::GetFontFaceName(0), height);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (font == nullptr || FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, font->FilePath().c_str(), 0, &face) != 0) {
    state.SkipWithError("no face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(height));
  const int32_t pitch = (height + 15) & ~15;
  std::vector<uint8_t> cell(size_t(pitch) * size_t(height));
  const std::vector<Sample>& samples = Samples();
  size_t i = 0;
  for (auto _ : state) {
    std::fill(cell.begin(), cell.end(), 0);
    if (FT_Load_Char(face, samples[i++ % samples.size()].code, loadFlags) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      state.SkipWithError("no glyph");
      break;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int32_t rows = std::min(int32_t(bitmap.rows), height);
    const int32_t width = std::min(int32_t(bitmap.width), pitch);
    for (int32_t y = 0; y < rows; ++y) {
      std::memcpy(cell.data() + size_t(y) * size_t(pitch), bitmap.buffer + y * bitmap.pitch,
                  size_t(width));
    }
    benchmark::DoNotOptimize(cell.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_PlainFreeType(benchmark::State& state) {
  PlainFreeType(state, FT_LOAD_DEFAULT);
}
BENCHMARK(BM_PlainFreeType)->Arg(16)->Arg(32)->Arg(64);

// The same with the load flags the engine's fonts use (light hinting by the auto-hinter, no
// embedded bitmaps): the share of the creator's time that is FreeType's own work.
void BM_PlainFreeTypeLightHinting(benchmark::State& state) {
  PlainFreeType(state, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP);
}
BENCHMARK(BM_PlainFreeTypeLightHinting)->Arg(16)->Arg(32)->Arg(64);

// A lookup that finds its character in the cache (the eight characters are cached first).
void BM_CacheHit(benchmark::State& state) {
  Tools tools;
  textsurface::CTextSurfaceManager manager;
  manager.SetCanvasMaker(tools.maker.get());
  manager.SetGraph(&tools.graph);
  textsurface::CTextSurfaceProperty p;
  p.FontSize = 32;
  p.EdgeWeight = 2.0f;
  const std::vector<Sample>& samples = Samples();
  for (const Sample& sample : samples) manager.GetSurface(p, sample.text)->Release();
  size_t i = 0;
  for (auto _ : state) {
    ISurface* s = manager.GetSurface(p, samples[i++ % samples.size()].text);
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CacheHit);

}  // namespace

BENCHMARK_MAIN();
