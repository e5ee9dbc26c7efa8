// The script's numbered timers and timed waits, in units of 10 ms at the exports.
#pragma once

#include <cstdint>
#include <map>

#include "legacy/classicstage/frame.h"

namespace classicstage {

class CTimerTable {
 public:
  // The timer of a number, made (started now) when it is missing. Timers are never removed.
  CStopwatch& Timer(int32_t number);

 private:
  std::map<int32_t, CStopwatch> timers_;
};

CTimerTable& GetTimers();

}  // namespace classicstage
