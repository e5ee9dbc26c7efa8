// The log viewer's screen window.
#include "debugger/logviewer/log_viewer_screen.h"

#include <algorithm>
#include <ctime>

#include "debugger/framework/tool_canvas.h"
#include "debugger/framework/window_messages.h"
#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/window_position.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "platform/codepage.h"
#include "platform/file_chooser.h"
#include "platform/host_path.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace lobrin {

namespace {

constexpr uint32_t kWindowStyle = 0x10CF0000;  // visible overlapped window with every box

platform::MenuItemInfo Item(uint32_t id, const char* utf8) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_ID | platform::MIIM_STRING | platform::MIIM_FTYPE;
  info.id = id;
  // The literals are UTF-8 while the menu is told to expect code page 932, so the conversion and
  // the encoding field below must change together.
  info.text = common::TextFromUtf8Cp932(utf8);
  info.encoding = platform::MenuTextEncoding::CP932;
  return info;
}

// Menu 160.
platform::HMENU MakeMenu() {
  platform::HMENU bar = platform::CreateMenu();
  platform::HMENU file = platform::CreatePopupMenu();
  platform::HMENU window = platform::CreatePopupMenu();
  platform::InsertMenuItem(file, 0, true, Item(CLogViewerScreen::kSaveCommand,
                                               "名前を付けて保存(A)..."));
  platform::MenuItemInfo separator;
  separator.mask = platform::MIIM_FTYPE;
  separator.type = platform::MFT_SEPARATOR;
  platform::InsertMenuItem(file, 1, true, separator);
  platform::InsertMenuItem(file, 2, true, Item(CLogViewerScreen::kCloseCommand, "閉じる(&C)"));
  platform::InsertMenuItem(window, 0, true,
                           Item(CLogViewerScreen::kAutoScrollCommand, "自動ｽｸﾛｰﾙ(&S)"));
  // The two bar entries carry id 0 because they open a popup and send no command of their own.
  // Adding the submenu bit to the mask is what makes the subMenu field count.
  platform::MenuItemInfo fileEntry = Item(0, "ﾌｧｲﾙ(&F)");
  fileEntry.mask |= platform::MIIM_SUBMENU;
  fileEntry.subMenu = file;
  platform::MenuItemInfo windowEntry = Item(0, "ｳｨﾝﾄﾞｳ(&W)");
  windowEntry.mask |= platform::MIIM_SUBMENU;
  windowEntry.subMenu = window;
  platform::InsertMenuItem(bar, 0, true, fileEntry);
  platform::InsertMenuItem(bar, 1, true, windowEntry);
  return bar;
}

void SetChecked(platform::HMENU menu, uint32_t id, bool on) {
  platform::MenuItemInfo info;
  // With the state bit alone in the mask, the item's text and id stay as they are. The `false`
  // below looks the item up by command id, not by position.
  info.mask = platform::MIIM_STATE;
  info.state = on ? platform::MFS_CHECKED : 0;
  platform::SetMenuItemInfo(menu, id, false, info);
}

constexpr xvanalysis::CColour kTrackGrey{224, 224, 224};
constexpr xvanalysis::CColour kArrowGrey{192, 192, 192};
constexpr xvanalysis::CColour kThumbGrey{128, 128, 128};
constexpr xvanalysis::CColour kMarkGrey{64, 64, 64};

// The highest position a bar keeps (its last page in view).
int32_t LastPosition(const xvanalysis::CScrollBar& bar) {
  // `max` is inclusive, hence the + 1: with min 0, max 99 and a page of 20 the result is 80, which
  // shows rows 80 to 99. A page of 0 counts as 1, and a page larger than the range gives min.
  return std::max(bar.min, bar.max - std::max(bar.page, 1) + 1);
}

}  // namespace

