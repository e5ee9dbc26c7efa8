// The sound player: one playable sound as the engine sees it. It forwards playback to its output
// buffer and adds volume fades, run on a thread of its own and shaped by one of eight curves.
#pragma once

#include <cstdint>

#include "foundation/interface.h"
#include "foundation/ref.h"
#include "foundation/thread.h"
#include "media/sound/signal_set.h"

class ITimer;

namespace vosk {

class ISoundBuffer;

class ISoundPlayer : public IInterface {
 public:
  virtual bool Create(const void* data, uint32_t size) = 0;
  virtual bool Free() = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual float GetVolume() = 0;
  virtual uint32_t GetPosition() = 0;  // milliseconds
  virtual uint32_t GetLength() = 0;    // milliseconds
  virtual bool SetLoopCount(int32_t passes) = 0;
  virtual int32_t GetLoopCount() = 0;
  virtual bool SetLoopPoints(uint32_t start_frame, uint32_t end_frame) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool IsPaused() = 0;
  virtual bool Seek(uint32_t ms) = 0;
  // Duration 0 or less sets the volume at once; curve -1 is linear without a message.
  virtual bool StartFade(int32_t duration_ms, float target, bool stop_after, int32_t curve) = 0;
  virtual bool IsFading() = 0;
  virtual bool StopFade() = 0;
  virtual bool StartFadeThread() = 0;
};

// The fade's shape: the share of the way from the start volume to the target after the share
// `t` of the duration. Types 0 to 7; a larger type is linear.
float FadeCurve(float t, int32_t type);

class CSoundPlayer : public common::RefCounted<ISoundPlayer> {
 public:
  // Takes over the caller's reference to `buffer`. With a step clock the fade thread keeps step
  // with it (tests); otherwise it paces itself by real milliseconds.
  CSoundPlayer(ISoundBuffer* buffer, ITimer* clock, CStepClock* step_clock = nullptr);
  ~CSoundPlayer() override;

  bool Create(const void* data, uint32_t size) override;
  bool Free() override;
  bool Play() override;
  bool Stop() override;
  bool IsPlaying() override;
  float GetVolume() override;
  uint32_t GetPosition() override;
  uint32_t GetLength() override;
  bool SetLoopCount(int32_t passes) override;
  int32_t GetLoopCount() override;
  bool SetLoopPoints(uint32_t start_frame, uint32_t end_frame) override;
  bool Pause() override;
  bool Resume() override;
  bool IsPaused() override;
  bool Seek(uint32_t ms) override;
  bool StartFade(int32_t duration_ms, float target, bool stop_after, int32_t curve) override;
  bool IsFading() override;
  bool StopFade() override;
  bool StartFadeThread() override;

  ISoundBuffer* buffer() const { return buffer_.get(); }

 private:
  static uint32_t FadeThread(void* self);
  void FadeLoop();

  ITimer* clock_;
  CStepClock* stepClock_;
  bool stopAfter_ = false;
  int32_t durationMs_ = 0;
  float target_ = 0.0f;
  // Read when the fade starts, before its thread runs.
  float startVolume_ = 0.0f;
  uint32_t startMs_ = 0;
  int32_t curve_ = 0;
  thread::CThread fadeThread_;
  CSignalSet stopEvent_;
  common::Ref<ISoundBuffer> buffer_;
};

}  // namespace vosk
