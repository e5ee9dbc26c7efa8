// The page view: its rows per page kind, the walk through the object graph and its history.
#include "debugger/variables/free_var_wnd.h"

#include <algorithm>
#include <cstdio>

#include "debugger/variables/var_document.h"
#include "debugger/variables/viewer_bars.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

constexpr uint32_t kPageKeyUp = 0x26;
constexpr uint32_t kPageKeyDown = 0x28;

// The page kinds this view has rows for: 1 holds the variables of a function, 3 an array, 4 the
// members of a struct and 5 delegate entries. ShowPage refuses the others.
bool IsShownKind(int32_t kind) {
  return kind == 1 || kind == 3 || kind == 4 || kind == 5;
}

// Members of these types take two entries in the member list. The second one gets no row, so rows
// and member indexes drift apart after it.
bool IsHiddenFollower(int32_t type) {
  return type == 18 || type == 19 || type == 51;
}

// Pads the number to six places, so the values behind it line up: 12 gives "[    12]", eight
// characters.
std::string IndexText(int32_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "[%6d]", index);
  return buffer;
}

}  // namespace

// The -1 for an empty history or a missing document matches no case, so the switches on the kind
// end in their default.
int32_t CFreeVarWnd::CurrentKind() {
  if (history_.empty() || document == nullptr) return -1;
  return document->GetPageKind(CurrentPage());
}

// Counts the second entries hidden before the first `n` visible members. `j` runs over visible
// members, and adding the count so far gives the real member index. With types 10, 18, the second
// entry of 18, then 11, the indexes visited are 0, 1 and 3.
int32_t CFreeVarWnd::CountHiddenMembers(int32_t page, int32_t n) {
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    // Starts at -1 in each round, so a lookup that sets nothing is not counted as a hidden entry.
    int32_t type = -1;
    document->GetMemberType(page, j + count, type);
    if (IsHiddenFollower(type)) ++count;
  }
  return count;
}

// Rows 0 and 1 are the title and the dividing line, so items start at row 2. In a struct with
// member types 10, 18, its second entry and 11, row 4 is the third visible member: 4 - 2 = 2, plus
// one hidden entry, gives member 3.
int32_t CFreeVarWnd::ItemOfRow(int32_t row) {
  if (row < 2) return -1;
  int32_t item = row - 2;
  if (CurrentKind() == 4) item += CountHiddenMembers(CurrentPage(), row - 2);
  return item;
}

// Checks the item against the count for the page kind before asking for its type. Delegate pages
// end in the default and return false, so callers that support them must treat kind 5 before
// calling this.
bool CFreeVarWnd::ItemType(int32_t item, int32_t& type) {
  const int32_t page = CurrentPage();
  type = -1;
  if (item < 0) return false;
  switch (CurrentKind()) {
    case 1:
      if (item >= document->GetFunctionVarCount(page)) return false;
      return document->GetFunctionVarType(page, item, type) && type != -1;
    case 3:
      if (item >= document->GetSlotCount(page)) return false;
      return document->GetArrayElementType(page, type);
    case 4:
      if (item >= document->GetMemberCount(page)) return false;
      return document->GetMemberType(page, item, type) && type != -1;
    default: return false;
  }
}

int32_t CFreeVarWnd::GetLineCount() {
  const int32_t page = CurrentPage();
  switch (CurrentKind()) {
    case 1: return std::max(document->GetFunctionVarCount(page), 0) + 2;
    case 3: return document->GetSlotCount(page) + 2;
    case 4: {
      const int32_t n = document->GetMemberCount(page);
      // The second entries are taken off the member count: 4 entries with one hidden give 3 rows,
      // plus the 2 heading rows.
      return n - CountHiddenMembers(page, n) + 2;
    }
    case 5: return document->GetDelegateCount(page) + 2;
    default: return 0;
  }
}

// Works with the widths last measured by UpdateColumnWidths, which is why ShowPage measures before
// it refreshes.
int32_t CFreeVarWnd::GetMaxColumns() {
  switch (CurrentKind()) {
    case 1: return localTypeWidth + localNameWidth + localValueWidth + 4;
    case 3: return arrayValueWidth + 11;
    case 4: return structTypeWidth + structNameWidth + structValueWidth + 4;
    case 5: return kDelegateColumns;
    default: return 0;
  }
}

