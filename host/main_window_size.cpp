// The game window's size: fitting the client area to the view, keeping the aspect while the frame
// is dragged, full screen in and out, and the size changes the renderer has to follow.
//
// Full screen here is the desktop full screen of the window system: the window covers its display
// (with the display mode the display setting chose), and the menu bar stays attached, since it is
// drawn over the picture only when the player opens it.
#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "host/main_window.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace tarn {

using namespace platform;

// Turns window-system sizes into the client, view and back-buffer sizes the renderer works with.
// Dragging the frame goes through a pure rectangle correction fed with measured metrics, while
// fitting measures the real borders and records the client size actually obtained. Full-screen
// changes release the device, change mode and style, fit the window, then restore the device, with
// size handling switched off in between. The recorded client size is shared state: fitting, mode
// changes and size messages each write it and pass it on to the presenter and the graph engine.
SizingMetrics SizingMetrics::FromSystem() {
  SizingMetrics m;
  m.frameX = GetSystemMetrics(SM_CXFRAME);
  m.frameY = GetSystemMetrics(SM_CYFRAME);
  m.caption = GetSystemMetrics(SM_CYCAPTION);
  m.menu = GetSystemMetrics(SM_CYMENU);
  m.virtualLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  m.virtualTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  m.maxTrackX = GetSystemMetrics(SM_CXMAXTRACK);
  m.maxTrackY = GetSystemMetrics(SM_CYMAXTRACK);
  return m;
}

namespace {

// A corner counts for both of its edges, so WMSZ_TOPLEFT is true here and in MovesTopEdge; for an
// edge not listed, the opposite side is the one that moves.
bool MovesLeftEdge(uint32_t edge) {
  return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
}
bool MovesTopEdge(uint32_t edge) {
  return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
}

// Shifts the rectangle without changing its size: with virtualTop 0, a top of -30 becomes 0 and
// the bottom grows by 30. Only the top and left limits are enforced.
void KeepInsideVirtualScreen(RECT& rect, const SizingMetrics& m) {
  if (rect.top < m.virtualTop) {
    rect.bottom += m.virtualTop - rect.top;
    rect.top = m.virtualTop;
  }
  if (rect.left < m.virtualLeft) {
    rect.right += m.virtualLeft - rect.left;
    rect.left = m.virtualLeft;
  }
}

// Sets the client width by moving the left or the right edge.
void SetClientWidth(RECT& rect, uint32_t edge, int32_t clientWidth, int32_t extraX) {
  if (MovesLeftEdge(edge)) {
    rect.left = rect.right - (clientWidth + extraX);
  } else {
    rect.right = rect.left + clientWidth + extraX;
  }
}

// Sets the client height by moving the top or the bottom edge.
void SetClientHeight(RECT& rect, uint32_t edge, int32_t clientHeight, int32_t extraY) {
  if (MovesTopEdge(edge)) {
    rect.top = rect.bottom - (clientHeight + extraY);
  } else {
    rect.bottom = rect.top + clientHeight + extraY;
  }
}

}  // namespace

