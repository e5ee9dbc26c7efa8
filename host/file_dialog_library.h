// The FileDialog script library: the desktop's open and save choosers, started from a script
// with a proposed name, a title, a starting folder and a list of filters.
#pragma once

#include <cstdint>

#include "platform/file_chooser.h"

// Functions 0 and 1 return true; any other number returns false and touches nothing.
//   0 ShowOpenDialog(name in/out, title, folder, descriptions[], patterns[]) -> bool
//   1 ShowSaveDialog(the same) -> bool
// True when a file was chosen (the name argument then holds its engine path); false for a cancel,
// a missing game window, or filter lists that do not pair up. Headless runs answer a cancel.
bool FileDialog_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace filedialog {

// The dialog's limits: a name of at most 511 bytes, a folder of 259, the filter text (every
// description and pattern with its terminator, plus the closing terminator) of 1024.
constexpr size_t kNameBytes = 512;
constexpr size_t kFolderBytes = 260;
constexpr size_t kFilterBytes = 1024;

// Fills the chooser request from the argument slots (name, title, folder, descriptions,
// patterns). False when the lists differ in length or an element is missing. Patterns may hold
// several, separated by ';'.
bool BuildRequest(const uint64_t* args, bool forOpening, platform::SaveFileRequest& request);

}  // namespace filedialog

namespace tarn {

// Installs FileDialog_Dispatch as the built-in library "FileDialog".
bool RegisterFileDialogLibrary();

}  // namespace tarn
