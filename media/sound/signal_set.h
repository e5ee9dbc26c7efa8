// The waits of the sound threads: a set of auto-reset events that one thread waits on (the first
// signalled one in a mask wins, or a time-out), and the step clock that tests drive instead of
// real time. Every set made with a step clock ends its time-outs when the clock steps, not when
// real milliseconds pass, and a step returns only after every thread that keeps step with the
// clock has gone back to waiting, so each thread does exactly one round of work per step.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/host_interfaces.h"

namespace vosk {

class CStepClock;

class CSignalSet {
 public:
  // Without a clock, time-outs are real milliseconds.
  explicit CSignalSet(CStepClock* clock = nullptr);
  ~CSignalSet();
  CSignalSet(const CSignalSet&) = delete;
  CSignalSet& operator=(const CSignalSet&) = delete;

  void Set(int event);
  void Reset(int event);
  // The lowest signalled event of `mask` (consumed), or -1 when `timeout_ms` passed first.
  int Wait(uint32_t mask, uint32_t timeout_ms);

 private:
  CStepClock* clock_;
  struct Own;
  std::unique_ptr<Own> own_;  // the lock of a set without a clock
  uint32_t bits_ = 0;
  // While its thread waits idle on a step clock: the tick it was counted in, and its mask.
  static constexpr uint64_t kNotIdle = ~uint64_t(0);
  uint64_t idleInTick_ = kNotIdle;
  uint32_t waitingMask_ = 0;
};

// Milliseconds that move only when a test says so. Threads that use it are counted from
// Join (called before the thread starts) to Leave (the thread's last act).
class CStepClock : public ITimer {
 public:
  CStepClock();
  ~CStepClock() override;

  uint32_t GetTime() override;
  // Moves the clock on 1 ms at a time, settling after each.
  void Advance(uint32_t ms);
  // One step to the given time (not backwards), then settles.
  void StepTo(uint32_t ms);
  // Returns when every joined thread waits with nothing signalled for it.
  void Settle();

  void Join();
  void Leave();
  // Threads joined and not yet left: 0 once every stream and pass thread has finished its work.
  int Joined();

 private:
  friend class CSignalSet;
  struct Hub;
  std::unique_ptr<Hub> hub_;
};

}  // namespace vosk
