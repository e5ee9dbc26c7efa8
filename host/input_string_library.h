// The InputString script library: typed text through the game window's input method. One
// process-wide object, made with the components, keeps the window's input text once found.
#pragma once

#include <cstdint>

class IInputString;

// Functions 0 to 9 return true; any other number returns false and touches nothing. Without the
// window's input text (or the library object) each does nothing and gives 0, false or "".
//   0 SetFont(size, name, weight)   1 SetPosition(x, y)   2 ClearInputText()   3 EndInput()
//   4 Begin()   5 CloseIME()   6 GetResultText() -> string   7 ClearResultText()
//   8 IsComposing() -> bool   9 UpdateCandidateList() -> bool
bool InputString_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace inputstring {

class CApp {
 public:
  virtual ~CApp() = default;
  // The main system's input text, asked for until it is found and then kept.
  IInputString* GetInputString();

 private:
  IInputString* input_ = nullptr;
};

// Destroys an earlier object first; true.
bool CreateInputString();
void DestroyInputString();
CApp* GetApp();

}  // namespace inputstring

namespace tarn {

// Installs InputString_Dispatch as the built-in library "InputString".
bool RegisterInputStringLibrary();

}  // namespace tarn