// Measures the columns only when needed, in two steps. The list of string slots is rebuilt when
// the page or its slot count changes, and the key then decides whether the content differs enough
// to measure again. Delegate pages return at once because their width is fixed.
void CFreeVarWnd::UpdateColumnWidths() {
  const int32_t page = CurrentPage();
  const int32_t kind = CurrentKind();
  if (kind != 1 && kind != 3 && kind != 4) return;
  const int32_t slots = document->GetSlotCount(page);
  // The slot count is compared as well as the page number, so a page whose size changed gets a new
  // list.
  if (page != stringSlotsPage_ || slots != stringSlotsCount_) {
    stringSlotsPage_ = page;
    stringSlotsCount_ = slots;
    // A slot of type 12 holds the page number of its string, not the text. These slots are listed
    // so that the change test can take the strings into account.
    stringSlots_.clear();
    int32_t type = -1;
    if (kind == 3) {
      // One element type for the whole array.
      if (document->GetArrayElementType(page, type) && type == 12) {
        for (int32_t i = 0; i < slots; ++i) stringSlots_.push_back(i);
      }
    } else {
      for (int32_t i = 0; i < slots; ++i) {
        if (ItemType(i, type) && type == 12) stringSlots_.push_back(i);
      }
    }
    // The key belongs to the list just replaced, so it is reset along with it.
    widthKey_.Reset();
  }
  if (!widthKey_.Changed(*document, page, stringSlots_, kind)) return;
  switch (kind) {
    case 1: {
      const int32_t n = document->GetFunctionVarCount(page);
      localTypeWidth = document->GetFunctionVarTypeWidth(page, n);
      localNameWidth = document->GetFunctionVarNameWidth(page, n);
      localValueWidth = document->GetFunctionVarValueWidth(page, n);
      break;
    }
    case 3: arrayValueWidth = document->GetArrayValueWidth(page); break;
    case 4: {
      const int32_t n = document->GetMemberCount(page);
      structTypeWidth = document->GetMemberTypeWidth(page, n);
      structValueWidth = document->GetMemberValueWidth(page, n);
      structNameWidth = document->GetMemberNameWidth(page);
      break;
    }
    default: break;
  }
}

// Returns the length of the row in columns, 0 when there is nothing to show. The columns use the
// widths from UpdateColumnWidths, so the names and values of all rows start at the same place.
int32_t CFreeVarWnd::DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) {
  if (history_.empty()) return 0;
  if (row == 0) return DrawColoured(canvas, x, y, GetTitlePath(), xvanalysis::kTextBlack);
  if (row == 1) {
    canvas.FillRect(0, y, ClientWidth(), y + RowHeight(), xvanalysis::kWhite);
    const int32_t line = y + RowHeight() / 2 - 1;
    canvas.FillRect(0, line, ClientWidth(), line + 1, kEditColour);
    // The line crosses the whole client area, so its reported length lies just past the last
    // column visible at the current scroll position.
    return ColumnsPerPage() + horizontal_.pos + 1;
  }
  const int32_t page = CurrentPage();
  const int32_t item = ItemOfRow(row);
  // Keeps the start of the row for the marker, since `x` moves on as the pieces are drawn.
  const int32_t x0 = x;
  std::string text;
  int32_t length = 0;
  switch (CurrentKind()) {
    case 1: {
      int32_t type = -1;
      std::string name;
      if (!document->GetFunctionVarTypeText(page, item, text)) return 0;
      length += DrawPadded(canvas, x, y, text, kTypeTextColour, localTypeWidth);
      if (!document->GetFunctionVarName(page, item, name)) return 0;
      length += DrawName(canvas, x, y, name, localNameWidth);
      length += DrawSeparator(canvas, x, y);
      if (!document->GetFunctionVarValueText(page, item, text)) return 0;
      document->GetFunctionVarType(page, item, type);
      length += DrawColoured(canvas, x, y, text, GetTypeColor(type));
      DrawRowMarker(canvas, x0, y, length, row, -1);
      return length;
    }
    case 4: {
      int32_t type = -1;
      std::string name;
      if (!document->GetMemberTypeText(page, item, text)) return 0;
      length += DrawPadded(canvas, x, y, text, kTypeTextColour, structTypeWidth);
      if (!document->GetMemberName(page, item, name)) return 0;
      length += DrawName(canvas, x, y, name, structNameWidth);
      length += DrawSeparator(canvas, x, y);
      if (!document->GetMemberValueText(page, item, text)) return 0;
      document->GetMemberType(page, item, type);
      length += DrawColoured(canvas, x, y, text, GetTypeColor(type));
      DrawRowMarker(canvas, x0, y, length, row, type);
      return length;
    }
    case 3: {
      length += DrawColoured(canvas, x, y, IndexText(item), kTypeTextColour);
      length += DrawSeparator(canvas, x, y);
      int32_t type = -1;
      if (!document->GetArrayValueText(page, item, text) ||
          !document->GetArrayElementType(page, type)) {
        return 0;
      }
      length += DrawColoured(canvas, x, y, text, GetTypeColor(type));
      DrawRowMarker(canvas, x0, y, length, row, type);
      return length;
    }
    case 5: {
      length += DrawColoured(canvas, x, y, IndexText(item), kTypeTextColour);
      length += DrawSeparator(canvas, x, y);
      if (!document->GetDelegateText(page, item, text)) return 0;
      length += DrawColoured(canvas, x, y, text, xvanalysis::kTextBlack);
      DrawPlainMarker(canvas, x0, y, length, row);
      return length;
    }
    default: return 0;
  }
}

