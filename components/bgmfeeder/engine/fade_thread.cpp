/*
 * Sets one ring's volume and runs its fade on a thread. Fade ends the fade before it, stores the
 * new values and starts Run, which wakes at each interval, works out the volume from the elapsed
 * time and applies it through SetVolume. One signal ends the thread, whether StopFade sets it or
 * Run does at the target. The ended_ flag lets StopFade give up waiting, which a plain join
 * cannot.
 */
#include "components/bgmfeeder/engine/fade_thread.h"

#include <chrono>
#include <cstdio>

#include "components/bgmfeeder/engine/messages.h"
#include "components/bgmfeeder/engine/volume_rule.h"
#include "platform/debugger_output.h"

namespace bgmfeeder {

namespace {
constexpr int kStopSignal = 0;
}  // namespace

CFadeThread::CFadeThread(CRingBuffer* ring, FadeHost host)
    : ring_(ring), host_(std::move(host)), signals_(host_.clock) {}

CFadeThread::~CFadeThread() {
  if (!StopFade()) ShowEngineError("スレッドが生きたまま殺されました。::~CFadeThread");
  // POSIX cannot kill a thread safely: it is waited for, and what it uses lives until it ends.
  if (thread_.joinable()) thread_.join();
}

bool CFadeThread::SetVolume(double volume) {
  if (ring_ == nullptr || !ring_->HasBuffer()) return false;
  const double master = host_.master ? host_.master() : 1.0;
  const int32_t a = AttenuationOf(volume, master);
  if (!ring_->buffer()->SetVolume(a)) {
    char text[128];
    std::snprintf(text, sizeof text, "dmvol = %d, doubleVol=%f", a,
                  (master * volume) * (master * volume));
    platform::WriteDebuggerOutput(text);
    // Still true, so a fade goes on to its next step; Run takes false as an error and ends.
    return true;
  }
  current_.store(volume);
  return true;
}

bool CFadeThread::StopFade() {
  if (!thread_.joinable()) return true;
  signals_.Set(kStopSignal);
  {
    std::unique_lock<std::mutex> lock(endMutex_);
    // On a timeout the thread stays joinable, so a later call can wait for it again.
    if (!endChanged_.wait_for(lock, endWait_, [&] { return ended_; })) return false;
  }
  thread_.join();
  return true;
}

bool CFadeThread::Fade(int32_t ms, double target, bool stopAfter) {
  if (!StopFade()) return false;
  if (!(target >= 0.0 && target <= 1.0)) return false;
  stopAfter_ = stopAfter;
  duration_ = ms;
  interval_ = ms / 100 >= 1 ? ms / 100 : 1;  // never a busy loop
  startTime_ = host_.now ? host_.now() : 0;
  startVolume_ = current_.load();
  targetVolume_ = target;
  result_ = 0;
  // A StopFade that finds the thread already ended leaves the signal set, which would end the new
  // fade at its first wait.
  signals_.Reset(kStopSignal);
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    ended_ = false;
  }
  running_.store(true);
  if (host_.clock != nullptr) host_.clock->Join();
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    if (host_.clock != nullptr) host_.clock->Leave();
    running_.store(false);
    std::lock_guard<std::mutex> lock(endMutex_);
    ended_ = true;
    return false;
  }
  return true;
}

void CFadeThread::Run() {
  for (;;) {
    if (signals_.Wait(1u << kStopSignal, uint32_t(interval_)) == kStopSignal) break;
    // Unsigned, so a timer that wraps still counts right: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t elapsed = (host_.now ? host_.now() : 0) - startTime_;
    double volume;
    bool done = false;
    if (int64_t(elapsed) > int64_t(duration_) || duration_ <= 0) {
      volume = targetVolume_;
      done = true;
    } else {
      // From 1.0 to 0.2 over 2000 ms, 500 ms gives 1.0 + 0.25 * -0.8 = 0.8.
      volume = startVolume_ + double(elapsed) / double(duration_) * (targetVolume_ - startVolume_);
    }
    if (!SetVolume(volume)) {
      result_ = -1;
      break;
    }
    if (done) {
      current_.store(targetVolume_);
      signals_.Set(kStopSignal);  // the next wait ends the loop
    }
  }
  if (result_ == 0 && stopAfter_ && !ring_->Stop()) result_ = -1;
  // Cleared before ended_ is set, so IsFading is false once StopFade has returned true.
  running_.store(false);
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    ended_ = true;
  }
  endChanged_.notify_all();
  if (host_.clock != nullptr) host_.clock->Leave();
}

}  // namespace bgmfeeder
