// The tab bar: its tabs, hit tests, drawing and stored width.
#include "debugger/framework/tab_bar.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace xvanalysis {

int32_t CTabBarModel::CaptionWidth(std::string_view caption, platform::CodePage codePage) {
  // Width is counted in character cells, not measured from a font, so it holds only for text drawn
  // in cells of kFontUnit pixels.
  return CellCount(caption, codePage) * kFontUnit;
}

// RowWidth, HitTest and TabRect all read the widths stored here, so this must run after a caption
// is added or changed.
void CTabBarModel::Measure() {
  for (Tab& tab : tabs) tab.captionWidth = CaptionWidth(tab.caption, kCaptionCodePage);
}

void CTabBarModel::AddTab(int32_t page, std::string caption) {
  tabs.push_back({page, std::move(caption), 0, false});
  // The first tab selects itself; later ones are added unselected and hidden.
  if (tabs.size() == 1) {
    selected = 0;
    tabs[0].shown = true;
  }
  Measure();
}

bool CTabBarModel::SelectTab(int32_t i) {
  // Choosing the current tab again counts as no change, which spares the window a repaint. The
  // sign is tested before the cast to size_t.
  if (i == selected || i < 0 || size_t(i) >= tabs.size()) return false;
  selected = i;
  for (size_t k = 0; k < tabs.size(); ++k) tabs[k].shown = int32_t(k) == i;
  Measure();
  return true;
}

int32_t CTabBarModel::RowWidth() const {
  int32_t width = 0;
  for (const Tab& tab : tabs) width += tab.captionWidth + 2 * kInset;
  return width;
}

int32_t CTabBarModel::HitTest(int32_t x, int32_t y) const {
  // RowWidth leaves out the margin before the first tab, so kRowLeft is added for the right limit.
  // A point inside that margin passes this test and gets -1 after the loop.
  if (y < 0 || y >= kBarHeight || x < 0 || x >= RowWidth() + kRowLeft || tabs.empty()) return -1;
  int32_t left = kRowLeft;
  for (size_t k = 0; k < tabs.size(); ++k) {
    const int32_t width = tabs[k].captionWidth + 2 * kInset;
    // The right edge is exclusive, so a point on the border of two tabs belongs to the right one.
    if (x >= left && x < left + width) return int32_t(k);
    left += width;
  }
  return -1;
}

// The index must name an existing tab; it is not checked here.
CPaneRect CTabBarModel::TabRect(int32_t i) const {
  int32_t x = kRowLeft;
  for (int32_t k = 0; k < i; ++k) x += tabs[size_t(k)].captionWidth + 2 * kInset;
  const int32_t width = tabs[size_t(i)].captionWidth + 2 * kInset;
  // Inside the bar the tab surface starts one row down.
  int32_t y = 1 + kTopMargin;
  int32_t height = kTabHeight - kTopMargin;
  // The selected tab grows one row upwards. Taking 1 from y and adding 1 to the height keeps its
  // bottom level with the others.
  if (i == selected) {
    y -= 1;
    height += 1;
  }
  return {x, y, width, height};
}

CPaneRect CTabBarModel::PageRect(int32_t width, int32_t height) const {
  return {0, kBarHeight, width, height - kBarHeight};
}

bool CTabBarModel::SetHovered(int32_t tab) {
  // The false for an unchanged tab keeps the steady timer calls from repainting the bar each time.
  if (tab == hovered) return false;
  hovered = tab;
  Measure();
  return true;
}

int32_t CTabBarModel::TabUnderCursor(HWND hwnd) const {
  platform::POINT point;
  return platform::GetCursorClientPos(hwnd, &point) ? HitTest(point.x, point.y) : -1;
}

int32_t CTabBarModel::StoredWidth(const char* key, int32_t defaultWidth) {
  const auto stored =
      platform::settings::ReadDword(platform::settings::Root::CurrentUser, key, kWidthValue);
  // The default is returned as given; only a stored value goes through the clamp.
  if (!stored) return defaultWidth;
  // A stored width is a plain number anyone can edit: keep it to what a bar can be.
  return int32_t(std::clamp<uint32_t>(*stored, kMinimumWidth, kMaximumWidth));
}

void CTabBarModel::StoreWidth(const char* key, HWND hwnd) {
  platform::RECT rect;
  if (!platform::GetWindowRect(hwnd, &rect)) return;
  platform::settings::WriteDword(platform::settings::Root::CurrentUser, key, kWidthValue,
                                 uint32_t(std::max(rect.right - rect.left, 0)));
}

int32_t CTabWindow::StoredWidth() {
  return CTabBarModel::StoredWidth(kSettingsKey, kDefaultWidth);
}

CTabWindow::~CTabWindow() {
  Destroy();
}

