// The construction surface maker, each against a peer in the same run:
// - Run of a typical widget look (200 x 30: creation, fill, gradient, outline, a ten-character
//   caption from the font pack, a CG-part paste) drawn cold by a fresh maker, against the cache
//   hit of a maker that already holds it;
// - fill, blend fill and add filter of a whole 1280 x 720 surface through the step executors,
//   against pixman doing the same (a solid fill, OVER of a solid colour with that opacity, ADD of
//   a solid colour) on the same rectangle; items are pixels;
// - a cache lookup among 1,000 cached lists (the maker's linear Equals scan), against hashing
//   the list once and finding it in an unordered_map.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/surface.h"
#include "image/external_font_pack.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/sprite_surface.h"
#include "tests/support/font_pack_writer.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using partsengine::CConstructionSurfaceMaker;
using partsengine::CSpriteSurface;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLists = 1000;
const std::string kCaption = "abcdefghij";

// A pack with font 254 at size 16: every lower-case letter 8 pixels wide, fully inked.
std::vector<uint8_t> CaptionPack() {
  testsupport::FontPackSize size;
  // The glyphs are stored at size 64 as 64 rows of 32 inked pixels; at size 16 that scales to 32 *
  // 16 / 64 = 8 pixels wide.
  size.size = 64;
  for (char c = 'a'; c <= 'z'; ++c) {
    const int32_t index = textsurface::GetGlyphIndex(textsurface::GetCharCode(std::string(1, c)));
    // Glyphs are stored by index, so the table grows to reach each letter and the gaps are filled
    // with glyphs that hold no picture.
    if (size_t(index) >= size.glyphs.size()) size.glyphs.resize(size_t(index) + 1, {4, {}, {}, {}});
    size.glyphs[size_t(index)] =
        testsupport::FontPackGlyphOf(std::vector<std::string>(64, std::string(32, '#')));
  }
  // 255 entries make 254 the last valid index; the other fonts stay without sizes.
  std::vector<testsupport::FontPackFont> fonts(255);
  fonts[254].sizes.push_back(size);
  return testsupport::FontPackFile({}, fonts);
}

