// The debugger frame's status bar holder and its command toolbar, and the variable viewer's
// three-button toolbar: the button records, the buttons built from them (separators kept), their
// tooltips, and the command a pressed button sends to the parent as WM_COMMAND.
//
// The buttons lie in a row from the left: a button is kButtonWidth pixels wide, a separator
// kSeparatorWidth; hit tests, tooltips and the drawing go by that row. A button shows its image of
// the toolbar bitmap (the debugger's own drawings, icon_image.h), greyed while disabled, with a
// raised frame while the mouse is over it; tooltip texts keep the code page they were made in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/framework/icon_image.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/window_messages.h"
#include "platform/codepage.h"

namespace xvanalysis {

// The frame's status bar: its control identifier and the text the frame set on it. The debugger
// sets Japanese texts ("%d行"), code page 932.
class CStatusWnd {
 public:
  static constexpr int32_t kControlId = 42025;
  static constexpr int32_t kHeight = 20;
  static constexpr platform::CodePage kTextCodePage = platform::CodePage::ShiftJis;
  virtual ~CStatusWnd() = default;

  void SetText(std::string text) { text_ = std::move(text); }
  const std::string& GetText() const { return text_; }
  // The bar `width` pixels wide, kHeight high, with its top-left corner at (left, top): the face,
  // a shadow line along the top, the text from its code page.
  void Draw(ITextCanvas& canvas, int32_t left, int32_t top, int32_t width) const;

 private:
  std::string text_;
};

struct CToolBarRecord {
  bool valid = false;
  int32_t bitmap = 0;
  int32_t command = 0;
  std::string tooltip;  // engine text
  bool separator = false;
  platform::CodePage tooltipCodePage = platform::CodePage::Gbk;
};

struct CToolBarButton {
  bool separator = false;
  int32_t image = 0;
  int32_t command = 0;
  int32_t data = 0;  // the record's position
  std::string tooltip;
  platform::CodePage tooltipCodePage = platform::CodePage::Gbk;
};

inline constexpr CColour kTooltipBackground{255, 255, 225};

// The buttons of a toolbar, with their place in the row.
class CToolBarModel {
 public:
  static constexpr int32_t kButtonWidth = 23;
  static constexpr int32_t kSeparatorWidth = 8;
  static constexpr int32_t kHeight = 22;
  static constexpr int32_t kImageWidth = 16;
  static constexpr int32_t kImageHeight = 15;

  // One button per record in order: separators, valid records; others are skipped.
  void Build(const std::vector<CToolBarRecord>& records);

  const std::vector<CToolBarButton>& Buttons() const { return buttons_; }
  // Left edge of button i in the row, and its width.
  int32_t ButtonLeft(size_t index) const;
  int32_t ButtonWidth(size_t index) const;
  // The button under a point of the bar, or -1 (separators included: they have no command).
  int32_t HitTest(int32_t x, int32_t y) const;
  // The tooltip for a point: the button's text, empty for a separator or nothing.
  std::string TooltipAt(int32_t x, int32_t y) const;
  // A click at the point: WM_COMMAND with the button's command goes to `parent`; false when no
  // button is there.
  bool Click(HWND parent, int32_t x, int32_t y) const;

  // A button by its command; every button starts enabled.
  void EnableButton(int32_t command, bool enabled);
  bool IsButtonEnabled(int32_t command) const;

  // Where a button's image lies in the bar.
  int32_t ImageLeft(size_t index) const;
  static constexpr int32_t kImageTop = (kHeight - kImageHeight) / 2;
  // The bar `width` pixels wide with its top-left corner at (left, top): the face, each button's
  // image from `images` (by its image index; none drawn when the index is outside), an etched
  // line for a separator, and a raised frame around the button `hot` (-1 for none).
  void Draw(ITextCanvas& canvas, int32_t left, int32_t top, int32_t width,
            const std::vector<CIconImage>& images, int32_t hot) const;
  // The tooltip of the button under the bar point (x, y), drawn below the pointer: a frame
  // around the text in its code page. False (nothing drawn) over a separator or no button.
  bool DrawTooltip(ITextCanvas& canvas, int32_t left, int32_t top, int32_t x, int32_t y) const;

 private:
  std::vector<CToolBarButton> buttons_;
  std::vector<int32_t> disabled_;
};

class CToolBarWnd {
 public:
  static constexpr int32_t kRecordCount = 11;
  static constexpr int32_t kBitmapResource = 213;
  virtual ~CToolBarWnd() = default;

  // Fills the 11 records and builds the buttons; `parent` receives the commands.
  bool Create(HWND parent, HINSTANCE instance);

  const std::vector<CToolBarRecord>& Records() const { return records_; }
  const CToolBarModel& Model() const { return model_; }
  HWND Parent() const { return parent_; }
  CToolBarModel& Model() { return model_; }
  // The bar drawn with the debugger's toolbar bitmap.
  void Draw(ITextCanvas& canvas, int32_t left, int32_t top, int32_t width, int32_t hot) const {
    model_.Draw(canvas, left, top, width, ToolBarBitmap(kBitmapResource), hot);
  }

 private:
  std::vector<CToolBarRecord> records_;
  CToolBarModel model_;
  HWND parent_ = nullptr;
};

}  // namespace xvanalysis
