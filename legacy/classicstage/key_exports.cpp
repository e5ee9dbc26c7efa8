// The key wait exports and the message-skip queries.
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"

using namespace classicstage;

namespace {

// Lets scripts wait for a key and ask about message skipping; before initialisation the exports
// return at once, with zero in their results. The waiting itself runs on WaitKey and Pump.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

}  // namespace

CLASSICSTAGE_EXPORT void WaitKeySimple(int16_t* outKey) {
  if (!IsInitialized()) {
    Put(outKey, 0);
    return;
  }
  WaitKey(outKey, kNoLimit);
}

CLASSICSTAGE_EXPORT void WaitKeySimpleTimeOut(int16_t* outKey, int16_t* outTimedOut,
                                              int32_t time) {
  if (!IsInitialized()) {
    Put(outKey, 0);
    Put(outTimedOut, 0);
    return;
  }
  // A pump saying leave before a result was written writes neither.
  int16_t key = INT16_MIN;
  // A time of 50 becomes 500 ms, while -1 reads as 0xFFFFFFFF and means no limit.
  const bool timedOut = WaitKey(&key, LimitOfScriptTime(time));
  if (key == INT16_MIN) return;
  Put(outKey, key);
  Put(outTimedOut, timedOut ? 1 : 0);
}

CLASSICSTAGE_EXPORT void QueryMessageSkip(int16_t* out) {
  if (!IsInitialized()) {
    Put(out, 0);
    return;
  }
  Put(out, GetKeyManager().IsGroupDown(kGroupSkipHeld) || IsMessageSkip() ? 1 : 0);
}

CLASSICSTAGE_EXPORT void WaitMsgSkipKeyUp() {
  if (!IsInitialized()) return;
  // The key is tested before the first pump, so a key already up returns without pumping.
  while (GetKeyManager().IsGroupDown(kGroupSkipHeld)) {
    if (!Pump()) return;
  }
}
