// The key manager, the pointer and skip helpers, the pump, the skip tests and the key wait.
#include "legacy/classicstage/key_input.h"

namespace classicstage {
namespace {

DrawStepFunction g_drawStep = nullptr;

void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

// Group 0, any key: the mouse buttons, the editing and navigation keys, digits, letters, the
// numeric pad and the function keys.
void AddAnyKeys(CKeyManager& keys) {
  for (int32_t code : {1, 2, 4, 8, 9, 13, 16, 17, 27}) keys.AddKey(kGroupAnyKey, code);
  for (int32_t code = 32; code <= 40; ++code) keys.AddKey(kGroupAnyKey, code);
  keys.AddKey(kGroupAnyKey, 45);
  keys.AddKey(kGroupAnyKey, 46);
  for (int32_t code = 48; code <= 57; ++code) keys.AddKey(kGroupAnyKey, code);
  for (int32_t code = 65; code <= 90; ++code) keys.AddKey(kGroupAnyKey, code);
  for (int32_t code = 96; code <= 123; ++code) keys.AddKey(kGroupAnyKey, code);
}

}  // namespace

void CKeyManager::AddKey(int32_t group, int32_t code) {
  groups_[group].insert(code);
}

void CKeyManager::RegisterDefaultGroups() {
  AddAnyKeys(*this);
  for (int32_t code : {1, 13}) AddKey(kGroupAdvance, code);
  for (int32_t code : {2, 27, 32, 96}) AddKey(kGroupCancel, code);
  AddKey(kGroupSkipHeld, 17);
  AddKey(kGroupHideMessage, 90);
}

bool CKeyManager::IsKeyDown(int32_t code) const {
  IHostKeyInput* keys = Host().keyInput;
  return keys != nullptr && keys->IsHeld(code);
}

bool CKeyManager::IsGroupDown(int32_t group) const {
  IHostKeyInput* keys = Host().keyInput;
  const auto it = groups_.find(group);
  if (keys == nullptr || it == groups_.end()) return false;
  for (int32_t code : it->second) {
    if (keys->IsHeld(code)) return true;
  }
  return false;
}

bool CKeyManager::IsGroupPressed(int32_t group) const {
  IHostKeyInput* keys = Host().keyInput;
  const auto it = groups_.find(group);
  if (keys == nullptr || it == groups_.end()) return false;
  for (int32_t code : it->second) {
    if (keys->WasPressed(code)) return true;
  }
  return false;
}

void CKeyManager::ForgetPresses() const {
  IHostKeyInput* keys = Host().keyInput;
  if (keys == nullptr) return;
  keys->ForgetPresses();
  keys->ForgetPressesToo();
}

CKeyManager& GetKeyManager() {
  return ModuleObject<CKeyManager>();
}

void MovePointer(int32_t x, int32_t y) {
  if (IHostKeyInput* keys = Host().keyInput) keys->SetCursor(x, y);
}

bool IsMessageSkip() {
  IHostSystem* system = Host().system;
  return system != nullptr && system->IsMessageSkip();
}

void SetMessageSkip(int32_t flag) {
  if (IHostSystem* system = Host().system) system->SetMessageSkip(flag);
}

bool Pump() {
  IHostScreenUpdate* update = Host().screenUpdate;
  return update != nullptr && update->Pump();
}

void SetDrawStep(DrawStepFunction step) {
  g_drawStep = step;
}

void DrawStep() {
  if (g_drawStep != nullptr) g_drawStep();
}

void CKeySkipTest::Reset() {
  GetKeyManager().ForgetPresses();
}

bool CKeySkipTest::IsSkipRequested() {
  return GetKeyManager().IsGroupPressed(kGroupAnyKey) || IsMessageSkip();
}

uint64_t LimitOfScriptTime(int32_t time) {
  const uint32_t units = uint32_t(time);
  if (units == 0xFFFFFFFFu) return kNoLimit;
  // In 64 bits: a long limit stays long instead of wrapping to a short one.
  return uint64_t(units) * 10;
}

bool WaitKey(int16_t* outKey, uint64_t limit_ms) {
  CStopwatch watch;
  watch.Restart();
  const CKeyManager& keys = GetKeyManager();
  auto limitReached = [&] { return limit_ms != kNoLimit && watch.Elapsed() >= limit_ms; };
  // A probe: pump (Leave when it says so), draw step, then the key.
  enum class Probe { Leave, Free, Held };
  auto probe = [&](int32_t code) {
    if (!Pump()) return Probe::Leave;
    DrawStep();
    return keys.IsKeyDown(code) ? Probe::Held : Probe::Free;
  };

  // Every key free first, so that a key held at the start does not count.
  for (int32_t code = 0; code < kKeyCodeCount;) {
    const Probe p = probe(code);
    if (p == Probe::Leave) return false;
    code = p == Probe::Held ? 0 : code + 1;
  }

  // Sweeps until one sees a held key; the highest held code of that sweep is the key.
  int32_t key = -1;
  while (key < 0) {
    for (int32_t code = 0; code < kKeyCodeCount; ++code) {
      const Probe p = probe(code);
      if (p == Probe::Leave) return false;
      if (p == Probe::Held) key = code;
      if (limitReached()) {
        Put(outKey, 0);
        return true;
      }
    }
  }

  // The key counts when it is let go.
  if (!Pump()) return false;
  for (;;) {
    DrawStep();
    if (!keys.IsKeyDown(key)) {
      Put(outKey, key);
      return false;
    }
    if (limitReached()) {
      Put(outKey, 0);
      return true;
    }
    if (!Pump()) return false;
  }
}

}  // namespace classicstage