// Does one of two things. A row with an editable type just becomes the selected row; a row of
// another type opens the page it refers to as the next step of the history. Delegate rows open
// their object. A false result means the row has no item, which StepSibling uses to notice the end
// of an array.
bool CFreeVarWnd::SelectRow(int32_t row) {
  if (history_.empty() || document == nullptr || row < 2) return false;
  const int32_t page = CurrentPage();
  const int32_t kind = CurrentKind();
  const int32_t item = ItemOfRow(row);
  if (kind == 5) {
    int32_t object = -1;
    std::string text;
    if (item >= document->GetDelegateCount(page) ||
        !document->GetDelegateObject(page, item, object)) {
      return false;
    }
    document->GetDelegateText(page, item, text);
    ShowPage(object, "." + text, false);
    return true;
  }
  int32_t type = -1;
  if (!ItemType(item, type)) return false;
  // Stored before another page is opened, because Back and StepSibling read the row and the scroll
  // position from this entry.
  history_.back().selectedRow = row;
  history_.back().topRow = vertical_.pos;
  if (!IsNotEditableType(type)) {
    selectedRow = row;
    return true;
  }
  // For these types the slot's value is the number of the page to open.
  int32_t value = -1;
  if (!document->GetPageValue(page, item, value)) return false;
  std::string title;
  // Makes the piece of the path this step adds: "[3]" for an array element, ".name" for a variable
  // or member.
  if (kind == 3) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%d]", item);
    title = buffer;
  } else {
    std::string name;
    if (kind == 1) {
      document->GetFunctionVarName(page, item, name);
    } else {
      document->GetMemberName(page, item, name);
    }
    title = "." + name;
  }
  ShowPage(value, title, false);
  return true;
}

// Opens the editor for editable types only. Delegate rows and rows that refer to a page report
// success without an edit.
bool CFreeVarWnd::ActivateRow(HWND window, int32_t row) {
  if (history_.empty() || document == nullptr) return false;
  if (CurrentKind() == 5) return true;
  int32_t type = -1;
  if (!ItemType(ItemOfRow(row), type)) return false;
  if (!IsNotEditableType(type)) EditValue(window, row);
  return true;
}

bool CFreeVarWnd::OnRowRightClick(int32_t) {
  // The first page of the history stays, so going back needs at least two entries.
  if (history_.size() < 2) return false;
  Back();
  return true;
}

