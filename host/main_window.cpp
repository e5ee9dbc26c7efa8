// The game window: creation, the window procedure, menus, questions and the message pump.
#include "host/main_window.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "host/screenshot.h"
#include "media/input/input_engine.h"
#include "media/input/joystick.h"
#include "media/input/mouse_cursor.h"
#include "media/sound/sound_engine.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/notice.h"
#include "platform/window.h"
#include "vm/system_calls.h"

namespace tarn {

using namespace platform;

namespace {

// The pointer is a function-local static returned by reference, so the constructor and destructor
// can assign through it and Instance() can read it. It is null until a window has been
// constructed.
CMainWindow*& GlobalWindow() {
  static CMainWindow* window = nullptr;
  return window;
}

// The engine's clock in milliseconds.
uint32_t Now() { return thread::GetMonotonicTime(); }

}  // namespace

// ---- the faces handed out by the main system ------------------------------------------------

class CMainWindow::Faces : public IMainWindow3,
                           public IWinMsg,
                           public IWindowActiveState,
                           public IFullScreen,
                           public IMouseWheel,
                           public IMouseCursorPos,
                           public IInputDevice,
                           public IDisableScreensaver,
                           public IMouseCursorConfig,
                           public IHideMouseCursorByGame,
                           public IWindowSettingTarget {
 public:
  // Runs from CMainWindow's initialiser list, while the window is still being built, so it should
  // only keep references and addresses and call nothing on the window.
  explicit Faces(CMainWindow& w) : w_(w), settingProxy_(this, &w.setting_) {}

  // IMainWindow3
  HWND GetHWND() override { return w_.hwnd_; }
  bool ResetPlacement() override {
    w_.ResetWindowPlacement();
    return true;
  }
  // Another window of this process, such as a debug window, also counts as foreground; active_
  // alone would say no there.
  bool IsForeground() override {
    if (w_.active_) return true;
    HWND active = platform::GetActiveWindow();
    if (!active) return false;
    return platform::GetWindowProcessId(active) == w_.processId_;
  }
  bool Present() override { return w_.Present(); }
  int32_t GetBaseViewWidth() override { return w_.baseViewWidth_; }
  int32_t GetBaseViewHeight() override { return w_.baseViewHeight_; }
  int32_t GetViewWidth() override { return w_.viewWidth_; }
  int32_t GetViewHeight() override { return w_.viewHeight_; }
  void SetFreeViewSize(bool free) override { w_.SetFreeViewSize(free); }
  bool GetFreeViewSize() override { return w_.freeViewSize_; }

  // IWinMsg
  bool PumpMessages() override {
    // Shutdown() clears alive_ before its posted message is handled, so from then on this face
    // reports false and dispatches nothing more itself.
    if (!w_.hwnd_ || !w_.alive_) return false;
    return w_.PeekMessages();
  }

  // IWindowActiveState
  bool GetActiveState() override { return w_.active_; }

  // IFullScreen
  bool IsFullScreen() override { return w_.fullScreen_; }
  bool EnterFullScreen() override { return w_.EnterFullScreen(); }
  bool LeaveFullScreen() override { return w_.LeaveFullScreen(); }

  // IMouseWheel
  void Reset() override {
    // Only the whole notches are cleared. The part of a notch held in wheelRemainder_ stays and
    // counts towards the next one.
    w_.wheelUpCount_ = 0;
    w_.wheelDownCount_ = 0;
  }
  int32_t GetUpCount() override { return w_.wheelUpCount_; }
  int32_t GetDownCount() override { return w_.wheelDownCount_; }

  // IMouseCursorPos
  bool SetCursorPos(int32_t x, int32_t y) override { return w_.SetCursorViewPos(x, y); }

  // IInputDevice
  bool GetCursorPos(int32_t* x, int32_t* y) override {
    if (!w_.hwnd_ || !x || !y) return false;
    return w_.GetCursorViewPos(x, y);
  }

  // IDisableScreensaver
  void SetDisableScreensaver(bool disable) override {
    w_.screensaverDisabled_ = disable;
    // Every call with true restarts the 30-second period that IsScreensaverDisabled measures.
    if (disable) w_.screensaverSince_ = Now();
  }
  bool IsScreensaverDisabled() override {
    if (!w_.screensaverDisabled_) return false;
    // The block lapses by itself after 30000 ms unless it is renewed. The unsigned subtraction
    // survives the wrap of the 32-bit clock: since 0xFFFFFF00 and now 0x00000100 give 512 ms.
    return Now() - w_.screensaverSince_ < 30000;
  }

  // IMouseCursorConfig and IHideMouseCursorByGame: the input engine's cursor policy while it is
  // attached; without it there is nothing to configure or hide.
  bool SetConfig(uint32_t option, uint32_t value) override {
    return w_.mouseCursor_ && w_.mouseCursor_->SetConfig(option, value != 0);
  }
  bool GetConfig(uint32_t option, uint32_t* value) override {
    bool flag = false;
    // On failure *value is left untouched, so callers must look at the result before reading it.
    if (!w_.mouseCursor_ || !value || !w_.mouseCursor_->GetConfig(option, &flag)) return false;
    *value = flag ? 1 : 0;
    return true;
  }
  void SetHiddenByGame(bool hidden) override {
    if (w_.mouseCursor_) w_.mouseCursor_->SetHiddenByGame(hidden);
  }
  bool IsHiddenByGame() override { return w_.mouseCursor_ && w_.mouseCursor_->IsHiddenByGame(); }

  // The reset request (IReset2's Reset; IMouseWheel has a Reset of its own, so the reset face is
  // the separate object below).
  bool IsResetRequested() { return w_.resetRequested_; }
  void ResetRequest() {
    // A second request is ignored while the owner still has one pending. The owner's flag is what
    // makes PeekMessages return false; resetRequested_ is the window's own mark, which OnReset
    // clears.
    if (w_.owner_->IsResetPending()) return;
    w_.owner_->SetResetPending();
    w_.resetRequested_ = true;
  }

  // IWindowSettingTarget
  bool SetKeepDesktopMode(bool value) override { return w_.SetKeepDesktopMode(value); }
  bool SetPresentMode(uint32_t value) override { return w_.SetPresentMode(value); }
  bool SetDXOption1(bool value) override { return w_.SetDXOption1(value); }

  IWindowSetting* Setting() { return &settingProxy_; }

  class ResetFace : public IReset2 {
   public:
    explicit ResetFace(Faces& f) : f_(f) {}
    void Reset() override { f_.ResetRequest(); }
    bool IsResetRequested() override { return f_.IsResetRequested(); }

   private:
    Faces& f_;
  };
  ResetFace resetObject{*this};

 private:
  CMainWindow& w_;
  CWindowSettingProxy settingProxy_;
};

// ---- resources ------------------------------------------------------------------------------

namespace {

// The item goes in by position, and the current item count as position means the end. The text is
// passed as CP932 bytes, so the encoding field has to say so.
bool AppendItem(HMENU menu, uint32_t id, const std::string& text) {
  MenuItemInfo info;
  info.mask = MIIM_ID | MIIM_TYPE;
  info.type = MFT_STRING;
  info.id = id;
  info.text = text;
  info.encoding = MenuTextEncoding::CP932;
  return InsertMenuItem(menu, uint32_t(GetMenuItemCount(menu)), true, info);
}

bool AppendSeparator(HMENU menu) {
  MenuItemInfo info;
  info.mask = MIIM_TYPE;
  info.type = MFT_SEPARATOR;
  return InsertMenuItem(menu, uint32_t(GetMenuItemCount(menu)), true, info);
}

// Once inserted, the popup belongs to the bar and is destroyed along with it; the caller must not
// destroy it separately.
bool AppendPopup(HMENU bar, HMENU popup, const std::string& text) {
  MenuItemInfo info;
  info.mask = MIIM_SUBMENU | MIIM_TYPE;
  info.type = MFT_STRING;
  info.subMenu = popup;
  info.text = text;
  info.encoding = MenuTextEncoding::CP932;
  return InsertMenuItem(bar, uint32_t(GetMenuItemCount(bar)), true, info);
}

}  // namespace

// The bar has the system menu at position 0 and help at position 1. BuildDebugPluginMenu relies on
// this order, since it puts its own popup at position 2. The caller owns the returned bar.
HMENU BuildMainMenu() {
  HMENU bar = CreateMenu();
  HMENU system = CreatePopupMenu();
  AppendItem(system, kCmdScreenshot, ENGINE_TEXT_932("画像保存(&S)...                 Alt+S"));
  AppendSeparator(system);
  AppendItem(system, kCmdReturnToTitle, ENGINE_TEXT_932("タイトル画面に戻る(&R)     Alt+R"));
  AppendSeparator(system);
  AppendItem(system, kCmdQuit, ENGINE_TEXT_932("ゲームを終了する(&X)        Alt+F4"));
  HMENU help = CreatePopupMenu();
  AppendItem(help, kCmdManual, ENGINE_TEXT_932("ﾌﾟﾚｲﾝｸﾞﾏﾆｭｱﾙ(&M)"));
  AppendSeparator(help);
  AppendItem(help, kCmdVersion, ENGINE_TEXT_932("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
  AppendPopup(bar, system, ENGINE_TEXT_932("ｼｽﾃﾑ(&S)"));
  AppendPopup(bar, help, ENGINE_TEXT_932("ﾍﾙﾌﾟ(&H)"));
  return bar;
}

// The shortcuts written in the menu texts are only labels; these entries make Alt+R and Alt+S
// work. Their command IDs differ from those of the menu items and end up in OnAccelerator. Alt+F4
// needs no entry because Windows itself turns it into a close request.
std::vector<Accel> MainAcceleratorTable() {
  return {
      {uint8_t(FVIRTKEY | FALT), uint16_t(VK_RETURN), uint16_t(kCmdToggleFullScreen)},
      {uint8_t(FVIRTKEY | FALT), uint16_t('R'), uint16_t(kCmdAccelReturnToTitle)},
      {uint8_t(FVIRTKEY | FALT), uint16_t('S'), uint16_t(kCmdAccelScreenshot)},
      {uint8_t(FVIRTKEY), uint16_t(VK_F11), uint16_t(kCmdToggleFullScreenF11)},
  };
}

// ---- construction and creation --------------------------------------------------------------

CMainWindow::CMainWindow(IMainWindowOwner* owner)
    : owner_(owner),
      faces_(std::make_unique<Faces>(*this)),
      joystick_(common::AdoptRef(new quade::CJoystick())) {
  // The joystick keeps a way to the screensaver face, so faces_ must be built before this line and
  // must outlive the joystick's use of it.
  joystick_->SetScreensaver(faces_.get());
  GlobalWindow() = this;
}

CMainWindow::~CMainWindow() {
  timer_.Kill();
  // OnDestroy leaves hwnd_ set, so IsWindow decides whether there is still a window to destroy.
  // This comes before the joystick is dropped because OnDestroy uses joystick_.
  if (hwnd_ && platform::IsWindow(hwnd_)) platform::DestroyWindow(hwnd_);
  if (mainMenu_ && platform::IsMenu(mainMenu_)) platform::DestroyMenu(mainMenu_);
  joystick_->SetMouseCursor(nullptr);
  joystick_->Destroy();
  joystick_.reset();
  // Cleared only if it still points here; a window constructed later may have taken the place.
  if (GlobalWindow() == this) GlobalWindow() = nullptr;
}

CMainWindow* CMainWindow::Instance() { return GlobalWindow(); }

bool CMainWindow::Create(void* instance, int32_t viewWidth, int32_t viewHeight,
                         const std::string& title, const std::string& settingFolder) {
  instance_ = instance;
  // Without this a window created after an earlier quit would have its pump stop at the first
  // call.
  quitReceived_ = false;

  win32only::CWindowParam& param = window_.Param();
  param.className = "PlayHostWindowClass";
  param.style = WS_OVERLAPPED | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                WS_MAXIMIZEBOX | WS_CAPTION;
  param.title = title;
  // The callback has to be set before window_.Create(), since WM_CREATE arrives during that call
  // and OnCreate builds the menu there.
  param.callback = this;

  settingFolder_ = settingFolder;
  // The loaded settings are held in memory from here on; OnShutdownMessage saves them to the same
  // folder. Loading must come before Delete and before the first use of setting_ below.
  setting_.Load(settingFolder_);
  setting_.Delete(settingFolder_);

  // Method 2 keeps the desktop mode and 0 does not; SetKeepDesktopMode uses the same mapping, so
  // change both together.
  displaySetting_.method = setting_.keepDesktopMode ? 2 : 0;

  // The base size stays as given here, while the view size may change during the run; OnReset goes
  // back to the base size.
  baseViewWidth_ = viewWidth_ = viewWidth;
  baseViewHeight_ = viewHeight_ = viewHeight;
  presenter_.SetViewSize(viewWidth, viewHeight);

  param.x = 0;
  param.y = 0;
  // The view size is the inside of the window, so the frame on both sides, the caption and the
  // menu bar are added. With a frame of 4, a caption of 23 and a menu of 20, a 1024 x 768 view
  // asks for 1032 x 819.
  param.width = viewWidth + 2 * GetSystemMetrics(SM_CXFRAME);
  param.height = viewHeight + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) +
                 2 * GetSystemMetrics(SM_CYFRAME);
  param.instance = instance;
  if (!window_.Create()) return false;
  hwnd_ = param.hwnd;

  platform::SetNoticeOwnerWindow(hwnd_);
  usernotice::SetOwnerWindow(hwnd_);
  inputString_.window = hwnd_;
  // The pads are opened when the script first reads them.
  joystick_->InitializeOnFirstUse(hwnd_, instance_);

  // The 200 ms tick drives OnTimer, which covers what no message reports, such as a pointer
  // resting at the top edge or a change of focus between other windows.
  timer_.Set(hwnd_, 200);

  processId_ = GetWindowProcessId(hwnd_);
  accelerators_.Load(MainAcceleratorTable());
  FitWindow(false);

  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  // Set only after the window has been fitted and shown, so that size handling starts from a
  // finished window.
  sizeHandlingEnabled_ = true;

  // The loaded value is pushed directly: SetDXOption1 would return early, as the value equals the
  // one already in setting_.
  presenter_.DXOption()->SetOption(1, setting_.dxOption1 ? 1 : 0);
  return true;
}

// ---- window procedure -----------------------------------------------------------------------

LRESULT CMainWindow::WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_SIZE:
      // The low word is the width and the high word the height. GET_X_LPARAM extends the sign, so
      // the mask turns it back into an unsigned size: 40000 would otherwise arrive as -25536.
      OnSize(GET_X_LPARAM(lParam) & 0xFFFF, (lParam >> 16) & 0xFFFF);
      return 0;
    case WM_ACTIVATE:
      OnActivate(wParam, lParam);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(uint32_t(wParam));
      return 0;
    case WM_KEYUP:
      OnKeyUp(uint32_t(wParam));
      return 0;
    case WM_CHAR:
      // Control characters such as Backspace and Enter stay out of the input string and get the
      // default handling only.
      if (wParam < 32) return DefWindowProc(hwnd, message, wParam, lParam);
      OnChar(wParam);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_IME_STARTCOMPOSITION:
      inputString_.composing = true;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_IME_ENDCOMPOSITION:
      inputString_.composing = false;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_IME_COMPOSITION:
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_COMMAND:
      OnCommand(wParam);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, lParam);
    case WM_TIMER:
      OnTimer();
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (mouseCursor_) mouseCursor_->Update(hwnd_);
      TopEdgeTest(GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // The mouse is captured at the first button pressed and let go at the last one released.
      // Left down, right down, left up leaves the count at 1 and the capture in place; right up
      // then ends it.
      if (captureCount_ == 0) SetCapture(hwnd);
      ++captureCount_;
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // A release can arrive after OnActivate has set the count to 0; the test keeps it from going
      // negative.
      if (captureCount_ > 0 && --captureCount_ == 0) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(wParam);
      return 0;
    case WM_SIZING: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!OnSizing(uint32_t(wParam), rect)) return DefWindowProc(hwnd, message, wParam, lParam);
      return 1;
    }
    case kShutdownMessage:
      OnShutdownMessage();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void CMainWindow::OnCreate(HWND hwnd) {
  // WM_CREATE comes before window_.Create() returns, so the handle is stored here already for the
  // menu code below, which reads hwnd_.
  hwnd_ = hwnd;
  mainMenu_ = BuildMainMenu();
  // Done before SetMenu, so GetMenu has no bar to give yet and BuildDebugPluginMenu falls back to
  // mainMenu_.
  UpdateMenuState(mainMenu_);
  SetMenu(hwnd, mainMenu_);
  HMENU systemMenu = GetSystemMenu(hwnd, false);
  if (systemMenu) {
    MenuItemInfo item;
    item.mask = MIIM_ID | MIIM_TYPE;
    item.type = MFT_STRING;
    item.id = kCmdResetPlacement;
    item.text = ENGINE_TEXT_932("ｳｨﾝﾄﾞｳの位置とｻｲｽﾞを初期化(&I)");
    item.encoding = MenuTextEncoding::CP932;
    // Positions 0 and 1 put the entry and its separator above the standard items. Choosing it
    // sends WM_SYSCOMMAND, not WM_COMMAND, so OnSysCommand handles it.
    InsertMenuItem(systemMenu, 0, true, item);
    MenuItemInfo separator;
    separator.mask = MIIM_TYPE;
    separator.type = MFT_SEPARATOR;
    InsertMenuItem(systemMenu, 1, true, separator);
  }
}

