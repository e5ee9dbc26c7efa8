// The text sprite's cost, each against a peer in the same run (system face, size 16, glyphs in
// the text-surface cache after the first pass):
// - laying out a 2,000-character double-byte text with font and time tags, against the same
//   characters without tags and tags off (the parser's share), and against the bare cache
//   lookups of the same characters (the glyph floor);
// - Draw of that laid-out text with reveal, two highlights and a window, against the holder's
//   Draw over as many holders;
// - 100 lines added one by one with AddText (the whole text is laid out on every add), against
//   one SetText of the whole.
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "image/text_surface_manager.h"
#include "parts/core/decorated_text.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/text_sprite.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CTextSprite;

constexpr int kChars = 2000;

struct TextBenchWorld {
  TextBenchWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ok = world.StartText() && world.StartSprites();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

TextBenchWorld& BenchWorld() {
  static TextBenchWorld world;
  return world;
}

// Lines of 40 characters: double-byte characters from a run of 94, a space now and then.
std::string PlainText() {
  std::string text;
  for (int i = 0; i < kChars; ++i) {
    if (i > 0 && i % 40 == 0) text += '\n';
    if (i % 7 == 6) {
      text += ' ';
    } else {
      text += char(0xB0 + (i / 94) % 8);
      text += char(0xA1 + i % 94);
    }
  }
  return text;
}

// The same characters with a font tag around every tenth line and a time tag every 50 characters.
std::string TaggedText() {
  const std::string plain = PlainText();
  std::string text;
  int line = 0, count = 0;
  for (size_t i = 0; i < plain.size();) {
    if (plain[i] == '\n') {
      if (line % 10 == 0) text += "@/font@";
      ++line;
      text += '\n';
      if (line % 10 == 0) text += "@font size=18 r=200@";
      ++i;
      continue;
    }
    if (count % 50 == 0) text += count % 100 == 0 ? "@time 30@" : "@/time@";
    const size_t length = uint8_t(plain[i]) >= 0x81 ? 2 : 1;
    text.append(plain, i, length);
    i += length;
    ++count;
  }
  return text;
}

CTextSprite* MakeSprite(bool tags, const std::string& text) {
  auto* sprite = new CTextSprite();
  sprite->SetTagsEnabled(tags);
  sprite->SetTimePerChar(20);
  sprite->SetText(text);
  return sprite;
}

void BM_LayoutTagsOn(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  CTextSprite* sprite = MakeSprite(true, TaggedText());
  for (auto _ : state) sprite->Rebuild();
  state.SetItemsProcessed(state.iterations() * kChars);
  sprite->Release();
}
BENCHMARK(BM_LayoutTagsOn)->Unit(benchmark::kMillisecond);

void BM_LayoutPlainTagsOff(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  CTextSprite* sprite = MakeSprite(false, PlainText());
  for (auto _ : state) sprite->Rebuild();
  state.SetItemsProcessed(state.iterations() * kChars);
  sprite->Release();
}
BENCHMARK(BM_LayoutPlainTagsOff)->Unit(benchmark::kMillisecond);

void BM_GlyphCacheFloor(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  const std::vector<std::string> chars = partsengine::SplitCharacters(PlainText());
  const partsengine::CCharSpriteProperty font;
  textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty();
  for (auto _ : state) {
    for (const std::string& c : chars) {
      font.ApplyToTextSurface(*current);
      ISurface* glyph = textsurface::CTextSurfaceCache::GetSurface(c);
      if (glyph != nullptr) glyph->Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(chars.size()));
}
BENCHMARK(BM_GlyphCacheFloor)->Unit(benchmark::kMillisecond);

void BM_TextDraw(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  CTextSprite* sprite = MakeSprite(true, TaggedText());
  sprite->AddHighlight(10, 200, 0, 0, 255);
  sprite->AddHighlight(900, 300, 255, 0, 0);
  sprite->SetSurfaceArea(0, 0, 600, 400);
  sprite->AdvanceTime(5000);
  const CPartsProjection projection(testsupport::kPartsScreenWidth,
                                    testsupport::kPartsScreenHeight);
  for (auto _ : state) sprite->Draw(projection);
  state.SetItemsProcessed(state.iterations() * kChars);
  sprite->Release();
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMillisecond);

void BM_HolderDrawPeer(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  const std::vector<std::string> chars = partsengine::SplitCharacters(PlainText());
  std::vector<std::unique_ptr<partsengine::CSpriteSurface>> holders;
  const partsengine::CCharSpriteProperty font;
  for (const std::string& c : chars) {
    font.ApplyToTextSurface(*textsurface::GetCurrentProperty());
    holders.push_back(std::make_unique<partsengine::CSpriteSurface>());
    if (ISurface* glyph = textsurface::CTextSurfaceCache::GetSurface(c)) {
      holders.back()->SetSurface(glyph);
      glyph->Release();
    }
  }
  const CPartsProjection projection(testsupport::kPartsScreenWidth,
                                    testsupport::kPartsScreenHeight);
  for (auto _ : state) {
    int32_t x = 0;
    for (const auto& holder : holders) {
      CPartsProjection moved(projection);
      moved.AddLocalOffset(float(x % 600), float(x / 600 * 16));
      holder->Draw(moved);
      x += 16;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(holders.size()));
}
BENCHMARK(BM_HolderDrawPeer)->Unit(benchmark::kMillisecond);

std::vector<std::string> HundredLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    std::string line;
    for (int k = 0; k < 20; ++k) {
      line += char(0xB0 + (i % 8));
      line += char(0xA1 + (i + k) % 94);
    }
    lines.push_back(line + "\n");
  }
  return lines;
}

void BM_AddTextHundredLines(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  const std::vector<std::string> lines = HundredLines();
  for (auto _ : state) {
    CTextSprite* sprite = new CTextSprite();
    for (const std::string& line : lines) sprite->AddText(line);
    sprite->Release();
  }
}
BENCHMARK(BM_AddTextHundredLines)->Unit(benchmark::kMillisecond);

void BM_SetTextHundredLines(benchmark::State& state) {
  if (!BenchWorld().ok) return state.SkipWithError("no text world");
  std::string whole;
  for (const std::string& line : HundredLines()) whole += line;
  for (auto _ : state) {
    CTextSprite* sprite = new CTextSprite();
    sprite->SetText(whole);
    sprite->Release();
  }
}
BENCHMARK(BM_SetTextHundredLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