bool CTabWindow::Create(HWND parent, HINSTANCE instance) {
  // Empties the model, so tabs have to be added after this call.
  model_ = CTabBarModel{};
  auto& p = Param();
  p.parent = parent;
  p.className = "XvAnalysis_TabWindow";
  p.exStyle = 0;
  p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;
  p.x = 0;
  p.y = 0;
  p.width = StoredWidth();
  p.height = 400;
  return CreateWindowSteps(instance);
}

void CTabWindow::AddTab(int32_t page, std::string caption) {
  model_.AddTab(page, std::move(caption));
  // Before the window exists only the model changes, and the first paint shows the result.
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    platform::UpdateWindow(handle_);
  }
}

void CTabWindow::SelectTab(int32_t i) {
  if (!model_.SelectTab(i)) return;
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    platform::UpdateWindow(handle_);
  }
}

LRESULT CTabWindow::OnCreate(HWND hwnd, WPARAM, LPARAM) {
  // Mouse moves stop arriving once the cursor leaves the window, so the timer is what notices this
  // and clears the hover.
  platform::SetTimer(hwnd, kHoverTimerId, kHoverTimerMs);
  return 0;
}

LRESULT CTabWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Draw(canvas); });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CTabWindow::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  const int32_t width = platform::LOWORD(uint64_t(lParam));
  const int32_t height = platform::HIWORD(uint64_t(lParam));
  // A size with no area is ignored and the last usable one kept.
  if (width == 0 || height == 0) return 0;
  clientWidth_ = width;
  clientHeight_ = height;
  platform::InvalidateRect(hwnd);
  return 0;
}

void CTabWindow::Hover(HWND hwnd, int32_t tab) {
  if (!model_.SetHovered(tab)) return;
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
}

LRESULT CTabWindow::OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
  Hover(hwnd, model_.HitTest(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)));
  return 0;
}

LRESULT CTabWindow::OnTimer(HWND hwnd, WPARAM, LPARAM) {
  Hover(hwnd, model_.TabUnderCursor(hwnd));
  return 0;
}

LRESULT CTabWindow::OnLButtonUp(HWND, WPARAM, LPARAM lParam) {
  const int32_t tab =
      model_.HitTest(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam));
  if (tab >= 0) SelectTab(tab);
  return 0;
}

LRESULT CTabWindow::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  // The width is read from the live window, so this has to come before Destroy.
  CTabBarModel::StoreWidth(kSettingsKey, hwnd);
  platform::KillTimer(hwnd, kHoverTimerId);
  Destroy();
  return 0;
}

void CTabWindow::Draw(ITextCanvas& canvas) const {
  DrawTabBar(canvas, model_, clientWidth_);
}

void DrawTabBar(ITextCanvas& canvas, const CTabBarModel& model, int32_t width) {
  const int32_t w = width;
  const int32_t h = CTabBarModel::kBarHeight;
  if (w <= 0) return;
  // The order matters: the bar's fill goes first, the edge lines over it, and the tabs on top of
  // both.
  canvas.FillRect(0, 0, w, h, kBarColour);
  canvas.FillRect(0, 0, w, 1, kTextBlack);
  canvas.FillRect(0, 0, 1, h - 1, kTextBlack);
  canvas.FillRect(w - 1, 0, w, h - 1, kLightColour);
  canvas.FillRect(0, h - 2, w, h, kLightColour);
  // The row of tabs is cut at the bar's right edge.
  const int32_t right = std::min(CTabBarModel::kRowLeft + model.RowWidth(), w);
  for (size_t k = 0; k < model.tabs.size(); ++k) {
    const CPaneRect r = model.TabRect(int32_t(k));
    // Tabs run left to right, so once one starts at or past the limit none of the later ones can
    // be visible.
    if (r.x >= right) break;
    // With the limit at 100, a tab from 80 to 130 is filled only to 100 and, by the last test
    // below, gets no black closing line.
    const int32_t r1 = std::min(r.x + r.width, right);
    const bool selected = int32_t(k) == model.selected;
    canvas.FillRect(r.x, r.y, r1, r.y + r.height,
                    int32_t(k) == model.hovered ? kHoverColour : kTabColour);
    canvas.DrawTextIn(r.x + CTabBarModel::kInset, r.y + CTabBarModel::kInset,
                      model.tabs[k].caption, CTabBarModel::kCaptionCodePage,
                      selected ? kTextBlack : kBarColour);
    canvas.FillRect(r.x, r.y, r1, r.y + 1, kHighlightColour);
    canvas.FillRect(r.x, r.y, r.x + 1, r.y + r.height, kHighlightColour);
    // The selected tab goes without this bottom line, so its surface runs unbroken to its lower
    // edge.
    if (!selected) canvas.FillRect(r.x, r.y + r.height - 1, r1, r.y + r.height, kBarColour);
    if (r.x + r.width <= right)
      canvas.FillRect(r.x + r.width - 1, r.y, r.x + r.width, r.y + r.height, kTextBlack);
  }
}

}  // namespace xvanalysis