void CMainWindow::OnDestroy() {
  if (mainMenu_) {
    // Windows destroys a menu that is still attached together with its window. Detaching it first,
    // and clearing mainMenu_ afterwards, keeps it from being destroyed twice.
    SetMenu(hwnd_, nullptr);
    DestroyMenu(mainMenu_);
    mainMenu_ = nullptr;
  }
  alive_ = false;
  if (captureCount_ > 0) {
    ReleaseCapture();
    captureCount_ = 0;
  }
  joystick_->Destroy();
  timer_.Kill();
  // Puts WM_QUIT in the queue; PeekMessages turns it into quitReceived_ and the exit code.
  PostQuitMessage(0);
}

void CMainWindow::OnActivate(WPARAM wParam, LPARAM lParam) {
  const uint32_t state = LOWORD(wParam);
  const bool minimised = HIWORD(wParam) != 0;
  // Windows can activate a window that is still minimised, which it reports in the high word; that
  // counts as inactive here.
  active_ = state != WA_INACTIVE && !minimised;
  if (active_) {
    joystick_->SetAcquired(true);
    // Deactivation reaches the sound engine through the timer, which can tell whose window took
    // the focus.
    if (vosk::CVoskSoundEngine* sound = vosk::GetSoundEngine()) sound->SetWindowActive(true);
    SetFocus(hwnd_);
    InvalidateRect(hwnd_);
    UpdateWindow(hwnd_);
    return;
  }
  if (setting_.minimizeInactiveFullScreen && fullScreen_ && state == WA_INACTIVE) {
    // lParam names the window that takes the activation; one of ours keeps the display mode.
    const HWND other = reinterpret_cast<HWND>(lParam);
    if (!other || !platform::IsWindow(other)) {
      RestoreDisplayMode();
      // Despite its name, CloseWindow minimises the window and does not destroy it. The display
      // mode is given back first; OnSysCommand applies it again when the window is restored.
      platform::CloseWindow(hwnd_);
    }
  }
  if (captureCount_ > 0) ReleaseCapture();
  // With the count at 0, button releases that arrive later are ignored by the window procedure.
  captureCount_ = 0;
  joystick_->SetAcquired(false);
}

