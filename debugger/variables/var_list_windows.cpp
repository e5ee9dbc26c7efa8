// The four list windows: rows, selection, editing and widths, all asked of the document on demand.
#include "debugger/variables/var_list_windows.h"

#include <algorithm>
#include <cstdio>

#include "debugger/variables/free_var_wnd.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"

namespace xvvariable {

namespace {

// Each window maps a row to a page, global, variable or call, draws it in coloured columns and
// opens the page it refers to in the page view. UpdateColumnWidths stores widths that DrawLine and
// GetMaxColumns use later, so it has to run first for the columns to line up. The DrawLine methods
// use the document without a null test and rely on GetLineCount giving 0 rows when there is none.
// GetRowValue and SetRowValue take an item number: a page in the root list, a global index in the
// globals list, a row in the current function's list.
constexpr CColour kRefCountColour{128, 192, 128};
constexpr CColour kFrameColour{138, 46, 71};

}  // namespace

// ---- CRootVarWnd ----

const std::string& CRootVarWnd::Caption() {
  return ENGINE_TEXT_932("ﾙｰﾄ");
}

int32_t CRootVarWnd::GetLineCount() {
  return document != nullptr ? document->GetNumofPage() : 0;
}

// Builds the text of each page table entry on each call; no width key is kept here as in the
// globals list.
void CRootVarWnd::UpdateColumnWidths() {
  if (document != nullptr) pageTextWidth = document->GetPageTextWidth(GetLineCount());
}

int32_t CRootVarWnd::DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) {
  const int32_t x0 = x;
  char buffer[32];
  // These 9 characters, the space and the 11 of "(%9d)" make the 21 that GetMaxColumns adds to
  // pageTextWidth.
  std::snprintf(buffer, sizeof buffer, "%6d : ", row);
  int32_t length = DrawColoured(canvas, x, y, buffer, xvanalysis::kTextBlack);
  std::string text;
  // GetPageText also answers for an unused entry, with "(empty)", so such a row still gets a
  // reference count column.
  if (document->GetPageText(row, text)) {
    length += DrawPadded(canvas, x, y, text, GetPageKindColor(document->GetPageKind(row)),
                         pageTextWidth);
    length += DrawColoured(canvas, x, y, " ", xvanalysis::kTextBlack);
    std::snprintf(buffer, sizeof buffer, "(%9d)", document->GetPageRefCount(row));
    length += DrawColoured(canvas, x, y, buffer, kRefCountColour);
  }
  // x0 keeps the row's left edge, because x has moved on with the columns by now.
  DrawPlainMarker(canvas, x0, y, length, row);
  return length;
}

bool CRootVarWnd::SelectRow(int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  selectedRow = row;
  std::string title;
  document->GetPageText(row, title);
  if (pageView != nullptr) pageView->ShowPage(row, title, true);
  return true;
}

// Selects first, so a double click on any existing row also opens its page; only a string page
// (kind 2) goes on to the editor.
bool CRootVarWnd::ActivateRow(HWND window, int32_t row) {
  if (!SelectRow(row)) return false;
  if (document->GetPageKind(row) == 2) EditValue(window, row);
  return true;
}

// Presents the page as a string slot: type 12 with the page number as its value. The page's kind
// is not tested here; ActivateRow lets only kind 2 through to EditValue.
bool CRootVarWnd::GetRowValue(int32_t item, int32_t& type, int32_t& value) {
  type = 12;
  value = item;
  return true;
}

// ---- CGlobalVarWnd ----

const std::string& CGlobalVarWnd::Caption() {
  return ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙ");
}

// With shown globals {3, 8}, row 1 gives 8 and row 2 gives -1. The sign test has to come before
// the cast, which would turn a negative row into a huge index.
int32_t CGlobalVarWnd::GlobalOfRow(int32_t row) {
  if (document == nullptr) return -1;
  const auto& shown = document->GetShownGlobals();
  return row >= 0 && size_t(row) < shown.size() ? shown[size_t(row)] : -1;
}

int32_t CGlobalVarWnd::GetLineCount() {
  return document != nullptr ? int32_t(document->GetShownGlobals().size()) : 0;
}

// The widths cover all globals, not only the shown ones, so changing the filter does not shift the
// columns.
int32_t CGlobalVarWnd::GetMaxColumns() {
  if (document == nullptr) return 0;
  int32_t columns = document->GetStoredGlobalNameWidth() + valueWidth + 4;
  if (showTypeNames) columns += document->GetStoredGlobalTypeWidth();
  return columns;
}

