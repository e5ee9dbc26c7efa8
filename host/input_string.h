// The IME text input of the game window: the characters typed while a script accepts text, the
// composition state, and where the composition box goes (view coordinates mapped to the client
// area by the window's transform).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace tarn {

class CInputString {
 public:
  virtual ~CInputString() = default;

  // Virtual so that layers built below the host (the parts engine's text boxes) reach them
  // through the object the main system hands out, without linking the host.
  virtual void SetFont(int32_t size, const std::string& name, int32_t weight);
  virtual void SetPosition(int32_t x, int32_t y);
  void SetTransform(int32_t originX, int32_t originY, float scaleX, float scaleY);
  void Reapply();
  // The desktop's input methods do not hand their candidate lists to programs: always empty.
  virtual bool ReadCandidates();

  // The composition font height given to the input method for the current scale (-size at 1.0).
  int32_t AppliedFontHeight() const;

  std::string text;
  std::vector<std::string> candidates;
  bool composing = false;
  bool accepting = false;
  int32_t originX = 0, originY = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  bool fontSet = false;
  int32_t fontSize = 0;
  std::string fontName;
  int32_t fontWeight = 0;
  bool positionSet = false;
  int32_t posX = 0, posY = 0;
  platform::HWND window = nullptr;

  // How often the font and the position reached the input method (tests).
  int fontApplications = 0;
  int positionApplications = 0;

 private:
  void ApplyFont();
  void ApplyPosition();
};

}  // namespace tarn
