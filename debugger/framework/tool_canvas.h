// The framework's windows on the screen: a canvas that draws onto the tool window's content
// frame, and one frame of a window drawn through it.
#pragma once

#include <functional>

#include "debugger/framework/text_view.h"

namespace xvanalysis {

class CToolCanvas : public ITextCanvas {
 public:
  void DrawText(int32_t x, int32_t y, std::string_view engineText, CColour colour) override;
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, CColour colour) override;
  void DrawTextIn(int32_t x, int32_t y, std::string_view engineText, platform::CodePage codePage,
                  CColour colour) override;
  void DrawImage(int32_t x, int32_t y, const CIconImage& image) override;
};

// Draws one frame of the window's content; false when the window cannot draw.
bool PaintToolWindow(HWND hwnd, const std::function<void(ITextCanvas&)>& paint);

}  // namespace xvanalysis