BarLayout BarLayout::Of(const xvanalysis::CScrollBar& bar, int32_t begin, int32_t end) {
  BarLayout layout;
  layout.begin = begin;
  layout.end = std::max(begin, end);
  const int32_t length = layout.end - begin;
  // On a bar too short for two full arrows they share its length, leaving a track of at most one
  // pixel: a length of 9 gives two arrows of 4 and a track of 1.
  const int32_t arrow = std::min(kArrowLength, length / 2);
  layout.trackBegin = begin + arrow;
  layout.trackEnd = layout.end - arrow;
  // Equal ends mean an empty thumb. The early return below leaves it so when everything fits on
  // one page or there is no track.
  layout.thumbBegin = layout.thumbEnd = layout.trackBegin;
  const int32_t track = layout.trackEnd - layout.trackBegin;
  const int32_t last = LastPosition(bar);
  if (last <= bar.min || track <= 0) return layout;
  const int64_t range = int64_t(bar.max) - bar.min + 1;
  // The thumb takes the page's share of the track: a track of 200, a range of 0 to 99 and a page
  // of 20 give 200 * 20 / 100 = 40. The lower bound is itself capped at the track, since
  // std::clamp requires its low limit not to exceed the high one. The products are 64-bit so that
  // long logs do not overflow.
  const int32_t thumb = int32_t(std::clamp<int64_t>(int64_t(track) * std::max(bar.page, 1) / range,
                                                    std::min(kMinimumThumb, track), track));
  const int32_t pos = std::clamp(bar.pos, bar.min, last);
  // The thumb travels over what the track has left. With the thumb of 40 in a track of 200 and a
  // last position of 80, position 40 puts it 160 * 40 / 80 = 80 pixels into the track.
  layout.thumbBegin =
      layout.trackBegin + int32_t(int64_t(track - thumb) * (pos - bar.min) / (last - bar.min));
  layout.thumbEnd = layout.thumbBegin + thumb;
  return layout;
}

BarPart BarLayout::PartAt(int32_t at) const {
  // Ranges are half-open and tested from the outside in, so each later test can rely on the
  // earlier ones having failed.
  if (at < begin || at >= end) return BarPart::None;
  if (at < trackBegin) return BarPart::LineUp;
  if (at >= trackEnd) return BarPart::LineDown;
  // Nothing to scroll: the track is dead, though the arrows tested above still answer.
  if (!HasThumb()) return BarPart::None;
  if (at < thumbBegin) return BarPart::PageUp;
  if (at >= thumbEnd) return BarPart::PageDown;
  return BarPart::Thumb;
}

int32_t BarLayout::PositionAt(const xvanalysis::CScrollBar& bar, int32_t thumbAt) const {
  const int32_t last = LastPosition(bar);
  const int32_t travel = (trackEnd - trackBegin) - (thumbEnd - thumbBegin);
  // Both values are divisors, here or in Of. Travel is 0 when the thumb fills the track, as it
  // does for a bar without a track.
  if (travel <= 0 || last <= bar.min) return bar.min;
  // A pointer dragged past either end pins the thumb there. Adding half the travel before dividing
  // rounds: with a travel of 160 and a last position of 80, 81 pixels give (81 * 80 + 80) / 160 =
  // 41, where plain division would give 40.
  const int64_t moved = std::clamp(thumbAt - trackBegin, 0, travel);
  // To the nearest position.
  return bar.min + int32_t((moved * (last - bar.min) + travel / 2) / travel);
}

CLogViewerScreen::CLogViewerScreen(CLogViewerWindow& owner) : owner_(owner) {}

CLogViewerScreen::~CLogViewerScreen() {
  // Cleared before the members are destroyed, so that messages from the window's teardown do not
  // reach WindowProc on an object that is going away.
  window_.Param().callback = nullptr;
  // The window (and its menu with it) goes with the wrapper.
}

std::string CLogViewerScreen::DefaultFileName(int year, int month, int day, int hour,
                                              int minute) {
  // Zero-padded fields from year down to minute make the names sort by time. Two saves within the
  // same minute are offered the same name.
  return FormatToString(ENGINE_TEXT("Log%04d年%02d月%02d日%02d時%02d分.txt"), year, month, day,
                        hour, minute);
}