void CMainWindow::OnPaint() {
  IGraphEngine* engine = presenter_.GraphEngine();
  if (!presenter_.IsRebuilding() && !presenter_.IsFailed() && engine && engine->IsInitialized()) {
    // Both paths validate the window, because Windows keeps sending WM_PAINT as long as a part is
    // marked invalid. Without a ready graphics engine the window is painted black instead.
    ValidateRect(hwnd_);
    Present();
    return;
  }
  ValidateRect(hwnd_);
  PaintBlack(hwnd_);
}

void CMainWindow::OnClose() {
  if (setting_.confirmQuit) {
    const int answer = usernotice::AskYesNo(
        ENGINE_TEXT("ゲームを終了しますか？\n\n※セーブされていないデータは失われます"),
        GetWindowText(hwnd_));
    // Returning here keeps the game running: the window procedure answers WM_CLOSE itself, so the
    // default handling never destroys the window.
    if (answer != usernotice::IDYES) return;
  }
  Shutdown();
}

void CMainWindow::OnKeyDown(uint32_t key) {
  if (!mouseCursor_ || key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON) return;
  POINT cursor;
  RECT client;
  // The cursor is hidden only while it is over the client area; right and bottom are exclusive, so
  // in a client 1024 wide x = 1023 is the last column inside.
  if (GetCursorClientPos(hwnd_, &cursor) && GetClientRect(hwnd_, &client) &&
      cursor.x >= client.left && cursor.y >= client.top && cursor.x < client.right &&
      cursor.y < client.bottom) {
    mouseCursor_->HideForKeyInput();
  }
}

