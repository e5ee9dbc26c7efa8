// The variable viewer's own split pane and tab window, on the viewer's window base: the same
// layouts as the debugger's (xvanalysis::CSplitLayout, xvanalysis::CTabBarModel, whose hit tests,
// hover and stored width the tab window goes through as the debugger's does), but the panes and
// the tab pages are windows of their own, which these place, show and hide.
//
// The tab window also holds the link to the incremental-search box (its text becomes the
// document's filter and brings the globals tab up) and refreshes its pages every fifth tick of
// its 100 ms hover timer, so the lists follow the running VM every 500 ms.
//
// Windows here are top-level windows of the platform: a pane is placed at its rectangle
// converted to screen coordinates of the window that holds it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/framework/split_pane.h"
#include "debugger/framework/tab_bar.h"
#include "debugger/variables/viewer_window.h"

namespace xvvariable {

class CVarDocument;
class CVarWnd;

using xvanalysis::CPaneRect;
using xvanalysis::CSplitLayout;
using xvanalysis::CTabBarModel;

class CSplitWndLR : public CWindow {
 public:
  ~CSplitWndLR() override;

  bool Create(HWND parentWindow, HINSTANCE module);
  // Fills the creation parameters.
  virtual void PreCreate();
  // The two pane windows (either may be null); the left pane keeps its current width.
  void SetPanes(HWND left, HWND right);

  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // Only releases the mouse capture.
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  const CSplitLayout& Layout() const { return layout_; }
  bool IsDragging() const { return dragging_; }
  HWND LeftPane() const { return leftPane_; }
  HWND RightPane() const { return rightPane_; }

 private:
  void DragTo(HWND hwnd, int32_t x);
  void PlacePanes();

  CSplitLayout layout_;
  bool dragging_ = false;
  HWND leftPane_ = nullptr, rightPane_ = nullptr;
};

class CTabWindow : public CWindow {
 public:
  static constexpr const char* kSettingsKey = "Software\\Tolvane\\QuenIDE\\XvVariable";
  static constexpr const char* kWidthValue = CTabBarModel::kWidthValue;
  static constexpr int32_t kDefaultWidth = 600;
  static constexpr int32_t kMinimumWidth = CTabBarModel::kMinimumWidth;
  static constexpr int32_t kMaximumWidth = CTabBarModel::kMaximumWidth;
  static constexpr uint32_t kHoverTimerId = 1;
  static constexpr uint32_t kHoverTimerMs = 100;
  // Ticks of the hover timer between two refreshes of the pages.
  static constexpr int32_t kRefreshTicks = 5;
  static constexpr uint32_t kSearchUpdate = 0x0400;  // EN_UPDATE
  static constexpr size_t kMaxSearchText = 1023;

  ~CTabWindow() override;

  bool Create(HWND parentWindow, HINSTANCE module);
  // The page is a list window made beside the tab window; the first one added is selected.
  void AddTab(CVarWnd* page, std::string caption);
  void SelectTab(int32_t i);
  // Selects the tab whose page is that window; nothing when none is.
  void SelectTabByWindow(HWND window);
  // The search box's window and the document its text filters.
  void SetSearchBox(HWND box, CVarDocument* document);

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  void Draw(xvanalysis::ITextCanvas& canvas) const;
  // Where the search box sits: right of the tabs, inside the bar.
  CPaneRect SearchBoxRect() const;

  const CTabBarModel& Model() const { return model_; }
  const std::vector<CVarWnd*>& Pages() const { return pages_; }
  int32_t BarHeight() const { return barHeight_; }
  int32_t PageHeight() const { return pageHeight_; }
  static int32_t StoredWidth();

 private:
  void Hover(HWND hwnd, int32_t tab);
  // Shows the selected page at its rectangle, hides the others, places the search box; redraws.
  void Layout();

  CTabBarModel model_;
  std::vector<CVarWnd*> pages_;
  HWND searchBox_ = nullptr;
  CVarDocument* searchDocument_ = nullptr;
  int32_t ticks_ = 0;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  int32_t barHeight_ = 0, pageHeight_ = 0;
};

}  // namespace xvvariable