bool CLogViewerScreen::Create(void* instance, const common::CRect& place) {
  // The menu must exist before the window does: WM_CREATE arrives inside window_.Create and sets
  // the check mark in menu_.
  menu_ = MakeMenu();
  auto& p = window_.Param();
  p.className = "LobrinLogViewerWindowClass";
  p.title = owner_.GetTitle();
  p.style = kWindowStyle;
  p.x = place.x;
  p.y = place.y;
  p.width = place.width;
  p.height = place.height;
  p.menu = menu_;
  p.instance = instance;
  p.callback = this;
  if (!window_.Create()) {
    // No window took the menu over, so it has to be freed by hand here; after a successful Create
    // it goes with the window.
    platform::DestroyMenu(menu_);
    menu_ = nullptr;
    return false;
  }
  platform::RECT client;
  platform::GetClientRect(GetHwnd(), &client);
  // A width still at 0 means no WM_SIZE has delivered a size during creation, so it is read from
  // the window. A client rectangle starts at 0,0, which makes right and bottom its width and
  // height.
  if (clientWidth_ == 0) {
    clientWidth_ = client.right;
    clientHeight_ = client.bottom;
    SetPages();
  }
  // Repeated although WM_CREATE did it, because the page sizes may not have been known then;
  // scrolling to the end depends on them.
  UpdateBars();
  if (owner_.GetSettings() != nullptr && owner_.GetSettings()->autoScroll) ScrollToEnd();
  return true;
}