// A menu of the window opening (or moving between items) and closing.
void CMainWindow::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
  if (!mouseCursor_) return;
  // Windows reports a closed menu as flags 0xFFFF with a null menu handle; other combinations mean
  // that an item is selected.
  const bool closed = HIWORD(wParam) == 0xFFFF && lParam == 0;
  mouseCursor_->SetMenuOpen(!closed);
  // The menu overlay takes the mouse moves while it is open: the cursor follows the menu now
  // rather than at the next timer tick.
  mouseCursor_->Update(hwnd_);
}

void CMainWindow::OnKeyUp(uint32_t key) {
  if (key != VK_NUMLOCK && key != VK_SHIFT && key != VK_LSHIFT && key != VK_RSHIFT) return;
  uint8_t state[256];
  if (!GetKeyboardState(state)) return;
  // NumLock and Shift change which virtual key a numpad key stands for. If 8 goes down as
  // VK_NUMPAD8 and comes up as VK_UP, the first would stay pressed in the keyboard state, so both
  // forms of these keys are cleared.
  for (uint32_t k : {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN,
                     VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD6, VK_NUMPAD7,
                     VK_NUMPAD8, VK_NUMPAD9}) {
    state[k] = 0;
  }
  SetKeyboardState(state);
}

void CMainWindow::OnChar(WPARAM code) {
  // Code 127 (delete) is dropped here, codes below 32 already in the window procedure. Only the
  // low byte is kept, so the text is gathered byte by byte, and only while input is being
  // accepted.
  if (code != 127 && inputString_.accepting) inputString_.text.push_back(char(code & 0xFF));
}

