/*
 * Keeps the search texts and steps the globals window's selection to the next row whose name
 * contains the edit text. LoadHistory fills the sorted list and the edit field. Search works from
 * the edit field, and on a match OnFound puts the text at the top of the list and selects the row.
 * SaveHistory writes the list in its current order, so a text just found lands in the first value
 * and is the edit text at the next load.
 */
#include "debugger/variables/search_dialog.h"

#include <algorithm>

#include "debugger/variables/var_document.h"
#include "debugger/variables/var_list_windows.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "platform/notice.h"
#include "platform/settings_store.h"

namespace xvvariable {

namespace {

namespace settings = platform::settings;

std::string ValueName(int32_t i) {
  return FormatToString("Search%02d", i);
}

}  // namespace

std::string CSearchDlg::CutText(const std::string& text) {
  return CInputDlg::CutText(text, kMaxText);
}

void CSearchDlg::AddSorted(std::string text) {
  // The list must be sorted already, which holds while LoadHistory builds it from empty. An equal
  // text goes after the ones present.
  items_.insert(std::upper_bound(items_.begin(), items_.end(), text), std::move(text));
}

void CSearchDlg::LoadHistory() {
  items_.clear();
  for (int32_t i = 0; i < kHistoryCount; ++i) {
    const auto stored = settings::ReadString(settings::Root::CurrentUser, kSettingsKey, ValueName(i));
    if (!stored || stored->empty()) continue;
    // Converted before the cut, because the limit counts bytes of engine text and not of UTF-8.
    std::string text = CutText(common::TextFromUtf8(*stored));
    if (text.empty()) continue;
    if (i == 0) edit_ = text;
    AddSorted(std::move(text));
  }
}

void CSearchDlg::SaveHistory() const {
  for (int32_t i = 0; i < kHistoryCount; ++i) {
    // Empty texts overwrite the values a longer history left behind, and LoadHistory skips them.
    const std::string text = size_t(i) < items_.size() ? common::TextToUtf8(items_[size_t(i)]) : "";
    settings::WriteString(settings::Root::CurrentUser, kSettingsKey, ValueName(i), text);
  }
}

bool CSearchDlg::GetItemText(int32_t index, std::string& text) const {
  if (index < 0 || size_t(index) >= items_.size()) return false;
  text = items_[size_t(index)];
  return true;
}

bool CSearchDlg::OnCommand(uint32_t command) {
  switch (command) {
    case kUpCommand: Search(true); return true;
    case kDownCommand: Search(false); return true;
    case kCancelCommand: SaveHistory(); return false;
    default: return true;
  }
}

int32_t CSearchDlg::Search(bool upward) {
  const std::string text = edit_;
  if (text.empty() || document_ == nullptr || globals_ == nullptr) return -1;
  const int32_t n = int32_t(document_->GetShownGlobals().size());
  const int32_t s = globals_->selectedRow;
  // A row without a name never matches; the comparison is by bytes and case-sensitive.
  auto matches = [&](int32_t row) {
    const char* name = document_->GetGlobalNameText(globals_->GlobalOfRow(row));
    return name != nullptr && std::string_view(name).find(text) != std::string_view::npos;
  };
  if (upward) {
    // Wraps only at the start: from row 0, or with no selection (-1), the search begins at the
    // last row, while from row 5 it covers 4 to 0 and stops. The min below keeps a selection past
    // the end of a shortened list in range.
    int32_t start = s - 1;
    if (start < 0) start = n - 1;
    for (int32_t row = std::min(start, n - 1); row >= 0; --row) {
      if (matches(row)) {
        OnFound(text, row);
        return row;
      }
    }
  } else {
    // Never wraps: from the last row nothing is tried and the end message comes at once. A
    // selection of -1 starts at row 0.
    for (int32_t row = std::max(s + 1, 0); row < n; ++row) {
      if (matches(row)) {
        OnFound(text, row);
        return row;
      }
    }
  }
  platform::NoticeRequest notice;
  notice.caption_utf8 = "検索";
  notice.text_utf8 = "検索終了しました";
  notice.buttons = {platform::NoticeButton::Ok};
  platform::ShowNotice(notice);
  return -1;
}

// Needs globals_ to be set, which Search checks first. Removing the equal text before inserting
// keeps a repeated search from taking two places; a new text on a full list makes 17 and the last
// one is dropped.
void CSearchDlg::OnFound(const std::string& text, int32_t row) {
  const auto it = std::find(items_.begin(), items_.end(), text);
  if (it != items_.end()) items_.erase(it);
  items_.insert(items_.begin(), text);
  edit_ = text;
  if (items_.size() > size_t(kHistoryCount)) items_.erase(items_.begin() + kHistoryCount);
  globals_->JumpToRow(row);
}

}  // namespace xvvariable
