// The input engine singleton, its queries, and the test hook that stands in for the game window.
#include "media/input/input_engine.h"

#include <new>

#include "foundation/interface_registry.h"
#include "media/input/detail/pointer_source.h"
#include "media/input/joystick.h"
#include "media/input/mouse_cursor.h"
#include "platform/window.h"
#include "vm/system_calls.h"

namespace quade {

namespace {

// Holds the one engine and answers input queries from whichever host is in force. A query reaches
// the engine through GetInputEngine and binds it on demand; binding takes the interfaces from
// InputHostSystem, which is the installed test hook's host or else the registered main system. The
// engine keeps plain pointers to the window interfaces, so the hook unbinds it both when it is
// installed and when it goes. The next query then binds to the host that is current by that time.
std::unique_ptr<CQuadeInputEngine>& Engine() {
  static std::unique_ptr<CQuadeInputEngine> engine;
  return engine;
}

// Returned by reference so that the hook's constructor and destructor can assign it; null means no
// hook is installed.
CInputTestHook*& InstalledHook() {
  static CInputTestHook* hook = nullptr;
  return hook;
}

template <class T>
T* Ask(IMainSystem* main, const InterfaceID& id) {
  // The untyped result is cast straight to T, so the host must return a pointer already adjusted
  // to the requested interface.
  return static_cast<T*>(main->QueryInterface(&id));
}

bool HotKeysHeld() {
  return ProfilerHotKeysHeld();
}

}  // namespace

CQuadeInputEngine::CQuadeInputEngine() = default;

CQuadeInputEngine::~CQuadeInputEngine() {
  // Must run before the cursor is deleted: Unbind recognises the engine's cursor by comparing with
  // mouseCursor_. After the reset it would compare with null, and the service would keep a
  // dangling pointer.
  Unbind();
  mouseCursor_.reset();
}

void CQuadeInputEngine::Unbind() {
  if (joystick_) {
    // The service may outlive this engine (the window holds it): it must not keep the cursor
    // that goes with the engine.
    if (auto* service = dynamic_cast<CJoystick*>(joystick_.get());
        service && service->GetMouseCursor() == mouseCursor_.get()) {
      // Cleared only if it is this engine's own cursor; one that someone else gave the service
      // stays.
      service->SetMouseCursor(nullptr);
    }
    joystick_.reset();
  }
  inputDevice_ = nullptr;
  mouseWheel_ = nullptr;
  cursorPos_ = nullptr;
  hideByGame_ = nullptr;
  windowActivity_ = nullptr;
  bound_ = false;
}

bool CQuadeInputEngine::BindHostInterfaces() {
  if (bound_) return true;
  IMainSystem* main = InputHostSystem();
  if (!main) return false;
  IInputDevice* input = Ask<IInputDevice>(main, IID_IInputDevice);
  if (!input) return false;
  // The joystick service comes with a reference; one taken by a failed attempt is given back.
  auto joystick = common::AdoptRef(Ask<IJoystick>(main, IID_IJoystick));
  IMouseWheel* wheel = Ask<IMouseWheel>(main, IID_IMouseWheel);
  IMouseCursorPos* cursorPos = Ask<IMouseCursorPos>(main, IID_IMouseCursorPos);
  IHideMouseCursorByGame* hide = Ask<IHideMouseCursorByGame>(main, IID_IHideMouseCursorByGame);
  IWindowActiveState* activity = Ask<IWindowActiveState>(main, IID_IWindowActiveState);
  // This is the last check that can fail, and the members are assigned only after it, so a failed
  // attempt never leaves the engine half bound.
  if (!activity) return false;
  joystick_ = std::move(joystick);
  inputDevice_ = input;
  mouseWheel_ = wheel;
  cursorPos_ = cursorPos;
  hideByGame_ = hide;
  windowActivity_ = activity;
  // The service just bound has not been polled through this binding, so a flag left from an
  // earlier one must not suppress the first poll.
  joypadsPolled_ = false;
  bound_ = true;
  return true;
}

CMouseCursor* CQuadeInputEngine::GetMouseCursor() {
  // If the allocation fails the pointer stays null, callers get null, and the next call tries
  // again.
  if (!mouseCursor_) mouseCursor_.reset(new (std::nothrow) CMouseCursor());
  return mouseCursor_.get();
}

bool CreateInputEngine() {
  // Deletes the old engine before the new one is constructed. The next line alone would construct
  // the new one first, and two engines would exist for a moment.
  Engine().reset();
  Engine().reset(new (std::nothrow) CQuadeInputEngine());
  brelvm::SetProfilerHotKeysTest(&HotKeysHeld);
  return true;
}

void DestroyInputEngine() {
  // The hot-key test is still installed while the engine goes, but it answers false without an
  // engine.
  Engine().reset();
  brelvm::SetProfilerHotKeysTest(nullptr);
}

CQuadeInputEngine* GetInputEngine() {
  return Engine().get();
}

bool IsKeyDown(int32_t virtualKey) {
  CQuadeInputEngine* engine = GetInputEngine();
  if (!engine || !engine->BindHostInterfaces()) return false;
  // A successful binding guarantees the window activity and input device pointers, so neither is
  // checked for null in this function.
  if (!engine->WindowActivity()->GetActiveState()) return false;
  // F10 to F24 never count: F10 belongs to the window's menu.
  if (virtualKey >= 121 && virtualKey <= 135) return false;
  // The top bit means the key is down. The low bit is the toggle state, so a Caps Lock that is on
  // but not pressed does not count.
  if ((platform::GetKeyState(uint32_t(virtualKey)) & 0x8000) == 0) return false;
  if (virtualKey <= 0) return true;
  if (virtualKey == 1 || virtualKey == 2 || virtualKey == 4) {
    int32_t x = 0, y = 0;
    // Only the success matters here and the coordinates are dropped. Real variables are passed
    // because a host may refuse null pointers, as the test hook's does.
    return engine->InputDevice()->GetCursorPos(&x, &y);
  }
  return true;
}

bool GetMousePos(int32_t* x, int32_t* y) {
  CQuadeInputEngine* engine = GetInputEngine();
  if (!engine || !engine->BindHostInterfaces()) return false;
  return engine->InputDevice()->GetCursorPos(x, y);
}

CMouseCursor* GetMouseCursor() {
  CQuadeInputEngine* engine = GetInputEngine();
  return engine ? engine->GetMouseCursor() : nullptr;
}

bool IsWindowActive() {
  CQuadeInputEngine* engine = GetInputEngine();
  return engine && engine->BindHostInterfaces() && engine->WindowActivity()->GetActiveState();
}

bool ProfilerHotKeysHeld() {
  // The activity test comes first, so the keys are not looked at while the window is inactive or
  // the engine cannot bind.
  return IsWindowActive() && (platform::GetAsyncKeyState(0xBA) & 0x8000) != 0 &&
         (platform::GetAsyncKeyState(0xBB) & 0x8000) != 0;
}

// ---- the test hook --------------------------------------------------------------------------

class CInputTestHook::Host : public IMainSystem,
                             public IInputDevice,
                             public IWindowActiveState,
                             public IMouseWheel,
                             public IMouseCursorPos,
                             public IHideMouseCursorByGame,
                             public detail::IPointerSource {
 public:
  // A plain reference is enough, since the hook owns this host through host_ and outlives it.
  explicit Host(CInputTestHook& hook) : hook_(hook) {}

  // Each answer is cast to the requested interface before it becomes void*, because the bases lie
  // at different offsets and a bare this would break the cast in Ask. An unknown ID gives null, as
  // does the joystick when none is set; binding accepts a missing joystick.
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IInputDevice)) return static_cast<IInputDevice*>(this);
    if (IsEqualInterfaceID(*id, IID_IWindowActiveState)) {
      return static_cast<IWindowActiveState*>(this);
    }
    if (IsEqualInterfaceID(*id, IID_IMouseWheel)) return static_cast<IMouseWheel*>(this);
    if (IsEqualInterfaceID(*id, IID_IMouseCursorPos)) return static_cast<IMouseCursorPos*>(this);
    if (IsEqualInterfaceID(*id, IID_IHideMouseCursorByGame)) {
      return static_cast<IHideMouseCursorByGame*>(this);
    }
    if (IsEqualInterfaceID(*id, IID_IJoystick) && hook_.joystick_) {
      // Detach passes the added reference to the caller, which takes it over with AdoptRef in
      // BindHostInterfaces. Without the retain, Unbind would release a reference the hook never
      // gave.
      return common::RetainRef(hook_.joystick_).Detach();
    }
    return nullptr;
  }

  // IInputDevice: the game area is the view; outside it there is no position.
  bool GetCursorPos(int32_t* x, int32_t* y) override {
    // On false, x and y are left untouched.
    if (!active || !inside || !x || !y) return false;
    *x = cursorX;
    *y = cursorY;
    return true;
  }
  bool GetActiveState() override { return active; }
  void Reset() override { forward = backward = 0; }
  int32_t GetUpCount() override { return forward; }
  int32_t GetDownCount() override { return backward; }
  bool SetCursorPos(int32_t x, int32_t y) override {
    // Counted before the activity check, so a test also sees the requests that were refused.
    ++hook_.cursorMovesRequested;
    if (!active) return false;
    cursorX = x;
    cursorY = y;
    inside = true;
    return true;
  }
  void SetHiddenByGame(bool hidden) override {
    // The host keeps no flag of its own: setting and reading both go to the engine's cursor, and
    // without an engine the setting is dropped and the reading is false.
    if (CMouseCursor* cursor = quade::GetMouseCursor()) cursor->SetHiddenByGame(hidden);
  }
  bool IsHiddenByGame() override {
    CMouseCursor* cursor = quade::GetMouseCursor();
    return cursor && cursor->IsHiddenByGame();
  }
  detail::PointerReading ReadPointer(platform::HWND) override {
    detail::PointerReading reading;
    // The hook treats a cursor outside the game area as one whose position is unknown, though x
    // and y still carry the last coordinates.
    reading.known = inside;
    reading.inside = inside;
    reading.x = cursorX;
    reading.y = cursorY;
    reading.foreground = active;
    return reading;
  }

  bool active = true;
  bool inside = false;
  int32_t cursorX = 0, cursorY = 0;
  int32_t forward = 0, backward = 0;
  // Marks the keys held down through SetKey, so that the hook's destructor can release them.
  uint8_t keysSet[256] = {};

 private:
  CInputTestHook& hook_;
};