// Both view sizes must be at least 1, since each is a divisor below; OnSizing checks this. With
// free view size only the position is corrected.
void KeepAspectWhileSizing(uint32_t edge, RECT& rect, int32_t viewWidth, int32_t viewHeight,
                           bool freeViewSize, const SizingMetrics& m) {
  KeepInsideVirtualScreen(rect, m);
  if (freeViewSize) return;
  // The dragged rectangle is the outer window, but the ratio applies to the client area. With
  // frames of 8, caption 23 and menu 20, the borders take 16 across and 59 down.
  const int32_t extraX = 2 * m.frameX;
  const int32_t extraY = 2 * m.frameY + m.menu + m.caption;
  const int32_t clientWidth = (rect.right - rect.left) - extraX;
  const int32_t clientHeight = (rect.bottom - rect.top) - extraY;
  // The product is formed in 64 bits to avoid overflow, and the division truncates. For an 800x600
  // view, a client width of 1000 gives a height of 750.
  const auto heightFor = [&](int32_t w) { return int32_t(int64_t(viewHeight) * w / viewWidth); };
  const auto widthFor = [&](int32_t h) { return int32_t(int64_t(viewWidth) * h / viewHeight); };

  // Which dimension follows the other.
  bool heightFollows = false;
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
      heightFollows = true;
      break;
    case WMSZ_TOP:
    case WMSZ_BOTTOM:
      heightFollows = false;
      break;
    default:
      // A corner drag keeps the dimension that gives the larger rectangle. For an 800x600 view,
      // 1000x700 becomes 1000x750, while 1000x800 becomes 1066x800.
      heightFollows = heightFor(clientWidth) >= clientHeight;
      break;
  }
  // For a side edge the other dimension moves the far edge: the bottom for a left or right
  // edge, the right edge for a top or bottom edge.
  const uint32_t heightEdge = (edge == WMSZ_LEFT || edge == WMSZ_RIGHT) ? WMSZ_BOTTOM : edge;
  const uint32_t widthEdge = (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) ? WMSZ_RIGHT : edge;
  if (heightFollows) {
    SetClientHeight(rect, heightEdge, heightFor(clientWidth), extraY);
  } else {
    SetClientWidth(rect, widthEdge, widthFor(clientHeight), extraX);
  }

  // The window system's largest tracking size; the ratio holds on the limited size.
  if (m.maxTrackY > 0 && rect.bottom - rect.top > m.maxTrackY) {
    SetClientHeight(rect, heightEdge, m.maxTrackY - extraY, extraY);
    SetClientWidth(rect, widthEdge, widthFor(m.maxTrackY - extraY), extraX);
  }
  // Runs after the height limit because the width derived there may still be too large; narrowing
  // it then shortens the height as well.
  if (m.maxTrackX > 0 && rect.right - rect.left > m.maxTrackX) {
    SetClientWidth(rect, widthEdge, m.maxTrackX - extraX, extraX);
    SetClientHeight(rect, heightEdge, heightFor(m.maxTrackX - extraX), extraY);
  }
  // Needed again because the correction may have moved the top or left edge past the virtual
  // screen.
  KeepInsideVirtualScreen(rect, m);
}

bool CMainWindow::OnSizing(uint32_t edge, RECT* rect) {
  // False leaves the rectangle untouched; full screen has no frame to drag.
  if (fullScreen_ || viewWidth_ < 1 || viewHeight_ < 1 || !rect) return false;
  KeepAspectWhileSizing(edge, *rect, viewWidth_, viewHeight_, freeViewSize_,
                        SizingMetrics::FromSystem());
  return true;
}

// Brings the client area to the wanted size: the current client size in full screen, the saved one
// when placement is restored, otherwise the view size. In full screen the window is not moved,
// only measured and reported to the renderer.
void CMainWindow::FitWindow(bool resetPlacement) {
  if (!hwnd_) return;
  int32_t wantedWidth = viewWidth_, wantedHeight = viewHeight_;
  const bool useSaved = !resetPlacement && setting_.restorePlacement;
  if (fullScreen_) {
    wantedWidth = clientWidth_;
    wantedHeight = clientHeight_;
  } else if (useSaved) {
    wantedWidth = setting_.clientWidth;
    wantedHeight = setting_.clientHeight;
  }

  // The border size is measured afresh on each try, since it can change with the window's width,
  // for example when the menu bar wraps onto a second row. A wanted 800x600 with borders of 16 and
  // 59 asks for an outer 816x659.
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT window, client;
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    const int32_t outerWidth =
        wantedWidth + ((window.right - window.left) - (client.right - client.left));
    const int32_t outerHeight =
        wantedHeight + ((window.bottom - window.top) - (client.bottom - client.top));
    if (!fullScreen_) {
      int32_t x = 0, y = 0;
      if (useSaved) {
        x = setting_.left;
        y = setting_.top;
      } else {
        x = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
      }
      // Keeps the caption reachable: a window 1200 high centred on a 1080 screen would start at
      // -60 and is put at 0.
      y = std::max(y, 0);
      SetWindowPos(hwnd_, HWND_NOTOPMOST, x, y, outerWidth, outerHeight, SWP_SHOWWINDOW);
    }
    GetClientRect(hwnd_, &client);
    clientWidth_ = client.right - client.left;
    clientHeight_ = client.bottom - client.top;
    if (clientWidth_ == wantedWidth && clientHeight_ == wantedHeight) break;
  }
  if ((clientWidth_ != wantedWidth || clientHeight_ != wantedHeight) &&
      !setting_.fullScreenAtStart) {
    usernotice::ShowError(
        ENGINE_TEXT("ウィンドウのサイズが画面内に収まりませんでした。\n"
                    "フルスクリーン化してプレイすることをおすすめします。"));
  }
  SetFocus(hwnd_);
  SetForegroundWindow(hwnd_);
  // Passes on the size really obtained, which can differ from the wanted one after three tries.
  presenter_.SetClientSize(clientWidth_, clientHeight_);
  if (IGraphEngine* engine = presenter_.GraphEngine()) {
    engine->SetBackBufferSize(clientWidth_, clientHeight_);
  }
}

