// The input engine: the one process-wide view of keyboard, mouse and joypads that the script
// library QuadeInputEngine and the parts engine read. It keeps almost no input state itself: the
// game window (through the main system's interfaces, bound on first use) gives the cursor
// position, wheel counts and activity, the platform's key-state table gives the keys as the
// window messages have set them so far, and the joystick service gives the pads. It owns the
// mouse cursor policy.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ref.h"
#include "media/input/input_interfaces.h"

class IMainSystem;

namespace quade {

class CMouseCursor;

class CQuadeInputEngine {
 public:
  CQuadeInputEngine();
  virtual ~CQuadeInputEngine();
  CQuadeInputEngine(const CQuadeInputEngine&) = delete;
  CQuadeInputEngine& operator=(const CQuadeInputEngine&) = delete;

  // Fetches the host interfaces from the main system (the input device and the window activity
  // are required, the rest optional). True at once when bound; a failure leaves it unbound, so
  // the next call tries again.
  bool BindHostInterfaces();
  // Forgets the host interfaces (and gives the joystick service back): the next query binds
  // again.
  void Unbind();
  // Created on first use.
  CMouseCursor* GetMouseCursor();

  bool IsBound() const { return bound_; }
  IJoystick* Joystick() const { return joystick_.get(); }
  IInputDevice* InputDevice() const { return inputDevice_; }
  IMouseWheel* MouseWheel() const { return mouseWheel_; }
  IMouseCursorPos* CursorPos() const { return cursorPos_; }
  IHideMouseCursorByGame* HideCursorByGame() const { return hideByGame_; }
  IWindowActiveState* WindowActivity() const { return windowActivity_; }

  // The joypads are polled at most once between two requests to poll again.
  bool JoypadsPolled() const { return joypadsPolled_; }
  void SetJoypadsPolled(bool polled) { joypadsPolled_ = polled; }

 private:
  bool bound_ = false;
  common::Ref<IJoystick> joystick_;
  IInputDevice* inputDevice_ = nullptr;
  IMouseWheel* mouseWheel_ = nullptr;
  IMouseCursorPos* cursorPos_ = nullptr;
  IHideMouseCursorByGame* hideByGame_ = nullptr;
  IWindowActiveState* windowActivity_ = nullptr;
  std::unique_ptr<CMouseCursor> mouseCursor_;
  bool joypadsPolled_ = false;
};

// Deletes an existing engine and makes a new, unbound one without a cursor. Always true. It also
// installs the VM's profiler hot-key test (the window active and keys 0xBA and 0xBB down).
bool CreateInputEngine();
void DestroyInputEngine();
CQuadeInputEngine* GetInputEngine();

// False while binding fails, while the game window is inactive, for F10 to F24 (121 to 135)
// always, and for a key the window messages so far leave up. The mouse buttons (1, 2, 4) count
// only while the cursor is over the game area.
bool IsKeyDown(int32_t virtualKey);
// The cursor in game coordinates; false when binding fails or the host cannot tell one.
bool GetMousePos(int32_t* x, int32_t* y);
// The cursor policy, created on first use; null without an engine.
CMouseCursor* GetMouseCursor();
// Whether the game window is active, through the engine's binding (false when it fails).
bool IsWindowActive();
// The profiler hot keys: the window active and both 0xBA and 0xBB down as the input arrived.
bool ProfilerHotKeysHeld();

// Stands in for the main system while it lives, for tests of what reads input without a game
// window: keys and mouse buttons (1, 2, 4) are set in the platform's key-state table, the cursor
// is moved in game coordinates or out of the game area, the window made active or not, wheel
// notches counted, and a joystick service handed out. The input engine binds to it.
class CInputTestHook {
 public:
  CInputTestHook();
  ~CInputTestHook();
  CInputTestHook(const CInputTestHook&) = delete;
  CInputTestHook& operator=(const CInputTestHook&) = delete;

  void SetKey(uint32_t virtualKey, bool down);
  void MoveCursor(int32_t x, int32_t y);
  void MoveCursorOutside();
  void SetActive(bool active);
  void TurnWheel(int32_t forward, int32_t backward);
  // Handed out (with a reference added) as the joystick service; null for none.
  void SetJoystick(IJoystick* joystick) { joystick_ = joystick; }
  // The main system the hook stands in for.
  IMainSystem* HostSystem();
  // Requests to move the cursor (they move it while the window is active).
  int32_t cursorMovesRequested = 0;

  class Host;

 private:
  std::unique_ptr<Host> host_;
  IJoystick* joystick_ = nullptr;
  friend class Host;
};

// The main system the engine binds to: the installed test hook's, else the registered one.
IMainSystem* InputHostSystem();

}  // namespace quade

// Functions 0 to 11; false for any other number (nothing else happens).
bool QuadeInputEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace quade {

// Installs QuadeInputEngine_Dispatch as the built-in library "QuadeInputEngine".
bool RegisterQuadeInputEngineLibrary();

}  // namespace quade
