// The toolbars' records, buttons and hit tests.
#include "debugger/framework/tool_bar.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "platform/window.h"

namespace xvanalysis {

// Paints the status bar, and turns toolbar records into a row of buttons that can be drawn, hit
// and clicked. CToolBarWnd::Create fills the records and hands them to Build, which copies them
// into the model's buttons. Drawing, hit tests and tooltips all measure the row with ButtonWidth,
// so a button is hit where it is drawn. The disabled state is kept apart from the buttons, as a
// list of command numbers.
void CStatusWnd::Draw(ITextCanvas& canvas, int32_t left, int32_t top, int32_t width) const {
  canvas.FillRect(left, top, left + width, top + kHeight, kButtonFace);
  canvas.FillRect(left, top, left + width, top + 1, kButtonShadow);
  canvas.DrawTextIn(left + 4, top + 2, text_, kTextCodePage, kTextBlack);
}

// Skipped records close up, so a button's index can differ from its record's position, which data
// keeps: a separator, an unset record and a valid one give two buttons with data 0 and 2. Disabled
// commands survive a rebuild.
void CToolBarModel::Build(const std::vector<CToolBarRecord>& records) {
  buttons_.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    const CToolBarRecord& r = records[i];
    // Tested before valid, because a separator record may leave valid false, as CToolBarWnd's do.
    if (r.separator) {
      buttons_.push_back({true, 0, 0, int32_t(i), "", platform::CodePage::Gbk});
    } else if (r.valid) {
      buttons_.push_back({false, r.bitmap, r.command, int32_t(i), r.tooltip, r.tooltipCodePage});
    }
  }
}

int32_t CToolBarModel::ButtonWidth(size_t index) const {
  return buttons_[index].separator ? kSeparatorWidth : kButtonWidth;
}

// An index past the end gives the width of the whole row. With a separator first, button 2 starts
// at 8 + 23 = 31.
int32_t CToolBarModel::ButtonLeft(size_t index) const {
  int32_t x = 0;
  for (size_t i = 0; i < index && i < buttons_.size(); ++i) x += ButtonWidth(i);
  return x;
}

int32_t CToolBarModel::HitTest(int32_t x, int32_t y) const {
  if (y < 0 || y >= kHeight || x < 0) return -1;
  int32_t left = 0;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int32_t width = ButtonWidth(i);
    // Earlier buttons are ruled out by now, so the right edge alone decides, and it belongs to the
    // next button: after a leading separator, x = 30 hits button 1 and x = 31 button 2.
    if (x < left + width) return int32_t(i);
    left += width;
  }
  return -1;
}

std::string CToolBarModel::TooltipAt(int32_t x, int32_t y) const {
  const int32_t hit = HitTest(x, y);
  return hit < 0 ? std::string() : buttons_[size_t(hit)].tooltip;
}

bool CToolBarModel::Click(HWND parent, int32_t x, int32_t y) const {
  const int32_t hit = HitTest(x, y);
  if (hit < 0 || buttons_[size_t(hit)].separator) return false;
  // SendMessage returns only after the parent has handled the command. A number such as 42003 fits
  // the low word, so the notification code in the high word is 0.
  platform::SendMessage(parent, platform::WM_COMMAND, WPARAM(uint32_t(buttons_[size_t(hit)].command)),
                        0);
  return true;
}

void CToolBarModel::EnableButton(int32_t command, bool enabled) {
  // Removing first keeps a command in the list at most once, however often it is disabled.
  disabled_.erase(std::remove(disabled_.begin(), disabled_.end(), command), disabled_.end());
  if (!enabled) disabled_.push_back(command);
}

bool CToolBarModel::IsButtonEnabled(int32_t command) const {
  return std::find(disabled_.begin(), disabled_.end(), command) == disabled_.end();
}

int32_t CToolBarModel::ImageLeft(size_t index) const {
  return ButtonLeft(index) + (kButtonWidth - kImageWidth) / 2;
}

