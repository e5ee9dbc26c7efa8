// The debugger's tab bar: a 23-pixel bar along the top of a window with one self-drawn tab per
// page, the page of the selected tab shown below it, the tab under the mouse highlighted, and the
// window's width kept in the settings store ("TabWndWidth").
//
// Captions are the windows' own Japanese texts, code page 932, measured in the fixed-pitch cells
// of the bar's font (font unit 8: a single-byte character, half-width katakana included, is 8
// pixels wide, a double-byte one 16), so widths and hit tests are exact sums of cells. Pages are regions of the tool window here; the bar gives the shown page its rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/framework/split_pane.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/window.h"

namespace xvanalysis {

// The bar's tabs, selection and hover, free of any window. Both tab windows (the debugger's and
// the variable viewer's, on their own window bases) keep one and go through it for everything
// but placing their pages: the hit tests, the hover, the stored width.
class CTabBarModel {
 public:
  // A stored window width is brought inside this range.
  static constexpr int32_t kMinimumWidth = 32;
  static constexpr int32_t kMaximumWidth = 4096;
  static constexpr const char* kWidthValue = "TabWndWidth";

  static constexpr int32_t kTopMargin = 2;
  static constexpr int32_t kGap = 1;
  static constexpr int32_t kTabHeight = 20;
  static constexpr int32_t kInset = 2;
  static constexpr int32_t kBarHeight = kTopMargin + kGap + kTabHeight;
  static constexpr int32_t kFontUnit = 8;
  // Where the row of tabs starts in the bar.
  static constexpr int32_t kRowLeft = 2;
  static constexpr platform::CodePage kCaptionCodePage = platform::CodePage::ShiftJis;

  struct Tab {
    int32_t page = 0;  // the owner's page id
    std::string caption;  // code page 932
    int32_t captionWidth = 0;
    bool shown = false;
  };

  // Appends a tab; the first one added is selected (its page shown, the others hidden).
  void AddTab(int32_t page, std::string caption);
  // False when i is already selected or not a tab.
  bool SelectTab(int32_t i);
  int32_t HitTest(int32_t x, int32_t y) const;
  // Caption widths in cells of the font unit.
  void Measure();
  // The tab row's width: the sum of caption width + 2 × inset.
  int32_t RowWidth() const;
  // Tab i's rectangle in the bar (the selected one a pixel taller).
  CPaneRect TabRect(int32_t i) const;
  // The shown page's rectangle for a window of this client size.
  CPaneRect PageRect(int32_t width, int32_t height) const;

  // Cells of the text in the code page × the font unit.
  static int32_t CaptionWidth(std::string_view caption, platform::CodePage codePage);
  // The tab under a client point becomes the hovered one; true when that changed (the window
  // is then drawn again).
  bool SetHovered(int32_t tab);
  // The tab under the mouse pointer in the window; -1 when the pointer is outside it. The hover
  // timer asks it, so the highlight goes once the pointer has left.
  int32_t TabUnderCursor(HWND hwnd) const;

  // The width stored under `key` (kWidthValue), brought into range, or the default.
  static int32_t StoredWidth(const char* key, int32_t defaultWidth);
  // Stores the window's outer width under `key`; a failed write keeps the old width.
  static void StoreWidth(const char* key, HWND hwnd);

  std::vector<Tab> tabs;
  int32_t selected = -1;
  int32_t hovered = -1;
};

// Colours of the bar, as the button-face scheme gives them.
inline constexpr CColour kBarColour{160, 160, 160};
inline constexpr CColour kTabColour{240, 240, 240};
inline constexpr CColour kLightColour{227, 227, 227};
inline constexpr CColour kHighlightColour{255, 255, 255};
inline constexpr CColour kHoverColour{255, 255, 192};

// The bar as drawn for a window `width` pixels wide: its frame, the tabs and their captions, the
// row cut at the bar's right edge. The debugger's tab window and the variable viewer's copy both
// draw with it.
void DrawTabBar(ITextCanvas& canvas, const CTabBarModel& model, int32_t width);

class CTabWindow : public CWindow {
 public:
  static constexpr const char* kSettingsKey = "Software\\Tolvane\\QuenIDE\\XvAnalysis";
  static constexpr const char* kWidthValue = CTabBarModel::kWidthValue;
  static constexpr int32_t kDefaultWidth = 160;
  static constexpr int32_t kMinimumWidth = CTabBarModel::kMinimumWidth;
  static constexpr int32_t kMaximumWidth = CTabBarModel::kMaximumWidth;
  static constexpr uint32_t kHoverTimerId = 1;
  static constexpr uint32_t kHoverTimerMs = 100;

  ~CTabWindow() override;

  bool Create(HWND parent, HINSTANCE instance);
  void AddTab(int32_t page, std::string caption);
  void SelectTab(int32_t i);
  int32_t HitTest(int32_t x, int32_t y) const { return model_.HitTest(x, y); }

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  // The bar as drawn: its frame, the tabs and their captions.
  void Draw(ITextCanvas& canvas) const;

  const CTabBarModel& Model() const { return model_; }
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }
  // The width a creation starts with: the stored one (brought into range) or the default.
  static int32_t StoredWidth();

 private:
  void Hover(HWND hwnd, int32_t tab);

  CTabBarModel model_;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
};

}  // namespace xvanalysis
