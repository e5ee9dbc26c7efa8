// The output buffers through which every sound plays, and the factory that hands them out.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class ITimer;

namespace platform {
class AudioOutput;
}

namespace vosk {

class CStepClock;

class ISoundBuffer : public IInterface {
 public:
  // A whole sound file (RIFF/WAVE or Ogg Vorbis) in memory.
  virtual bool Create(const void* data, uint32_t size) = 0;
  virtual bool Free() = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool SetVolume(float volume) = 0;
  virtual float GetVolume() = 0;
  virtual uint32_t GetPosition() = 0;             // milliseconds
  virtual uint32_t GetLength() = 0;               // milliseconds
  virtual bool SetLoopCount(int32_t passes) = 0;  // 0: endless
  virtual int32_t GetLoopCount() = 0;
  virtual bool SetLoopPoints(uint32_t start_frame, uint32_t end_frame) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool IsPaused() = 0;
  virtual bool Seek(uint32_t ms) = 0;
  virtual bool StartThread() = 0;
  virtual bool IsThreadRunning() = 0;
};

class ISoundBufferFactory : public IInterface {
 public:
  // A streaming buffer when `streaming`, else a static one; count 1.
  virtual ISoundBuffer* CreateBuffer(bool streaming) = 0;
};

// What a factory hands each buffer: the device (null: none), the engine clock, the step clock
// that tests drive (null: real time) and the factory's device-lost notice flag.
struct SoundOutput {
  platform::AudioOutput* device = nullptr;
  ITimer* clock = nullptr;
  CStepClock* step_clock = nullptr;
  bool* buffer_notice_shown = nullptr;
};

// Attenuation in hundredths of a decibel for a volume factor: v <= 0 silence (-10000), v >= 1
// none (0), else 2000 x log10(v) - 0.5, truncated toward zero.
int32_t VolumeToAttenuation(float volume);

// The output factory for the sound engine's start-up: the engine clock and the main window come
// from the main system of the registry; null when either (or the main system) is missing.
ISoundBufferFactory* CreateDirectSound();
// The output factory on the SDL device. PLAYHOST_AUDIO=none: no device and no notice; a device
// that cannot be opened shows the initialisation notice once and runs without one. Null without
// a clock.
ISoundBufferFactory* CreateDirectSound(ITimer* clock);
// The output factory on a given device (not owned; null: no device), for tests and tools.
ISoundBufferFactory* CreateDirectSoundOn(platform::AudioOutput* device, ITimer* clock,
                                         CStepClock* step_clock);

}  // namespace vosk
