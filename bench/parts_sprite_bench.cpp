// The sprite functions of a part state: per frame, 1,000 script calls of SetPartsCG on 1,000
// parts whose pictures are already cached, against the CG sprites' SetCG called directly in the
// same run; and 1,000 SetPartsText calls of 100 characters against the text sprites' SetText.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/parts_bench_support.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

constexpr int32_t kParts = 1000;

// Two texts of 100 characters, so that every call changes the text.
std::string HundredCharacters(char c) {
  return std::string(100, c);
}

// The harness with a CG archive holding "pic" and a program whose function "calls" (n, acc)
// makes `body` for parts n down to 1; false when any step failed.
bool Prepare(PartsHarness& h, PartsScript& s, bool text, int32_t& function) {
  if (!h.world().StartCG({{"pic", PartsPicture::Pattern(16, 16)}}) || !h.StartEngine()) {
    return false;
  }
  scriptasm::Program& p = s.Build();
  partsbench::AddCountedLoop(p, "calls", "acc", [text](scriptasm::FunctionBuilder& f) {
    if (text) {
      // PartsEngine.SetPartsText(n, text chosen by acc, 1)
      f.PushLocal("n").Emit("REF").Emit("S_PUSH", HundredCharacters('a')).Emit("PUSH", 1);
      f.Emit("CALLHLL", "PartsEngine", "SetPartsText").Emit("POP");
      f.PushLocal("n").Emit("REF").Emit("S_PUSH", HundredCharacters('b')).Emit("PUSH", 1);
      f.Emit("CALLHLL", "PartsEngine", "SetPartsText").Emit("POP");
    } else {
      // PartsEngine.SetPartsCG(n, "pic", 0, 1)
      f.PushLocal("n").Emit("REF").Emit("S_PUSH", "pic").Emit("PUSH", 0).Emit("PUSH", 1);
      f.Emit("CALLHLL", "PartsEngine", "SetPartsCG").Emit("POP");
    }
  });
  return h.Load(s) && h.vm().vm().Plb().FindFunction("calls", function);
}

std::vector<partsengine::CLLParts*> MakeParts(PartsHarness& h) {
  std::vector<partsengine::CLLParts*> parts;
  for (int32_t n = 1; n <= kParts; ++n) {
    parts.push_back(h.engine().GetMainScene().GetComponent(n)->GetPartsView()->GetParts());
  }
  return parts;
}

void Run(benchmark::State& state, bool text) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  PartsScript s;
  int32_t function = -1;
  if (!Prepare(h, s, text, function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  uint32_t result = 0;
  for (auto _ : state) {
    h.vm().vm().RunFunctionWithWords(function, kParts, 0, result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["calls"] = benchmark::Counter(
      double(kParts) * (text ? 2 : 1) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SetPartsCGThroughScript(benchmark::State& state) {
  Run(state, false);
}
BENCHMARK(BM_SetPartsCGThroughScript)->Unit(benchmark::kMicrosecond);

void BM_SetCGDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!h.world().StartCG({{"pic", PartsPicture::Pattern(16, 16)}}) || !h.StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  const std::vector<partsengine::CLLParts*> parts = MakeParts(h);
  for (auto _ : state) {
    for (partsengine::CLLParts* part : parts) {
      const std::string name = "pic";  // the copy the script function makes
      benchmark::DoNotOptimize(part->GetSpriteAs<partsengine::CCGSprite>(1)->SetCG(name, 0));
    }
  }
  state.counters["calls"] =
      benchmark::Counter(double(kParts) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetCGDirect)->Unit(benchmark::kMicrosecond);

void BM_SetPartsTextThroughScript(benchmark::State& state) {
  Run(state, true);
}
BENCHMARK(BM_SetPartsTextThroughScript)->Unit(benchmark::kMillisecond);

void BM_SetTextDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!h.world().StartCG({{"pic", PartsPicture::Pattern(16, 16)}}) || !h.StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  const std::vector<partsengine::CLLParts*> parts = MakeParts(h);
  const std::string a = HundredCharacters('a'), b = HundredCharacters('b');
  for (auto _ : state) {
    for (partsengine::CLLParts* part : parts) {
      auto* sprite = part->GetSpriteAs<partsengine::CTextSprite>(1);
      sprite->SetText(a);
      sprite->SetText(b);
    }
  }
  state.counters["calls"] = benchmark::Counter(double(kParts) * 2 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetTextDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