// LeaveFullScreen may already have fitted the window to the saved placement, so the second fit
// with true is what centres it at the view size.
void CMainWindow::ResetWindowPlacement() {
  if (IsIconic(hwnd_) && !OpenIcon(hwnd_)) return;
  if (!LeaveFullScreen()) return;
  FitWindow(true);
}

// A minimized or full-screen window is skipped so that the last normal placement survives.
void CMainWindow::SaveWindowPlacement() {
  if (!hwnd_ || IsIconic(hwnd_) || fullScreen_) return;
  RECT window;
  if (!GetWindowRect(hwnd_, &window)) return;
  setting_.left = window.left;
  setting_.top = window.top;
  setting_.clientWidth = clientWidth_;
  setting_.clientHeight = clientHeight_;
}

namespace {

// Releases the renderer's device objects; true when there was a device to release.
bool ReleaseDeviceIfCreated(CSurfaceUpdater& presenter) {
  // False before the device exists, which lets the callers skip the restore step.
  IGraphEngine* engine = presenter.GraphEngine();
  if (!engine || !engine->IsInitialized()) return false;
  engine->ReleaseDeviceObjects();
  return true;
}

}  // namespace

bool CMainWindow::EnterFullScreen() {
  if (fullScreen_) return true;
  // Must come before the mode change, which overwrites the client size being saved.
  SaveWindowPlacement();
  // Style and mode changes can trigger size messages; with this off, and the view size not free,
  // OnSize records the size without rebuilding the device midway.
  sizeHandlingEnabled_ = false;
  presenter_.SetRebuilding(true);
  presenter_.ClearD3D();
  const bool hadDevice = ReleaseDeviceIfCreated(presenter_);

  if (!ReapplyFullScreenMode()) {
    usernotice::ShowError(ENGINE_TEXT("フルスクリーンへの切り替えに失敗しました"));
    return false;
  }
  fullScreen_ = true;
  SetWindowStyle(hwnd_, GetWindowStyle(hwnd_) & ~(WS_CAPTION | WS_THICKFRAME));
  SetFullScreen(hwnd_, true);
  {
    // The window's real client area replaces the size reported by the mode change, and FitWindow
    // takes it as the wanted size.
    RECT client;
    GetClientRect(hwnd_, &client);
    clientWidth_ = client.right;
    clientHeight_ = client.bottom;
  }
  FitWindow(false);

  if (hadDevice) {
    IGraphEngine* engine = presenter_.GraphEngine();
    if (!engine || !engine->RestoreDeviceObjects()) {
      usernotice::ShowError(ENGINE_TEXT("Direct3Dの再構築に失敗しました"));
      return false;
    }
  }
  presenter_.SetRebuilding(false);
  sizeHandlingEnabled_ = true;
  setting_.fullScreenAtStart = true;
  return true;
}