bool CFreeVarWnd::GetRowValue(int32_t row, int32_t& type, int32_t& value) {
  if (history_.empty() || document == nullptr || CurrentKind() == 5) return false;
  const int32_t item = ItemOfRow(row);
  if (!ItemType(item, type)) return false;
  return document->GetPageValue(CurrentPage(), item, value);
}

// Uses the same row-to-item mapping as GetRowValue and DrawLine. Writing by row number alone would
// hit the wrong slot in a struct once a hidden second entry lies above the row.
bool CFreeVarWnd::SetRowValue(int32_t row, int32_t value) {
  if (history_.empty() || document == nullptr || CurrentKind() == 5) return false;
  const int32_t item = ItemOfRow(row);
  int32_t type = -1;
  if (!ItemType(item, type)) return false;
  return document->SetPageValue(CurrentPage(), item, value);
}

void CFreeVarWnd::JumpToRow(int32_t item) {
  // Adds the two heading rows, so item 0 is row 2. A negative item is kept as it is, and SelectRow
  // refuses it.
  selectedRow = item < 0 ? item : item + 2;
  SelectRow(selectedRow);
  ScrollToLine(selectedRow, true);
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    platform::UpdateWindow(handle_);
  }
}

// Both keys count as handled even when there is no neighbour to step to, so the base class does
// not see them.
LRESULT CFreeVarWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (wParam == kPageKeyUp) {
    StepSibling(-1);
    return 0;
  }
  if (wParam == kPageKeyDown) {
    StepSibling(+1);
    return 0;
  }
  return CVarWnd::OnKeyDown(hwnd, wParam, lParam);
}

void CFreeVarWnd::ShowPage(int32_t page, const std::string& title, bool newHistory) {
  // Opening the page already on top changes nothing, so its title and selection stay and no
  // duplicate step enters the history.
  if (!history_.empty() && history_.back().page == page) return;
  selectedRow = -1;
  if (document == nullptr || !IsShownKind(document->GetPageKind(page))) return;
  // The old path is dropped only after the new page has passed the kind test, so a refused page
  // leaves the history intact.
  if (newHistory) history_.clear();
  history_.push_back({page, -1, 0, title});
  // Runs after the push because it measures the page on top of the history, and before the refresh
  // so that the new widths are in place.
  UpdateColumnWidths();
  Refresh();
  UpdateStatus();
}

// Removes the top page and restores the row and scroll position its predecessor stored in
// SelectRow. It can empty the history, after which DrawLine draws nothing.
void CFreeVarWnd::Back() {
  if (history_.empty()) return;
  history_.pop_back();
  if (history_.empty()) {
    selectedRow = -1;
  } else {
    selectedRow = history_.back().selectedRow;
    if (history_.back().topRow >= 0) ScrollToLine(history_.back().topRow, false);
  }
  Refresh();
  UpdateStatus();
}

// Moves from one array element's page to its neighbour's, so the page below the top must be an
// array. The element's page is popped first, which makes the array current and gives SelectRow the
// right rows. From "[4]", stored as row 6, a step of +1 selects row 7 and opens "[5]".
bool CFreeVarWnd::StepSibling(int32_t delta) {
  if (history_.size() < 2 || document == nullptr) return false;
  if (document->GetPageKind(history_[history_.size() - 2].page) != 3) return false;
  history_.pop_back();
  const int32_t row = history_.back().selectedRow;
  // Past either end the step fails and the original row is selected again, which reopens the page
  // just popped. From row 2 a step of -1 gives row 1, which SelectRow refuses.
  if (!SelectRow(row + delta)) SelectRow(row);
  Refresh();
  return true;
}

// Joins the pieces stored by ShowPage from the first page to the current one, for example "a",
// ".b" and "[3]" to "a.b[3]". Going back shortens the path by itself.
std::string CFreeVarWnd::GetTitlePath() const {
  std::string path;
  for (const HistoryEntry& entry : history_) path += entry.title;
  return path;
}

void CFreeVarWnd::UpdateStatus() {
  // The status bar is optional; without one the path still appears in row 0.
  if (statusBar == nullptr) return;
  statusBar->object = GetTitlePath();
  statusBar->Update();
}

}  // namespace xvvariable
