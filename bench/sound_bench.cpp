// Sound output: the mixer against SDL's own mixer over pre-converted buffers, a static buffer's
// whole-sound Ogg decode against a plain vorbisfile read loop, the time from Play to the first
// samples in the device's buffer, and the CPU that playing buffers' threads cost while idle.
//
// Peers run in the same program: compare BM_Mixer32Voices with BM_SdlMix32Preconverted (CPU per
// voice-second), BM_StaticCreateOgg3Min with BM_PlainOvRead3Min, an ov_read loop into a kept buffer
// (goal: at least 0.9 x its speed), BM_IdleCpu16Buffers with BM_IdleCpuDeviceOnly, and
// BM_SoundFileListOgg3Min (the file found by name in the sound archive and decoded whole) with
// BM_PlainOvReadInto3Min; BM_SoundFileListLoadFile3Min is the archive read alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/host_interfaces.h"
#include "media/sound/direct_sound.h"
#include "media/sound/direct_sound_buffer.h"
#include "media/sound/sound_data.h"
#include "media/sound/sound_file_list.h"
#include "media/sound/tests/ogg_encoder.h"
#include "media/sound/tests/sound_host.h"
#include "media/sound/wave_format.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/wav_writer.h"

namespace {

constexpr uint32_t kMixSeconds = 10;
constexpr int kVoices = 32;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class BenchClock : public ITimer {
 public:
  uint32_t GetTime() override { return uint32_t(platform::MillisecondsSinceStart()); }
};

// One second of a tone in the voice's own format.
std::vector<uint8_t> VoicePcm(uint32_t channels, uint32_t bits, uint32_t rate, int i) {
  return bits == 16 ? testsupport::SinePcm16(rate, channels, rate, 200 + 37 * i, 800)
                    : testsupport::SinePcm8(rate, channels, rate, 200 + 37 * i, 6);
}

void BM_Mixer32Voices(benchmark::State& state) {
  auto out = platform::AudioOutput::OpenManual();
  for (int i = 0; i < kVoices; ++i) {
    const uint32_t channels = 1 + i % 2, bits = i % 4 < 2 ? 16 : 8;
    const uint32_t rate = i % 3 == 0 ? 22050 : 44100;
    const auto pcm = VoicePcm(channels, bits, rate, i);
    platform::AudioVoice* v = out->CreateVoice(channels, bits, rate, uint32_t(pcm.size()));
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    v->Lock(0, uint32_t(pcm.size()), false, &p1, &n1, &p2, &n2);
    std::copy(pcm.begin(), pcm.end(), p1);
    v->SetVolume(-600);
    v->SetPan((i % 5 - 2) * 1000);
    v->Play(true);
  }
  std::vector<int16_t> block(platform::kAudioBlockFrames * 2);
  for (auto _ : state) {
    for (uint32_t f = 0; f < kMixSeconds * platform::kAudioRate; f += platform::kAudioBlockFrames) {
      out->MixBlock(block.data(), platform::kAudioBlockFrames);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["voice_seconds"] = benchmark::Counter(
      double(kVoices * kMixSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer32Voices)->Unit(benchmark::kMillisecond);

void BM_SdlMix32Preconverted(benchmark::State& state) {
  // The same tones already converted to the device format: SDL only adds them.
  std::vector<std::vector<int16_t>> voices;
  for (int i = 0; i < kVoices; ++i) {
    const auto pcm = testsupport::SinePcm16(44100, 2, 44100, 200 + 37 * i, 800);
    voices.emplace_back(pcm.size() / 2);
    std::memcpy(voices.back().data(), pcm.data(), pcm.size());
  }
  std::vector<int16_t> block(platform::kAudioBlockFrames * 2);
  for (auto _ : state) {
    uint32_t at = 0;
    for (uint32_t f = 0; f < kMixSeconds * platform::kAudioRate; f += platform::kAudioBlockFrames) {
      std::fill(block.begin(), block.end(), 0);
      if (at + platform::kAudioBlockFrames > 44100) at = 0;
      for (const auto& v : voices) {
        platform::SdlMixS16(block.data(), v.data() + size_t(at) * 2,
                            platform::kAudioBlockFrames * 2, 64);
      }
      at += platform::kAudioBlockFrames;
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["voice_seconds"] = benchmark::Counter(
      double(kVoices * kMixSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SdlMix32Preconverted)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& ThreeMinuteOgg() {
  static const std::vector<uint8_t> file = oggtest::EncodeTone(2, 44100, 180 * 44100, 440);
  return file;
}

void BM_StaticCreateOgg3Min(benchmark::State& state) {
  const auto& file = ThreeMinuteOgg();
  BenchClock clock;
  vosk::ISoundBufferFactory* factory = vosk::CreateDirectSoundOn(nullptr, &clock, nullptr);
  vosk::ISoundBuffer* b = factory->CreateBuffer(false);
  for (auto _ : state) {
    if (!b->Create(file.data(), uint32_t(file.size()))) state.SkipWithError("Create failed");
  }
  b->Release();
  factory->Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * 180 * 176400);
}
BENCHMARK(BM_StaticCreateOgg3Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain decode both peers time: ov_read steps of 4096 bytes into pcm, which lives across the
// iterations, until it is full.
void PlainOvReadLoop(benchmark::State& state, const std::vector<uint8_t>& file,
                     std::vector<uint8_t>& pcm) {
  for (auto _ : state) {
    oggtest::PlainSource source{&file};
    OggVorbis_File vf;
    const ov_callbacks callbacks{oggtest::PlainSource::Read, oggtest::PlainSource::Seek, nullptr,
                                 oggtest::PlainSource::Tell};
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    size_t done = 0;
    int section = 0;
    long got = 0;
    while (done < pcm.size() &&
           (got = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + done),
                          int(std::min<size_t>(4096, pcm.size() - done)), 0, 2, 1, &section)) > 0) {
      done += size_t(got);
    }
    ov_clear(&vf);
    if (done != pcm.size()) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(pcm.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 180 * 176400);
}

// The peer of a static buffer's create: a plain ov_read loop into one buffer kept across
// iterations, sized from the stated length once.
void BM_PlainOvRead3Min(benchmark::State& state) {
  const auto& file = ThreeMinuteOgg();
  std::vector<uint8_t> pcm(size_t(oggtest::AnnouncedBytes(file)));
  PlainOvReadLoop(state, file, pcm);
}
BENCHMARK(BM_PlainOvRead3Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// The three-minute Ogg file as "music" in codeSound.kpa, with a time map, behind a started list.
struct ArchivedOgg {
  ArchivedOgg() {
    const auto& file = ThreeMinuteOgg();
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"filler.wav", std::string(4096, 'x')});
    desc.entries.push_back({"music.ogg", std::string(file.begin(), file.end())});
    desc.entries.push_back({"timemap_bench",
                            "SoundInfo(string n, int g, int s, int e) "
                            "{ \"music\", 1, 0, 7938000; }\n"});
    host.dir.WriteFile("codeSound.kpa", testsupport::BuildKPA(desc));
    ok = list.Init();
  }
  soundtest::SoundHost host;
  vosk::CSoundFileList list;
  bool ok = false;
};

void BM_SoundFileListOgg3Min(benchmark::State& state) {
  ArchivedOgg archived;
  if (!archived.ok) state.SkipWithError("Init failed");
  std::vector<uint8_t> pcm(180 * 176400);
  for (auto _ : state) {
    IMemory* file = archived.list.LoadFile("music");
    vosk::CWaveFormat format;
    ISoundData* data = file == nullptr ? nullptr
                                       : vosk::CreateSoundDataFromMemory(file->GetData(),
                                                                         file->GetSize(), &format);
    uint32_t got = 0;
    if (data == nullptr || !data->Read(pcm.data(), uint32_t(pcm.size()), &got) ||
        got != pcm.size()) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(pcm.data());
    if (data != nullptr) data->Release();
    if (file != nullptr) file->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 180 * 176400);
}
BENCHMARK(BM_SoundFileListOgg3Min)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoundFileListLoadFile3Min(benchmark::State& state) {
  ArchivedOgg archived;
  if (!archived.ok) state.SkipWithError("Init failed");
  for (auto _ : state) {
    IMemory* file = archived.list.LoadFile("music");
    if (file == nullptr) state.SkipWithError("not found");
    benchmark::DoNotOptimize(file);
    if (file != nullptr) file->Release();
  }
}
BENCHMARK(BM_SoundFileListLoadFile3Min)->Unit(benchmark::kMillisecond);

// The peer of BM_SoundFileListOgg3Min on equal terms: plain ov_read steps of 4096 bytes straight
// into one buffer that lives across the iterations, as the engine's decode writes into its own.
void BM_PlainOvReadInto3Min(benchmark::State& state) {
  const auto& file = ThreeMinuteOgg();
  std::vector<uint8_t> pcm(180 * 176400);
  PlainOvReadLoop(state, file, pcm);
}
BENCHMARK(BM_PlainOvReadInto3Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// From Play to the first of the sound's frames mixed into the device's buffer (SDL's device,
// whatever SDL_AUDIODRIVER says; dummy in the headless runs). The floor is one 512-frame block.
void BM_PlayToFirstSamples(benchmark::State& state) {
  BenchClock clock;
  vosk::ISoundBufferFactory* factory = vosk::CreateDirectSound(&clock);
  auto* device = static_cast<vosk::CDirectSound*>(factory)->device();
  if (device == nullptr) {
    state.SkipWithError("no audio device");
    factory->Release();
    return;
  }
  const auto wav = testsupport::SineWav16(44100, 2, 44100, 440);
  vosk::ISoundBuffer* b = factory->CreateBuffer(false);
  b->Create(wav.data(), uint32_t(wav.size()));
  auto* voice = static_cast<vosk::CDirectSoundBuffer*>(b)->voice();
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    b->Play();
    uint32_t play = 0;
    while (voice->GetCurrentPosition(&play, nullptr) && play == 0) std::this_thread::yield();
    const auto first = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(first - start).count();
    total_ms += ms;
    state.SetIterationTime(ms / 1000.0);
    b->Stop();
  }
  state.counters["latency_ms"] = total_ms / double(state.iterations());
  b->Release();
  factory->Release();
}
BENCHMARK(BM_PlayToFirstSamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void IdleCpu(benchmark::State& state, int buffers) {
  BenchClock clock;
  vosk::ISoundBufferFactory* factory = vosk::CreateDirectSound(&clock);
  const auto wav = testsupport::SineWav16(44100, 2, 4410, 440);
  std::vector<vosk::ISoundBuffer*> playing;
  for (int i = 0; i < buffers; ++i) {
    vosk::ISoundBuffer* b = factory->CreateBuffer(i % 2 == 1);
    b->Create(wav.data(), uint32_t(wav.size()));
    b->SetLoopCount(0);
    b->SetVolume(0);
    b->Play();
    playing.push_back(b);
  }
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the work measured is the others'
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_ms_per_s"] = cpu * 1000.0 / double(state.iterations());
  for (auto* b : playing) {
    b->Stop();
    b->Release();
  }
  factory->Release();
}
void BM_IdleCpu16Buffers(benchmark::State& state) {
  IdleCpu(state, 16);
}
void BM_IdleCpuDeviceOnly(benchmark::State& state) {
  IdleCpu(state, 0);
}
BENCHMARK(BM_IdleCpu16Buffers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IdleCpuDeviceOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