bool CMainWindow::LeaveFullScreen() {
  if (!fullScreen_) return true;
  sizeHandlingEnabled_ = false;
  presenter_.SetRebuilding(true);
  presenter_.ClearD3D();
  const bool hadDevice = ReleaseDeviceIfCreated(presenter_);

  if (!RestoreDisplayMode()) return false;
  // Cleared before FitWindow, which would otherwise leave the window where it is. Menu and style
  // also come back first, so that the measured borders include them.
  fullScreen_ = false;
  if (mainMenu_) {
    SetMenu(hwnd_, mainMenu_);
    UpdateMenuState(mainMenu_);
    DrawMenuBar(hwnd_);
  }
  SetWindowStyle(hwnd_, GetWindowStyle(hwnd_) | WS_CAPTION | WS_THICKFRAME);
  SetFullScreen(hwnd_, false);
  FitWindow(false);

  if (hadDevice) {
    IGraphEngine* engine = presenter_.GraphEngine();
    if (!engine || !engine->RestoreDeviceObjects()) return false;
  }
  presenter_.SetRebuilding(false);
  sizeHandlingEnabled_ = true;
  setting_.fullScreenAtStart = false;
  return true;
}

// The display setting may choose a mode other than the view size; the size it reports becomes the
// client and back-buffer size. On failure these stay unchanged.
bool CMainWindow::ReapplyFullScreenMode() {
  int32_t usedWidth = 0, usedHeight = 0;
  if (!displaySetting_.ChangeMode(viewWidth_, viewHeight_, usedWidth, usedHeight)) {
    return false;
  }
  clientWidth_ = usedWidth;
  clientHeight_ = usedHeight;
  presenter_.SetClientSize(usedWidth, usedHeight);
  if (IGraphEngine* engine = presenter_.GraphEngine()) {
    engine->SetBackBufferSize(usedWidth, usedHeight);
  }
  return true;
}

bool CMainWindow::RestoreDisplayMode() { return displaySetting_.Restore(); }

void CMainWindow::OnSize(int32_t width, int32_t height) {
  // A minimized window reports a zero size; ignoring it keeps the last usable one.
  if (width <= 0 || height <= 0) return;
  if (width == clientWidth_ && height == clientHeight_) return;
  clientWidth_ = width;
  clientHeight_ = height;
  presenter_.SetClientSize(width, height);
  IGraphEngine* engine = presenter_.GraphEngine();
  if (engine) engine->SetBackBufferSize(width, height);
  // With free view size the view follows the client area instead of being scaled into it.
  if (freeViewSize_) {
    viewWidth_ = width;
    viewHeight_ = height;
    presenter_.SetViewSize(width, height);
  }
  // While size handling is off, the new size is only recorded, except that a free view with a live
  // device still rebuilds it.
  if (!sizeHandlingEnabled_ && !(freeViewSize_ && engine && engine->IsInitialized())) return;
  if (engine && engine->IsInitialized()) {
    if (!engine->ReleaseDeviceObjects()) {
      usernotice::ShowError(
          ENGINE_TEXT("ウィンドウサイズ変更時のDirect3Dデバイス解放に失敗しました"));
    }
    if (!engine->RestoreDeviceObjects()) {
      usernotice::ShowError(
          ENGINE_TEXT("ウィンドウサイズ変更時のDirect3Dデバイス再構築に失敗しました"));
    }
    return;
  }
  Present();
}

// Turning it on changes only the flag, and the view follows at the next size change. Turning it
// off goes back to the base view size, which has to be set before FitWindow reads it.
void CMainWindow::SetFreeViewSize(bool free) {
  if (free == freeViewSize_) return;
  freeViewSize_ = free;
  if (free) return;
  LeaveFullScreen();
  viewWidth_ = baseViewWidth_;
  viewHeight_ = baseViewHeight_;
  presenter_.SetViewSize(viewWidth_, viewHeight_);
  FitWindow(false);
}

}  // namespace tarn
