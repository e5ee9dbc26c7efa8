// Tool-window content: an ImGui context per window, its frames, the captured runs and the dump.

#include "platform/tool_window.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/detail/menu_font.h"
#include "platform/detail/window_internal.h"
#include "platform/window.h"

namespace platform {
namespace {

// GL entry points for reading the picture back.
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using PixelStoreiFn = void (*)(unsigned, int);
// These are OpenGL's own enum values, passed unchanged to glReadPixels and glPixelStorei, so they
// must not be renumbered.
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;
constexpr unsigned kGlPackAlignment = 0x0D05;
constexpr uint64_t kFrameIntervalMs = 16;

// Each entry lives inside the Contexts() map, and both the ImGui frame hook and g_drawing keep its
// raw address. That works because std::map does not move its nodes; a container that relocates
// elements would leave those pointers dangling.
struct ToolContext {
  ImGuiContext* context = nullptr;
  bool platformReady = false;
  bool rendererReady = false;
  HWND hwnd = nullptr;
  uint64_t order = 0;  // windows are dumped in the order of their first frames
  // Filled by the drawing primitives while the callback runs, then moved into `last` by
  // OnFrameEnd, so readers of `last` see whole frames and not a half-drawn one.
  ToolFrame building;  // the frame being drawn
  ToolFrame last;
  bool hasFrame = false;
  // Zero means that no frame has been completed yet; DrawToolWindow then uses a fixed first time
  // step.
  uint64_t lastFrameMs = 0;
  std::vector<uint8_t> pixels;
  int32_t pixelWidth = 0, pixelHeight = 0;
};

// Entries are made by DrawToolWindow and erased by ToolWindowDestroy. The other lookups use find,
// so asking about an unknown window does not create an entry.
std::map<HWND, ToolContext>& Contexts() {
  static std::map<HWND, ToolContext> contexts;
  return contexts;
}

// Non-null just while the draw callback runs. The primitives return at once when it is null, and
// DrawToolWindow refuses to start a frame inside another one.
ToolContext* g_drawing = nullptr;  // the window whose frame is being drawn
bool g_readBack = false;

std::function<void()>& AfterDrawHook() {
  static std::function<void()> hook;
  return hook;
}

// Takes 0xRRGGBB and forces full opacity: 0xFF8000 becomes red 255, green 128, blue 0, alpha 255.
// The top byte of the input is ignored.
uint32_t ToImGuiColour(uint32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// Kana, the common kanji and hanzi, and the half-width forms; kept for the life of the process
// because font atlases point at it.
const ImWchar* ToolGlyphRanges() {
  // Built once, on the first call. The probe atlas just supplies the two range tables, the builder
  // merges their overlaps, and BuildRanges ends the list with the zero that ImGui looks for.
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
  // The builder has to be chosen before the atlas is built, which happens at the first frame.
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  if (const auto& face = detail::FindFixedPitchFont()) {
    ImFontConfig config;
    // A font collection file holds several faces, so the index found with the path must go along
    // with it.
    config.FontNo = face->index;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    if (io.Fonts->AddFontFromFileTTF(face->path.c_str(), float(kToolCellPixels), &config,
                                     ToolGlyphRanges()))
      return;
  }
  // Reached when no fixed-pitch face was found or its file would not load. ImGui's built-in font
  // has no CJK glyphs, so such text shows as the fallback glyph, but the window still draws and
  // its runs are still recorded.
  ImFontConfig config;
  config.SizePixels = float(kToolCellPixels);
  io.Fonts->AddFontDefault(&config);
}

// The line of the dump: tabs, line breaks and backslashes escaped.
std::string Escaped(std::string_view text) {
  // Working one character at a time means an inserted backslash is not escaped again. Bytes of
  // multi-byte UTF-8 characters are 0x80 or above, so they cannot match these ASCII cases and pass
  // through unchanged.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Rewrites the whole file from the last frames of the windows known now. It runs after a drawn
// frame and after a window's removal, so a destroyed window's lines disappear.
void WriteDump() {
  const char* path = std::getenv("PLAYHOST_TOOL_WINDOW_DUMP");
  if (path == nullptr || path[0] == '\0') return;
  std::vector<const ToolContext*> tools;
  for (const auto& entry : Contexts()) {
    // A window whose back end did not start has an entry but no frame, and is left out.
    if (entry.second.hasFrame) tools.push_back(&entry.second);
  }
  // The map is sorted by pointer value, which differs from run to run; sorting by `order` keeps
  // the dump stable.
  std::sort(tools.begin(), tools.end(),
            [](const ToolContext* a, const ToolContext* b) { return a->order < b->order; });
  std::string text;
  // Holds just the numeric part: four integers of at most 11 characters each, a colour and
  // separators fit easily. Titles, names and texts have no length limit, so they are appended as
  // strings and not formatted into this buffer.
  char line[160];
  for (const ToolContext* each : tools) {
    const ToolContext& tool = *each;
    const HWND hwnd = tool.hwnd;
    const std::string title = Escaped(GetWindowTextUtf8(hwnd));
    for (const ToolRectRun& r : tool.last.rects) {
      std::snprintf(line, sizeof line, "\t%d %d %d %d\t%06X\n", r.rect.left, r.rect.top,
                    r.rect.right, r.rect.bottom, r.rgb);
      text += "rect\t" + title + line;
    }
    for (const ToolImageRun& i : tool.last.images) {
      std::snprintf(line, sizeof line, "\t%d %d %d %d\t", i.rect.left, i.rect.top, i.rect.right,
                    i.rect.bottom);
      text += "image\t" + title + line + Escaped(i.name) + "\n";
    }
    for (const ToolTextRun& t : tool.last.texts) {
      std::snprintf(line, sizeof line, "\t%d %d %d %d\t%06X\t", t.rect.left, t.rect.top,
                    t.rect.right, t.rect.bottom, t.rgb);
      text += "text\t" + title + line + Escaped(t.text) + "\n";
    }
  }
  // A failed write leaves the last file; the dump is an outside view, not the program's state.
  WriteFileAtomically(path, text.data(), text.size());
}

// At the end of every frame of a content context: the frame's runs become the last frame.
void OnFrameEnd(ImGuiContext*, ImGuiContextHook* hook) {
  // ImGui calls this from EndFrame, which ImGui::Render runs, so `last` is already the new frame
  // when DrawToolWindow calls WriteDump.
  auto* tool = static_cast<ToolContext*>(hook->UserData);
  tool->last = std::move(tool->building);
  // A moved-from vector has no promised contents, so the next frame starts from a fresh object.
  tool->building = ToolFrame{};
  tool->hasFrame = true;
}

// Creates the ImGui context on the first call and afterwards just returns the stored result. The
// renderer back end is started separately in DrawToolWindow, where the window's GL context is
// current.
bool EnsureContext(ToolContext& tool, WindowRecord& window) {
  if (tool.context != nullptr) return tool.platformReady;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  tool.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(tool.context);
  ImGuiIO& io = ImGui::GetIO();
  // Null names stop ImGui from writing its layout and log files to the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.WindowBorderSize = 0;
  // Without padding, and with square borderless corners, the ImGui window covers exactly the
  // client area.
  style.WindowPadding = ImVec2(0, 0);
  // Anti-aliased edges would blend with the background; with them off, filled rectangles keep the
  // exact colours that are recorded.
  style.AntiAliasedFill = false;
  style.AntiAliasedLines = false;
  AddFont(io);
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_EndFramePost;
  hook.Callback = &OnFrameEnd;
  // ImGui copies the hook, so the local may go out of scope, but `tool` must outlive the context.
  // ToolWindowDestroy therefore destroys the context before erasing the entry.
  hook.UserData = &tool;
  ImGui::AddContextHook(tool.context, &hook);
  // No SDL2 platform back end: the content takes its input as window messages, and that back
  // end would release the platform's mouse capture (SDL_CaptureMouse) at every frame.
  io.BackendPlatformName = "playhost-tool-window";
  tool.platformReady = window.sdl != nullptr;
  ImGui::SetCurrentContext(previous);
  return tool.platformReady;
}

// The renderer back end keeps its state in the current ImGui context, so this context is made
// current first, and the back end is shut down before the context is destroyed.
void ShutdownContext(ToolContext& tool) {
  if (tool.context == nullptr) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(tool.context);
  if (tool.rendererReady) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(tool.context);
  // If the destroyed context was the current one, null is set instead, so no dangling context
  // stays current.
  ImGui::SetCurrentContext(previous == tool.context ? nullptr : previous);
  tool.context = nullptr;
}

// Must run after rendering and before SwapWindow, because the back buffer's contents are undefined
// after a swap.
void ReadBack(ToolContext& tool, HWND hwnd) {
  auto readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
  auto pixelStorei = reinterpret_cast<PixelStoreiFn>(SDL_GL_GetProcAddress("glPixelStorei"));
  if (readPixels == nullptr || pixelStorei == nullptr) return;
  int32_t width = 0, height = 0;
  GetDrawableSize(hwnd, &width, &height);
  std::vector<uint8_t> bottomUp(size_t(width) * size_t(height) * 4);
  // With alignment 1, GL adds no padding between rows, which the row size computed below relies
  // on. An alignment of 8 would pad rows of odd width.
  pixelStorei(kGlPackAlignment, 1);
  readPixels(0, 0, width, height, kGlRgba, kGlUnsignedByte, bottomUp.data());
  tool.pixels.resize(bottomUp.size());
  const size_t row = size_t(width) * 4;
  // GL returns the bottom row first. With height 3, output row 0 is copied from source row 2, row
  // 1 from row 1 and row 2 from row 0.
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(bottomUp.data() + size_t(height - 1 - y) * row, row,
                tool.pixels.data() + size_t(y) * row);
  tool.pixelWidth = width;
  tool.pixelHeight = height;
}

}  // namespace

bool DrawToolWindow(HWND hwnd, const std::function<void()>& draw) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr || window->sdl == nullptr || g_drawing != nullptr) return false;
  // Noted before MakeGLCurrent switches contexts, since afterwards the caller's context could no
  // longer be found.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  if (!MakeGLCurrent(hwnd)) return false;
  static uint64_t nextOrder = 0;
  ToolContext& tool = Contexts()[hwnd];
  // A null hwnd marks an entry that the line above has just created, so a window keeps its number
  // for as long as its entry lives.
  if (tool.hwnd == nullptr) tool.order = nextOrder++;
  tool.hwnd = hwnd;
  bool drawn = false;
  if (EnsureContext(tool, *window)) {
    ImGuiContext* previousImGui = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(tool.context);
    // Needs the window's GL context current. A failed start leaves the flag false, so the next
    // call tries again.
    if (!tool.rendererReady) tool.rendererReady = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (tool.rendererReady) {
      ImGui_ImplOpenGL3_NewFrame();
      ImGuiIO& io = ImGui::GetIO();
      int32_t width = 0, height = 0;
      GetDrawableSize(hwnd, &width, &height);
      io.DisplaySize = ImVec2(float(width), float(height));
      io.DisplayFramebufferScale = ImVec2(1, 1);
      const uint64_t now = GetTimerClockMs();
      // ImGui requires a positive time step. Frames at 1000 and 1016 ms give 0.016 s; the first
      // frame, or two within the same millisecond, gives 0.0001 s.
      io.DeltaTime = tool.lastFrameMs != 0 && now > tool.lastFrameMs
                         ? float(now - tool.lastFrameMs) / 1000.0f
                         : 1e-4f;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("##content", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                       ImGuiWindowFlags_NoBackground);
      // Set after Begin, so the primitives find the content window's draw list, and cleared before
      // End, so nothing can be recorded outside the callback.
      g_drawing = &tool;
      draw();
      g_drawing = nullptr;
      ImGui::End();
      ImGui::Render();
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      if (g_readBack) ReadBack(tool, hwnd);
      drawn = true;
    }
    ImGui::SetCurrentContext(previousImGui);
  }
  if (drawn) {
    tool.lastFrameMs = GetTimerClockMs();
    SwapWindow(hwnd);
    WriteDump();
  }
  // Runs even if the back end did not start, because the current context was switched either way.
  // With no earlier context, the window's own one is released.
  if (previousContext != nullptr) {
    SDL_GL_MakeCurrent(previousWindow, previousContext);
  } else {
    SDL_GL_MakeCurrent(window->sdl, nullptr);
  }
  if (AfterDrawHook()) AfterDrawHook()();
  return drawn;
}

// A window without a finished frame is due at once. After a frame at 1000 ms, the next is due from
// 1016 ms.
bool IsToolWindowFrameDue(HWND hwnd) {
  const auto it = Contexts().find(hwnd);
  if (it == Contexts().end() || !it->second.hasFrame) return true;
  return GetTimerClockMs() >= it->second.lastFrameMs + kFrameIntervalMs;
}

void ToolDrawText(int32_t x, int32_t y, std::string_view engineText, uint32_t rgb,
                  CodePage codePage, int32_t sizePixels) {
  if (g_drawing == nullptr || engineText.empty() || sizePixels <= 0) return;
  const std::string utf8 = ToUtf8(engineText, codePage);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddText(ImGui::GetFont(), float(sizePixels), ImVec2(float(x), float(y)), ToImGuiColour(rgb),
                utf8.data(), utf8.data() + utf8.size());
  // The run's cells: two a double-byte character of the code page, one anything else.
  int32_t cells = 0;
  // Counts from the original bytes, not the UTF-8. One GBK character after an "A" makes 3 cells,
  // so at 16 pixels the recorded run is 24 wide. A lead byte at the very end has no partner and
  // counts as one cell.
  for (size_t i = 0; i < engineText.size(); ++i) {
    const uint8_t b = uint8_t(engineText[i]);
    const bool lead = codePage == CodePage::ShiftJis ? IsLeadByte932(b) : (b >= 0x81 && b <= 0xFE);
    if (lead && i + 1 < engineText.size()) {
      cells += 2;
      ++i;
    } else {
      cells += 1;
    }
  }
  g_drawing->building.texts.push_back(
      {utf8, RECT{x, y, x + cells * (sizePixels / 2), y + sizePixels}, rgb});
}

void ToolDrawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* argb,
                   std::string_view name) {
  if (g_drawing == nullptr || width <= 0 || height <= 0 || argb == nullptr) return;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // One rectangle per run of equal pixels in a row: exact pixels, no texture filtering.
  for (int32_t row = 0; row < height; ++row) {
    // Rows are packed with no padding, so the array must hold width × height pixels.
    const uint32_t* pixels = argb + size_t(row) * size_t(width);
    for (int32_t column = 0; column < width;) {
      const uint32_t pixel = pixels[column];
      int32_t end = column + 1;
      while (end < width && pixels[end] == pixel) ++end;
      // Runs are split on the full 32-bit value, alpha included. A row of A A B yields rectangles
      // over columns 0 to 2 and 2 to 3; a run with alpha 0 is stepped over.
      if ((pixel >> 24) != 0) {
        list->AddRectFilled(ImVec2(float(x + column), float(y + row)),
                            ImVec2(float(x + end), float(y + row + 1)),
                            ToImGuiColour(pixel & 0xFFFFFF));
      }
      column = end;
    }
  }
  g_drawing->building.images.push_back({std::string(name), RECT{x, y, x + width, y + height}});
}

void ToolFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb) {
  // Empty or inverted rectangles are neither drawn nor recorded. Runs are stored by kind, so a
  // frame keeps the drawing order within a kind but not between rectangles, images and texts.
  if (g_drawing == nullptr || right <= left || bottom <= top) return;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(float(left), float(top)),
                                            ImVec2(float(right), float(bottom)),
                                            ToImGuiColour(rgb));
  g_drawing->building.rects.push_back({RECT{left, top, right, bottom}, rgb});
}

void SetToolWindowAfterDrawHook(std::function<void()> hook) {
  AfterDrawHook() = std::move(hook);
}

ToolFrame LastToolWindowFrame(HWND hwnd) {
  const auto it = Contexts().find(hwnd);
  return it == Contexts().end() ? ToolFrame{} : it->second.last;
}

void SetToolWindowReadBack(bool on) {
  g_readBack = on;
}

// Both pointers must be valid, as they are written even for an unknown window, which gets 0 by 0.
// After read-back is turned off, the last picture read is still returned.
std::vector<uint8_t> ReadToolWindowPixels(HWND hwnd, int32_t* width, int32_t* height) {
  const auto it = Contexts().find(hwnd);
  *width = it == Contexts().end() ? 0 : it->second.pixelWidth;
  *height = it == Contexts().end() ? 0 : it->second.pixelHeight;
  return it == Contexts().end() ? std::vector<uint8_t>{} : it->second.pixels;
}

namespace detail {

// HWND is a WindowRecord pointer, so the record's address is the map key.
void ToolWindowDestroy(WindowRecord& window) {
  const auto it = Contexts().find(&window);
  if (it == Contexts().end()) return;
  // GL objects are freed on their own context.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  const bool current = window.sdl != nullptr && window.glContext != nullptr &&
                       SDL_GL_MakeCurrent(window.sdl, window.glContext) == 0;
  // If the window's context cannot be made current, clearing the flag makes ShutdownContext skip
  // the GL clean-up, which would otherwise delete object names in whatever context is current.
  if (!current) it->second.rendererReady = false;
  ShutdownContext(it->second);
  if (current) {
    // If the window's own context was the current one before, it is released and not restored.
    if (previousContext != nullptr && previousContext != window.glContext) {
      SDL_GL_MakeCurrent(previousWindow, previousContext);
    } else {
      SDL_GL_MakeCurrent(window.sdl, nullptr);
    }
  }
  Contexts().erase(it);
  WriteDump();
}

}  // namespace detail
}  // namespace platform
