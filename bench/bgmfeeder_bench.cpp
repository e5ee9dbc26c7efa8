// BgmFeeder's streaming: the CPU one second of streamed music costs (the component's stream read
// from a file through its ring, refilled by its thread) beside the sound engine's own streaming
// buffer (vosk::CDirectMusicBuffer) playing the same WAV through the same manual output; and the
// refill latency, from a notice of the play cursor to the block written, beside the play time of
// half a ring at the default sizes.
//
// Compare BM_BgmFeederStream with BM_DirectMusicStream (cpu_ms_per_music_s; goal at most 1.5 x),
// and BM_BgmFeederRefillLatency's latency_ms with its half_ring_ms (goal under a tenth).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "components/bgmfeeder/engine/bgm_feeder.h"
#include "foundation/host_interfaces.h"
#include "media/sound/signal_set.h"
#include "media/sound/sound_buffer.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

constexpr uint32_t kMusicSeconds = 10;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlock = 512;  // frames a Render

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const std::vector<uint8_t>& MusicWav() {
  static const std::vector<uint8_t> wav =
      testsupport::SineWav16(kRate, 2, kRate * kMusicSeconds, 440);
  return wav;
}

class BgmTimer final : public bgmfeeder::IBgmTimer {
 public:
  explicit BgmTimer(vosk::CStepClock* clock) : clock_(clock) {}
  int32_t Attach() override { return 1; }
  uint32_t GetTimeMs() override { return clock_->GetTime(); }

 private:
  vosk::CStepClock* clock_;
};

// The manual output, stepping the clock with the frames mixed and settling each block, so that
// every refill is done before the next block is mixed: the same pacing for both players.
struct PacedOutput {
  PacedOutput() {
    out->SetPacing([this] { clock.Settle(); },
                   [this](uint64_t frames) { clock.StepTo(uint32_t(frames * 1000 / kRate)); });
  }
  // `seconds` of the mix; the CPU of every thread of the process meanwhile.
  double MixCpu(uint32_t seconds) {
    std::vector<int16_t> mix(kBlock * 2);
    const double before = ProcessCpuSeconds();
    for (uint32_t f = 0; f < seconds * kRate; f += kBlock) out->Render(mix.data(), kBlock);
    benchmark::DoNotOptimize(mix.data());
    return ProcessCpuSeconds() - before;
  }
  vosk::CStepClock clock;
  std::unique_ptr<platform::AudioOutput> out = platform::AudioOutput::OpenManual();
};

void BM_BgmFeederStream(benchmark::State& state) {
  testsupport::TempDir dir;
  const auto& wav = MusicWav();
  dir.WriteFile("music.wav", std::string(wav.begin(), wav.end()));
  PacedOutput paced;
  bgmfeeder::AudioVoiceDevice device(paced.out.get());
  double cpu = 0;
  {
    bgmfeeder::CBgmFeeder feeder;  // the default sizes
    feeder.SetStepClock(&paced.clock);
    BgmTimer timer(&paced.clock);
    feeder.SetTimer(&timer);
    feeder.SetDirectSound(&device);
    feeder.RegisterStream(0, dir.HostPath("music.wav").c_str(), 0, 0);
    bgmfeeder::IBgmStream* s = feeder.GetStream(0);
    if (!s->Open(0)) {
      state.SkipWithError("open failed");
      return;
    }
    paced.clock.Settle();
    s->Play();  // loop count 0: without end
    for (auto _ : state) cpu += paced.MixCpu(kMusicSeconds);
    feeder.Release();
  }
  state.counters["cpu_ms_per_music_s"] = cpu * 1000.0 / double(kMusicSeconds * state.iterations());
}
BENCHMARK(BM_BgmFeederStream)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DirectMusicStream(benchmark::State& state) {
  PacedOutput paced;
  double cpu = 0;
  {
    vosk::ISoundBufferFactory* factory =
        vosk::CreateDirectSoundOn(paced.out.get(), &paced.clock, &paced.clock);
    vosk::ISoundBuffer* b = factory->CreateBuffer(true);
    const auto& wav = MusicWav();
    if (!b->Create(wav.data(), uint32_t(wav.size()))) {
      state.SkipWithError("create failed");
      b->Release();
      factory->Release();
      return;
    }
    b->SetLoopCount(0);
    b->Play();
    paced.clock.Settle();
    for (auto _ : state) cpu += paced.MixCpu(kMusicSeconds);
    b->Stop();
    b->Release();
    factory->Release();
  }
  state.counters["cpu_ms_per_music_s"] = cpu * 1000.0 / double(kMusicSeconds * state.iterations());
}
BENCHMARK(BM_DirectMusicStream)->Unit(benchmark::kMillisecond)->Iterations(5);