void CGlobalVarWnd::UpdateColumnWidths() {
  if (document == nullptr) return;
  const int32_t count = document->GetGlobalCount();
  // knownGlobalCount_ starts at -1, so the first call builds the list even when there are no
  // globals. The key is reset with it because it was made for the old list.
  if (count != knownGlobalCount_) {
    knownGlobalCount_ = count;
    stringGlobals_.clear();
    for (int32_t g = 0; g < count; ++g) {
      if (document->GetGlobalType(g) == 12) stringGlobals_.push_back(g);
    }
    widthKey_.Reset();
  }
  // A string global's slot holds only a page number, so its text can change while the slot does
  // not; that is why the key takes the string globals as well as the global page.
  if (!widthKey_.Changed(*document, document->GetGlobalPage(), stringGlobals_, count)) return;
  valueWidth = document->GetGlobalValueWidth(count);
}

int32_t CGlobalVarWnd::DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) {
  const int32_t global = GlobalOfRow(row);
  const int32_t x0 = x;
  const int32_t type = document->GetGlobalType(global);
  int32_t length = 0;
  int32_t value = 0;
  std::string text;
  if (showTypeNames) {
    // The type text needs the value too: for a struct or array the value is the page that gives
    // the name and rank.
    if (!document->GetGlobalValue(global, value)) return 0;
    document->GetTypeText(type, value, text);
    length += DrawPadded(canvas, x, y, text, kTypeTextColour,
                         document->GetStoredGlobalTypeWidth());
  }
  const char* name = document->GetGlobalNameText(global);
  if (name == nullptr) return 0;
  length += DrawName(canvas, x, y, name, document->GetStoredGlobalNameWidth());
  length += DrawSeparator(canvas, x, y);
  // Read here again because the read above happens only when type names are shown.
  if (!document->GetGlobalValue(global, value)) return 0;
  document->GetValueText(type, value, text);
  length += DrawColoured(canvas, x, y, text, GetTypeColor(type));
  DrawRowMarker(canvas, x0, y, length, row, type);
  return length;
}

bool CGlobalVarWnd::SelectRow(int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  selectedRow = row;
  const int32_t global = GlobalOfRow(row);
  // A value that can be edited in place opens no page; the page view is sent back instead.
  if (!IsNotEditableType(document->GetGlobalType(global))) {
    if (pageView != nullptr) pageView->Back();
    return true;
  }
  int32_t value = 0;
  if (document->GetGlobalValue(global, value) && pageView != nullptr) {
    std::string name;
    document->GetGlobalName(global, name);
    pageView->ShowPage(value, name, true);
  }
  return true;
}

// Passes the global index to EditValue, not the row, as the two differ once a filter or group
// hides globals. A missing document is caught too, since GlobalOfRow then gives -1.
bool CGlobalVarWnd::ActivateRow(HWND window, int32_t row) {
  const int32_t global = GlobalOfRow(row);
  if (global < 0 || IsNotEditableType(document->GetGlobalType(global))) return false;
  EditValue(window, global);
  return true;
}

bool CGlobalVarWnd::GetRowValue(int32_t global, int32_t& type, int32_t& value) {
  if (document == nullptr) return false;
  type = document->GetGlobalType(global);
  return document->GetGlobalValue(global, value);
}

bool CGlobalVarWnd::SetRowValue(int32_t global, int32_t value) {
  if (document == nullptr) return false;
  const int32_t type = document->GetGlobalType(global);
  // A string (12) is refused because its slot holds a page number, not the text.
  if (type != 10 && type != 11 && type != 47) return false;
  return document->SetGlobalValue(global, value);
}

// ---- CCurrentFuncVarWnd ----

const std::string& CCurrentFuncVarWnd::Caption() {
  return ENGINE_TEXT_932("ｶﾚﾝﾄ関数");
}

// The clamp turns a negative count into an empty list.
int32_t CCurrentFuncVarWnd::GetLineCount() {
  return document != nullptr ? std::max(document->GetLocalCount(), 0) : 0;
}

// Starts from -1, which matches none of the types SetRowValue accepts.
int32_t CCurrentFuncVarWnd::VariableType(int32_t row) {
  int32_t type = -1;
  document->GetFunctionVarType(document->GetCurrentLocalPage(), row, type);
  return type;
}

