// The script debugger's main window: the menu bar, the toolbar band and the two-part status bar
// around a split of the workspace's tab window (file, function and method trees, call stack) on
// the left and the source window beside the breakpoint list on the right. It is the application
// object's view: its menu and toolbar commands go to the application's OnCommand, a 500 ms timer
// refreshes the view, and the application tells it when the VM stops or runs.
//
// Every child is a window of its own on the platform; the main window places them over its client
// area (screen positions), again whenever it moves or resizes, a splitter is dragged or a tab is
// chosen.
//
// Settings under kSettingsKey: the placement ("WindowX", "WindowY", "WindowWidth",
// "WindowHeight", the normal rectangle, written when the window goes) and "FontSize" (written
// whenever it changes). Stored values are plain numbers anyone can edit: a font size is brought
// into kMinimumFontSize..kMaximumFontSize, a placement larger than the screen or off it is fitted
// onto the screen.
//
// Main thread only: while the VM is paused its debug loop pumps this window's messages.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "debugger/app/app.h"
#include "debugger/app/bp_wnd.h"
#include "debugger/app/func_stack_wnd.h"
#include "debugger/app/image_list.h"
#include "debugger/app/source_wnd.h"
#include "debugger/app/workspace_tree.h"
#include "debugger/framework/split_pane.h"
#include "debugger/framework/tab_bar.h"
#include "debugger/framework/tool_bar.h"
#include "debugger/framework/window.h"
#include "debugger/framework/workspace.h"
#include "platform/win_types.h"

namespace xvanalysis {

// A splitter that places its two pane windows whenever its layout changes.
class CFrameSplit : public CSplitWndLR {
 public:
  void SetPanes(HWND left, HWND right, int32_t leftWidth);
  void PlacePanes();
  HWND LeftPane() const { return left_; }
  HWND RightPane() const { return right_; }

  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND left_ = nullptr;
  HWND right_ = nullptr;
};

// The tab window whose pages are windows: the chosen tab's window is placed under the bar and
// shown, the others hidden.
class CFrameTabs : public CTabWindow {
 public:
  void AddPage(HWND page, std::string caption);
  void Choose(int32_t tab);
  void PlacePages();
  HWND PageWindow(int32_t tab) const;

  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<HWND> pages_;
};

class CAppWindow : public CWindow, public IAppView, public CTreeViewCallback, public IWorkSpaceSource {
 public:
  static constexpr const char* kClassName = "TarnXvAnalysisClass";
  static constexpr const char* kSettingsKey = "Software\\Tolvane\\QuenIDE\\XvAnalysis";
  static constexpr int32_t kDefaultWidth = 800;
  static constexpr int32_t kDefaultHeight = 600;
  static constexpr int32_t kDefaultFontSize = 16;
  static constexpr int32_t kMinimumFontSize = 8;
  static constexpr int32_t kMaximumFontSize = 64;
  static constexpr uint32_t kRefreshTimerId = 1;
  static constexpr uint32_t kRefreshTimerMs = 500;
  static constexpr int32_t kStatusBarHeight = 20;
  // Where the status bar's second part starts: this many pixels before the right edge.
  static constexpr int32_t kStatusSecondPart = 160;
  static constexpr int32_t kFileTreeId = 42022;
  static constexpr int32_t kFunctionTreeId = 42023;
  static constexpr int32_t kMethodTreeId = 42024;
  static constexpr uint32_t kCloseCommand = 42002;
  static constexpr uint32_t kToggleBreakPointCommand = 42011;
  static constexpr uint32_t kRunToCursorCommand = 42013;
  static constexpr uint32_t kFontLargeCommand = 42017;
  static constexpr uint32_t kFontMediumCommand = 42018;
  static constexpr uint32_t kFontSmallCommand = 42019;

  explicit CAppWindow(CDebugVM* vm);
  ~CAppWindow() override;

  // IAppView
  void SetDebugFile(IDebugFile* file) override;
  bool IsCreated() override;
  void Activate() override;
  bool CreateAndFill(IApp* app) override;
  void Destroy() override;
  void SetBreakState(bool paused) override;
  void ShowExecutionPoint(const CFuncStackInfo& stack, bool show) override;
  HWND GetWindow() override { return handle_; }
  CBPWnd* GetBreakPoints() override { return &bpWnd_; }
  bool OnWindowCommand(uint32_t command) override;

