// The sound engine's cost while sound plays: 16 channels (8 streaming, 8 static, all looping) of
// which 8 fade, for 10 s of real time, mixed by a thread that renders the manual device in 10 ms
// blocks at the pace of a sound card; beside it the same 16 voices put on the device directly
// and mixed the same way, without the engine (no buffer or fade threads).
//
// Compare BM_Engine16ChannelsWith8Fades with BM_Device16VoicesAlone: cpu_share (the process's
// CPU time over the 10 s, as a share of one core) gives the engine's overhead as their difference
// and their ratio; the budget for the engine is below 0.05 of a core. BM_Engine16ChannelsNoFades
// splits that overhead between the fades and the buffers' own playback threads.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_channel.h"
#include "media/sound/sound_player.h"
#include "platform/audio.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace {

constexpr int kChannels = 16;
constexpr int kFades = 8;
constexpr int kSeconds = 10;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<uint8_t> Tone(int i) {
  return testsupport::SineWav16(44100, 2, 44100, 200 + 37 * i, 800);
}

// Renders the device for the benchmark's seconds in 10 ms blocks at real-time pace; the process
// CPU time that passed, in seconds.
double MixInRealTime(platform::AudioOutput* device) {
  std::vector<int16_t> block(441 * 2);
  const double before = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSeconds * 100; ++i) {
    device->Render(block.data(), 441);
    benchmark::DoNotOptimize(block.data());
    std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (i + 1)));
  }
  return ProcessCpuSeconds() - before;
}

void EngineChannels(benchmark::State& state, int fades) {
  std::vector<std::vector<uint8_t>> tones;
  for (int i = 0; i < kChannels; ++i) tones.push_back(Tone(i));
  double cpu = 0;
  for (auto _ : state) {
    testsupport::SoundEngineRun sound(true, true);
    vosk::CClassicStageSound* layer = sound.layer();
    if (layer == nullptr) {
      state.SkipWithError("the sound engine did not start");
      return;
    }
    for (int i = 0; i < kChannels; ++i) {
      const auto& wav = tones[size_t(i)];
      if (i % 2 == 0) {
        layer->LoadMemory(i, wav.data(), int32_t(wav.size()), -1);  // streaming, endless
      } else {
        vosk::CSoundChannel* channel = layer->numbers().GetOrCreateChannel(i, false);
        channel->OpenMemory(wav.data(), uint32_t(wav.size()));
        channel->player()->SetLoopCount(0);
      }
      layer->Play(i);
      // Fades that outlast the run, so that they step all the time.
      if (i < fades) layer->Fade(i, kSeconds * 2000, 0.1f, false, i % 8);
    }
    cpu += MixInRealTime(sound.device());
  }
  state.counters["cpu_share"] = cpu / (kSeconds * double(state.iterations()));
}
void BM_Engine16ChannelsWith8Fades(benchmark::State& state) {
  EngineChannels(state, kFades);
}
// The same without fades: what the channels' buffer threads cost alone.
void BM_Engine16ChannelsNoFades(benchmark::State& state) {
  EngineChannels(state, 0);
}
BENCHMARK(BM_Engine16ChannelsWith8Fades)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Engine16ChannelsNoFades)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Device16VoicesAlone(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> tones;
  for (int i = 0; i < kChannels; ++i) tones.push_back(Tone(i));
  double cpu = 0;
  for (auto _ : state) {
    auto device = platform::AudioOutput::OpenManual();
    for (const auto& wav : tones) {
      const uint32_t bytes = uint32_t(wav.size() - 44);  // the PCM after the 44-byte header
      platform::AudioVoice* voice = device->CreateVoice(2, 16, 44100, bytes);
      uint8_t *p1, *p2;
      uint32_t n1, n2;
      voice->Lock(0, bytes, false, &p1, &n1, &p2, &n2);
      std::copy(wav.begin() + 44, wav.end(), p1);
      voice->Unlock();
      voice->SetVolume(-600);
      voice->Play(true);
    }
    cpu += MixInRealTime(device.get());
  }
  state.counters["cpu_share"] = cpu / (kSeconds * double(state.iterations()));
}
BENCHMARK(BM_Device16VoicesAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
