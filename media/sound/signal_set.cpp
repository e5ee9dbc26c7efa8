// Signal sets and the step clock. A set with a clock shares the clock's lock and condition, so a
// step, a signal and the count of idle threads are seen in one order by everybody.
#include "media/sound/signal_set.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vosk {

struct CStepClock::Hub {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t now_ms = 0;
  uint64_t tick = 0;
  int joined = 0;
  int idle = 0;  // joined threads waiting in this tick with nothing signalled
};

struct CSignalSet::Own {
  std::mutex mutex;
  std::condition_variable changed;
};

namespace {
int LowestBit(uint32_t bits) {
  for (int i = 0; i < 32; ++i) {
    if ((bits >> i) & 1u) return i;
  }
  return -1;
}
}  // namespace

CSignalSet::CSignalSet(CStepClock* clock) : clock_(clock) {
  if (clock_ == nullptr) own_ = std::make_unique<Own>();
}

CSignalSet::~CSignalSet() = default;

void CSignalSet::Set(int event) {
  if (clock_ != nullptr) {
    CStepClock::Hub& hub = *clock_->hub_;
    std::lock_guard<std::mutex> lock(hub.mutex);
    bits_ |= 1u << event;
    // The waiting thread has work now: it no longer counts as idle, even before it wakes.
    if (idleInTick_ == hub.tick && (bits_ & waitingMask_) != 0) {
      --hub.idle;
      idleInTick_ = kNotIdle;
    }
    hub.changed.notify_all();
  } else {
    std::lock_guard<std::mutex> lock(own_->mutex);
    bits_ |= 1u << event;
    own_->changed.notify_all();
  }
}

void CSignalSet::Reset(int event) {
  std::lock_guard<std::mutex> lock(clock_ != nullptr ? clock_->hub_->mutex : own_->mutex);
  bits_ &= ~(1u << event);
}

int CSignalSet::Wait(uint32_t mask, uint32_t timeout_ms) {
  auto take = [&]() {
    const int i = LowestBit(bits_ & mask);
    if (i >= 0) bits_ &= ~(1u << i);
    return i;
  };
  if (clock_ == nullptr) {
    std::unique_lock<std::mutex> lock(own_->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const int i = take();
      if (i >= 0) return i;
      if (timeout_ms == 0xFFFFFFFFu) {
        own_->changed.wait(lock);
      } else if (own_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
        return take();
      }
    }
  }
  CStepClock::Hub& hub = *clock_->hub_;
  std::unique_lock<std::mutex> lock(hub.mutex);
  int i = take();
  if (i >= 0 || timeout_ms == 0) return i;
  const uint64_t tick = hub.tick;
  ++hub.idle;
  idleInTick_ = tick;
  waitingMask_ = mask;
  hub.changed.notify_all();
  hub.changed.wait(lock, [&] { return (bits_ & mask) != 0 || hub.tick != tick; });
  // A new tick counts idle threads afresh; within the same tick this thread is busy again.
  if (idleInTick_ == hub.tick) --hub.idle;
  idleInTick_ = kNotIdle;
  waitingMask_ = 0;
  return take();
}

CStepClock::CStepClock() : hub_(std::make_unique<Hub>()) {}

CStepClock::~CStepClock() = default;

uint32_t CStepClock::GetTime() {
  std::lock_guard<std::mutex> lock(hub_->mutex);
  return hub_->now_ms;
}

void CStepClock::StepTo(uint32_t ms) {
  {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    if (ms > hub_->now_ms) hub_->now_ms = ms;
    ++hub_->tick;
    hub_->idle = 0;
    hub_->changed.notify_all();
  }
  Settle();
}

void CStepClock::Advance(uint32_t ms) {
  for (uint32_t i = 0; i < ms; ++i) StepTo(GetTime() + 1);
}

void CStepClock::Settle() {
  std::unique_lock<std::mutex> lock(hub_->mutex);
  hub_->changed.wait(lock, [&] { return hub_->idle >= hub_->joined; });
}

void CStepClock::Join() {
  std::lock_guard<std::mutex> lock(hub_->mutex);
  ++hub_->joined;
}

void CStepClock::Leave() {
  std::lock_guard<std::mutex> lock(hub_->mutex);
  --hub_->joined;
  hub_->changed.notify_all();
}

int CStepClock::Joined() {
  std::lock_guard<std::mutex> lock(hub_->mutex);
  return hub_->joined;
}

}  // namespace vosk
