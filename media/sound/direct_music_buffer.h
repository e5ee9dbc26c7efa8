// The streaming buffer: keeps the sound data open and feeds a one-second ring in two halves from a
// thread of its own, wrapping between a loop start and a loop end given in sample frames, with
// pause, resume and seeking while it plays. Without a device the same ring is kept in memory and
// its play cursor follows the engine clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/ref.h"
#include "foundation/thread.h"
#include "media/sound/signal_set.h"
#include "media/sound/sound_buffer.h"
#include "media/sound/wave_format.h"

class ISoundData;

namespace platform {
class AudioVoice;
}

namespace vosk {

class CDirectMusicBuffer : public common::RefCounted<ISoundBuffer> {
 public:
  explicit CDirectMusicBuffer(const SoundOutput& output);
  ~CDirectMusicBuffer() override;

  bool Create(const void* data, uint32_t size) override;
  bool Free() override;
  bool Play() override;
  bool Stop() override;
  bool IsPlaying() override { return !paused_ && IsThreadRunning(); }
  bool SetVolume(float volume) override;
  float GetVolume() override { return volume_; }
  uint32_t GetPosition() override;
  uint32_t GetLength() override { return IsThreadRunning() ? length_ : 0; }
  bool SetLoopCount(int32_t passes) override;
  int32_t GetLoopCount() override { return loopCount_; }
  bool SetLoopPoints(uint32_t start_frame, uint32_t end_frame) override;
  bool Pause() override;
  bool Resume() override;
  bool IsPaused() override { return paused_; }
  bool Seek(uint32_t ms) override;
  bool StartThread() override;
  bool IsThreadRunning() override;

  uint32_t ring_size() const { return ringSize_; }

 private:
  enum : int { kStopEvent = 0, kPauseEvent = 1, kSeekEvent = 2 };
  static uint32_t StreamThread(void* self);
  bool Begin();
  bool StepOnce();
  uint32_t StepWaitMs();
  void End();
  bool FillHalf(int half);
  bool ReadLooped(uint8_t* destination, uint32_t n, uint32_t ring_offset);
  bool ApplyPause();
  bool ApplySeek();
  bool RingCursor(uint32_t* play, uint32_t* write);
  bool RingLock(uint32_t offset, uint32_t bytes, bool from_write_cursor, uint8_t** p1, uint32_t* n1,
                uint8_t** p2, uint32_t* n2);
  bool RingWrite(uint32_t offset, const uint8_t* data, uint32_t bytes);
  void SetEndDistance(uint32_t cursor, bool zero_is_now);
  uint32_t PlayPositionAt(uint32_t cursor);  // positionLock_ held
  uint32_t BytesPerFrame();
  uint64_t LoopStartBytes();
  uint64_t LoopEndBytes();
  uint32_t Now();

  float volume_ = 0.0f;
  SoundOutput output_;
  uint32_t ringSize_ = 1;
  platform::AudioVoice* ring_ = nullptr;
  std::vector<uint8_t> memoryRing_;  // the ring without a device
  std::vector<uint8_t> seekBlock_;   // a seek's refill, decoded before it reaches the ring
  common::Ref<ISoundData> data_;
  std::atomic<int32_t> loopCount_{0};
  int32_t passesDone_ = 0;
  uint32_t loopStart_ = 0;
  uint32_t loopEnd_ = 0;
  std::atomic<uint32_t> playPosition_{0};
  // The byte position Seek asks for, kept apart from playPosition_, which the thread rewrites
  // at every step and would otherwise overwrite a request it has not taken yet.
  uint32_t seekTarget_ = 0;  // guarded by positionLock_
  // Whether the position follows the cursor: not while a seek waits for the thread, nor before
  // the stream's first fill. Guarded by positionLock_, as are the ring bases and loop bounds.
  bool positionLive_ = false;
  // The memory ring's clock, read by callers asking for the position.
  std::atomic<uint32_t> outputStart_{0};
  uint32_t pauseStart_ = 0;
  std::atomic<uint32_t> pausedTime_{0};
  bool inPause_ = false;
  CWaveFormat format_;
  int halfToFill_ = 0;
  int32_t ringBase_ = 0;
  bool hasPendingBase_ = false;
  uint32_t pendingBase_ = 0;
  std::atomic<bool> paused_{false};
  uint32_t length_ = 0;
  // The end of the last pass: where it lies in the ring once read, and how many ring bytes the
  // play cursor still has to pass before it.
  bool endRead_ = false;
  bool endOffsetNew_ = false;
  uint32_t endOffset_ = 0;
  int64_t endRemaining_ = 0;
  uint32_t lastCursor_ = 0;
  // Effective loop bounds of the running stream (bytes), fixed at Begin.
  uint32_t streamLoopStart_ = 0;
  uint32_t streamLoopEnd_ = 0;
  thread::CThread thread_;
  CSignalSet signals_;
  std::recursive_mutex outputLock_;
  std::mutex positionLock_;
  std::recursive_mutex dataLock_;
  std::mutex stopLock_;
};

}  // namespace vosk
