// ClassicStage's sound-channel manager: Collect over 1,000 live channels beside 100 (the goal is
// at most 11x, a linear walk). Every channel is marked for release and still playing, so each
// Collect asks every channel and frees none.
//
// The library's sources are built in, over the tests' sound host with its fake channels.
#include <benchmark/benchmark.h>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/tests/sound_host.h"
#include "tests/support/component_surfaces.h"

namespace {

struct Stage {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, graph{"Graph"}, picplugin{"PicPlugin"};
  classicstagetest::SoundHost host;
  Stage() { Init(&host); }
};

Stage& Started() {
  static Stage stage;
  return stage;
}

void BM_CollectLive(benchmark::State& state) {
  Stage& stage = Started();
  classicstage::Unload();
  Init(&stage.host);
  auto& channels = classicstage::GetSoundChannels();
  const int32_t live = int32_t(state.range(0));
  for (int32_t i = 0; i < live; ++i) {
    const int32_t c = channels.New(1, false);
    channels.Play(c);
    channels.MarkAutoRelease(c);
  }
  if (int32_t(channels.EntryCount()) != live) state.SkipWithError("channels were not made");
  for (auto _ : state) {
    channels.Collect();
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(channels.EntryCount());
}
BENCHMARK(BM_CollectLive)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
