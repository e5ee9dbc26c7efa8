// The source window, its comment scan and its value balloon.
#include "debugger/app/source_wnd.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "debugger/app/bp_wnd.h"
#include "debugger/debug_file_records.h"
#include "debugger/debugger_state.h"
#include "debugger/value_text.h"
#include "debugger/variable_resolver.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {

// Shows the debugged program's source files, with row colours, underlines, comment areas and a
// value balloon. AddSource stores a text, splits it into lines and scans it for comments; its
// place in sources_ is the file number used elsewhere. Which file is shown lives in the global
// debugger state, so painting, hit tests and clicks read it from there. Mouse handlers turn client
// points into cells or variable occurrences, then update the state, the status bar, the popup or
// the balloon. Attach empties the sources, so texts are added after it.
int32_t g_sourceClassCounter = 0;

constexpr const char* kKeywords[] = {
    "void",     "int",    "float",  "string",      "bool",    "const",  "array",
    "struct",   "class",  "functype", "delegate",  "ref",     "ifdef",  "ifndef",
    "endif",    "assert", "objectgroup", "system", "this",    "private", "public",
    "if",       "else",   "while",  "for",         "do",      "break",  "continue",
    "return",   "goto",   "switch", "case",        "default"};

}  // namespace

// Line ends must already be NUL bytes, as SplitLines leaves them. For "a//b", NUL, "c" the slash
// is at 1 and the NUL at 4, so the area is 1 to 5, end excluded.
std::vector<CCommentArea> FindCommentAreas(const char* text, size_t size) {
  std::vector<CCommentArea> areas;
  // `i` is always a character boundary. Only a '/' can open an area, so the scan jumps from
  // slash to slash; a slash is the second byte of a character exactly when an odd run of bytes
  // 0x81 to 0xFE stands right before it (such a run always starts on a boundary: the byte before
  // it is below 0x81, so it is a whole character or the end of one).
  size_t i = 0;
  while (i < size) {
    const void* hit = std::memchr(text + i, '/', size - i);
    if (hit == nullptr) break;
    const size_t slash = size_t(static_cast<const char*>(hit) - text);
    // Counts the lead-range bytes before the slash, going back no further than `i`. Bytes 83 2F
    // give a run of 1, so the slash belongs to a character; 83 83 2F give 2, so it stands alone.
    size_t run = 0;
    while (slash - run > i && IsLeadByte(uint8_t(text[slash - run - 1]))) ++run;
    if (run % 2 == 1) {
      i = slash + 1;  // the second byte of a character
      continue;
    }
    if (slash + 1 >= size) break;
    const char next = text[slash + 1];
    if (next == '/') {
      // The last byte pair of the text opens nothing.
      if (slash + 2 >= size) break;
      const void* nul = std::memchr(text + slash + 2, '\0', size - (slash + 2));
      // A last line without a NUL gives an area that reaches to the end of the text.
      const size_t end = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) + 1 : size;
      areas.emplace_back(slash, end);
      i = end;
    } else if (next == '*') {
      size_t j = slash + 2;
      bool closed = false;
      while (j + 1 < size) {
        // The search leaves out the last byte, so text[j + 1] below stays inside the text.
        const void* star = std::memchr(text + j, '*', size - 1 - j);
        if (star == nullptr) break;
        j = size_t(static_cast<const char*>(star) - text);
        if (text[j + 1] == '/') {
          closed = true;
          break;
        }
        ++j;
      }
      if (!closed) break;  // an unclosed block ends the scan
      areas.emplace_back(slash, j + 2);
      i = j + 2;
    } else {
      i = slash + 1;
    }
  }
  return areas;
}

// The name is set and the old comments are dropped even when the data is refused. A single NUL
// byte counts as data: it loads as an empty text and gives true.
bool CSourceInfo::Load(const std::string& name, const uint8_t* data, size_t size) {
  comments.clear();
  text.name = name;
  if (data == nullptr || size == 0) return false;
  // A stored terminator is dropped; SplitLines ends the text with a NUL of its own whether the
  // file had one or not.
  size_t length = size;
  if (data[length - 1] == 0) --length;
  text.text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + length);
  // Must run before the comment scan, which looks for the NUL at the end of a line to close a "//"
  // comment.
  text.SplitLines();
  comments = FindCommentAreas(text.text.data(), text.text.size());
  return true;
}

