// The stream thread of one ring: it sleeps on a signal set (the stop signal and one per block,
// set as the play cursor passes each block's last byte) and does each block's refill. With a step
// clock (tests) it keeps step with it, so that a render settles only once every refill is done.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/engine/ring_buffer.h"
#include "media/sound/signal_set.h"

namespace bgmfeeder {

class CStreamThread final : public ISoundNotifySink {
 public:
  CStreamThread(CRingBuffer* ring, vosk::CStepClock* clock);
  ~CStreamThread();
  CStreamThread(const CStreamThread&) = delete;
  CStreamThread& operator=(const CStreamThread&) = delete;

  // With `raisePriority` the thread asks for a priority above normal; a refusal is ignored.
  bool Start(bool raisePriority = false);
  // Sets the stop signal and waits for the thread, without a time-out; its result: 0.
  int StopAndJoin();
  bool IsRunning() const { return thread_.joinable(); }

  void OnPositionPassed(uint32_t index) override;

 private:
  void Run(bool raisePriority);

  CRingBuffer* ring_;
  vosk::CStepClock* clock_;
  vosk::CSignalSet signals_;
  // The ring's generation when each block's notice came.
  std::array<std::atomic<uint32_t>, kMaxBlocks> noticeGeneration_{};
  std::thread thread_;
};

}  // namespace bgmfeeder
