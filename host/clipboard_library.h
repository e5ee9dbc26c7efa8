// The Clipboard script library: text to and from the desktop clipboard, in engine text, through
// one process-wide clipboard object made with the components.
#pragma once

#include <cstdint>

namespace win32only {
class CClipboard;
}

// Functions 0 and 1 return true; any other number returns false and touches nothing.
//   0 SetText(text)          1 GetText(out text)   (an empty text when the clipboard has none)
// A missing argument, or no clipboard object, does nothing.
bool Clipboard_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace clipboard {

// Destroys an earlier object first; true.
bool CreateClipboard();
void DestroyClipboard();
win32only::CClipboard* GetClipboard();

}  // namespace clipboard

namespace tarn {

// Installs Clipboard_Dispatch as the built-in library "Clipboard".
bool RegisterClipboardLibrary();

}  // namespace tarn