IMainSystem* InputHostSystem() {
  if (InstalledHook()) return InstalledHook()->HostSystem();
  return mainsystem::GetMainSystem();
}

IMainSystem* CInputTestHook::HostSystem() {
  return host_.get();
}

CInputTestHook::CInputTestHook() : host_(std::make_unique<Host>(*this)) {
  // The newest hook takes the place of one already installed.
  InstalledHook() = this;
  detail::SetPointerSource(host_.get());
  // An engine bound before the hook came would keep reading the old host.
  if (CQuadeInputEngine* engine = GetInputEngine()) engine->Unbind();
}

CInputTestHook::~CInputTestHook() {
  for (uint32_t vk = 0; vk < 256; ++vk) {
    // The platform's key table outlives the hook, so a key left down here would still read as down
    // afterwards. SetKey needs host_, which is still alive at this point.
    if (host_->keysSet[vk]) SetKey(vk, false);
  }
  // A hook that was replaced by a newer one must not remove the newer one; the same holds for the
  // pointer source below.
  if (InstalledHook() == this) InstalledHook() = nullptr;
  if (detail::GetPointerSource() == host_.get()) detail::SetPointerSource(nullptr);
  // The engine must not keep interfaces of the host that goes now.
  if (CQuadeInputEngine* engine = GetInputEngine()) engine->Unbind();
}