void CMainWindow::OnCommand(WPARAM wParam) {
  const uint32_t id = LOWORD(wParam);
  const uint32_t source = HIWORD(wParam);
  // For WM_COMMAND the high word is 0 for a menu item and 1 for an accelerator.
  if (source == 0) {
    OnMenuCommand(id);
  } else if (source == 1 && id >= kCmdToggleFullScreen && id <= kCmdToggleFullScreenF11) {
    OnAccelerator(id);
  }
}

void CMainWindow::OnMenuCommand(uint32_t id) {
  if (id < kCmdScreenshot || id > kCmdLastDebugPlugin) return;
  switch (id) {
    case kCmdScreenshot:
      SaveScreenshot(hwnd_, settingFolder_, owner_->GetGameName(), presenter_);
      inputString_.Reapply();
      return;
    case kCmdReturnToTitle:
      ConfirmReturnToTitle();
      return;
    case kCmdQuit:
      // Takes the same way as the window's close button, so the question in OnClose applies here
      // too.
      SendMessage(hwnd_, WM_CLOSE, 0, 0);
      return;
    case kCmdManual:
      OpenManual();
      return;
    case kCmdVersion:
      usernotice::ShowInfo(owner_->GetGameName() + "\r\n\r\nVersion " +
                           owner_->GetVersionString());
      return;
    default:
      break;
  }
  if (id >= kCmdFirstDebugPlugin) {
    const int index = int(id - kCmdFirstDebugPlugin);
    // The names are fetched again at the click, so an index beyond the present list, or one with
    // an empty name, opens nothing. The index is the offset from kCmdFirstDebugPlugin, the same
    // offset BuildDebugPluginMenu used for the item's ID.
    const std::vector<std::string> names = owner_->GetDebugPluginMenuNames();
    if (index < int(names.size()) && !names[size_t(index)].empty()) owner_->OpenDebugPlugin(index);
  }
}

void CMainWindow::OnAccelerator(uint32_t id) {
  switch (id) {
    case kCmdToggleFullScreen:
    case kCmdToggleFullScreenF11:
      // The toggle is ignored while the menu overlay is open in full screen.
      if (IsMenuOverlayOpen(hwnd_) && fullScreen_) return;
      if (fullScreen_) {
        LeaveFullScreen();
      } else {
        EnterFullScreen();
      }
      return;
    case kCmdAccelReturnToTitle:
      ConfirmReturnToTitle();
      return;
    case kCmdAccelScreenshot:
      SaveScreenshot(hwnd_, settingFolder_, owner_->GetGameName(), presenter_);
      return;
    default:
      return;
  }
}

LRESULT CMainWindow::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  // Windows uses the low four bits of a system command internally, so they are masked off before
  // the comparison. The placement item has an ID of its own and is compared with all 16 bits.
  const uint32_t command = uint32_t(wParam) & 0xFFF0;
  if ((uint32_t(wParam) & 0xFFFF) == kCmdResetPlacement) {
    ResetWindowPlacement();
    return 0;
  }
  switch (command) {
    case SC_MINIMIZE:
      if (fullScreen_) RestoreDisplayMode();
      return DefWindowProc(hwnd_, WM_SYSCOMMAND, wParam, lParam);
    case SC_MAXIMIZE:
    case SC_RESTORE: {
      const bool minimised = IsIconic(hwnd_);
      if (!fullScreen_) {
        if (command == SC_MAXIMIZE) {
          if (minimised) OpenIcon(hwnd_);
          // Maximising means full screen here. A minimised window is opened first, so that it does
          // not enter full screen as an icon.
          EnterFullScreen();
        } else {
          OpenIcon(hwnd_);
        }
        return 0;
      }
      if (minimised) {
        // Coming back from a minimised full-screen window, the display mode must be set again. If
        // that fails, the window is opened all the same and goes back to windowed display.
        if (ReapplyFullScreenMode()) {
          OpenIcon(hwnd_);
        } else {
          OpenIcon(hwnd_);
          LeaveFullScreen();
        }
        return 0;
      }
      // A full-screen window that is not minimised reacts to restore only; a further maximise
      // changes nothing.
      if (command == SC_RESTORE) LeaveFullScreen();
      return 0;
    }
    case SC_SCREENSAVE:
    case SC_MONITORPOWER:
      // Answering without DefWindowProc is what stops the screensaver or the monitor's power
      // saving from starting.
      if (faces_->IsScreensaverDisabled()) return 1;
      return DefWindowProc(hwnd_, WM_SYSCOMMAND, wParam, lParam);
    default:
      return DefWindowProc(hwnd_, WM_SYSCOMMAND, wParam, lParam);
  }
}

