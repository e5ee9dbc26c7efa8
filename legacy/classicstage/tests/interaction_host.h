// A host for the waits: key input, pointer, message text, message skip and a clock driven by a
// timeline. Every pump advances the clock by a fixed step and applies the timeline's events that
// are due; the pump can be told to say leave from a given pass on. Trace, loaders and the trace
// pause come from the plain test host beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "legacy/classicstage/host_interfaces.h"
#include "legacy/classicstage/host_string.h"
#include "legacy/classicstage/tests/test_host.h"

namespace classicstagetest {

class InteractionHost final : public IHostObject,
                              public IHostKeyInput,
                              public IHostScreenUpdate,
                              public IHostMessageText,
                              public IHostSystem,
                              public IHostTimer {
 public:
  enum class Kind { KeyDown, KeyUp, SkipOn, SkipOff, PointerTo, Call };
  struct Event {
    uint32_t at_ms;
    Kind kind;
    int32_t code = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::function<void(InteractionHost&)> call = {};
  };

  void At(uint32_t at_ms, Kind kind, int32_t code = 0) { timeline.push_back({at_ms, kind, code}); }
  void PointerAt(uint32_t at_ms, int32_t x, int32_t y) {
    timeline.push_back({at_ms, Kind::PointerTo, 0, x, y});
  }
  void CallAt(uint32_t at_ms, std::function<void(InteractionHost&)> call) {
    timeline.push_back({at_ms, Kind::Call, 0, 0, 0, std::move(call)});
  }
  void KeyDown(int32_t code) {
    held.insert(code);
    pressed.insert(code);
  }

  void* QueryInterface(const ComponentId* id) override {
    auto is = [&](const ComponentId& want) { return componentcommon::SameId(*id, want); };
    if (is(kHostKeyInputId)) return static_cast<IHostKeyInput*>(this);
    if (is(kHostScreenUpdateId)) return static_cast<IHostScreenUpdate*>(this);
    if (is(kHostMessageTextId)) return static_cast<IHostMessageText*>(this);
    if (is(kHostSystemId)) return static_cast<IHostSystem*>(this);
    if (is(kHostTimerId)) return static_cast<IHostTimer*>(this);
    return base.QueryInterface(id);
  }

  // Key input: slot 0 and 1 are recorded in the order called.
  void ForgetPresses() override {
    calls.push_back("forget0");
    pressed.clear();
  }
  void ForgetPressesToo() override { calls.push_back("forget1"); }
  bool IsHeld(int32_t code) override {
    heldProbes.push_back(code);
    return held.count(code) != 0;
  }
  bool WasPressed(int32_t code) override {
    pressedProbes.push_back(code);
    return pressed.count(code) != 0;
  }
  bool GetCursor(int32_t* x, int32_t* y) override {
    *x = pointerX;
    *y = pointerY;
    return pointerInside;
  }
  void SetCursor(int32_t x, int32_t y) override {
    pointerX = x;
    pointerY = y;
    cursorMoves.push_back({x, y});
  }

  // The pump: pass number `pumps`; from pass `leaveAtPump` on (0: never) it says leave.
  bool Pump() override {
    ++pumps;
    if (leaveAtPump != 0 && pumps >= leaveAtPump) return false;
    now += stepMs;
    Apply();
    return true;
  }

  // Message text.
  const char* GetText() override { return messageText.c_str(); }
  void Placeholder1() override {}
  void Empty() override {
    messageText.clear();
    ++empties;
  }

  // System.
  void SetMessageSkip(int32_t flag) override { skipSets.push_back(flag); }
  bool IsMessageSkip() override { return skip; }
  void Placeholder2() override {}
  void* GetWindow() override { return nullptr; }

  // Timer.
  void Placeholder0() override {}
  uint32_t GetTime() override { return now; }

  // Applies the events due by now, in the timeline's order.
  void Apply() {
    for (Event& e : timeline) {
      if (e.at_ms > now) continue;
      switch (e.kind) {
        case Kind::KeyDown:
          KeyDown(e.code);
          break;
        case Kind::KeyUp:
          held.erase(e.code);
          break;
        case Kind::SkipOn:
          skip = true;
          break;
        case Kind::SkipOff:
          skip = false;
          break;
        case Kind::PointerTo:
          pointerX = e.x;
          pointerY = e.y;
          break;
        case Kind::Call: {
          auto call = std::move(e.call);
          e.call = nullptr;
          call(*this);
          break;
        }
      }
      e.at_ms = UINT32_MAX;  // done
    }
  }

  TestHost base;
  std::vector<Event> timeline;
  std::set<int32_t> held;
  std::set<int32_t> pressed;
  std::vector<int32_t> heldProbes;
  std::vector<int32_t> pressedProbes;
  std::vector<std::string> calls;
  std::vector<std::pair<int32_t, int32_t>> cursorMoves;
  std::vector<int32_t> skipSets;
  int32_t pointerX = 0;
  int32_t pointerY = 0;
  bool pointerInside = true;
  bool skip = false;
  std::string messageText;
  int32_t empties = 0;
  uint32_t now = 1000;
  uint32_t stepMs = 1;
  int32_t pumps = 0;
  int32_t leaveAtPump = 0;
};

// The host's string object over a std::string, counting the writes.
class TestString final : public classicstage::IString {
 public:
  explicit TestString(std::string text = {}) : text(std::move(text)) {}
  const char* GetText() override { return text.c_str(); }
  void Set(const char* t) override {
    text = t != nullptr ? t : "";
    ++writes;
  }
  std::string text;
  int32_t writes = 0;
};

}  // namespace classicstagetest
