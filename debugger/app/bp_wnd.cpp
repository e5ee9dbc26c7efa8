// The breakpoint list.
#include "debugger/app/bp_wnd.h"

#include <algorithm>

#include "debugger/app/dialog_bp_config.h"
#include "debugger/app/source_wnd.h"
#include "debugger/variable_resolver.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {
// Keeps the debugger's breakpoints, shows them as a scrolling list and tells the VM side whether
// an address should stop. The breakpoint vector is the master copy; the address set is derived
// from it, so code that removes entries has to rebuild the set. A stop test asks the set first and
// evaluates a breakpoint only on a hit. Mouse clicks turn a position into the selected index,
// which the enable, delete and condition commands then act on; -1 means no selection.
int32_t g_bpClassCounter = 0;
}  // namespace

CBPWnd::CBPWnd() = default;

CBPWnd::~CBPWnd() {
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  Destroy();
}

void CBPWnd::PreCreate() {
  auto& p = Param();
  p.className = NextClassName("XvAnalysis_BPWnd", g_bpClassCounter);
  p.title.clear();
  p.exStyle = WS_EX_CLIENTEDGE;
  p.style = platform::WS_CHILD | platform::WS_VISIBLE;
  p.width = 200;
}

bool CBPWnd::Attach(HWND parent, HINSTANCE instance) {
  instance_ = instance;
  return Create(parent, instance);
}

// Starts again from the vector instead of dropping one address, because breakpoints are told apart
// by file and line: two of them may share a code address, which must stay in the set while either
// remains.
void CBPWnd::RebuildAddresses() {
  addresses_.Clear();
  for (const CBreakPoint& point : breakPoints_) addresses_.Insert(point.GetCodeAddress());
}

void CBPWnd::Repaint() {
  if (handle_ == nullptr || !platform::IsWindow(handle_)) return;
  platform::InvalidateRect(handle_);
  platform::UpdateWindow(handle_);
}

// File and line decide whether this removes or adds; the code address plays no part in the match.
// Removal also clears the selection, since later entries move down one index.
void CBPWnd::ToggleBreakPoint(int32_t fileIndex, int32_t line, uint32_t codeAddress) {
  for (size_t i = 0; i < breakPoints_.size(); ++i) {
    if (breakPoints_[i].GetFileIndex() == fileIndex && breakPoints_[i].GetLine() == line) {
      breakPoints_.erase(breakPoints_.begin() + ptrdiff_t(i));
      RebuildAddresses();
      selected_ = -1;
      Repaint();
      return;
    }
  }
  breakPoints_.emplace_back(&names_, fileIndex, line, codeAddress);
  addresses_.Insert(codeAddress);
  widestLabel_ = 0;
  for (const CBreakPoint& point : breakPoints_)
    widestLabel_ = std::max(widestLabel_, int32_t(point.GetDisplayText().size()));
  // The ranges run to the last index, not the count: a widest label of 30 gives 0 to 29. Passing
  // the current position back in keeps the view from jumping to the start.
  horizontal_.Set(0, widestLabel_ - 1, 0, horizontal_.pos);
  vertical_.Set(0, GetCount() - 1, 0, vertical_.pos);
  Repaint();
}

bool CBPWnd::HasBreakPoint(int32_t fileIndex, int32_t line) const {
  for (const CBreakPoint& point : breakPoints_)
    if (point.GetFileIndex() == fileIndex && point.GetLine() == line) return true;
  return false;
}

bool CBPWnd::TestBreak(uint32_t codeAddress, int32_t* fileIndex, int32_t* line) {
  // Cheap way out for addresses without a breakpoint, taken before a resolver is built.
  if (!addresses_.Contains(codeAddress)) return false;
  CVMVariableResolver resolver(sourceWnd_ != nullptr ? sourceWnd_->GetVM() : nullptr);
  bool changed = false;
  CBreakPoint* point = FindStopBreakPoint(breakPoints_, codeAddress, &resolver, &changed);
  // Evaluation can alter a breakpoint without causing a stop, so the repaint comes before the null
  // test.
  if (changed) Repaint();
  if (point == nullptr) return false;
  if (fileIndex != nullptr) *fileIndex = point->GetFileIndex();
  if (line != nullptr) *line = point->GetLine();
  return true;
}

void CBPWnd::DeleteAll() {
  breakPoints_.clear();
  RebuildAddresses();
  selected_ = -1;
  Repaint();
}