  // Makes the window with the stored placement (a window this object still has goes first).
  bool CreateMainWindow(HINSTANCE instance);
  void DeleteSelectedBreakPoint();
  void ToggleBreakPointAtCursor();
  void RunToCursor();
  // The source window's and the breakpoint list's font; stored; the radio mark follows 12, 16
  // and 20 (other sizes leave it).
  void SetFontSize(int32_t size);

  // The frame's own bands: the toolbar's button pictures (a disabled one greyed, a raised frame
  // around the one under the mouse, its tooltip below the pointer) on top, the status bar's two
  // parts at the bottom.
  void DrawFrame(ITextCanvas& canvas, int32_t clientWidth, int32_t clientHeight) const;
  // Places the children over the client area.
  void LayoutChildren();

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // The mouse over the toolbar: the button under it is drawn raised, with its tooltip.
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  // CTreeViewCallback: the workspace answers its three trees.
  bool OnTreeCommand(HWND tree, WPARAM wParam, LPARAM lParam) override;
  bool OnTreeActivate(HWND tree, WPARAM wParam, LPARAM lParam) override;
  bool OnTreeDestroy(HWND tree, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTreeContextMenu(HWND tree, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTreeNotify(HWND tree, WPARAM wParam, LPARAM lParam) override;

  // IWorkSpaceSource: the source window.
  void Relayout() override;
  void EnsureLineVisible(int32_t line) override;
  void Repaint() override;

  // The stored font size as the window takes it (16 when missing, else brought into range).
  static int32_t StoredFontSize();
  // A stored placement fitted onto a screen of the given size: no larger than it, on it; a
  // missing edge (CW_USEDEFAULT) stays for the system to choose, a size below 1 takes the
  // default.
  struct Placement {
    int32_t x, y, width, height;
  };
  static Placement FitPlacement(Placement stored, int32_t screenWidth, int32_t screenHeight);
  static Placement StoredPlacement();

  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  platform::HMENU Menu() const { return menu_; }
  bool IsButtonEnabled(uint32_t command) const { return enabledButtons_.count(command) != 0; }
  int32_t FontSize() const { return fontSize_; }
  const CToolBarWnd& ToolBar() const { return toolbar_; }
  CStatusWnd& StatusBar() { return status_; }
  CSourceWnd& Source() { return sourceWnd_; }
  CBPWnd& BreakPoints() { return bpWnd_; }
  CFuncStackWnd& CallStack() { return stackWnd_; }
  CFrameTabs& Tabs() { return tabs_; }
  CFrameSplit& OuterSplit() { return outer_; }
  CFrameSplit& InnerSplit() { return inner_; }
  CWorkSpace& WorkSpace() { return workspace_; }
  CWorkSpaceTreeView& FileTree() { return fileTree_; }
  CWorkSpaceTreeView& FunctionTree() { return functionTree_; }
  CWorkSpaceTreeView& MethodTree() { return methodTree_; }
  platform::HMENU TreePopup() const { return treePopup_; }
  // The trees' images (icons 201 to 211), loaded when the window is made.
  const CImageList& ImageList() const { return imageList_; }
  // The toolbar button under the mouse, or -1.
  int32_t HotButton() const { return hot_; }

 private:
  CWorkSpaceTreeView* TreeOf(HWND tree);
  void CheckFontItem(int32_t size);
  void EnableCommand(uint32_t command, bool enabled);
  void DestroyChildren();
  void RepaintSource();
  void StoreNormalRect(HWND hwnd);

  IApp* target_ = nullptr;
  HINSTANCE instance_ = nullptr;
  CFrameSplit outer_;
  CFrameSplit inner_;
  CFrameTabs tabs_;
  CFuncStackWnd stackWnd_;
  CSourceWnd sourceWnd_;
  CBPWnd bpWnd_;
  CToolBarWnd toolbar_;
  CStatusWnd status_;
  CWorkSpaceTreeView fileTree_;
  CWorkSpaceTreeView functionTree_;
  CWorkSpaceTreeView methodTree_;
  CWorkSpace workspace_;
  CImageList imageList_;
  IDebugFile* debugFile_ = nullptr;
  platform::HMENU menu_ = nullptr;
  platform::HMENU treePopup_ = nullptr;
  std::set<uint32_t> enabledButtons_;
  int32_t fontSize_ = kDefaultFontSize;
  bool timerRunning_ = false;
  bool haveNormalRect_ = false;
  bool innerWidthSet_ = false;
  platform::RECT normalRect_{};
  std::string drawnStatus_;
  int32_t hot_ = -1;
  platform::POINT pointer_{};
};

}  // namespace xvanalysis
