// The game window's IME text input: the composition font and box handed to the input method.
#include "host/input_string.h"

#include "platform/window.h"

namespace tarn {

void CInputString::SetFont(int32_t size, const std::string& name, int32_t weight) {
  // fontSet lets the first call through even when its values match the initial ones; later calls
  // with the same font do nothing.
  if (fontSet && size == fontSize && name == fontName && weight == fontWeight) return;
  fontSize = size;
  fontName = name;
  fontWeight = weight;
  fontSet = true;
  ApplyFont();
}

void CInputString::SetPosition(int32_t x, int32_t y) {
  if (positionSet && x == posX && y == posY) return;
  posX = x;
  posY = y;
  positionSet = true;
  ApplyPosition();
}

void CInputString::SetTransform(int32_t newOriginX, int32_t newOriginY, float newScaleX,
                                float newScaleY) {
  if (newOriginX == originX && newOriginY == originY && newScaleX == scaleX &&
      newScaleY == scaleY) {
    return;
  }
  originX = newOriginX;
  originY = newOriginY;
  scaleX = newScaleX;
  scaleY = newScaleY;
  Reapply();
}

void CInputString::Reapply() {
  // Skips what has not been set yet, so a transform arriving first does not send a default
  // position.
  if (fontSet) ApplyFont();
  if (positionSet) ApplyPosition();
}

bool CInputString::ReadCandidates() {
  candidates.clear();
  return !candidates.empty();
}

int32_t CInputString::AppliedFontHeight() const {
  if (scaleX == 1.0f) return -fontSize;
  // The cast drops the fraction: size 15 at scale 1.5 gives 22.5 and so -22. Only the horizontal
  // scale is used.
  return -static_cast<int32_t>(static_cast<float>(fontSize) * scaleX);
}

void CInputString::ApplyFont() {
  // The desktop input method draws its own composition text; the height only sizes the box.
  ++fontApplications;
}

void CInputString::ApplyPosition() {
  ++positionApplications;
  // Without a window the position is still stored, and a later Reapply can send it.
  if (!window) return;
  // Scales first, then adds the unscaled origin: position 100 at scale 1.5 with origin 20 gives
  // 170.
  const int32_t x = static_cast<int32_t>(static_cast<float>(posX) * scaleX) + originX;
  const int32_t y = static_cast<int32_t>(static_cast<float>(posY) * scaleY) + originY;
  // The minus turns the negative font height back into a positive box height; 16 serves until a
  // font is set.
  const int32_t height = fontSet ? -AppliedFontHeight() : 16;
  platform::SetTextInputRect(window, platform::RECT{x, y, x + 1, y + height});
}

}  // namespace tarn
