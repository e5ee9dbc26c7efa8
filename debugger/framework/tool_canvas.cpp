// The tool-window canvas.
#include "debugger/framework/tool_canvas.h"

#include "debugger/framework/icon_image.h"
#include "platform/tool_window.h"

namespace xvanalysis {

namespace {
// Draws the framework's text, boxes and pictures onto a tool window. CToolCanvas forwards each
// call to the platform, with colours packed as 0xRRGGBB, so kCommentGreen becomes 0x008000, and
// PaintToolWindow lends such a canvas to a paint callback.
uint32_t Rgb(CColour c) {
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}
}  // namespace

void CToolCanvas::DrawText(int32_t x, int32_t y, std::string_view engineText, CColour colour) {
  platform::ToolDrawText(x, y, engineText, Rgb(colour));
}

void CToolCanvas::DrawTextIn(int32_t x, int32_t y, std::string_view engineText,
                             platform::CodePage codePage, CColour colour) {
  platform::ToolDrawText(x, y, engineText, Rgb(colour), codePage);
}

void CToolCanvas::DrawImage(int32_t x, int32_t y, const CIconImage& image) {
  platform::ToolDrawImage(x, y, image.width, image.height, image.argb.data(), image.name);
}

void CToolCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           CColour colour) {
  platform::ToolFillRect(left, top, right, bottom, Rgb(colour));
}

// The canvas lives only while the callback runs, so paint must not keep the reference.
bool PaintToolWindow(HWND hwnd, const std::function<void(ITextCanvas&)>& paint) {
  return platform::DrawToolWindow(hwnd, [&] {
    CToolCanvas canvas;
    paint(canvas);
  });
}

}  // namespace xvanalysis
