// The sound tests' output: a manual device that mixes on request, a step clock the buffers' threads
// keep step with, and the factory over both; captures are the same on every run.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_log.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "media/sound/signal_set.h"
#include "media/sound/sound_buffer.h"
#include "platform/audio.h"

namespace soundtest {

class ManualOutput {
 public:
  explicit ManualOutput(bool with_device = true) {
    if (with_device) {
      device = platform::AudioOutput::OpenManual();
      device->SetPacing([this] { clock.Settle(); },
                        [this](uint64_t frames) { clock.StepTo(uint32_t(frames * 1000 / 44100)); });
    }
    factory = common::AdoptRef(vosk::CreateDirectSoundOn(device.get(), &clock, &clock));
  }

  // Mixes `frames` frames (interleaved stereo).
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    device->Render(out.data(), frames);
    return out;
  }
  // Mixes block after block until every buffer thread has finished (at most `max_frames`).
  std::vector<int16_t> RenderUntilIdle(uint32_t max_frames) {
    std::vector<int16_t> all;
    for (uint32_t done = 0; done < max_frames && clock.Joined() > 0; done += 512) {
      const auto part = Render(512);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  vosk::CStepClock clock;
  std::unique_ptr<platform::AudioOutput> device;
  common::Ref<vosk::ISoundBufferFactory> factory;
};

// A thread that has left the step clock has only its last instructions to run.
inline void WaitThreadEnd(vosk::ISoundBuffer* buffer) {
  while (buffer->IsThreadRunning()) std::this_thread::yield();
}

// Records the developer texts (DebugOutput reaches the engine log) while it lives.
class DebugTextCapture : public IMainSystem, public ILogOutput {
 public:
  DebugTextCapture() {
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = this;
  }
  ~DebugTextCapture() override {
    ReleaseLogOutput();
    mainsystem::DestroyRegistry();
  }
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ILogOutput)) return static_cast<ILogOutput*>(this);
    return nullptr;
  }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  int32_t OpenLog(const char*) override { return 0; }
  void WriteLog(int32_t, const char*) override {}
  void ResetLog(int32_t) override {}
  bool TextRequestA(int32_t, const char*) override { return false; }
  bool TextRequestB(int32_t, const char*) override { return false; }
  bool TestLog(int32_t) override { return false; }
  void WriteLine(const char* text) override { lines.emplace_back(text); }

  std::vector<std::string> lines;
};

// 16-bit stereo PCM whose frames name themselves: left = (frame & 0x3FFF) + 1, right =
// (frame >> 14) + 1, so every captured frame tells which source frame it came from.
inline std::vector<uint8_t> IdentityPcm(uint32_t frames) {
  std::vector<uint8_t> out;
  out.reserve(size_t(frames) * 4);
  for (uint32_t f = 0; f < frames; ++f) {
    const uint16_t l = uint16_t((f & 0x3FFF) + 1), r = uint16_t((f >> 14) + 1);
    out.push_back(uint8_t(l));
    out.push_back(uint8_t(l >> 8));
    out.push_back(uint8_t(r));
    out.push_back(uint8_t(r >> 8));
  }
  return out;
}
// The source frame of a captured identity frame, or -1 for silence or anything else.
inline int64_t IdentityFrame(const std::vector<int16_t>& capture, size_t frame) {
  const int l = capture[2 * frame], r = capture[2 * frame + 1];
  if (l <= 0 || r <= 0) return -1;
  return int64_t(r - 1) << 14 | (l - 1);
}

}  // namespace soundtest
