// The call-stack snapshot and its list window.
#include "debugger/app/func_stack_wnd.h"

#include "debugger/app/source_wnd.h"
#include "debugger/debug_file_records.h"
#include "debugger/debugger_state.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {
// Turns the VM's call stack into a clickable list. CFuncStackInfo::Update reads the function names
// through the bound VM view into two parallel lists, and CFuncStackWnd::SetStack copies them into
// rows_, so painting and clicking work on that copy. A click is mapped to a row, and FindSource
// resolves the row's raw name through debugFile_ to a file and line, which the source window or
// the context menu then uses. Bind has to succeed before Update, and clicks select rows only while
// the debugger is paused.
int32_t g_stackClassCounter = 0;
}  // namespace

bool CFuncStackInfo::Bind(brelvm::IVM* vm) {
  return vm_.Open(vm);
}

bool CFuncStackInfo::Bind(const CDebugVM& vm) {
  return vm_.Attach(vm.GetPages(), vm.GetFile());
}

void CFuncStackInfo::Update() {
  names_.clear();
  displayNames_.clear();
  // One level is left out of the list: a call depth of 4 gives 3 rows.
  const int32_t n = vm_.GetCallDepth() - 1;
  if (n <= 0) return;
  IVMDebugPage3* pages = vm_.GetPages();
  IVMDebugPlbFile* file = vm_.GetFile();
  names_.resize(size_t(n));
  displayNames_.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    // Levels count from the current function outwards, so the order is reversed here. With n at 3,
    // row 0 reads level 2 and row 2 reads level 0.
    const int32_t level = n - 1 - i;
    const int32_t page = vm_.GetStackPage(level);
    const int32_t function = page < 0 ? -1 : pages->GetPageOwnerIndex(page);
    const char* name = function < 0 ? nullptr : file->GetFunctionName(function);
    // A level without a name keeps its empty strings instead of being dropped, so the rows still
    // match the levels and the two lists stay in step.
    if (name == nullptr) continue;
    names_[size_t(i)] = name;
    displayNames_[size_t(i)] = MakeDisplayName(name);
  }
}

std::string CFuncStackInfo::MakeDisplayName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const size_t bytes = CharacterBytes(name, i);
    // Double-byte characters go first because their second byte can have the value of '@' and
    // would otherwise be taken for a separator.
    if (bytes == 2) {
      out.append(name.substr(i, 2));
      i += 2;
      continue;
    }
    if (name[i] != '@') {
      out.push_back(name[i++]);
      continue;
    }
    // The character after '@' picks the form: "CFoo@0" gives "CFoo::CFoo", "CFoo@1" gives
    // "CFoo::~CFoo", and "CFoo@Run" gives "CFoo::Run". The three marked forms return at once, so
    // text after the digit is not shown.
    const char next = i + 1 < name.size() ? name[i + 1] : '\0';
    const char* mark = next == '0' ? "::" : next == '1' ? "::~" : next == '2' ? "::!" : nullptr;
    if (mark != nullptr) {
      const std::string owner = out;
      return out + mark + owner;
    }
    out += "::";
    ++i;  // the next character is copied as usual
  }
  return out;
}

CFuncStackWnd::CFuncStackWnd() = default;

CFuncStackWnd::~CFuncStackWnd() {
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  Destroy();
}

void CFuncStackWnd::PreCreate() {
  auto& p = Param();
  p.className = NextClassName("XvAnalysis_FuncStackWnd", g_stackClassCounter);
  p.title.clear();
  p.exStyle = WS_EX_CLIENTEDGE;
  p.style = platform::WS_CHILD | platform::WS_VISIBLE;
  p.width = 200;
}

bool CFuncStackWnd::Attach(HWND parent, HINSTANCE instance) {
  return Create(parent, instance);
}

void CFuncStackWnd::Repaint() {
  // Does nothing without a live window, so SetStack can be called before Attach.
  if (handle_ == nullptr || !platform::IsWindow(handle_)) return;
  platform::InvalidateRect(handle_);
  platform::UpdateWindow(handle_);
}