// Measured afresh on each call, since another function may be running than last time.
void CCurrentFuncVarWnd::UpdateColumnWidths() {
  if (document == nullptr) return;
  const int32_t n = GetLineCount();
  typeWidth = document->GetLocalTypeWidth(n);
  nameWidth = document->GetLocalNameWidth(n);
  valueWidth = document->GetLocalValueWidth(n);
}

int32_t CCurrentFuncVarWnd::DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) {
  const int32_t page = document->GetCurrentLocalPage();
  const int32_t x0 = x;
  int32_t length = 0;
  std::string text, name;
  if (!document->GetFunctionVarTypeText(page, row, text)) return 0;
  length += DrawPadded(canvas, x, y, text, kTypeTextColour, typeWidth);
  if (!document->GetLocalName(row, name)) return 0;
  length += DrawName(canvas, x, y, name, nameWidth);
  length += DrawSeparator(canvas, x, y);
  if (!document->GetLocalValueText(row, text)) return 0;
  const int32_t type = VariableType(row);
  length += DrawColoured(canvas, x, y, text, GetTypeColor(type));
  DrawRowMarker(canvas, x0, y, length, row, type);
  return length;
}

bool CCurrentFuncVarWnd::SelectRow(int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  selectedRow = row;
  int32_t value = 0;
  // Unlike the globals list, a plain value leaves the page view as it is.
  if (IsNotEditableType(VariableType(row)) && document->GetLocalValue(row, value) &&
      pageView != nullptr) {
    std::string name;
    document->GetLocalName(row, name);
    pageView->ShowPage(value, name, true);
  }
  return true;
}

// Returns true for any existing row, even when its type cannot be edited, and does not change the
// selection.
bool CCurrentFuncVarWnd::ActivateRow(HWND window, int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  if (!IsNotEditableType(VariableType(row))) EditValue(window, row);
  return true;
}

bool CCurrentFuncVarWnd::GetRowValue(int32_t row, int32_t& type, int32_t& value) {
  if (document == nullptr) return false;
  type = VariableType(row);
  return document->GetLocalValue(row, value);
}

bool CCurrentFuncVarWnd::SetRowValue(int32_t row, int32_t value) {
  if (document == nullptr) return false;
  // The type comes from the function running at the time of the write.
  const int32_t type = VariableType(row);
  if (type != 10 && type != 11 && type != 47) return false;
  return document->SetLocalValue(row, value);
}

// ---- CFuncStackVarWnd ----

const std::string& CFuncStackVarWnd::Caption() {
  return ENGINE_TEXT_932("関数ｽﾀｯｸ");
}

int32_t CFuncStackVarWnd::GetLineCount() {
  return document != nullptr ? document->GetFuncStackRowCount() : 0;
}

void CFuncStackVarWnd::UpdateColumnWidths() {
  if (document != nullptr) nameWidth = document->GetFuncStackNameWidth(GetLineCount());
}

int32_t CFuncStackVarWnd::DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) {
  std::string name;
  if (!document->GetFuncStackName(row, name)) return 0;
  const int32_t x0 = x;
  const int32_t length = DrawColoured(canvas, x, y, name, kFrameColour);
  DrawPlainMarker(canvas, x0, y, length, row);
  return length;
}

bool CFuncStackVarWnd::SelectRow(int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  std::string name;
  document->GetFuncStackName(row, name);
  // The "()" in the title marks the call's variables; ShowFrameObject shows the object under the
  // bare name.
  if (pageView != nullptr) pageView->ShowPage(document->GetFuncStackPage(row), name + "()", true);
  selectedRow = row;
  return true;
}

bool CFuncStackVarWnd::OnRowRightClick(int32_t row) {
  return ShowFrameObject(row);
}

// Goes from the row to the call's local page and from there to its object page. A call without an
// object (-1) leaves the page view alone, but the row is still selected and the result is true.
bool CFuncStackVarWnd::ShowFrameObject(int32_t row) {
  if (document == nullptr || row < 0 || row >= GetLineCount()) return false;
  const int32_t object = document->GetLocalObjectPage(document->GetFuncStackPage(row));
  if (object != -1) {
    std::string name;
    document->GetFuncStackName(row, name);
    if (pageView != nullptr) pageView->ShowPage(object, name, true);
  }
  selectedRow = row;
  return true;
}

}  // namespace xvvariable
