// The player's keys as the library sees them: the key manager with its five groups over the
// host's key input, the pointer and message-skip helpers, the host pump every wait runs on, the
// skip test handed to PixelBlender, and the key waits.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "components/pixelblender/pixelblender_interfaces.h"
#include "legacy/classicstage/frame.h"

namespace classicstage {

// Virtual-key codes the library names.
inline constexpr int32_t kKeyLeftButton = 1;
inline constexpr int32_t kKeyRightButton = 2;
inline constexpr int32_t kKeyCodeCount = 256;

// The key groups Init registers.
inline constexpr int32_t kGroupAnyKey = 0;
inline constexpr int32_t kGroupAdvance = 1;
inline constexpr int32_t kGroupCancel = 2;
inline constexpr int32_t kGroupSkipHeld = 3;
inline constexpr int32_t kGroupHideMessage = 4;

class CKeyManager {
 public:
  void AddKey(int32_t group, int32_t code);
  // Registers the five groups, each group's codes in the library's order.
  void RegisterDefaultGroups();

  bool IsKeyDown(int32_t code) const;
  // The first held (pressed) code of the group in ascending order; false for a group that does
  // not exist or is empty.
  bool IsGroupDown(int32_t group) const;
  bool IsGroupPressed(int32_t group) const;
  void ForgetPresses() const;

  const std::map<int32_t, std::set<int32_t>>& Groups() const { return groups_; }

 private:
  std::map<int32_t, std::set<int32_t>> groups_;
};

CKeyManager& GetKeyManager();

// The pointer is read with GetPointer of the frame; this moves it (key input slot 5).
void MovePointer(int32_t x, int32_t y);
bool IsMessageSkip();
void SetMessageSkip(int32_t flag);

// One pass of the host's message pump; false: the wait is left at once. A host without the
// screen-update interface cannot pump, and every wait is left.
bool Pump();

// The draw step of the waits (animate and move, then update the screen). The screen update
// registers it; until then a wait draws nothing.
using DrawStepFunction = void (*)();
void SetDrawStep(DrawStepFunction step);
void DrawStep();

// The skip test PixelBlender calls during an effect.
using ISkipTest = pixelblender::ISkipTest;

// Skips on any key pressed since the reset, or while message skip is on.
class CKeySkipTest final : public ISkipTest {
 public:
  void Reset() override;
  bool IsSkipRequested() override;
};

// Never skips.
class CNeverSkipTest final : public ISkipTest {
 public:
  void Reset() override {}
  bool IsSkipRequested() override { return false; }
};

// Time limits of the waits in milliseconds; kNoLimit waits for ever.
inline constexpr uint64_t kNoLimit = ~uint64_t(0);
// A script's limit in units of 10 ms (0xFFFFFFFF: none).
uint64_t LimitOfScriptTime(int32_t time);

// The key wait: the release phase, the press phase and the wait for the release. Writes the key
// (0 when the limit ended it) unless the pump said leave first; true only when the limit ended it.
bool WaitKey(int16_t* outKey, uint64_t limit_ms);

}  // namespace classicstage