common::CRect CLogViewerScreen::GetNormalPlace() {
  platform::RECT r;
  if (!platform::GetWindowRect(GetHwnd(), &r)) return DefaultWindowPlace();
  // Turns edges into a size: left 100 and right 740 give a width of 640.
  return common::CRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int32_t CLogViewerScreen::ViewWidth() const {
  // The strip for the vertical bar is reserved even when there is nothing to scroll. A window
  // narrower than the strip has a view of 0, never a negative one.
  return std::max(0, clientWidth_ - kBarThickness);
}

int32_t CLogViewerScreen::ViewHeight() const {
  return std::max(0, clientHeight_ - kBarThickness);
}

BarLayout CLogViewerScreen::VerticalLayout() const {
  // Layouts are computed afresh for each paint and mouse event, so they follow the bars without
  // being stored. Each bar stops where the other's strip begins, leaving the corner to neither.
  return BarLayout::Of(vertical_, 0, ViewHeight());
}

BarLayout CLogViewerScreen::HorizontalLayout() const {
  return BarLayout::Of(horizontal_, 0, ViewWidth());
}

void CLogViewerScreen::SetPages() {
  // Pages count whole cells and rows. The division drops a partly visible one, so paging does not
  // skip over it.
  horizontal_.page = ViewWidth() / kCellWidth;
  vertical_.page = ViewHeight() / kRowHeight;
}

void CLogViewerScreen::UpdateBars() {
  const CLogList* log = owner_.GetLog();
  const int32_t lines = log ? log->GetNumofLine() : 0;
  const int32_t columns = log ? log->GetWidest() : 0;
  // Positions are counted from 0 with an inclusive end: 100 lines give 0 to 99. Page and position
  // are passed back in so that added text does not by itself move the view. Widths are in bytes,
  // which equal cells here because a two-byte character is drawn two cells wide.
  horizontal_.Set(0, columns < 1 ? 0 : columns - 1, horizontal_.page, horizontal_.pos);
  vertical_.Set(0, lines < 1 ? 0 : lines - 1, vertical_.page, vertical_.pos);
}

void CLogViewerScreen::ScrollToEnd() {
  // The bar keeps the last page in view.
  if (vertical_.max > 0) vertical_.SetPos(vertical_.max);
}

void CLogViewerScreen::Refresh() {
  if (GetHwnd() == nullptr) return;
  // The range must grow before the scroll to the end, which aims at the new maximum.
  UpdateBars();
  if (owner_.GetSettings() != nullptr && owner_.GetSettings()->autoScroll) ScrollToEnd();
  platform::InvalidateRect(GetHwnd());
  // Paints at once and does not wait for the message loop, so a line shows even while the script
  // keeps running.
  platform::UpdateWindow(GetHwnd());
}

bool CLogViewerScreen::Destroy() {
  if (GetHwnd() == nullptr) return true;
  // DestroyWindow delivers WM_DESTROY before it returns. The flag keeps that handler from calling
  // owner_.Closed(), which would drop this object while Destroy still has to use it.
  destroying_ = true;
  const bool destroyed = platform::DestroyWindow(GetHwnd());
  destroying_ = false;
  return destroyed;
}

// Keys, wheel and scroll messages all end here, so the limits and the immediate repaint are kept
// in one place.
void CLogViewerScreen::Move(xvanalysis::CScrollBar& bar, int32_t position) {
  position = std::max(position, bar.min);
  if (position >= bar.max) position = bar.max - 1;
  bar.SetPos(position);
  platform::InvalidateRect(GetHwnd());
  platform::UpdateWindow(GetHwnd());
}

void CLogViewerScreen::OnButtonDown(HWND hwnd, int32_t x, int32_t y) {
  using xvanalysis::WM_HSCROLL;
  using xvanalysis::WM_VSCROLL;
  const int32_t viewWidth = ViewWidth(), viewHeight = ViewHeight();
  // The two tests exclude each other and leave out the corner box, where a click does nothing, as
  // it does in the text.
  const bool onVertical = x >= viewWidth && x < clientWidth_ && y >= 0 && y < viewHeight;
  const bool onHorizontal = y >= viewHeight && y < clientHeight_ && x >= 0 && x < viewWidth;
  if (!onVertical && !onHorizontal) return;
  const BarLayout layout = onVertical ? VerticalLayout() : HorizontalLayout();
  const int32_t at = onVertical ? y : x;
  // Arrow and track clicks are turned into scroll messages, so they take the same path through
  // WindowProc as messages from elsewhere.
  const uint32_t message = onVertical ? WM_VSCROLL : WM_HSCROLL;
  switch (layout.PartAt(at)) {
    case BarPart::LineUp:
      platform::SendMessage(hwnd, message, xvanalysis::SB_LINEUP, 0);
      break;
    case BarPart::LineDown:
      platform::SendMessage(hwnd, message, xvanalysis::SB_LINEDOWN, 0);
      break;
    case BarPart::PageUp:
      platform::SendMessage(hwnd, message, xvanalysis::SB_PAGEUP, 0);
      break;
    case BarPart::PageDown:
      platform::SendMessage(hwnd, message, xvanalysis::SB_PAGEDOWN, 0);
      break;
    case BarPart::Thumb:
      dragged_ = onVertical ? &vertical_ : &horizontal_;
      // Remembers where inside the thumb it was grabbed, so it does not jump to the pointer: a
      // thumb at 80 grabbed at 90 gives 10, and moving to 95 then asks for a thumb at 85.
      grabOffset_ = at - layout.thumbBegin;
      // Starts at the current position, so a track message that arrives before the first move
      // changes nothing.
      trackPos_ = dragged_->pos;
      // Capture keeps the mouse messages coming when the pointer leaves the window during the
      // drag.
      platform::SetCapture(hwnd);
      break;
    case BarPart::None:
      break;
  }
}

void CLogViewerScreen::OnDrag(HWND hwnd, int32_t x, int32_t y) {
  const bool vertical = dragged_ == &vertical_;
  const BarLayout layout = vertical ? VerticalLayout() : HorizontalLayout();
  const int32_t position = layout.PositionAt(*dragged_, (vertical ? y : x) - grabOffset_);
  if (position == dragged_->pos) return;
  // Stored before the message is sent, because the handler runs inside SendMessage and reads it.
  // The message's own word has 16 bits: position 70000 would arrive as 4464.
  trackPos_ = position;
  platform::SendMessage(
      hwnd, vertical ? xvanalysis::WM_VSCROLL : xvanalysis::WM_HSCROLL,
      platform::MAKEWPARAM(xvanalysis::SB_THUMBTRACK, uint32_t(position) & 0xFFFF), 0);
}

void CLogViewerScreen::EndDrag(HWND hwnd) {
  if (dragged_ == nullptr) return;
  // Chosen while dragged_ still names the bar. The drag is then cleared before the calls below, so
  // messages they cause find it finished.
  const uint32_t message = dragged_ == &vertical_ ? xvanalysis::WM_VSCROLL : xvanalysis::WM_HSCROLL;
  dragged_ = nullptr;
  if (platform::GetCapture() == hwnd) platform::ReleaseCapture();
  platform::SendMessage(hwnd, message, xvanalysis::SB_ENDSCROLL, 0);
}

bool CLogViewerScreen::AutoScrollChecked() const {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE;
  // The menu item holds the state that the command toggles. If it cannot be read it counts as
  // unchecked, and the next command switches scrolling on.
  return platform::GetMenuItemInfo(menu_, kAutoScrollCommand, false, &info) &&
         (info.state & platform::MFS_CHECKED) != 0;
}

void CLogViewerScreen::PaintBar(xvanalysis::ITextCanvas& canvas, const BarLayout& layout,
                                bool vertical) {
  // Along the bar from `from` to `to`, across it over the bar's thickness.
  const int32_t across = vertical ? ViewWidth() : ViewHeight();
  // Lets one set of calls draw both bars by swapping the axes. `inset` shrinks the rectangle on
  // all four sides, and an empty stretch, such as a missing thumb or track, is skipped.
  auto fill = [&](int32_t from, int32_t to, int32_t inset, xvanalysis::CColour colour) {
    if (to <= from) return;
    if (vertical)
      canvas.FillRect(across + inset, from + inset, across + kBarThickness - inset, to - inset,
                      colour);
    else
      canvas.FillRect(from + inset, across + inset, to - inset, across + kBarThickness - inset,
                      colour);
  };
  // Later fills cover earlier ones: the track goes under the arrows, and the arrows under their
  // marks.
  fill(layout.begin, layout.end, 0, kTrackGrey);
  fill(layout.begin, layout.trackBegin, 0, kArrowGrey);
  fill(layout.trackEnd, layout.end, 0, kArrowGrey);
  // A dark mark in each arrow.
  fill(layout.begin, layout.trackBegin, 5, kMarkGrey);
  fill(layout.trackEnd, layout.end, 5, kMarkGrey);
  if (layout.HasThumb()) fill(layout.thumbBegin, layout.thumbEnd, 1, kThumbGrey);
}

void CLogViewerScreen::Paint(xvanalysis::ITextCanvas& canvas) {
  const int32_t viewWidth = ViewWidth(), viewHeight = ViewHeight();
  canvas.FillRect(0, 0, viewWidth, viewHeight, xvanalysis::kWhite);
  // The text is drawn first and may run past the view on the right and at the bottom; the bars and
  // the corner then cover the overhang.
  if (const CLogList* log = owner_.GetLog()) PaintLines(canvas, *log);
  // The bars, and the corner box between them.
  PaintBar(canvas, VerticalLayout(), true);
  PaintBar(canvas, HorizontalLayout(), false);
  canvas.FillRect(viewWidth, viewHeight, clientWidth_, clientHeight_, kArrowGrey);
  // Comes after the text, because a view scrolled sideways draws cells into the left margin.
  canvas.FillRect(0, 0, kMargin, viewHeight, xvanalysis::kWhite);
}

void CLogViewerScreen::PaintLines(xvanalysis::ITextCanvas& canvas, const CLogList& logList) {
  const CLogList* log = &logList;
  // One row more than fits whole, so that the partly visible row at the bottom is drawn too.
  const int32_t visibleRows = ViewHeight() / kRowHeight + 1;
  // Scrolling sideways shifts the start of the line: position 3 begins it three cells further
  // left.
  const int32_t x = kMargin - kCellWidth * horizontal_.pos;
  int32_t y = 0;
  for (int32_t row = vertical_.pos;
       row < vertical_.pos + visibleRows && row < log->GetNumofLine(); ++row, y += kRowHeight) {
    const std::string_view line = log->GetLine(row);
    int32_t px = x;
    for (size_t i = 0; i < line.size();) {
      // Steps by whole characters so that a two-byte one is never split between two DrawText
      // calls.
      const size_t bytes = xvanalysis::CharacterBytes(line, i);
      // Cells wholly left of the view are not drawn.
      const int32_t width = bytes == 2 ? 2 * kCellWidth : kCellWidth;
      if (px + width > 0 && px < ViewWidth())
        canvas.DrawText(px, y, line.substr(i, bytes), xvanalysis::kTextBlack);
      px += width;
      i += bytes;
    }
  }
}

void CLogViewerScreen::SaveAsText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so 125 and 0 stand for January 2025.
  const std::string name = DefaultFileName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           local.tm_hour, local.tm_min);
  platform::SaveFileRequest request;
  request.title = platform::ToUtf8(owner_.GetTitle());
  // A folder too long for the chooser's buffer opens the chooser in its own default folder.
  const std::string& folder = owner_.GetSaveFolder();
  if (!folder.empty() && folder.size() < kInitialFolderBytes)
    request.initialFolder = platform::EngineToHostPath(folder);
  request.proposedName = platform::ToUtf8(name);
  request.filters = {{platform::ToUtf8(common::TextFromUtf8Cp932("ﾃｷｽﾄﾌｧｲﾙ (*.txt)")), {"*.txt"}},
                     {platform::ToUtf8(common::TextFromUtf8Cp932("すべてのﾌｧｲﾙ (*.*)")), {"*.*"}}};
  const auto chosen = platform::ChooseSaveFile(request);
  // A cancelled dialog ends here without a notice. From here on, both success and failure are
  // reported to the user.
  if (!chosen || owner_.GetLog() == nullptr) return;
  // The dialog speaks UTF-8, while SaveAsText and the notice below take engine text.
  const std::string enginePath = platform::FromUtf8(chosen->path);
  const bool saved = owner_.GetLog()->SaveAsText(enginePath);
  // The caption is shared by other notices, so it is borrowed for this one and put back
  // afterwards.
  const std::string caption = usernotice::GetCaption();
  usernotice::SetCaption(owner_.GetTitle());
  usernotice::ShowInfo(FormatToString(
      saved ? ENGINE_TEXT("【 %s 】\n保存しました") : ENGINE_TEXT("【 %s 】\n保存に失敗しました"),
      enginePath));
  usernotice::SetCaption(caption);
}