void CMainWindow::OnTimer() {
  if (mouseCursor_) mouseCursor_->Update(hwnd_);
  int32_t x = 0, y = 0;
  presenter_.ViewToClient(0, 0, &x, &y);
  // The input string needs the view's place and scale in the window: a view 1024 wide shown 1536
  // wide gives 1.5. A view size of 0 gives 1.0 and avoids the division.
  const float scaleX = viewWidth_ > 0 ? float(presenter_.GetDisplayWidth()) / float(viewWidth_) : 1.0f;
  const float scaleY =
      viewHeight_ > 0 ? float(presenter_.GetDisplayHeight()) / float(viewHeight_) : 1.0f;
  inputString_.SetTransform(x, y, scaleX, scaleY);
  SoundFollowsForeground();
  // A pointer that rests sends no WM_MOUSEMOVE, so without this check the waiting time in
  // TopEdgeTest would never be seen to run out.
  if (fullScreen_ && GetForegroundWindow() == hwnd_) {
    POINT cursor;
    if (GetCursorClientPos(hwnd_, &cursor)) TopEdgeTest(cursor.y);
  }
}

// Sound goes quiet (unless it plays in the background) only when another process has the
// active window, or none has; our own debug windows do not count.
void CMainWindow::SoundFollowsForeground() {
  // This method only ever switches the sound to inactive; switching it back is left to OnActivate.
  if (active_) return;
  vosk::CVoskSoundEngine* sound = vosk::GetSoundEngine();
  if (sound == nullptr) return;
  const HWND active = platform::GetActiveWindow();
  if (!active || platform::GetWindowProcessId(active) != processId_) sound->SetWindowActive(false);
}

void CMainWindow::OnMouseWheel(WPARAM wParam) {
  // Windows counts 120 per notch, and finer wheels send less at a time. Three moves of 50 add up
  // to 150: one step up is counted and 30 remain. Downward moves work the same way with negative
  // values.
  wheelRemainder_ += GET_WHEEL_DELTA_WPARAM(wParam);
  while (wheelRemainder_ >= WHEEL_DELTA) {
    wheelRemainder_ -= WHEEL_DELTA;
    ++wheelUpCount_;
  }
  while (wheelRemainder_ <= -WHEEL_DELTA) {
    wheelRemainder_ += WHEEL_DELTA;
    ++wheelDownCount_;
  }
}

// In full screen the menu bar opens when the cursor rests on the top row for a moment.
void CMainWindow::TopEdgeTest(int32_t y) {
  if (!fullScreen_ || GetForegroundWindow() != hwnd_) return;
  if (y != 0) {
    topEdgeArmed_ = false;
    return;
  }
  const uint32_t now = Now();
  // The first call with y = 0 only notes the time; a later one opens the menu once topEdgeDelay_
  // has passed. A call with another y starts the wait afresh.
  if (!topEdgeArmed_) {
    topEdgeArmed_ = true;
    topEdgeSince_ = now;
    return;
  }
  if (now - topEdgeSince_ >= topEdgeDelay_ && !IsMenuOverlayOpen(hwnd_)) {
    SetMenuOverlayOpen(hwnd_, true);
  }
}

// ---- menus ----------------------------------------------------------------------------------

void CMainWindow::UpdateMenuState(HMENU menu) {
  if (menu && !ExistsManual()) {
    MenuItemInfo info;
    // Only the state is changed, and the item is found by its command ID, as the false argument
    // means "not by position".
    info.mask = MIIM_STATE;
    info.state = MFS_GRAYED;
    SetMenuItemInfo(menu, kCmdManual, false, info);
  }
  BuildDebugPluginMenu(owner_->GetDebugPluginMenuNames());
}

bool CMainWindow::BuildDebugPluginMenu(const std::vector<std::string>& names) {
  // Having no plug-ins is a success, and no popup is added to the bar.
  if (names.empty()) return true;
  // The popup is filled once, when it is created; later calls reuse it as long as the menu exists,
  // even if the names differ.
  if (!pluginMenu_.menu || !IsMenu(pluginMenu_.menu)) {
    if (!pluginMenu_.CreatePopup()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!pluginMenu_.InsertItem(uint32_t(i), names[i], kCmdFirstDebugPlugin + uint32_t(i),
                                  MenuTextEncoding::CP932)) {
        return false;
      }
    }
  }
  HMENU current = hwnd_ ? GetMenu(hwnd_) : mainMenu_;
  if (!current) current = mainMenu_;
  // Position 2 follows the two popups of BuildMainMenu. A popup already there means that the menu
  // has been added, so repeated calls do not add a second one.
  if (current && !GetSubMenu(current, 2)) {
    MenuItemInfo info;
    info.mask = MIIM_SUBMENU | MIIM_TYPE;
    info.type = MFT_STRING;
    info.subMenu = pluginMenu_.menu;
    info.text = ENGINE_TEXT_932("ﾃﾞﾊﾞｯｸﾞﾌﾟﾗｸﾞｲﾝ(&P)");
    info.encoding = MenuTextEncoding::CP932;
    if (!InsertMenuItem(current, 2, true, info)) return false;
    // The bar owns its popups now; the wrapper must not destroy this one a second time.
    pluginMenu_.owned = false;
  }
  if (hwnd_) DrawMenuBar(hwnd_);
  return true;
}

