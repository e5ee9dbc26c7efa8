// ClassicStage's text paths beside plain work doing the same: CG_CreateText of a 40-character line
// with a warm glyph cache beside the same count of direct colour-through-alpha blits of glyph
// boxes (the goal is at most 2x), and the replace strings over a 4 KB message with 50 entries
// beside a plain std::string find-and-replace loop over the same pairs (goal at most 2x); and one
// pass of a wait (the host pump and the draw step) over 100 idle sprites beside the pump alone
// (ratio reported).
//
// The library's sources are built in; CanvasMaker, Graph and the recording GlyphPainter are loaded
// from build/bin as a host loads them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/replace_text.h"
#include "legacy/classicstage/tests/interaction_host.h"
#include "tests/support/component_surfaces.h"

namespace {

// The host's screen is 800 x 600 and lives as long as the process.
struct Stage {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, graph{"Graph"}, painter{"GlyphPainter"};
  classicstagetest::InteractionHost host;
  Stage() {
    auto* maker = canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    canvasmakerdll::ISurface* screen =
        maker != nullptr ? maker->CreateSurfaceWithoutAlpha(800, 600, 24) : nullptr;
    if (screen != nullptr) host.base.screen = new classicstagetest::HostScreen(screen);
    Init(&host);
  }
};

Stage& Started() {
  static Stage stage;
  return stage;
}

const std::string kLine = "The quick brown fox jumps over the lazy.";  // 40 bytes

void BM_CreateText40(benchmark::State& state) {
  Started();
  classicstagetest::TestString text(kLine);
  CG_CreateText(1, 16, 255, 255, 255, &text);  // warms the glyph cache
  for (auto _ : state) {
    CG_CreateText(1, 16, 255, 255, 255, &text);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
}
BENCHMARK(BM_CreateText40);

// The same 40 glyph boxes (9 x 16) coloured through their alpha into a 24-bit line.
void BM_DirectColourThroughAlpha40(benchmark::State& state) {
  Started();
  classicstage::ISurface* line = classicstage::MakeSurface(320, 16, 24, true, true);
  classicstage::ISurface* glyph = classicstage::MakeSurface(9, 16, 0, false, true);
  classicstage::ClippedFillAlpha(glyph, 0, 0, 9, 16, 200);
  for (auto _ : state) {
    for (int32_t i = 0; i < 40; ++i) {
      classicstage::ClippedColourThroughAlpha(line, i * 8, 0, glyph, 0, 0, 9, 16, 255, 255, 255);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 40);
  glyph->Release();
  line->Release();
}
BENCHMARK(BM_DirectColourThroughAlpha40);

// 50 entries "NAMEnn" -> "Replacement nn", and a 4 KB message naming a few of them.
std::vector<std::pair<std::string, std::string>> Entries() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(10 + i);
    entries.push_back({"NAME" + n, "Replacement " + n});
  }
  return entries;
}

std::string Message() {
  std::string text;
  for (int i = 0; text.size() < 4096; ++i) {
    text += (i % 7 == 0) ? "NAME" + std::to_string(10 + i % 50) + " " : "plain words here ";
  }
  return text;
}

void BM_ReplaceStrings4K50(benchmark::State& state) {
  classicstage::CReplaceStrings table;
  for (const auto& [s, r] : Entries()) table.Register(s, r);
  const std::string message = Message();
  for (auto _ : state) {
    std::string text = message;
    table.Apply(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(message.size()));
}
BENCHMARK(BM_ReplaceStrings4K50);

void BM_PlainFindReplace4K50(benchmark::State& state) {
  auto entries = Entries();
  std::sort(entries.begin(), entries.end());
  const std::string message = Message();
  for (auto _ : state) {
    std::string text = message;
    for (const auto& [s, r] : entries) {
      for (size_t pos = text.find(s); pos != std::string::npos; pos = text.find(s, pos)) {
        text.replace(pos, s.size(), r);
        pos += r.size();
      }
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(message.size()));
}
BENCHMARK(BM_PlainFindReplace4K50);

// One wait pass: the pump, then the draw step (animate and move, update the screen) with 100
// 32 x 32 sprites that neither move nor animate, so nothing is repainted.
void BM_WaitPass100IdleSprites(benchmark::State& state) {
  Started();
  CG_Create(2, 32, 32, 200, 100, 50, 192);
  for (int32_t i = 0; i < 100; ++i) {
    CreateSprite(100 + i, 2, 0, 0, 0);
    SetPos(100 + i, (i % 20) * 38, (i / 20) * 100);
  }
  Draw();
  for (auto _ : state) {
    benchmark::DoNotOptimize(classicstage::Pump());
    classicstage::DrawStep();
  }
  SpriteDeleteCount(100, 100);
  Draw();
}
BENCHMARK(BM_WaitPass100IdleSprites);

void BM_HostPumpAlone(benchmark::State& state) {
  Stage& stage = Started();
  for (auto _ : state) benchmark::DoNotOptimize(stage.host.Pump());
}
BENCHMARK(BM_HostPumpAlone);

}  // namespace

BENCHMARK_MAIN();