void CToolBarModel::Draw(ITextCanvas& canvas, int32_t left, int32_t top, int32_t width,
                         const std::vector<CIconImage>& images, int32_t hot) const {
  canvas.FillRect(left, top, left + width, top + kHeight, kButtonFace);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const CToolBarButton& button = buttons_[i];
    const int32_t x = left + ButtonLeft(i);
    // Left edges only grow, so the remaining buttons lie outside too. A button that starts inside
    // is drawn whole, even past the width.
    if (x >= left + width) break;
    if (button.separator) {
      // The flat style's etched line in the middle of the gap.
      const int32_t middle = x + kSeparatorWidth / 2 - 1;
      canvas.FillRect(middle, top + 2, middle + 1, top + kHeight - 2, kButtonShadow);
      canvas.FillRect(middle + 1, top + 2, middle + 2, top + kHeight - 2, kWhite);
      continue;
    }
    if (int32_t(i) == hot && IsButtonEnabled(button.command)) {
      const int32_t r = x + kButtonWidth, b = top + kHeight;
      canvas.FillRect(x, top, r, top + 1, kWhite);
      canvas.FillRect(x, top, x + 1, b, kWhite);
      // Drawn after the white edges, so the shadow takes the corners they share.
      canvas.FillRect(x, b - 1, r, b, kButtonShadow);
      canvas.FillRect(r - 1, top, r, b, kButtonShadow);
    }
    if (button.image < 0 || size_t(button.image) >= images.size()) continue;
    const CIconImage& image = images[size_t(button.image)];
    if (IsButtonEnabled(button.command)) {
      canvas.DrawImage(left + ImageLeft(i), top + kImageTop, image);
    } else {
      canvas.DrawImage(left + ImageLeft(i), top + kImageTop, image.Greyed());
    }
  }
}

bool CToolBarModel::DrawTooltip(ITextCanvas& canvas, int32_t left, int32_t top, int32_t x,
                                int32_t y) const {
  const int32_t hit = HitTest(x, y);
  if (hit < 0 || buttons_[size_t(hit)].separator || buttons_[size_t(hit)].tooltip.empty())
    return false;
  const CToolBarButton& button = buttons_[size_t(hit)];
  // Cells of the text in its own code page: 932 has single-byte half-width katakana.
  const int32_t cells = CellCount(button.tooltip, button.tooltipCodePage);
  const int32_t boxLeft = left + x, boxTop = top + y + 20;
  const int32_t boxRight = boxLeft + cells * 8 + 8, boxBottom = boxTop + 16 + 4;
  // The black box shows only as a one-pixel frame around the inner fill. A text of four cells gets
  // a box 4 * 8 + 8 = 40 pixels wide.
  canvas.FillRect(boxLeft, boxTop, boxRight, boxBottom, kTextBlack);
  canvas.FillRect(boxLeft + 1, boxTop + 1, boxRight - 1, boxBottom - 1, kTooltipBackground);
  canvas.DrawTextIn(boxLeft + 4, boxTop + 2, button.tooltip, button.tooltipCodePage, kTextBlack);
  return true;
}

bool CToolBarWnd::Create(HWND parent, HINSTANCE) {
  parent_ = parent;
  records_.assign(kRecordCount, CToolBarRecord{});
  // The debugger's texts are Japanese, code page 932: half-width katakana exist only there.
  struct Row {
    int32_t position, command, image;
    const char* tooltip;  // UTF-8
  };
  static const Row rows[] = {
      {1, 42003, 0, "一時停止"},
      {2, 42004, 1, "再開"},
      {3, 42005, 2, "ｽﾃｯﾌﾟ"},
      {4, 42006, 3, "1行ｽﾃｯﾌﾟ"},
      {5, 42007, 4, "1行ｽﾃｯﾌﾟ(System無視)"},
      {6, 42008, 5, "関数終了まで実行"},
      {7, 42009, 6, "次の行まで実行"},
      {9, 42011, 8, "ﾌﾞﾚｰｸﾎﾟｲﾝﾄの挿入/削除"},
      {10, 42012, 9, "全てのﾌﾞﾚｰｸﾎﾟｲﾝﾄの削除"},
  };
  records_[0].separator = true;
  records_[8].separator = true;
  for (const Row& row : rows) {
    // The position is used unchecked, so it must stay below kRecordCount; at 0 or 8 the button
    // would be lost, since Build tests the separator first.
    CToolBarRecord& r = records_[size_t(row.position)];
    r.valid = true;
    r.bitmap = row.image;
    r.command = row.command;
    r.tooltip = common::TextFromUtf8Cp932(row.tooltip);
    r.tooltipCodePage = platform::CodePage::ShiftJis;
  }
  // Comes last because the model copies the records: later changes to records_ do not reach the
  // buttons.
  model_.Build(records_);
  return true;
}

}  // namespace xvanalysis
