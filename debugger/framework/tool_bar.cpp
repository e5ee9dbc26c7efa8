// The toolbars' records, buttons and hit tests.
#include "debugger/framework/tool_bar.h"

#include "foundation/engine_text.h"
#include "platform/window.h"

namespace xvanalysis {

void CToolBarModel::Build(const std::vector<CToolBarRecord>& records) {
  buttons_.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    const CToolBarRecord& r = records[i];
    if (r.separator) {
      buttons_.push_back({true, 0, 0, int32_t(i), ""});
    } else if (r.valid) {
      buttons_.push_back({false, r.bitmap, r.command, int32_t(i), r.tooltip});
    }
  }
}

int32_t CToolBarModel::ButtonWidth(size_t index) const {
  return buttons_[index].separator ? kSeparatorWidth : kButtonWidth;
}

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
  platform::SendMessage(parent, platform::WM_COMMAND, WPARAM(uint32_t(buttons_[size_t(hit)].command)),
                        0);
  return true;
}

bool CToolBarWnd::Create(HWND parent, HINSTANCE) {
  parent_ = parent;
  records_.assign(kRecordCount, CToolBarRecord{});
  struct Row {
    int32_t position, command, image;
    const char* tooltip;  // UTF-8
    bool halfWidth;       // holds half-width katakana: code page 932
  };
  static const Row rows[] = {
      {1, 42003, 0, "一時停止", false},
      {2, 42004, 1, "再開", false},
      {3, 42005, 2, "ｽﾃｯﾌﾟ", true},
      {4, 42006, 3, "1行ｽﾃｯﾌﾟ", true},
      {5, 42007, 4, "1行ｽﾃｯﾌﾟ(System無視)", true},
      {6, 42008, 5, "関数終了まで実行", false},
      {7, 42009, 6, "次の行まで実行", false},
      {9, 42011, 8, "ﾌﾞﾚｰｸﾎﾟｲﾝﾄの挿入/削除", true},
      {10, 42012, 9, "全てのﾌﾞﾚｰｸﾎﾟｲﾝﾄの削除", true},
  };
  records_[0].separator = true;
  records_[8].separator = true;
  for (const Row& row : rows) {
    CToolBarRecord& r = records_[size_t(row.position)];
    r.valid = true;
    r.bitmap = row.image;
    r.command = row.command;
    r.tooltip = row.halfWidth ? common::TextFromUtf8Cp932(row.tooltip)
                              : common::TextFromUtf8(row.tooltip);
  }
  model_.Build(records_);
  return true;
}

}  // namespace xvanalysis
