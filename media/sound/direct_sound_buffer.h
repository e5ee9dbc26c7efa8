// The static buffer: decodes a whole sound into one voice and plays it, pass after pass, from a
// playback thread of its own. Without a device it keeps time by the engine clock alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/thread.h"
#include "media/sound/signal_set.h"
#include "media/sound/sound_buffer.h"
#include "media/sound/wave_format.h"

namespace platform {
class AudioVoice;
}

namespace vosk {

// The device-lost notice, once per factory.
void ShowDeviceLostNotice(bool* shown);
// True for the formats the buffers play: 1 or 2 channels, 8 or 16 bits, 22050 or 44100 Hz.
bool IsPlayableFormat(CWaveFormat& format);

class CDirectSoundBuffer : public common::RefCounted<ISoundBuffer> {
 public:
  // A decoded sound above this many bytes of PCM is refused by Create.
  static constexpr uint32_t kMaxDecodedBytes = 1u << 30;

  explicit CDirectSoundBuffer(const SoundOutput& output);
  ~CDirectSoundBuffer() override;

  bool Create(const void* data, uint32_t size) override;
  bool Free() override;
  bool Play() override;
  bool Stop() override;
  bool IsPlaying() override { return IsThreadRunning(); }
  bool SetVolume(float volume) override;
  float GetVolume() override { return volume_; }
  uint32_t GetPosition() override;
  uint32_t GetLength() override { return length_; }
  bool SetLoopCount(int32_t passes) override {
    loopCount_ = passes;
    return true;
  }
  int32_t GetLoopCount() override { return loopCount_; }
  bool SetLoopPoints(uint32_t, uint32_t) override { return false; }
  bool Pause() override { return false; }
  bool Resume() override { return false; }
  bool IsPaused() override { return false; }
  bool Seek(uint32_t ms) override;
  bool StartThread() override;
  bool IsThreadRunning() override;

  platform::AudioVoice* voice() const { return voice_; }

 private:
  enum : int { kStopEvent = 0, kEndEvent = 1 };
  static uint32_t PlaybackThread(void* self);
  uint32_t Playback();
  bool StartOutput(uint32_t* start_position);
  bool StopOutput();
  bool PassStep(int32_t& passes_done, bool& interrupted, uint32_t& start_position);
  bool CheckInterruption();
  uint32_t PassWaitMs(uint32_t start_position);
  void ReleaseVoice();
  uint32_t Now();

  float volume_ = 0.0f;
  SoundOutput output_;
  platform::AudioVoice* voice_ = nullptr;
  std::atomic<int32_t> loopCount_{1};
  std::atomic<uint32_t> passStart_{0xFFFFFFFFu};
  std::atomic<uint32_t> interruptionStart_{0xFFFFFFFFu};
  uint32_t length_ = 0;
  uint32_t dataSize_ = 0;
  thread::CThread thread_;
  CSignalSet signals_;
  std::recursive_mutex bufferLock_;
  std::string pendingMessage_;
  CWaveFormat format_;
};

}  // namespace vosk
