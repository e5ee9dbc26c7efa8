// The text input of the game window, as the main system hands it out by interface ID: the
// characters typed while a script or a text box accepts text, the input method's composition
// state, and the font and place of its composition box. The host implements it for its window
// (tarn::CInputString); the parts engine's text boxes and the InputString library use it. Not
// reference-counted: the object is a member of the main window.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/interface.h"
#include "platform/win_types.h"

class IInputString {
 public:
  // The composition font (size in pixels at scale 1.0, face name, weight) and the composition
  // box's position in view coordinates; a repeat of the current values reaches nobody.
  virtual void SetFont(int32_t size, const std::string& name, int32_t weight) = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  // Refreshes the candidate list; true when it holds any candidates.
  virtual bool ReadCandidates() = 0;

  // The confirmed text typed since it was last cleared.
  virtual const std::string& GetText() = 0;
  virtual void ClearText() = 0;
  // While accepting, typed characters are added to the text.
  virtual void SetAccepting(bool accepting) = 0;
  // True while the input method composes.
  virtual bool IsComposing() = 0;
  // Forgets the composition the input method holds (its text input stopped).
  virtual void DropComposition() = 0;
  // The window the input method belongs to, or null when it has not been bound to one.
  virtual platform::HWND GetWindow() = 0;

 protected:
  ~IInputString() = default;
};

constexpr InterfaceID IID_IInputString = MakeInterfaceID("6DD02307-C02F-4259-90E9-092F597B233D");
