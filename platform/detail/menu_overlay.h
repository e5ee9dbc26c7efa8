// The menu overlay of one window: what is open, and the Dear ImGui context that draws it.
// menu.cpp keeps the open / close / choose rules; menu_overlay.cpp does the drawing.
// Platform-internal.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/detail/menu_model.h"
#include "platform/detail/window_internal.h"

struct ImGuiContext;

namespace platform {

struct MenuOverlay {
  enum class Mode { Closed, Bar, Popup };
  Mode mode = Mode::Closed;
  HMENU tracked = nullptr;  // the popup of TrackPopupMenu (Mode::Popup)
  POINT trackedAt;          // where it opens, client coordinates
  bool trackedOpened = false;
  bool altArmed = false;  // Alt went down and nothing else since: its release opens the bar
  int pendingOpen = -1;   // top-level entry whose popup opens with the next frame
  int shownEntry = -1;    // top-level entry whose popup the last frame showed (-1: none)
  // Keyboard navigation: the bar entry the arrows are on, and the item highlighted in its popup
  // (a position in that popup, -1: none). `navItemEntry` is the entry `navItem` belongs to, so
  // that a popup the mouse opened starts without a highlight.
  int navEntry = -1;
  int navItem = -1;
  int navItemEntry = -1;
  int framesToSettle = 0;  // frames still to draw after the last change (menu.cpp's Redraw)

  // Pointer position from the events (client coordinates); SDL's own mouse state is not kept
  // for events that did not come from the window system.
  bool haveMouse = false;
  float mouseX = 0, mouseY = 0;

  ImGuiContext* context = nullptr;
  bool platformReady = false;  // ImGui's SDL2 back end
  bool rendererReady = false;  // ImGui's OpenGL3 back end, on `rendererContext`
  void* rendererContext = nullptr;
};

namespace detail {

// One entry of the bar as the overlay shows it: each item of the window's menu bar, then the
// window menu as the last popup.
struct MenuTopEntry {
  const MenuItem* item = nullptr;  // the bar item; null for the window menu
  HMENU popup = nullptr;           // the popup it opens, null for a command item
  bool system = false;             // the window menu
};
std::vector<MenuTopEntry> MenuTopEntries(WindowRecord& window);

struct MenuChoice {
  uint32_t id = 0;
  bool system = false;  // chosen from the window menu: WM_SYSCOMMAND
};

struct MenuFrameOutcome {
  std::optional<MenuChoice> chosen;
  bool dismissed = false;  // a click outside, or the tracked popup closed
};

// Hands an input event to the overlay's ImGui context (made on first use).
void FeedMenuOverlayEvent(MenuOverlay& overlay, WindowRecord& window, const SDL_Event& event);
// Forgets popups and held keys of an earlier opening.
void ResetMenuOverlayUi(MenuOverlay& overlay);
// Draws one frame into the current GL context (the window's).
MenuFrameOutcome RenderMenuOverlayFrame(MenuOverlay& overlay, WindowRecord& window);
// Frees the GL objects; the window's context must be current.
void ShutdownMenuOverlayGl(MenuOverlay& overlay);
// The deleter of WindowRecord::overlay.
void DeleteMenuOverlay(MenuOverlay* overlay);

}  // namespace detail
}  // namespace platform
