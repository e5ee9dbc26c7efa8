// The page view, the right pane of the variable viewer: one VM page on screen (a call's local
// page, an array, a struct or a delegate) with a title path above it, and a history of the pages
// walked through. Selecting a row that holds a page opens it here; a right click goes back; the
// up and down keys step through the elements of the array whose element is on screen.
//
// The history keeps page numbers only: a page the VM frees and gives out again shows its new
// content. The global page, string pages and empty entries are never shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/variables/var_wnd.h"

namespace xvvariable {

class CStatusBar;

class CFreeVarWnd : public CVarWnd {
 public:
  struct HistoryEntry {
    int32_t page = -1;
    int32_t selectedRow = -1;
    int32_t topRow = 0;
    std::string title;
  };
  static constexpr int32_t kDelegateColumns = 20;

  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override;
  int32_t DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) override;
  bool SelectRow(int32_t row) override;
  bool ActivateRow(HWND window, int32_t row) override;
  bool OnRowRightClick(int32_t row) override;
  void UpdateColumnWidths() override;
  bool GetRowValue(int32_t row, int32_t& type, int32_t& value) override;
  bool SetRowValue(int32_t row, int32_t value) override;
  // Takes an item index (row - 2), or a negative index as it stands.
  void JumpToRow(int32_t item) override;
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  void ShowPage(int32_t page, const std::string& title, bool newHistory);
  void Back();
  bool StepSibling(int32_t delta);
  std::string GetTitlePath() const;
  // Member entries of a struct page hidden among the first n: the extra entry after each
  // reference to an int, float or bool.
  int32_t CountHiddenMembers(int32_t page, int32_t n);

  const std::vector<HistoryEntry>& History() const { return history_; }

  CStatusBar* statusBar = nullptr;
  int32_t localTypeWidth = 0, localNameWidth = 0, localValueWidth = 0;
  int32_t structTypeWidth = 0, structNameWidth = 0, structValueWidth = 0;
  int32_t arrayValueWidth = 0;

 private:
  int32_t CurrentPage() const { return history_.empty() ? -1 : history_.back().page; }
  int32_t CurrentKind();
  // The item (variable, element, member entry or delegate entry) of a row; -1 for rows 0 and 1.
  int32_t ItemOfRow(int32_t row);
  // The declared type of the item; false when the item does not exist.
  bool ItemType(int32_t item, int32_t& type);
  void UpdateStatus();

  std::vector<HistoryEntry> history_;
  // The string slots of the page on screen, for the width key; kept per page and slot count.
  std::vector<int32_t> stringSlots_;
  int32_t stringSlotsPage_ = -1, stringSlotsCount_ = -1;
  CWidthKey widthKey_;
};

}  // namespace xvvariable