void CInputTestHook::SetKey(uint32_t virtualKey, bool down) {
  if (virtualKey > 0xFF) return;
  uint8_t state[256];
  // The whole table is read, one top bit changed and the table written back, so other keys and the
  // toggle bits survive. An entry of 0x01 becomes 0x81 when pressed and 0x01 again when released.
  platform::GetKeyboardState(state);
  state[virtualKey] = down ? uint8_t(state[virtualKey] | 0x80) : uint8_t(state[virtualKey] & ~0x80);
  platform::SetKeyboardState(state);
  host_->keysSet[virtualKey] = down ? 1 : 0;
}

// Works while the window is inactive too, and does not count as a requested move, unlike the
// host's SetCursorPos.
void CInputTestHook::MoveCursor(int32_t x, int32_t y) {
  host_->cursorX = x;
  host_->cursorY = y;
  host_->inside = true;
}

void CInputTestHook::MoveCursorOutside() {
  host_->inside = false;
}

void CInputTestHook::SetActive(bool active) {
  host_->active = active;
}

void CInputTestHook::TurnWheel(int32_t forward, int32_t backward) {
  // Turns add up until the wheel is reset: 2 and then 1 forward read as 3.
  host_->forward += forward;
  host_->backward += backward;
}

}  // namespace quade
