// The system functions a script reaches with CALLSYS (numbers 0 to 28): output, message boxes,
// resume and group saves, save-file housekeeping, the game's name and save folder, the time, and
// the hooks into the host (exit, reset, message pump, sleep).
#pragma once

#include <cstdint>

namespace brelvm {

class CPellixVM;

// Runs system function `number` (its operand already read). Numbers outside 0..28 and the unused
// 1..4 stop the script with "【 CALLSYS 】\n番号%dは実装されてません". False after a reported
// failure.
bool RunSystemCall(CPellixVM& vm, int32_t number);

// The profiler hot keys of system.PumpMessages: true while the main window is active and both
// keys are held. The input layer installs the real test; until then the keys never count as held.
using ProfilerHotKeysHeld = bool (*)();
void SetProfilerHotKeysTest(ProfilerHotKeysHeld test);

}  // namespace brelvm

// The main system's web opener: asks the player, then opens the address or file in the browser.
class IOpenWeb {
 public:
  virtual void OpenWeb(const char* address) = 0;
  virtual void OpenHtmlFile(const char* path) = 0;
  virtual ~IOpenWeb() = default;
};