void CFuncStackWnd::SetStack(const CFuncStackInfo& info) {
  rows_.clear();
  const auto& names = info.Names();
  const auto& shown = info.DisplayNames();
  for (size_t i = 0; i < names.size() && i < shown.size(); ++i) rows_.emplace_back(names[i], shown[i]);
  // The selection is a row number and survives an update as long as that row exists; row 4
  // selected with 3 rows left becomes -1.
  if (selected_ >= int32_t(rows_.size())) selected_ = -1;
  Repaint();
}

int32_t CFuncStackWnd::DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) {
  if (line < 0 || line >= GetLineCount()) return 0;
  const std::string& text = rows_[size_t(line)].second;
  const int32_t columns = ColumnCount(text);
  canvas.FillRect(x, y, x + columns * CellWidth(), y + fontSize_,
                  line == selected_ ? kSelectionBackground : kRowBackground);
  DrawHighlightedText(canvas, x, y, text);
  // The result counts bytes, while the fill above is measured in columns.
  return int32_t(text.size());
}

void CFuncStackWnd::FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left,
                                       int32_t right, int32_t top, int32_t bottom) {
  if (line < 0 || line >= GetLineCount()) return;
  canvas.FillRect(left, top, right, bottom,
                  line == selected_ ? kSelectionBackground : kRowBackground);
}

int32_t CFuncStackWnd::RowFromLParam(LPARAM lParam) const {
  // The scroll position is the first visible row. With pos 5, y 30 and a row height of 14 this is
  // 5 + 2 = 7, or -1 when the list has no row 7.
  const int32_t row = vertical_.pos + platform::HIWORD(uint64_t(lParam)) / RowHeight();
  return row >= 0 && row < int32_t(rows_.size()) ? row : -1;
}

// Looks up the raw name, since the display form has lost its '@' marks. The outputs are written
// only on success, so callers must not rely on them after false.
bool CFuncStackWnd::FindSource(int32_t row, int32_t* fileIndex, int32_t* line) const {
  if (debugFile_ == nullptr || row < 0 || row >= int32_t(rows_.size())) return false;
  IDebugFileFunction* function = debugFile_->FindFunction(rows_[size_t(row)].first.c_str());
  if (function == nullptr) return false;
  const char* file = function->GetDefinitionFile();
  if (file == nullptr) return false;
  const int32_t index = FindSourceFile(common::RemoveFirstFolder(file));
  if (index < 0) return false;
  *fileIndex = index;
  *line = function->GetDefinitionLine();
  return true;
}

LRESULT CFuncStackWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  if (!GetDebuggerState().paused) {
    selected_ = -1;
    Repaint();
    return 0;
  }
  // A click below the last row gives -1, which clears the selection and makes FindSource fail.
  selected_ = RowFromLParam(lParam);
  Repaint();
  int32_t file = -1, line = 0;
  if (sourceWnd_ != nullptr && FindSource(selected_, &file, &line)) sourceWnd_->ShowLine(file, line);
  return 0;
}

LRESULT CFuncStackWnd::OnRButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  if (!GetDebuggerState().paused) {
    selected_ = -1;
    Repaint();
    return 0;
  }
  const int32_t row = RowFromLParam(lParam);
  int32_t file = -1, line = 0;
  // Unlike a left click, a right click on a row without a known source leaves the selection alone
  // and opens no menu.
  if (!FindSource(row, &file, &line)) return 0;
  DebuggerState& state = GetDebuggerState();
  // The menu command carries only its id, so the location goes into the shared state before the
  // menu opens.
  state.ideFile = file;
  state.ideLine = line;
  selected_ = row;
  Repaint();
  // The last menu is kept after use for PopupMenu, and is freed here or in the destructor.
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  popup_ = MakePopupMenu({{kOpenSourceCommand, "ｿｰｽﾌｧｲﾙを開く(&F)"}});
  platform::POINT at{platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam))};
  platform::ClientToScreen(hwnd, &at);
  platform::TrackPopupMenu(popup_, at.x, at.y, commandWindow_ != nullptr ? commandWindow_ : hwnd);
  return 0;
}

}  // namespace xvanalysis
