// The output factory: owns the device (or runs without one), keeps a silent voice playing for its
// whole life so that the device's mix never starts or stops with the sounds, and makes the static
// and streaming buffers.
#pragma once

#include <memory>

#include "media/sound/sound_buffer.h"

namespace platform {
class AudioVoice;
}

namespace vosk {

// The silent keep-alive voice: 0.4 s of 44100 Hz 16-bit stereo zeros, looping.
class CNoizeStepBuf {
 public:
  ~CNoizeStepBuf();
  bool Create(platform::AudioOutput* device);
  void Release();
  platform::AudioVoice* voice() const { return voice_; }

 private:
  platform::AudioOutput* device_ = nullptr;
  platform::AudioVoice* voice_ = nullptr;
};

class CDirectSound : public common::RefCounted<ISoundBufferFactory> {
 public:
  CDirectSound();
  ~CDirectSound() override;

  // Opens the SDL device (PLAYHOST_AUDIO permitting) and keeps the clock.
  bool Init(ITimer* clock);
  // Uses a device owned by the caller (null: none).
  bool InitOn(platform::AudioOutput* device, ITimer* clock, CStepClock* step_clock);
  ISoundBuffer* CreateBuffer(bool streaming) override;

  platform::AudioOutput* device() const { return output_.device; }
  const CNoizeStepBuf& keep_alive() const { return keepAlive_; }

 private:
  bool CreateDevice();
  void StartKeepAlive();

  bool deviceNoticeShown_ = false;
  bool bufferNoticeShown_ = false;
  SoundOutput output_;
  std::unique_ptr<platform::AudioOutput> ownedDevice_;
  CNoizeStepBuf keepAlive_;
};

}  // namespace vosk
