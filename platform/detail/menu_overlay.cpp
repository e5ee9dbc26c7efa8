// Drawing a window's menu bar and popups with Dear ImGui (SDL2 + OpenGL3 back ends), over the
// picture the window's owner has just drawn, right before the swap.

#include "platform/detail/menu_overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "platform/detail/menu_font.h"
#include "platform/detail/menu_text.h"
#include "platform/window.h"

namespace platform::detail {
namespace {

constexpr float kFontPixels = 16.0f;
// The window menu's title in the bar; the window manager's own menu has no text of its own.
constexpr const char* kWindowMenuTitle = "Window";

// Makes an overlay's context current for a scope and puts the earlier one back.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// Kana, the common kanji and the common hanzi; kept for the life of the process because font
// atlases point at it.
const ImWchar* CjkGlyphRanges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontAtlas probe;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(probe.GetGlyphRangesJapanese());
    builder.AddRanges(probe.GetGlyphRangesChineseSimplifiedCommon());
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return built;
  }();
  return ranges.Data;
}

void AddFont(ImGuiIO& io) {
  if (const auto& face = FindMenuFont()) {
    ImFontConfig config;
    config.FontNo = face->index;
    config.OversampleH = 1;  // menus are drawn at one size: no need for sub-pixel copies
    config.OversampleV = 1;
    config.PixelSnapH = true;
    if (io.Fonts->AddFontFromFileTTF(face->path.c_str(), kFontPixels, &config, CjkGlyphRanges()))
      return;
  }
  io.Fonts->AddFontDefault();
}

bool EnsureContext(MenuOverlay& overlay, WindowRecord& window) {
  if (overlay.context != nullptr) return overlay.platformReady;
  if (window.sdl == nullptr) return false;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  overlay.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(overlay.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The engine shows, hides and shapes the cursor itself.
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.PopupRounding = 0;
  style.FrameRounding = 0;
  AddFont(io);
  overlay.platformReady = ImGui_ImplSDL2_InitForOpenGL(window.sdl, window.glContext);
  ImGui::SetCurrentContext(previous);
  return overlay.platformReady;
}

// The ImGui label of an item: its text, with the position as the id so that equal texts stay
// apart.
std::string ImGuiLabel(const MenuLabel& label) {
  std::string text = label.text;
  // "##" would start ImGui's hidden id part.
  for (size_t at = text.find("##"); at != std::string::npos; at = text.find("##", at + 2))
    text.replace(at, 2, "# #");
  return text;
}

// The keyboard's highlight over the item just drawn, see-through so that its text still shows.
void HighlightLastItem() {
  ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_HeaderHovered, 0.5f));
}

// `highlight`: the position the keyboard highlights (-1: none).
void DrawItems(const MenuRecord& menu, bool system, MenuFrameOutcome& outcome, int depth,
               int highlight) {
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& item = menu.items[i];
    ImGui::PushID(int(i));
    if (item.type & MFT_SEPARATOR) {
      ImGui::Separator();
    } else {
      const MenuLabel label = MenuLabelFromEngineText(item.text, item.encoding);
      const std::string text = ImGuiLabel(label);
      const bool enabled = (item.state & MFS_GRAYED) == 0;
      if (const MenuRecord* sub = FindMenu(item.subMenu)) {
        if (depth < 16 && ImGui::BeginMenu(text.c_str(), enabled)) {
          DrawItems(*sub, system, outcome, depth + 1, -1);
          ImGui::EndMenu();
        } else if (int(i) == highlight) {
          HighlightLastItem();
        }
      } else {
        if (ImGui::MenuItem(text.c_str(), label.shortcut.empty() ? nullptr : label.shortcut.c_str(),
                            (item.state & MFS_CHECKED) != 0, enabled) &&
            !outcome.chosen)
          outcome.chosen = MenuChoice{item.id, system};
        if (int(i) == highlight) HighlightLastItem();
      }
    }
    ImGui::PopID();
  }
}

void DrawBar(MenuOverlay& overlay, WindowRecord& window, MenuFrameOutcome& outcome) {
  const std::vector<MenuTopEntry> entries = MenuTopEntries(window);
  const int pending = overlay.pendingOpen;
  overlay.pendingOpen = -1;
  if (!ImGui::BeginMainMenuBar()) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuTopEntry& entry = entries[i];
    ImGui::PushID(int(i));
    std::string text = kWindowMenuTitle;
    bool enabled = true;
    if (entry.item != nullptr) {
      const MenuLabel label = MenuLabelFromEngineText(entry.item->text, entry.item->encoding);
      text = ImGuiLabel(label);
      enabled = (entry.item->state & MFS_GRAYED) == 0;
    }
    if (const MenuRecord* popup = FindMenu(entry.popup)) {
      if (pending == int(i) && enabled) ImGui::OpenPopup(text.c_str());
      if (ImGui::BeginMenu(text.c_str(), enabled)) {
        overlay.shownEntry = int(i);
        DrawItems(*popup, entry.system, outcome, 1,
                  overlay.navItemEntry == int(i) ? overlay.navItem : -1);
        ImGui::EndMenu();
      } else if (overlay.navEntry == int(i)) {
        HighlightLastItem();
      }
    } else if (entry.item != nullptr && !(entry.item->type & MFT_SEPARATOR)) {
      if (ImGui::MenuItem(text.c_str(), nullptr, false, enabled) && !outcome.chosen)
        outcome.chosen = MenuChoice{entry.item->id, false};
      if (overlay.navEntry == int(i)) HighlightLastItem();
    }
    ImGui::PopID();
  }
  ImGui::EndMainMenuBar();
}

