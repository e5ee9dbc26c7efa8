// A stream's volume and its fade: the volume rule applied to the ring's buffer with the master
// volume, and a thread that moves the volume in a straight line to a target over a time measured
// on the host's timer, waking every hundredth of the fade (at least every millisecond).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "components/bgmfeeder/engine/ring_buffer.h"
#include "media/sound/signal_set.h"

namespace bgmfeeder {

struct FadeHost {
  std::function<uint32_t()> now;     // the host's timer, milliseconds
  std::function<double()> master;    // the master volume
  vosk::CStepClock* clock = nullptr;  // tests: the waits keep step with it
};

class CFadeThread {
 public:
  CFadeThread(CRingBuffer* ring, FadeHost host);
  // Stops a running fade; a thread that does not end in time is reported and still waited for.
  ~CFadeThread();
  CFadeThread(const CFadeThread&) = delete;
  CFadeThread& operator=(const CFadeThread&) = delete;

  // Applies the volume rule; a buffer that refuses leaves the stored volume (and tells the
  // debugger output). False only without a buffer.
  bool SetVolume(double volume);
  // Fails for a target outside 0.0 … 1.0 (touching nothing) or when the running fade will not end.
  bool Fade(int32_t ms, double target, bool stopAfter);
  // True when no fade runs any more (it ended within 5000 ms, or there was none).
  bool StopFade();
  bool IsFading() const { return running_.load(); }

  // How long StopFade waits for the thread to end (5000 ms).
  void SetEndWait(std::chrono::milliseconds wait) { endWait_ = wait; }

  double currentVolume() const { return current_.load(); }
  void ResetVolume() { current_.store(1.0); }
  int32_t interval() const { return interval_; }

 private:
  void Run();

  CRingBuffer* ring_;
  FadeHost host_;
  vosk::CSignalSet signals_;
  std::thread thread_;
  std::atomic<double> current_{1.0};  // written by the fade thread, read by the host's
  std::atomic<bool> running_{false};
  // Set before the thread starts, read by it.
  bool stopAfter_ = false;
  uint32_t startTime_ = 0;
  int32_t duration_ = 0;
  double startVolume_ = 1.0;
  double targetVolume_ = 1.0;
  int32_t interval_ = 10;
  int result_ = 0;
  std::mutex endMutex_;
  std::condition_variable endChanged_;
  bool ended_ = true;
  std::chrono::milliseconds endWait_{5000};
};

}  // namespace bgmfeeder