// With areas 1 to 5 and 9 to 12, position 5 finds the second area, steps back to the first and
// fails 5 < 5, so it is outside.
bool CSourceInfo::IsInComment(size_t position) const {
  // Areas are in text order and do not overlap: the last one starting at or before the position.
  auto it = std::upper_bound(comments.begin(), comments.end(), position,
                             [](size_t p, const CCommentArea& a) { return p < a.begin; });
  if (it == comments.begin()) return false;
  --it;
  return position < it->end;
}

// "a\n\nb" gives "a", an empty line and "b"; "a\n" gives "a" alone, because nothing is left after
// the last LF.
std::vector<std::string> CBalloonHelp::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    // Steps over the whole character, so a second byte equal to LF does not split the text.
    if (IsLeadByte(uint8_t(text[i]))) {
      i += CharacterBytes(text, i);
      continue;
    }
    if (text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Each byte counts as half the line height, 6 pixels: the longest line of 10 bytes gives width 64,
// and two lines give height 28. The corner lies 20 pixels right of and below the cursor, so the
// balloon does not cover the point itself.
void CBalloonHelp::Show(int32_t cursorX, int32_t cursorY, const std::string& text) {
  text_ = text;
  lines_ = SplitLines(text);
  int32_t width = 0;
  for (const std::string& line : lines_)
    width = std::max(width, int32_t(line.size()) * kLineHeight / 2 + 2 * kMargin);
  width_ = width;
  height_ = int32_t(lines_.size()) * kLineHeight + 2 * kMargin;
  left_ = cursorX + kOffset;
  top_ = cursorY + kOffset;
  shown_ = true;
}

void CBalloonHelp::Draw(ITextCanvas& canvas) const {
  if (!shown_) return;
  // An index outside the five colours draws text and frame without a background, rather than
  // reading past the table.
  if (colourIndex >= 0 && colourIndex < 5)
    canvas.FillRect(left_, top_, left_ + width_, top_ + height_, kBackgrounds[colourIndex]);
  for (size_t i = 0; i < lines_.size(); ++i)
    canvas.DrawText(left_ + kMargin, top_ + kLineHeight * int32_t(i) + kMargin, lines_[i],
                    kTextBlack);
  // The one-pixel frame.
  canvas.FillRect(left_, top_, left_ + width_, top_ + 1, kTextBlack);
  canvas.FillRect(left_, top_ + height_ - 1, left_ + width_, top_ + height_, kTextBlack);
  canvas.FillRect(left_, top_, left_ + 1, top_ + height_, kTextBlack);
  canvas.FillRect(left_ + width_ - 1, top_, left_ + width_, top_ + height_, kTextBlack);
}

// The caller owns the returned menu and has to destroy it. Separators take a position too, so the
// items keep the order of the list.
platform::HMENU MakePopupMenu(const std::vector<std::pair<uint32_t, const char*>>& items) {
  platform::HMENU menu = platform::CreatePopupMenu();
  uint32_t position = 0;
  for (const auto& [id, utf8] : items) {
    platform::MenuItemInfo info;
    info.mask = platform::MIIM_FTYPE;
    // The text of a separator is not touched, so it may be null.
    if (id == 0) {
      info.type = platform::MFT_SEPARATOR;
    } else {
      info.mask |= platform::MIIM_ID | platform::MIIM_STRING;
      info.id = id;
      info.text = common::TextFromUtf8Cp932(utf8);
      info.encoding = platform::MenuTextEncoding::CP932;
    }
    platform::InsertMenuItem(menu, position++, true, info);
  }
  return menu;
}

CSourceWnd::CSourceWnd() = default;

// Destroy is called here, while virtual calls still reach this class's OnDestroy and its members
// exist; in the base destructor they would no longer do so.
CSourceWnd::~CSourceWnd() {
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  Destroy();
}

void CSourceWnd::PreCreate() {
  auto& p = Param();
  p.className = NextClassName("XvAnalysis_SourceChildWnd", g_sourceClassCounter);
  p.title.clear();
  p.exStyle = WS_EX_CLIENTEDGE;
  p.style = platform::WS_CHILD | platform::WS_VISIBLE;
  p.width = 600;
}

// The sources are cleared separately because texts may have been added while there was no window
// whose OnDestroy could clear them.
bool CSourceWnd::Attach(HWND parent, HINSTANCE instance) {
  DestroySources();
  Destroy();
  instance_ = instance;
  return Create(parent, instance);
}

bool CSourceWnd::AddSource(const std::string& name, IMemory* text) {
  if (text == nullptr) return false;
  return AddSource(name, std::string_view(reinterpret_cast<const char*>(text->GetData()),
                                          text->GetSize()));
}

// The source is loaded before it joins the list, so a refused text leaves sources_ unchanged.
bool CSourceWnd::AddSource(const std::string& name, std::string_view bytes) {
  auto info = std::make_unique<CSourceInfo>();
  if (!info->Load(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    return false;
  sources_.push_back(std::move(info));
  return true;
}

// Pointers obtained from GetSource are invalid after this.
void CSourceWnd::DestroySources() {
  sources_.clear();
}

// Any number out of range gives null, which the drawing and counting methods treat as no file
// shown.
const CSourceInfo* CSourceWnd::GetSource(int32_t fileIndex) const {
  if (fileIndex < 0 || size_t(fileIndex) >= sources_.size()) return nullptr;
  return sources_[size_t(fileIndex)].get();
}

const CSourceInfo* CSourceWnd::ShownSource() const {
  return GetSource(GetDebuggerState().shownFile);
}

int32_t CSourceWnd::GetLineCount() {
  const CSourceInfo* shown = ShownSource();
  return shown == nullptr ? 0 : shown->text.GetLineCount();
}

int32_t CSourceWnd::GetMaxColumns() {
  const CSourceInfo* shown = ShownSource();
  return shown == nullptr ? 80 : shown->text.maxColumns;
}

// The first match wins: execution line, then highlighted line, then breakpoint. A highlighted row
// with a breakpoint therefore shows the highlight colour and is not marked, while a stopped row
// with a breakpoint shows the execution colour. Rows count from 0.
CColour CSourceWnd::RowBackground(int32_t row, bool* marked) const {
  const DebuggerState& state = GetDebuggerState();
  const int32_t file = state.shownFile;
  bool mark = false;
  CColour background = kWhite;
  if (file == state.execFile && row == state.execLine) {
    background = kExecutionBackground;
    mark = true;
  } else if (file == highlightedFile_ && row == highlightedLine_) {
    background = kHighlightBackground;
  } else if (bpWnd_ != nullptr && bpWnd_->HasBreakPoint(file, row)) {
    background = kBreakPointBackground;
    mark = true;
  }
  if (marked != nullptr) *marked = mark;
  return background;
}

int32_t CSourceWnd::DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) {
  const CSourceInfo* shown = ShownSource();
  if (shown == nullptr || line < 0 || line >= shown->text.GetLineCount()) return 0;
  const std::string_view text = shown->text.GetLine(line);
  bool marked = false;
  const CColour background = RowBackground(line, &marked);
  const int32_t columns = ColumnCount(text);
  // Covers just the cells of the text; FillLineBackground takes its colour from the same
  // RowBackground, so both parts of a row match.
  canvas.FillRect(x, y, x + columns * CellWidth(), y + fontSize_, background);
  SetTextColorCached(canvas, marked ? kMarkedText : kTextBlack);
  const int32_t drawn = DrawHighlightedText(canvas, x, y, text);
  // Puts black back, so the white of a marked row does not carry over to later text.
  SetTextColorCached(canvas, kTextBlack);
  return drawn;
}

void CSourceWnd::FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                                    int32_t top, int32_t bottom) {
  canvas.FillRect(left, top, right, bottom, RowBackground(line, nullptr));
}

int32_t CSourceWnd::UnderlineX(int32_t column) const {
  // Columns come from the debug file: any int32 stays inside the pixel range.
  const int64_t h = int64_t(horizontal_.pos) * fontSize_ / 2;
  // The product comes before the halving, so odd font sizes lose at most half a pixel. With font
  // size 16, column 5 and scroll position 2 this is 40 - leftMargin_ - 16.
  const int64_t x = int64_t(column) * fontSize_ / 2 - leftMargin_ - h;
  return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

// Runs over the finished text. The balloon is drawn last, so the underlines do not cross it.
void CSourceWnd::AfterPaint(ITextCanvas& canvas) {
  const int32_t rowHeight = fontSize_ + lineGap_;
  if (clickedColumn_ >= 0 && clickedRow_ >= 0) {
    // The last pixel row of the text: font size 16, gap 2, row 5 and scroll position 2 give 3 * 18
    // + 15 = 69.
    const int32_t y = (clickedRow_ - vertical_.pos) * rowHeight + fontSize_ - 1;
    canvas.FillRect(0, y, clientWidth_, y + 1, kTextBlack);
  }
  if (debugFile_ != nullptr) {
    const int32_t file = GetDebuggerState().shownFile;
    const int64_t v = int64_t(vertical_.pos) * rowHeight;
    const int32_t count = debugFile_->GetNumofVarSource(file);
    for (int32_t j = 0; j < count; ++j) {
      IDebugFileVarSource* source = debugFile_->GetVarSource(file, j);
      if (source == nullptr) continue;
      // One pixel lower than the clicked row's line, 70 for the same numbers, so the two lines do
      // not cover each other.
      const int64_t y = int64_t(source->GetLine()) * rowHeight - v + fontSize_;
      // Tested in 64 bits, before the casts below, so a huge line number from the file cannot wrap
      // into view.
      if (y < 0 || y >= clientHeight_) continue;
      canvas.FillRect(UnderlineX(source->GetColumn()), int32_t(y), UnderlineX(source->GetEndColumn()),
                      int32_t(y) + 1, kUnderline);
    }
  }
  balloon_.Draw(canvas);
}

// Uses the same UnderlineX as the painting, so the sensitive width equals the red underline. The
// right end is excluded, and the height takes in the gap below the text. When occurrences overlap,
// the first in the file's list wins.
IDebugFileVarSource* CSourceWnd::HitTestVariable(int32_t x, int32_t y) {
  if (debugFile_ == nullptr) return nullptr;
  const int32_t file = GetDebuggerState().shownFile;
  const int32_t rowHeight = fontSize_ + lineGap_;
  const int64_t v = int64_t(vertical_.pos) * rowHeight;
  const int32_t count = debugFile_->GetNumofVarSource(file);
  for (int32_t j = 0; j < count; ++j) {
    IDebugFileVarSource* source = debugFile_->GetVarSource(file, j);
    if (source == nullptr) continue;
    const int64_t top = int64_t(source->GetLine()) * rowHeight - v;  // 64 bits: lines are the file's
    if (x >= UnderlineX(source->GetColumn()) && x < UnderlineX(source->GetEndColumn()) &&
        y >= top && y < top + rowHeight)
      return source;
  }
  return nullptr;
}

// Compares the whole token and its case: "int" matches, "Int" and "integer" do not.
bool CSourceWnd::IsKeyword(std::string_view token) {
  for (const char* keyword : kKeywords)
    if (token == keyword) return true;
  return false;
}

// Finds the text position from the pointer itself, so `at` has to point into the shown source's
// own bytes; a pointer to a copy counts as no comment.
bool CSourceWnd::IsCommentAt(const char* at) {
  const CSourceInfo* shown = ShownSource();
  if (shown == nullptr) return false;
  const char* begin = shown->text.text.data();
  if (at < begin || at >= begin + shown->text.text.size()) return false;
  return shown->IsInComment(size_t(at - begin));
}

// `line` counts from 1, while the highlighted row is kept from 0. The state is written before the
// window test, so a call without a window still takes effect when one is painted later.
void CSourceWnd::ShowLine(int32_t fileIndex, int32_t line) {
  DebuggerState& state = GetDebuggerState();
  state.shownLine = line;
  highlightedLine_ = line - 1;
  highlightedFile_ = fileIndex;
  // Has to be worked out before shownFile is overwritten on the next line.
  const bool changed = state.shownFile != fileIndex;
  state.shownFile = fileIndex;
  if (handle_ == nullptr || !platform::IsWindow(handle_)) return;
  // Another file has other line and column counts, so the layout is renewed before the scroll
  // position is set.
  if (changed) Relayout();
  EnsureLineVisible(line);
  Repaint(handle_);
}

void CSourceWnd::EnsureLineVisible(int32_t line) {
  const int32_t p = vertical_.pos;
  const int32_t k = clientHeight_ / RowHeight();
  if (p <= line && line <= p + k) return;
  vertical_.SetPos(std::max(line - k / 2, 0));
}

// Sends the unchanged client size as WM_SIZE, so the size handling runs again for the new text.
void CSourceWnd::Relayout() {
  if (handle_ == nullptr) return;
  platform::RECT client{};
  platform::GetClientRect(handle_, &client);
  platform::SendMessage(handle_, platform::WM_SIZE, 0,
                        platform::MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

void CSourceWnd::Repaint(HWND hwnd) {
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
}

// Stores cells of the text, not of the window, so the clicked row's line scrolls with the text.
// With 8-pixel cells and scroll position 2, x = 50 gives column 8.
void CSourceWnd::StoreClick(HWND hwnd, LPARAM lParam) {
  const int32_t x = platform::LOWORD(uint64_t(lParam));
  const int32_t y = platform::HIWORD(uint64_t(lParam));
  clickedColumn_ = horizontal_.pos + x / CellWidth();
  clickedRow_ = vertical_.pos + y / RowHeight();
  Repaint(hwnd);
}

LRESULT CSourceWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  platform::SetSystemCursor(platform::SystemCursor::Arrow);
  return CTextChildWnd::OnCreate(hwnd, wParam, lParam);
}

LRESULT CSourceWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  // Focus is taken even while the script runs, but a click is recorded just when it is paused.
  if (!GetDebuggerState().paused) return 0;
  StoreClick(hwnd, lParam);
  if (statusBar_ != nullptr) {
    char text[32];
    // Rows count from 0 and the user's lines from 1, so row 3 is shown as 4.
    std::snprintf(text, sizeof text, "%d", clickedRow_ + 1);
    statusBar_->SetText(text + common::TextFromUtf8Cp932("行"));
  }
  return 0;
}

LRESULT CSourceWnd::OnRButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  DebuggerState& state = GetDebuggerState();
  if (!state.paused) return 0;
  StoreClick(hwnd, lParam);
  // Set before the menu opens, so a command chosen from it finds the clicked file and its line,
  // counted from 1.
  state.ideFile = state.shownFile;
  state.ideLine = clickedRow_ + 1;
  // The menu is kept after it closes, so the former one is destroyed here and the last one in the
  // destructor.
  if (popup_ != nullptr) platform::DestroyMenu(popup_);
  popup_ = MakePopupMenu({{kToggleBreakPointCommand, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの挿入/削除(&I)"},
                          {kRunToCommand, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄを挿入して実行(&R)"},
                          {0, nullptr},
                          {kOpenSourceCommand, "ｿｰｽﾌｧｲﾙを開く(&F)"}});
  const HWND owner = commandWindow_ != nullptr ? commandWindow_ : hwnd;
  platform::POINT at{platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam))};
  platform::ClientToScreen(hwnd, &at);
  platform::TrackPopupMenu(popup_, at.x, at.y, owner);
  return 0;
}

LRESULT CSourceWnd::OnLButtonDblClk(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetFocus(hwnd);
  if (!GetDebuggerState().paused) return 0;
  StoreClick(hwnd, lParam);
  IDebugFileVarSource* source = HitTestVariable(platform::LOWORD(uint64_t(lParam)),
                                                platform::HIWORD(uint64_t(lParam)));
  if (source == nullptr) return 0;
  CTokenResult value;
  if (!EvaluateVarSource(source, vm_, value) || !value.valid) return 0;
  // Plain values have nothing more to show.
  const int32_t kind = value.typeCode;
  if (kind == CTokenResult::kIntValue || kind == CTokenResult::kFloatValue ||
      kind == CTokenResult::kStringValue || kind == CTokenResult::kBoolValue)
    return 0;
  // The function and its context are taken as a pair, so the default opener does not receive this
  // window's context.
  OpenVariable open = openVariable_;
  void* context = openContext_;
  if (open == nullptr) {
    open = DefaultOpener().open;
    context = DefaultOpener().context;
  }
  if (open != nullptr) open(context, value.page, value.slot);
  return 0;
}

// A static inside the function is made at first use, so the opener can be set before any source
// window exists.
CSourceWnd::DefaultVariableOpener& CSourceWnd::DefaultOpener() {
  static DefaultVariableOpener opener;
  return opener;
}

// `context` has to stay valid until a null opener replaces it, since the pointer is handed over on
// a later double click.
void CSourceWnd::SetDefaultVariableOpener(OpenVariable open, void* context) {
  DefaultOpener() = {open, context};
}

LRESULT CSourceWnd::OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
  platform::SetSystemCursor(platform::SystemCursor::Arrow);
  const int32_t x = platform::LOWORD(uint64_t(lParam));
  const int32_t y = platform::HIWORD(uint64_t(lParam));
  IDebugFileVarSource* source = HitTestVariable(x, y);
  if (source == nullptr) {
    // Redraws just when a balloon disappears, so moving over plain text causes no repainting.
    if (balloon_.IsShown()) {
      balloon_.Hide();
      platform::InvalidateRect(hwnd);
    }
    return 0;
  }
  const int32_t kind = source->GetKind();
  // Kinds 0 to 3 take colours 1 to 4; any other kind takes colour 0, which keeps the index inside
  // the table.
  balloon_.colourIndex = kind >= 0 && kind <= 3 ? kind + 1 : 0;
  CTokenResult value;
  EvaluateVarSource(source, vm_, value);
  balloon_.Show(x, y, FormatValueText(value));
  platform::InvalidateRect(hwnd);
  return 0;
}

// A window created again starts without sources, so they have to be added anew.
LRESULT CSourceWnd::OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  DestroySources();
  balloon_.Hide();
  return CTextChildWnd::OnDestroy(hwnd, wParam, lParam);
}

}  // namespace xvanalysis