void CMainWindow::ConfirmReturnToTitle() {
  if (setting_.confirmReturnToTitle) {
    const int answer = usernotice::AskYesNo(
        ENGINE_TEXT("タイトル画面に戻りますか？\n\n※セーブされていないデータは失われます"),
        GetWindowText(hwnd_));
    if (answer != usernotice::IDYES) return;
  }
  // The game may have hidden the cursor; it is released here so that it does not stay hidden
  // across the reset.
  if (mouseCursor_) mouseCursor_->SetHiddenByGame(false);
  faces_->ResetRequest();
}

namespace {

std::string ManualPath(IMainWindowOwner* owner) {
  IMainSystem* main = owner->GetMainSystem();
  auto* paths = main ? static_cast<IDorvPath*>(main->QueryInterface(&IID_IDorvPath)) : nullptr;
  if (!paths) return std::string();
  return std::string(paths->GetGameFolder()) + "Manual" + "\\" + "index.html";
}

}  // namespace

bool CMainWindow::ExistsManual() {
  const std::string path = ManualPath(owner_);
  return !path.empty() && filesystem::IsExistFile(path);
}

void CMainWindow::OpenManual() {
  // Checked again at the click, since the file may have gone after the menu item was set up.
  if (!ExistsManual()) return;
  IMainSystem* main = owner_->GetMainSystem();
  auto* web = main ? static_cast<IOpenWeb*>(main->QueryInterface(&IID_IOpenWeb)) : nullptr;
  if (web) web->OpenHtmlFile(ManualPath(owner_).c_str());
}

// ---- shutdown and reset ---------------------------------------------------------------------

void CMainWindow::Shutdown() {
  // Only stops the pump face and posts a message. The window is torn down in OnShutdownMessage,
  // after the handler that called this has returned.
  alive_ = false;
  PostMessage(hwnd_, kShutdownMessage, 0, 0);
}

void CMainWindow::OnShutdownMessage() {
  // The order matters: the placement is taken while the window still stands, and the finalizers,
  // cursor settings and subsystem data are dealt with before DestroyWindow, which leads to
  // OnDestroy and the quit message.
  SaveWindowPlacement();
  owner_->ReleaseFinalizers();
  if (!settingFolder_.empty()) {
    // The save-data folder may not exist yet on a first run: make it, so the setting survives.
    filesystem::CreateFolderRecursive(settingFolder_);
    setting_.Save(settingFolder_);
  }
  DetachMouseCursor();
  owner_->SaveSubsystemData();
  RestoreDisplayMode();
  ShowWindow(hwnd_, SW_HIDE);
  DestroyWindow(hwnd_);
}

void CMainWindow::OnReset() {
  // Only a free view size needs undoing: full screen is left first, then the base size is restored
  // and the window fitted to it.
  if (freeViewSize_) {
    freeViewSize_ = false;
    LeaveFullScreen();
    viewWidth_ = baseViewWidth_;
    viewHeight_ = baseViewHeight_;
    presenter_.SetViewSize(viewWidth_, viewHeight_);
    FitWindow(false);
  }
  if (IGraphEngine* engine = presenter_.GraphEngine()) {
    engine->DetachAllPlugins();
    engine->ClearPlugins();
  }
  DetachMouseCursor();
  owner_->SaveSubsystemData();
  // Clears the window's own mark only; the owner's pending flag, which holds back PeekMessages, is
  // separate.
  resetRequested_ = false;
}

void CMainWindow::DetachMouseCursor() {
  // Makes a repeated call harmless, as both OnReset and OnShutdownMessage come through here.
  if (!mouseCursor_) return;
  if (!settingFolder_.empty()) {
    filesystem::CreateFolderRecursive(settingFolder_);
    mouseCursor_->SaveSetting(settingFolder_);
  }
  // The settings are saved before the reference is given up. Afterwards neither this window nor
  // the joystick may hold the pointer, so both are set to null.
  mouseCursor_->Release();
  mouseCursor_ = nullptr;
  joystick_->SetMouseCursor(nullptr);
}

bool CMainWindow::AttachMouseCursor() {
  // The cursor may be null; the joystick is then told so below, and the result is still true.
  mouseCursor_ = quade::GetMouseCursor();
  if (mouseCursor_) {
    mouseCursor_->LoadSetting(settingFolder_);
    IMainSystem* main = owner_->GetMainSystem();
    mouseCursor_->SetClock(main ? static_cast<ITimer*>(main->QueryInterface(&IID_ITimer))
                                : nullptr);
  }
  joystick_->SetMouseCursor(mouseCursor_);
  return true;
}

// ---- the pump -------------------------------------------------------------------------------

