// The one game window: its window procedure, menus and accelerators, the quit and return-to-title
// questions, the message pump every script wait goes through, window size and full screen, and
// the small service objects the main system hands out for it.
//
// There is no frame loop: the VM runs on the main thread and waiting library calls pump through
// IWinMsg, which drains the queue and returns right after each key or mouse-button message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "foundation/win32_display_setting.h"
#include "foundation/win32_menu.h"
#include "foundation/win32_window.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"
#include "host/settings_files.h"
#include "host/surface_updater.h"
#include "media/input/input_interfaces.h"
#include "platform/menu.h"
#include "platform/win_types.h"

namespace quade {
class CJoystick;
class CMouseCursor;
}  // namespace quade

namespace tarn {

class CMainWindow;

// What the window needs of the main system that owns it.
class IMainWindowOwner {
 public:
  virtual IMainSystem* GetMainSystem() = 0;
  // The main system's reset flag.
  virtual bool IsResetPending() = 0;
  virtual void SetResetPending() = 0;
  // Releases every finalizer registered through ISetCallback and empties the list.
  virtual void ReleaseFinalizers() = 0;
  // Saves the common system data and the read-message flags when they exist.
  virtual void SaveSubsystemData() = 0;
  // The game's name (start ini) and its version text for the version box.
  virtual std::string GetGameName() = 0;
  virtual std::string GetVersionString() = 0;
  // The loaded debug plug-ins' menu names and opening one of them (ignores a bad index).
  virtual std::vector<std::string> GetDebugPluginMenuNames() = 0;
  virtual void OpenDebugPlugin(int index) = 0;
  virtual ~IMainWindowOwner() = default;
};

// Command ids of the menu bar and the accelerator table.
constexpr uint32_t kCmdToggleFullScreen = 40001;
constexpr uint32_t kCmdAccelReturnToTitle = 40002;
constexpr uint32_t kCmdAccelScreenshot = 40003;
constexpr uint32_t kCmdToggleFullScreenF11 = 40004;
constexpr uint32_t kCmdScreenshot = 40101;
constexpr uint32_t kCmdReturnToTitle = 40102;
constexpr uint32_t kCmdQuit = 40103;
constexpr uint32_t kCmdManual = 40104;
constexpr uint32_t kCmdVersion = 40105;
constexpr uint32_t kCmdFirstDebugPlugin = 40120;
constexpr uint32_t kCmdLastDebugPlugin = 40129;
constexpr uint32_t kCmdResetPlacement = 40112;
// The window's private shutdown message.
constexpr uint32_t kShutdownMessage = 0x7FFF;

// The menu bar (resource 102) and the accelerator table (resource 103) of the game window.
platform::HMENU BuildMainMenu();
std::vector<platform::Accel> MainAcceleratorTable();

// System metrics the sizing rules read; taken from the platform, given by hand in tests.
struct SizingMetrics {
  int32_t frameX = 0, frameY = 0, caption = 0, menu = 0;
  int32_t virtualLeft = 0, virtualTop = 0;
  int32_t maxTrackX = 0, maxTrackY = 0;
  static SizingMetrics FromSystem();
};

// The aspect-keeping correction of a rectangle dragged by `edge` (WMSZ_*).
void KeepAspectWhileSizing(uint32_t edge, platform::RECT& rect, int32_t viewWidth,
                           int32_t viewHeight, bool freeViewSize, const SizingMetrics& metrics);

class CMainWindow : public win32only::CWindowCallback, public IShutdown {
 public:
  explicit CMainWindow(IMainWindowOwner* owner);
  ~CMainWindow() override;
  CMainWindow(const CMainWindow&) = delete;
  CMainWindow& operator=(const CMainWindow&) = delete;

  bool Create(void* instance, int32_t viewWidth, int32_t viewHeight, const std::string& title,
              const std::string& settingFolder);
  platform::LRESULT WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam) override;
  bool PeekMessages();
  void Shutdown() override;
  bool AttachMouseCursor();
  // Saves the cursor setting (when there is a save folder), shows the cursor if it was hidden
  // and forgets the cursor object (nothing when none is held).
  void DetachMouseCursor();
  void OnReset();
  bool GetCursorViewPos(int32_t* x, int32_t* y);
  bool SetCursorViewPos(int32_t x, int32_t y);
  bool SetKeepDesktopMode(bool value);
  bool SetPresentMode(uint32_t value);
  bool SetDXOption1(bool value);
  bool BuildDebugPluginMenu(const std::vector<std::string>& names);

  // Size and full screen.
  void FitWindow(bool resetPlacement);
  void ResetWindowPlacement();
  bool EnterFullScreen();
  bool LeaveFullScreen();
  bool ReapplyFullScreenMode();
  bool RestoreDisplayMode();
  void SaveWindowPlacement();
  void OnSize(int32_t width, int32_t height);
  bool OnSizing(uint32_t edge, platform::RECT* rect);
  bool Present();
  void SetFreeViewSize(bool free);

