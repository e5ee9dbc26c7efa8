// The timer table and the timer exports.
#include "legacy/classicstage/timers.h"

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"

namespace classicstage {

CStopwatch& CTimerTable::Timer(int32_t number) {
  return timers_.try_emplace(number).first->second;
}

CTimerTable& GetTimers() {
  return ModuleObject<CTimerTable>();
}

// The loop of both timed waits: pump, then pass by pass end when the skip key is held, message
// skip is on or done() says so, pumping again between passes. No draw step.
template <class Done>
void TimedWait(Done done) {
  if (!Pump()) return;
  for (;;) {
    if (GetKeyManager().IsGroupDown(kGroupSkipHeld) || IsMessageSkip() || done()) return;
    if (!Pump()) return;
  }
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void TimerSet(int32_t number, int32_t value) {
  if (!IsInitialized()) return;
  GetTimers().Timer(number).SetElapsed(uint32_t(value) * 10u);
}

CLASSICSTAGE_EXPORT void TimerGet(int32_t number, int16_t* out) {
  if (!IsInitialized()) {
    if (out != nullptr) *out = 0;
    return;
  }
  // Signed: a reading past 2^31 ms counts as negative, and 10 ms units wrap in 16 bits.
  const int32_t elapsed = int32_t(GetTimers().Timer(number).Elapsed());
  if (out != nullptr) *out = int16_t(elapsed / 10);
}

CLASSICSTAGE_EXPORT void TimerWait(int32_t number, int32_t value) {
  if (!IsInitialized()) return;
  CStopwatch& timer = GetTimers().Timer(number);
  const int32_t until = int32_t(uint32_t(value) * 10u);
  TimedWait([&] { return int32_t(timer.Elapsed()) >= until; });
}

CLASSICSTAGE_EXPORT void Wait(int32_t value) {
  if (!IsInitialized()) return;
  CStopwatch watch;
  watch.Restart();
  const uint32_t until = uint32_t(value) * 10u;
  TimedWait([&] { return watch.Elapsed() >= until; });
}