// The manual output's device, with the time of the last notice told to the stream's thread and
// of the last block the thread wrote (its Unlock).
class TimedDevice final : public bgmfeeder::ISoundDevice {
 public:
  explicit TimedDevice(platform::AudioOutput* out) : inner_(out) {}
  bgmfeeder::ISoundBuffer* CreateRingBuffer(const bgmfeeder::RingBufferDesc& desc) override {
    bgmfeeder::ISoundBuffer* inner = inner_.CreateRingBuffer(desc);
    if (inner == nullptr) return nullptr;
    buffer_ = std::make_unique<Buffer>(inner, this);
    return buffer_.get();
  }
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<int64_t> noticed{0}, written{0};
  std::atomic<uint32_t> writes{0};

 private:
  class Buffer final : public bgmfeeder::ISoundBuffer, public bgmfeeder::ISoundNotifySink {
   public:
    Buffer(bgmfeeder::ISoundBuffer* inner, TimedDevice* device) : inner_(inner), device_(device) {}
    bool SetNotificationPositions(uint32_t count, const uint32_t* offsets,
                                  bgmfeeder::ISoundNotifySink* sink) override {
      sink_ = sink;
      return inner_->SetNotificationPositions(count, offsets, this);
    }
    void OnPositionPassed(uint32_t index) override {
      device_->noticed.store(Now());
      sink_->OnPositionPassed(index);
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
              uint32_t* n2) override {
      return inner_->Lock(offset, bytes, p1, n1, p2, n2);
    }
    bool Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) override {
      const bool ok = inner_->Unlock(p1, n1, p2, n2);
      device_->written.store(Now());
      device_->writes.fetch_add(1);
      return ok;
    }
    bool Play(bool looping) override { return inner_->Play(looping); }
    bool Stop() override { return inner_->Stop(); }
    bool SetCurrentPosition(uint32_t offset) override { return inner_->SetCurrentPosition(offset); }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override {
      return inner_->GetCurrentPosition(play, write);
    }
    bool GetStatus(uint32_t* status) override { return inner_->GetStatus(status); }
    bool SetVolume(int32_t a) override { return inner_->SetVolume(a); }
    void Release() override { inner_->Release(); }

   private:
    bgmfeeder::ISoundBuffer* inner_;
    TimedDevice* device_;
    bgmfeeder::ISoundNotifySink* sink_ = nullptr;
  };

  bgmfeeder::AudioVoiceDevice inner_;
  std::unique_ptr<Buffer> buffer_;
};

// Real waits, no step clock: each block that ends with a notice is followed by the wait for the
// stream thread's write, timed from the notice.
void BM_BgmFeederRefillLatency(benchmark::State& state) {
  testsupport::TempDir dir;
  const auto& wav = MusicWav();
  dir.WriteFile("music.wav", std::string(wav.begin(), wav.end()));
  auto out = platform::AudioOutput::OpenManual();
  TimedDevice device(out.get());
  double total_ms = 0, worst_ms = 0;
  int64_t refills = 0;
  double half_ring_ms = 0;
  {
    bgmfeeder::CBgmFeeder feeder;
    const bgmfeeder::BgmSettings& settings = feeder.settings();
    const uint32_t block_frames = uint32_t(settings.ringBufferBlockSize) / 4;
    half_ring_ms = double(block_frames) * double(settings.notifyMax / 2) * 1000.0 / kRate;
    feeder.SetDirectSound(&device);
    feeder.RegisterStream(0, dir.HostPath("music.wav").c_str(), 0, 0);
    bgmfeeder::IBgmStream* s = feeder.GetStream(0);
    if (!s->Open(0)) {
      state.SkipWithError("open failed");
      return;
    }
    s->Play();
    std::vector<int16_t> mix(size_t(block_frames) * 2);
    for (auto _ : state) {
      const uint32_t before = device.writes.load();
      out->Render(mix.data(), block_frames);  // one whole block: one notice
      while (device.writes.load() == before) std::this_thread::yield();
      const double ms = double(device.written.load() - device.noticed.load()) / 1e6;
      total_ms += ms;
      worst_ms = std::max(worst_ms, ms);
      ++refills;
      state.SetIterationTime(ms / 1000.0);
    }
    feeder.Release();
  }
  state.counters["latency_ms"] = refills > 0 ? total_ms / double(refills) : 0.0;
  state.counters["worst_ms"] = worst_ms;
  state.counters["half_ring_ms"] = half_ring_ms;
}
BENCHMARK(BM_BgmFeederRefillLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