bool CMainWindow::PeekMessages() {
  // False tells the caller to stop: WM_QUIT has been taken from the queue or a reset is pending.
  // The quit state is remembered because WM_QUIT comes only once.
  if (quitReceived_ || owner_->IsResetPending()) return false;
  MSG msg;
  while (PeekMessage(&msg, true)) {
    if (msg.message == WM_QUIT) {
      quitReceived_ = true;
      exitCode_ = uint32_t(msg.wParam);
      return false;
    }
    // Accelerators are tried first; a message they use up must not be dispatched as an ordinary
    // key as well.
    if (!accelerators_.accel || !TranslateAccelerator(hwnd_, accelerators_.accel, msg)) {
      TranslateMessage(msg);
      DispatchMessage(msg);
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        // The pump returns after each key or button message and leaves the rest queued. A press
        // and release waiting together are thus handled in two calls, so the caller can see the
        // button down in between. Other messages are drained in one go.
        return true;
      default:
        break;
    }
  }
  return true;
}

// ---- cursor in view coordinates -------------------------------------------------------------

bool CMainWindow::GetCursorViewPos(int32_t* x, int32_t* y) {
  if (!active_) return false;
  // Window-relative: the desktop need not tell a global pointer position.
  POINT point;
  if (!GetCursorClientPos(hwnd_, &point)) return false;
  // While a button is held the pointer may leave the window, so it is clamped to the client area:
  // in a client 1024 wide, x = 1100 becomes 1023 and x = -5 becomes 0.
  if (captureCount_ > 0) {
    RECT client;
    GetClientRect(hwnd_, &client);
    point.x = std::clamp(point.x, client.left, client.right - 1);
    point.y = std::clamp(point.y, client.top, client.bottom - 1);
  }
  return presenter_.ClientToView(point.x, point.y, x, y);
}

bool CMainWindow::SetCursorViewPos(int32_t x, int32_t y) {
  if (!active_) return false;
  POINT point;
  if (!presenter_.ViewToClient(x, y, &point.x, &point.y)) return false;
  RECT client;
  GetClientRect(hwnd_, &client);
  // Unlike GetCursorViewPos this does not clamp: a target outside the client area, or a minimised
  // window, is refused and the pointer stays where it is.
  if (IsIconic(hwnd_) || point.x < client.left || point.y < client.top ||
      point.x >= client.right || point.y >= client.bottom) {
    return false;
  }
  return SetCursorClientPos(hwnd_, point.x, point.y);
}

// ---- settings -------------------------------------------------------------------------------

bool CMainWindow::SetKeepDesktopMode(bool value) {
  if (value == setting_.keepDesktopMode) return true;
  setting_.keepDesktopMode = value;
  displaySetting_.method = value ? 2 : 0;
  if (fullScreen_) {
    // Full screen is left and entered again so that the new method applies at once. The pause
    // between the two blocks the calling thread for 200 ms.
    LeaveFullScreen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EnterFullScreen();
  }
  return true;
}

bool CMainWindow::SetPresentMode(uint32_t value) {
  if (value == setting_.presentMode) return true;
  // Stored before presenting, because Present() reads the mode from setting_.
  setting_.presentMode = value;
  Present();
  return true;
}

bool CMainWindow::SetDXOption1(bool value) {
  if (value == setting_.dxOption1) return true;
  // Here the option is set first, and the setting changes only if that succeeds, so a refused
  // value is never saved.
  if (!presenter_.DXOption()->SetOption(1, value ? 1 : 0)) return false;
  setting_.dxOption1 = value;
  Present();
  return true;
}

bool CMainWindow::DebugMode() {
  IMainSystem* main = owner_->GetMainSystem();
  // QueryInterface returns void*, so the cast must name exactly the interface of the ID. Without
  // the component the answer is false.
  auto* debug = main ? static_cast<IDebugMode*>(main->QueryInterface(&IID_IDebugMode)) : nullptr;
  return debug && debug->IsDebugMode();
}

bool CMainWindow::Present() {
  return presenter_.Present(hwnd_, instance_, setting_.presentMode, DebugMode());
}

IGraphEngine* CMainWindow::CreateGraphEngine() {
  return presenter_.Factory().GetGraphEngine(hwnd_, instance_, viewWidth_, viewHeight_,
                                             clientWidth_, clientHeight_, DebugMode(),
                                             presenter_.DXOption());
}

// ---- faces ----------------------------------------------------------------------------------

IMainWindow3* CMainWindow::MainWindowFace() { return faces_.get(); }
// These functions convert to the wanted base class before a face is passed on. Each base sits at
// its own address inside Faces, so a face handed out as void* must first have been converted here.
// The objects belong to the window and end with it.
IWinMsg* CMainWindow::WinMsgFace() { return faces_.get(); }
IWindowActiveState* CMainWindow::ActiveStateFace() { return faces_.get(); }
IFullScreen* CMainWindow::FullScreenFace() { return faces_.get(); }
IMouseWheel* CMainWindow::MouseWheelFace() { return faces_.get(); }
IMouseCursorPos* CMainWindow::MouseCursorPosFace() { return faces_.get(); }
IInputDevice* CMainWindow::InputDeviceFace() { return faces_.get(); }
IDisableScreensaver* CMainWindow::DisableScreensaverFace() { return faces_.get(); }
// Returns the separate member object, as Reset on Faces itself clears the wheel counts.
IReset2* CMainWindow::ResetFace() { return &faces_->resetObject; }
IMouseCursorConfig* CMainWindow::MouseCursorConfigFace() { return faces_.get(); }
IHideMouseCursorByGame* CMainWindow::HideMouseCursorFace() { return faces_.get(); }
IWindowSetting* CMainWindow::WindowSettingFace() { return faces_->Setting(); }
IDXOption* CMainWindow::DXOptionFace() { return presenter_.DXOption(); }

}  // namespace tarn
