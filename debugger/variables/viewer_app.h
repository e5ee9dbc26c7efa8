// The variable viewer as a debugger plug-in ("XvVariable"): the plug-in object is also the
// viewer's frame window, with its menu, toolbar (resume, pause, type names), status bar and the
// split of the four list windows (in the tab window) and the page view. It owns the variable
// document. One viewer exists at a time (CreateApp); ShowVariable brings it to one variable.
//
// The frame's layout from the top: toolbar, group bar of the same height, the two panes, the
// status bar. The toolbar and status bar are bands of the frame's own client area.
//
// Settings: the placement under kPlacementKey (not written when the window is destroyed while
// minimised), the font size under kFontKey. Stored values are plain numbers anyone can edit: a
// font size outside 1..72 is taken as 16, a placement is fitted onto the screen.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/framework/text_view.h"
#include "debugger/variables/check_box_bar.h"
#include "debugger/variables/free_var_wnd.h"
#include "debugger/variables/inc_search_box.h"
#include "debugger/variables/var_document.h"
#include "debugger/variables/var_list_windows.h"
#include "debugger/variables/viewer_bars.h"
#include "debugger/variables/viewer_panes.h"
#include "debugger/variables/viewer_window.h"
#include "foundation/debug_plugin.h"
#include "foundation/ref.h"

namespace xvvariable {

using xvanalysis::ITextCanvas;

class CApp : public CWindow, public common::RefCounted<IPellixDebugPlugin> {
 public:
  // Menu 301 and the check-box bar's notice.
  static constexpr uint32_t kCloseCommand = 43001;
  static constexpr uint32_t kSearchCommand = 43002;
  static constexpr uint32_t kFontLargeCommand = 43003;
  static constexpr uint32_t kFontMediumCommand = 43004;
  static constexpr uint32_t kFontSmallCommand = 43005;
  static constexpr uint32_t kResumeCommand = 43006;
  static constexpr uint32_t kPauseCommand = 43007;
  static constexpr uint32_t kTypeNamesCommand = 43008;
  static constexpr uint32_t kPageCheckCommand = 43009;
  static constexpr uint32_t kGroupsChangedCommand = 400;

  static constexpr const char* kPlacementKey = "Software\\Tolvane\\QuenIDE\\XvVariable";
  static constexpr const char* kFontKey = "Software\\Tolvane\\BrelIDE\\XvVariable";
  static constexpr int32_t kDefaultWidth = 1024;
  static constexpr int32_t kDefaultHeight = 768;
  static constexpr int32_t kDefaultFontSize = 16;
  static constexpr int32_t kMaximumFontSize = 72;
  static constexpr uint32_t kStatusTimerId = 1;
  static constexpr uint32_t kStatusTimerMs = 1000;
  static constexpr int32_t kStatusBarHeight = 20;

  CApp();
  ~CApp() override;

  // IPellixDebugPlugin (its count from RefCounted, 1 at construction).
  // Needs the main system's start-up settings (for the group file's name) and the VM's debug
  // views (debug mode only).
  bool Initialize() override;
  void Open() override { OpenViewer(); }
  void Close() override;
  const char* GetMenuName(int32_t index) override;  // "変数(&V)"
  void* QueryInterface(const InterfaceID*) override { return nullptr; }

  // Activates an open viewer; otherwise opens the document and builds the window. False when the
  // group file cannot be read or a window cannot be made.
  bool OpenViewer();
  // The font of the five list windows; stored, and the menu's radio check follows 20, 16 or 12.
  void SetFontSize(int32_t size);
  // The status bar's texts from the VM, then the page view drawn again.
  void UpdateStatus();
  // Selects the list window, its row and the page view's row for a page and slot.
  void ShowVariable(int32_t page, int32_t slot);

  // The frame's own bands: the toolbar's button pictures (a disabled one greyed, a raised frame
  // around the one under the mouse, its tooltip below the pointer) on top, the status text at
  // the bottom.
  void DrawFrame(ITextCanvas& canvas, int32_t clientWidth, int32_t clientHeight) const;

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // The mouse over the toolbar: the button under it is drawn raised, with its tooltip.
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  // The group file name Initialize made ("<script name>.DebugV").
  const std::string& GroupFileName() const { return groupFileName_; }
  // Tests and tools: the group file name and the VM views without the main system.
  void SetGroupFileName(std::string name) { groupFileName_ = std::move(name); }

  CVarDocument& Document() { return document_; }
  CTabWindow& Tabs() { return tabs_; }
  CSplitWndLR& Split() { return split_; }
  CRootVarWnd& PageList() { return root_; }
  CGlobalVarWnd& Globals() { return globals_; }
  CCurrentFuncVarWnd& CurrentFunction() { return current_; }
  CFuncStackVarWnd& FunctionStack() { return stack_; }
  CFreeVarWnd& PageView() { return page_; }
  CToolBar& ToolBar() { return toolbar_; }
  CCheckBoxWindow& CheckBoxBar() { return checkBoxBar_; }
  CIncSearchWnd& IncSearch() { return incSearch_; }
  CStatusBar& StatusBar() { return status_; }
  int32_t FontSize() const { return fontSize_; }
  // The toolbar button under the mouse, or -1.
  int32_t HotButton() const { return hot_; }

  // The stored font size as the viewer takes it (16 when missing or outside 1..72).
  static int32_t StoredFontSize();
  // Where the toolbar band ends (the group bar's top) and its height.
  static int32_t BandHeight() { return xvanalysis::CToolBarModel::kHeight - 1; }

 private:
  // Destroys the child windows (each is a window of its own) and unregisters their classes.
  void DestroyChildren();
  void CheckFontItem(int32_t size);

  std::string groupFileName_;
  CSplitWndLR split_;
  CTabWindow tabs_;
  CRootVarWnd root_;
  CGlobalVarWnd globals_;
  CCurrentFuncVarWnd current_;
  CFuncStackVarWnd stack_;
  CFreeVarWnd page_;
  CIncSearchWnd incSearch_;
  CToolBar toolbar_;
  CCheckBoxWindow checkBoxBar_;
  CStatusBar status_;
  CVarDocument document_;
  int32_t fontSize_ = kDefaultFontSize;
  bool timerRunning_ = false;
  int32_t hot_ = -1;
  int32_t pointerX_ = 0, pointerY_ = 0;
};

// Makes the one viewer (releasing an earlier one); true. It becomes the opener of the debugger's
// source windows; the host enters it as the built-in plug-in "XvVariable".
bool CreateApp(HINSTANCE instance);
// Releases the viewer (the opener of the source windows goes with it).
void ReleaseApp();
// The viewer CreateApp made, or null.
CApp* GetApp();
// What the debugger's source window calls on a double-clicked variable: opens the viewer and,
// when that succeeds, shows the variable. The context is not used.
bool OpenVariable(void* context, int32_t page, int32_t slot);
void ShowVariable(int32_t page, int32_t slot);

}  // namespace xvvariable