struct World {
  World() {
    // The final 0 keeps a video driver that the environment already names.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::vector<uint8_t> pack = CaptionPack();
    world.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    // The font pack is on disk before either start call. If the pictures fail to start, the text
    // is not started, and ok stays false for the benchmarks to check.
    ok =
        world.StartCG({{"frame", testsupport::PartsPicture::Pattern(64, 64)}}) && world.StartText();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

// One world is shared by the benchmarks that draw, built by whichever asks first. Each of them
// checks ok before using it.
World& TheWorld() {
  static World world;
  return world;
}

// The step that opens a list: it makes the surface on which the later steps draw, so it has to
// come first.
CConstructionProcess Creation(int32_t w, int32_t h) {
  CConstructionProcess step;
  step.command = partsengine::kConstructCreateSurface;
  step.destRect.width = w;
  step.destRect.height = h;
  return step;
}

CConstructionProcessList WidgetLook() {
  CConstructionProcessList list;
  list.Append(Creation(200, 30));
  CConstructionProcess step;
  step.SetFill(0, 0, 200, 30, 40, 60, 90);
  list.Append(step);
  // Inset by 2 pixels on each side, 2 + 196 = 198 of 200, so the plain fill shows as a rim that
  // the outline then partly covers.
  step.SetGradient(2, 2, 196, 26, 80, 120, 200, 20, 40, 90);
  list.Append(step);
  step.SetDrawRect(0, 0, 200, 30, 255, 255, 255);
  list.Append(step);
  CConstructionProcess caption;
  caption.SetTextDraw(8, 7, kCaption, CCharSpriteProperty(510, 16, 255, 255, 255, 0, 0, 0, 0, 0), 1,
                      0);
  list.Append(caption);
  CConstructionProcess paste;
  // The name must match the picture given to StartCG. The 24 x 24 part lies inside its 64 x 64
  // pixels, and the target ends at 194 x 27, inside the 200 x 30 surface.
  paste.SetCGPartBlend("frame", 170, 3, 24, 24, 0, 0, 24, 24, 1);
  list.Append(paste);
  return list;
}

void BM_WidgetLookCold(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("world");
  const CConstructionProcessList list = WidgetLook();
  for (auto _ : state) {
    // A new maker on each pass has nothing cached, so every Run draws the whole look. Building and
    // destroying the maker is part of the time.
    CConstructionSurfaceMaker maker;
    bool failed = false;
    ISurface* s = maker.Run(list, failed);
    if (s == nullptr || failed) return state.SkipWithError("run");
    benchmark::DoNotOptimize(s);
    s->Release();
  }
}
BENCHMARK(BM_WidgetLookCold);

void BM_WidgetLookCacheHit(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("world");
  const CConstructionProcessList list = WidgetLook();
  CConstructionSurfaceMaker maker;
  bool failed = false;
  // This first run does the drawing outside the timing. Its reference is held to the end, so the
  // surface stays alive while each pass takes and releases a reference of its own.
  ISurface* held = maker.Run(list, failed);
  if (held == nullptr) return state.SkipWithError("run");
  for (auto _ : state) {
    ISurface* s = maker.Run(list, failed);
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  held->Release();
}
BENCHMARK(BM_WidgetLookCacheHit);

// ---- whole-surface steps against pixman ---------------------------------------------------------

enum WholeStep { kFill = 0, kBlendFill = 1, kAdd = 2 };

// Gives both the whole-surface cases and their colours; the pixman benchmark repeats the same
// numbers by hand, so a change here has to be made there too.
CConstructionProcess WholeSurfaceStep(int kind) {
  CConstructionProcess step;
  if (kind == kFill) step.SetFill(0, 0, kWidth, kHeight, 30, 140, 220);
  if (kind == kBlendFill) step.SetBlendFill(0, 0, kWidth, kHeight, 30, 140, 220, 100);
  if (kind == kAdd) step.SetAddFilter(0, 0, kWidth, kHeight, 30, 40, 50, false);
  return step;
}

void BM_ExecutorWholeSurface(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("world");
  CSpriteSurface holder;
  // The surface is made once by the same executor and stays in the holder. Each pass then draws
  // over the result of the one before.
  if (!partsengine::ExecuteConstructionStep(holder, Creation(kWidth, kHeight)))
    return state.SkipWithError("surface");
  const CConstructionProcess step = WholeSurfaceStep(int(state.range(0)));
  for (auto _ : state) {
    if (!partsengine::ExecuteConstructionStep(holder, step)) return state.SkipWithError("step");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ExecutorWholeSurface)->Arg(kFill)->Arg(kBlendFill)->Arg(kAdd);

void BM_PixmanWholeSurface(benchmark::State& state) {
  // Opaque black in this format, with alpha in the top byte. pixman draws straight into this
  // vector, so it must outlive the image.
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF000000u);
  pixman_image_t* image =
      pixman_image_create_bits(PIXMAN_a8b8g8r8, kWidth, kHeight, pixels.data(), kWidth * 4);
  const int kind = int(state.range(0));
  // pixman colours are 16 bits per channel and premultiplied.
  auto wide = [](int v, int a) { return uint16_t(v * a / 255 * 257); };
  const int alpha = kind == kBlendFill ? 100 : 255;
  // The add case carries zero alpha, so adding it leaves the alpha of the picture as it was.
  const pixman_color_t colour = kind == kAdd
                                    ? pixman_color_t{wide(30, 255), wide(40, 255), wide(50, 255), 0}
                                    : pixman_color_t{wide(30, alpha), wide(140, alpha),
                                                     wide(220, alpha), uint16_t(alpha * 257)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  const pixman_rectangle16_t rect = {0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // The plain fill replaces pixels and needs no source image; the other two combine the solid
    // image with what is already there.
    if (kind == kFill)
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &colour, 1, &rect);
    else
      pixman_image_composite32(kind == kAdd ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, solid, nullptr, image,
                               0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  pixman_image_unref(image);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixmanWholeSurface)->Arg(kFill)->Arg(kBlendFill)->Arg(kAdd);

// ---- cache lookup among many lists --------------------------------------------------------------

CConstructionProcessList NumberedList(int i) {
  CConstructionProcessList list;
  list.Append(Creation(16, 16));
  CConstructionProcess step;
  // Only these two colour values tell the lists apart. 256 * (i / 256) + i % 256 gives back i, so
  // all 1,000 differ: list 999 gets 231 and 3.
  step.SetFill(0, 0, 16, 16, i % 256, i / 256, 7);
  list.Append(step);
  step.SetDrawRect(0, 0, 16, 16, 255, 255, 255);
  list.Append(step);
  return list;
}

// Folds the fields in order, an xor and then a multiplication for each, with unsigned wrap-around.
// Lists that Equals accepts must hash alike, so a field belongs here only if Equals compares it;
// one left out merely causes more collisions, which the caller sorts out with Equals.
size_t HashList(const CConstructionProcessList& list) {
  size_t h = 1469598103934665603ull;
  auto mix = [&](int64_t v) { h = (h ^ size_t(v)) * 1099511628211ull; };
  for (const CConstructionProcess& s : list) {
    for (int64_t v :
         {int64_t(s.command),      int64_t(s.interpolationType), int64_t(s.sourceRect.x),
          int64_t(s.sourceRect.y), int64_t(s.sourceRect.width),  int64_t(s.sourceRect.height),
          int64_t(s.destRect.x),   int64_t(s.destRect.y),        int64_t(s.destRect.x2),
          int64_t(s.destRect.y2),  int64_t(s.destRect.width),    int64_t(s.destRect.height),
          int64_t(s.color1.r),     int64_t(s.color1.g),          int64_t(s.color1.b),
          int64_t(s.color1.a),     int64_t(s.color2.r),          int64_t(s.color2.g),
          int64_t(s.color2.b),     int64_t(s.charSpace),         int64_t(s.lineSpace),
          int64_t(s.whole)})
      mix(v);
    // Strings are reduced to one number each before they are mixed in.
    mix(int64_t(std::hash<std::string>()(s.text)));
    mix(int64_t(std::hash<std::string>()(s.cgName)));
  }
  return h;
}

void BM_CacheLookupLinear(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError("world");
  CConstructionSurfaceMaker maker;
  std::vector<ISurface*> held;
  bool failed = false;
  // Fills the cache before timing, and the held references keep all the surfaces alive until the
  // loop is done.
  for (int i = 0; i < kLists; ++i) held.push_back(maker.Run(NumberedList(i), failed));
  // The last list inserted: the scan passes every other entry first.
  const CConstructionProcessList wanted = NumberedList(kLists - 1);
  for (auto _ : state) {
    ISurface* s = maker.Run(wanted, failed);
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  for (ISurface* s : held) s->Release();
}
BENCHMARK(BM_CacheLookupLinear);

void BM_CacheLookupHashed(benchmark::State& state) {
  std::vector<CConstructionProcessList> lists;
  // A multimap, since different lists may share a hash. The value is the list's position in the
  // vector.
  std::unordered_multimap<size_t, size_t> index;
  for (int i = 0; i < kLists; ++i) {
    lists.push_back(NumberedList(i));
    index.emplace(HashList(lists.back()), lists.size() - 1);
  }
  const CConstructionProcessList wanted = NumberedList(kLists - 1);
  for (auto _ : state) {
    // Hash once, then confirm with Equals among the entries of that hash.
    size_t found = lists.size();
    auto [first, last] = index.equal_range(HashList(wanted));
    for (auto it = first; it != last; ++it) {
      if (lists[it->second].Equals(wanted)) found = std::min(found, it->second);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CacheLookupHashed);

}  // namespace

BENCHMARK_MAIN();
