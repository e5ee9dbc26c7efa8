// The IME text input of the game window (IInputString): the characters typed while a script
// accepts text, the composition state, and where the composition box goes (view coordinates
// mapped to the client area by the window's transform). The main window feeds its fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/input_string.h"
#include "platform/win_types.h"

namespace tarn {

class CInputString : public IInputString {
 public:
  virtual ~CInputString() = default;

  void SetFont(int32_t size, const std::string& name, int32_t weight) override;
  void SetPosition(int32_t x, int32_t y) override;
  void SetTransform(int32_t originX, int32_t originY, float scaleX, float scaleY);
  void Reapply();
  // The desktop's input methods do not hand their candidate lists to programs: always empty.
  bool ReadCandidates() override;
  const std::string& GetText() override { return text; }
  void ClearText() override { text.clear(); }
  void SetAccepting(bool on) override { accepting = on; }
  bool IsComposing() override { return composing; }
  void DropComposition() override { composing = false; }
  platform::HWND GetWindow() override { return window; }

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