LRESULT CLogViewerScreen::WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  switch (message) {
    case WM_CREATE: {
      // The setting outlives the window, so a reopened viewer shows the choice made in the one
      // before.
      SetChecked(menu_, kAutoScrollCommand,
                 owner_.GetSettings() != nullptr && owner_.GetSettings()->autoScroll);
      UpdateBars();
      return 0;
    }
    case WM_SIZE:
      clientWidth_ = LOWORD(uint64_t(lParam));
      clientHeight_ = HIWORD(uint64_t(lParam));
      // Pages first: UpdateBars hands them on to the bars together with the range.
      SetPages();
      UpdateBars();
      return 0;
    case WM_PAINT:
      xvanalysis::PaintToolWindow(hwnd, [this](xvanalysis::ITextCanvas& c) { Paint(c); });
      // Marks the window as painted; an area left invalid would bring WM_PAINT again and again.
      ValidateRect(hwnd);
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_PRIOR: Move(vertical_, vertical_.pos - vertical_.page); return 0;
        case VK_NEXT: Move(vertical_, vertical_.pos + vertical_.page); return 0;
        case VK_UP: Move(vertical_, vertical_.pos - 1); return 0;
        case VK_DOWN: Move(vertical_, vertical_.pos + 1); return 0;
        case VK_LEFT: Move(horizontal_, horizontal_.pos - 1); return 0;
        case VK_RIGHT: Move(horizontal_, horizontal_.pos + 1); return 0;
        case VK_HOME:
        case VK_END: return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
      }
    case WM_COMMAND:
      // A non-zero high word marks an accelerator or a control's notification; menu choices carry
      // 0.
      if (HIWORD(wParam) != 0) return 0;
      switch (LOWORD(wParam)) {
        case kSaveCommand: SaveAsText(); break;
        // WM_DESTROY runs inside this call and leads to owner_.Closed(), after which this object
        // may be gone. No member may be touched between here and the return.
        case kCloseCommand: platform::DestroyWindow(hwnd); break;
        case kAutoScrollCommand: {
          const bool on = !AutoScrollChecked();
          if (owner_.GetSettings() != nullptr) owner_.GetSettings()->autoScroll = on;
          SetChecked(menu_, kAutoScrollCommand, on);
          DrawMenuBar(hwnd);
          break;
        }
        default: break;
      }
      return 0;
    case xvanalysis::WM_HSCROLL:
    case xvanalysis::WM_VSCROLL: {
      xvanalysis::CScrollBar& bar = message == xvanalysis::WM_HSCROLL ? horizontal_ : vertical_;
      int32_t pos = bar.pos;
      switch (LOWORD(wParam)) {
        case 0:
        case 6: pos -= 1; break;
        case 1:
        case 7: pos += 1; break;
        case 2: pos -= bar.page; break;
        case 3: pos += bar.page; break;
        // A thumb this window drags tracks a position of any size; the message's 16-bit word
        // only carries it for a thumb dragged elsewhere.
        case 5: pos = dragged_ == &bar ? trackPos_ : int16_t(HIWORD(wParam)); break;
        // SB_ENDSCROLL from EndDrag lands here: the position stays and Move merely repaints.
        default: break;
      }
      Move(bar, pos);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // One wheel notch is 120 and moves three lines, away from the user being up: 120 gives -3
      // and -240 gives +6. The division drops partial notches, so 60 gives 0.
      const int32_t lines = -3 * (GET_WHEEL_DELTA_WPARAM(wParam) / 120);
      Move(vertical_, vertical_.pos + lines);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A second press during a drag is ignored, which keeps the grabbed bar and offset.
      if (dragged_ == nullptr) OnButtonDown(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE:
      if (dragged_ != nullptr) {
        if (wParam & MK_LBUTTON)
          OnDrag(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        else
          EndDrag(hwnd);  // the button came up where this window did not see it
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragged_ != nullptr) {
        // The release point may differ from the last move, so it is applied before the drag ends.
        OnDrag(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        EndDrag(hwnd);
      }
      return 0;
    case WM_DESTROY:
      if (dragged_ != nullptr) {
        dragged_ = nullptr;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      // Gone by its menu or close box: the library writes the position and forgets this object,
      // which is the last thing done here.
      if (!destroying_) owner_.Closed();
      return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

common::CRect CLogViewerScreenMaker::GetScreenArea() {
  return common::CRect(0, 0, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                       platform::GetSystemMetrics(platform::SM_CYSCREEN));
}

std::unique_ptr<ILogViewerScreenWindow> CLogViewerScreenMaker::Make(CLogViewerWindow& owner,
                                                                     void* instance,
                                                                     const common::CRect& place) {
  auto screen = std::make_unique<CLogViewerScreen>(owner);
  // On failure the unique_ptr frees the half-made screen, and the caller gets null; otherwise the
  // caller becomes its owner.
  if (!screen->Create(instance, place)) return nullptr;
  return screen;
}

CLogViewerScreenMaker& ScreenWindowMaker() {
  static CLogViewerScreenMaker maker;
  return maker;
}

}  // namespace lobrin