  void ConfirmReturnToTitle();
  bool ExistsManual();
  void OpenManual();

  // State, read by the proxies and tests.
  platform::HWND GetHWND() const { return hwnd_; }
  bool IsFullScreen() const { return fullScreen_; }
  bool IsActive() const { return active_; }
  bool IsAlive() const { return alive_; }
  bool QuitReceived() const { return quitReceived_; }
  uint32_t ExitCode() const { return exitCode_; }
  int32_t BaseViewWidth() const { return baseViewWidth_; }
  int32_t BaseViewHeight() const { return baseViewHeight_; }
  int32_t ViewWidth() const { return viewWidth_; }
  int32_t ViewHeight() const { return viewHeight_; }
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }
  bool FreeViewSize() const { return freeViewSize_; }
  int32_t CaptureCount() const { return captureCount_; }
  CWindowSetting& Setting() { return setting_; }
  CSurfaceUpdater& Presenter() { return presenter_; }
  CInputString& InputString() { return inputString_; }
  platform::HMENU MainMenu() const { return mainMenu_; }
  const std::string& SettingFolder() const { return settingFolder_; }

  // The faces handed out by the main system.
  IMainWindow3* MainWindowFace();
  IWinMsg* WinMsgFace();
  IWindowActiveState* ActiveStateFace();
  IFullScreen* FullScreenFace();
  IMouseWheel* MouseWheelFace();
  IMouseCursorPos* MouseCursorPosFace();
  IInputDevice* InputDeviceFace();
  IDisableScreensaver* DisableScreensaverFace();
  IReset2* ResetFace();
  IMouseCursorConfig* MouseCursorConfigFace();
  IHideMouseCursorByGame* HideMouseCursorFace();
  IWindowSetting* WindowSettingFace();
  IDXOption* DXOptionFace();
  // The joystick service made with the window (its pads opened when the window exists).
  quade::CJoystick* Joystick() { return joystick_.get(); }
  // The input engine's cursor policy while attached, else null.
  quade::CMouseCursor* MouseCursor() { return mouseCursor_; }

  // Created by the graph-engine factory for this window; +1 for the caller.
  IGraphEngine* CreateGraphEngine();

  // The one game window of the process (set by the constructor), for the web opener.
  static CMainWindow* Instance();

 private:
  class Faces;
  friend class Faces;

  void OnCreate(platform::HWND hwnd);
  void OnDestroy();
  void OnActivate(platform::WPARAM wParam, platform::LPARAM lParam);
  void OnPaint();
  void OnClose();
  void OnKeyDown(uint32_t key);
  void OnKeyUp(uint32_t key);
  void OnMenuSelect(platform::WPARAM wParam, platform::LPARAM lParam);
  void OnChar(platform::WPARAM code);
  void OnCommand(platform::WPARAM wParam);
  void OnMenuCommand(uint32_t id);
  void OnAccelerator(uint32_t id);
  platform::LRESULT OnSysCommand(platform::WPARAM wParam, platform::LPARAM lParam);
  void OnTimer();
  void SoundFollowsForeground();
  void OnMouseWheel(platform::WPARAM wParam);
  void OnShutdownMessage();
  void UpdateMenuState(platform::HMENU menu);
  void TopEdgeTest(int32_t y);
  bool DebugMode();

  IMainWindowOwner* owner_;
  win32only::CWindow window_;
  void* instance_ = nullptr;
  std::unique_ptr<Faces> faces_;
  platform::HWND hwnd_ = nullptr;
  bool alive_ = true;
  bool active_ = false;
  uint32_t processId_ = 0;
  bool quitReceived_ = false;
  uint32_t exitCode_ = 0;
  bool freeViewSize_ = false;
  int32_t baseViewWidth_ = 0, baseViewHeight_ = 0;
  int32_t viewWidth_ = 0, viewHeight_ = 0;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  CWindowSetting setting_;
  CSurfaceUpdater presenter_;
  CInputString inputString_;
  int32_t captureCount_ = 0;
  int32_t wheelRemainder_ = 0;
  int32_t wheelUpCount_ = 0, wheelDownCount_ = 0;
  bool screensaverDisabled_ = false;
  uint32_t screensaverSince_ = 0;
  bool sizeHandlingEnabled_ = false;
  bool fullScreen_ = false;
  bool topEdgeArmed_ = false;
  uint32_t topEdgeSince_ = 0;
  uint32_t topEdgeDelay_ = 300;
  win32only::CDisplaySetting displaySetting_;
  win32only::CAccelerator accelerators_;
  platform::HMENU mainMenu_ = nullptr;
  win32only::CMenu pluginMenu_;
  win32only::CTimer timer_;
  bool resetRequested_ = false;
  std::string settingFolder_;
  common::Ref<quade::CJoystick> joystick_;
  quade::CMouseCursor* mouseCursor_ = nullptr;
};

}  // namespace tarn