bool CBPWnd::ToggleSelectedEnabled() {
  if (selected_ < 0 || selected_ >= GetCount()) return false;
  CBreakPoint& point = breakPoints_[size_t(selected_)];
  point.SetEnabled(!point.IsEnabled());
  point.UpdateState();
  Repaint();
  return true;
}

bool CBPWnd::DeleteSelected() {
  if (selected_ < 0 || selected_ >= GetCount()) return false;
  breakPoints_.erase(breakPoints_.begin() + selected_);
  RebuildAddresses();
  selected_ = -1;
  Repaint();
  return true;
}

void CBPWnd::EditCondition() {
  if (selected_ < 0 || selected_ >= GetCount()) return;
  CBreakPoint& point = breakPoints_[size_t(selected_)];
  CDialogBPConfig dialog;
  dialog.kind = point.GetConditionKind();
  dialog.text = point.GetConditionText();
  // With any result but 1 the breakpoint is left untouched.
  if (RunDialogBPConfig(dialog) != 1) return;
  point.SetConditionKind(dialog.kind);
  point.UpdateState();
  point.SetCondition(dialog.text);
  Repaint();
}

int32_t CBPWnd::DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) {
  if (line < 0 || line >= GetCount()) return 0;
  const std::string& label = breakPoints_[size_t(line)].GetDisplayText();
  if (label.empty()) return 0;
  const bool selected = line == selected_;
  const int32_t columns = ColumnCount(label);
  // Covers just the label's columns; FillLineBackground colours whatever rectangle its caller
  // passes.
  if (selected) canvas.FillRect(x, y, x + columns * CellWidth(), y + fontSize_, kSelectionBackground);
  SetTextColorCached(canvas, selected ? kSelectionText : kTextBlack);
  DrawHighlightedText(canvas, x, y, label);
  SetTextColorCached(canvas, kTextBlack);
  return int32_t(label.size());
}

void CBPWnd::FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                                int32_t top, int32_t bottom) {
  if (line < 0 || line >= GetCount()) return;
  canvas.FillRect(left, top, right, bottom, line == selected_ ? kSelectionBackground : kWhite);
}

int32_t CBPWnd::RowFromLParam(LPARAM lParam) const {
  // Whole rows below the top visible one: at scroll position 3 with 16-pixel rows, y = 40 gives 3
  // + 2 = 5. With only five entries that is past the end and becomes -1.
  const int32_t row = vertical_.pos + platform::HIWORD(uint64_t(lParam)) / RowHeight();
  return row >= 0 && row < GetCount() ? row : -1;
}

std::vector<std::pair<uint32_t, const char*>> CBPWnd::MenuItems(bool breakPointSelected) {
  std::vector<std::pair<uint32_t, const char*>> items;
  if (breakPointSelected) {
    items.push_back({kPauseResumeCommand, "一時停止/再開(&P)"});
    items.push_back({kConditionCommand, "条件の設定...(&C)"});
    items.push_back({0, nullptr});
    items.push_back({kDeleteCommand, "削除(&D)"});
  }
  items.push_back({kDeleteAllCommand, "全削除(&A)"});
  return items;
}

LRESULT CBPWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  // While the VM runs, a click takes the focus but leaves the selection and the source view alone.
  if (!GetDebuggerState().paused) return 0;
  selected_ = RowFromLParam(lParam);
  Repaint();
  if (selected_ >= 0 && sourceWnd_ != nullptr) {
    const CBreakPoint& point = breakPoints_[size_t(selected_)];
    // ShowLine is given one more than the stored line, so a stored 9 is passed as 10.
    sourceWnd_->ShowLine(point.GetFileIndex(), point.GetLine() + 1);
  }
  return 0;
}

LRESULT CBPWnd::OnRButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  // The row must be selected before the menu is built, as the per-breakpoint items appear only
  // with a selection. A click below the last entry clears it and leaves just the delete-all item.
  selected_ = RowFromLParam(lParam);
  Repaint();
  // The menu outlives this call, so each right click frees the previous one and the destructor
  // frees the last.
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  popup_ = MakePopupMenu(MenuItems(selected_ >= 0));
  platform::POINT at{platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam))};
  platform::ClientToScreen(hwnd, &at);
  platform::TrackPopupMenu(popup_, at.x, at.y, commandWindow_ != nullptr ? commandWindow_ : hwnd);
  return 0;
}

}  // namespace xvanalysis