void DrawTracked(MenuOverlay& overlay, MenuFrameOutcome& outcome) {
  const MenuRecord* popup = FindMenu(overlay.tracked);
  if (popup == nullptr) {
    outcome.dismissed = true;
    return;
  }
  constexpr const char* kId = "##tracked";
  if (!overlay.trackedOpened) {
    ImGui::OpenPopup(kId);
    overlay.trackedOpened = true;
  }
  ImGui::SetNextWindowPos(ImVec2(float(overlay.trackedAt.x), float(overlay.trackedAt.y)),
                          ImGuiCond_Appearing);
  if (ImGui::BeginPopup(kId)) {
    overlay.shownEntry = 0;
    DrawItems(*popup, false, outcome, 1, overlay.navItemEntry == 0 ? overlay.navItem : -1);
    ImGui::EndPopup();
  } else {
    outcome.dismissed = true;  // closed by a click outside or Escape
  }
}

// GL entry points for the little the overlay does outside ImGui's renderer.
using GetIntegervFn = void (*)(unsigned, int*);
using BindFramebufferFn = void (*)(unsigned, unsigned);
constexpr unsigned kGlDrawFramebufferBinding = 0x8CA6;
constexpr unsigned kGlDrawFramebuffer = 0x8CA9;

}  // namespace

std::vector<MenuTopEntry> MenuTopEntries(WindowRecord& window) {
  std::vector<MenuTopEntry> entries;
  if (const MenuRecord* bar = FindMenu(window.menu)) {
    for (const MenuItem& item : bar->items)
      entries.push_back(
          MenuTopEntry{&item, FindMenu(item.subMenu) ? item.subMenu : nullptr, false});
  }
  if (window.style & WS_SYSMENU) {
    if (HMENU system = GetSystemMenu(&window, false))
      entries.push_back(MenuTopEntry{nullptr, system, true});
  }
  return entries;
}

void FeedMenuOverlayEvent(MenuOverlay& overlay, WindowRecord& window, const SDL_Event& event) {
  if (event.type == SDL_MOUSEMOTION) {
    overlay.haveMouse = true;
    overlay.mouseX = float(event.motion.x);
    overlay.mouseY = float(event.motion.y);
  } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
    overlay.haveMouse = true;
    overlay.mouseX = float(event.button.x);
    overlay.mouseY = float(event.button.y);
  }
  if (!EnsureContext(overlay, window)) return;
  ContextScope scope(overlay.context);
  ImGui_ImplSDL2_ProcessEvent(&event);
}

void ResetMenuOverlayUi(MenuOverlay& overlay) {
  overlay.trackedOpened = false;
  overlay.shownEntry = -1;
  if (overlay.context == nullptr) return;
  ContextScope scope(overlay.context);
  ImGui::GetCurrentContext()->OpenPopupStack.resize(0);
  ImGui::GetIO().ClearInputKeys();
  ImGui::GetIO().ClearInputCharacters();
}

MenuFrameOutcome RenderMenuOverlayFrame(MenuOverlay& overlay, WindowRecord& window) {
  MenuFrameOutcome outcome;
  if (!EnsureContext(overlay, window)) return outcome;
  ContextScope scope(overlay.context);
  if (!overlay.rendererReady) {
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) return outcome;
    overlay.rendererReady = true;
    overlay.rendererContext = SDL_GL_GetCurrentContext();
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  if (io.DeltaTime <= 0) io.DeltaTime = 1e-4f;  // two frames within one clock tick
  if (overlay.haveMouse) io.MousePos = ImVec2(overlay.mouseX, overlay.mouseY);
  ImGui::NewFrame();

  overlay.shownEntry = -1;
  if (overlay.mode == MenuOverlay::Mode::Popup) {
    DrawTracked(overlay, outcome);
  } else {
    DrawBar(overlay, window, outcome);
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                         ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                         ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    if (clicked && !outcome.chosen && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow))
      outcome.dismissed = true;
  }
  ImGui::Render();

  // The picture goes to the window, whatever target the owner drew into last.
  auto getIntegerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto bindFramebuffer =
      reinterpret_cast<BindFramebufferFn>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  int previousTarget = 0;
  if (getIntegerv != nullptr && bindFramebuffer != nullptr) {
    getIntegerv(kGlDrawFramebufferBinding, &previousTarget);
    bindFramebuffer(kGlDrawFramebuffer, 0);
  }
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (bindFramebuffer != nullptr && previousTarget != 0)
    bindFramebuffer(kGlDrawFramebuffer, unsigned(previousTarget));
  return outcome;
}

void ShutdownMenuOverlayGl(MenuOverlay& overlay) {
  if (!overlay.rendererReady) return;
  ContextScope scope(overlay.context);
  ImGui_ImplOpenGL3_Shutdown();
  overlay.rendererReady = false;
  overlay.rendererContext = nullptr;
}

void DeleteMenuOverlay(MenuOverlay* overlay) {
  if (overlay == nullptr) return;
  if (overlay->context != nullptr) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(overlay->context);
    // GL objects are freed only on their own context (or with none current, when the calls do
    // nothing); under another window's context they would free that window's objects.
    void* current = SDL_GL_GetCurrentContext();
    if (overlay->rendererReady && (current == overlay->rendererContext || current == nullptr))
      ShutdownMenuOverlayGl(*overlay);
    if (overlay->platformReady) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(overlay->context);
    ImGui::SetCurrentContext(previous == overlay->context ? nullptr : previous);
  }
  delete overlay;
}

}  // namespace platform::detail
