// The log viewer window's place between runs: "LogViewerWindowPos.sav" in the save folder.
//
//   offset 0   4  "LBL" and a NUL byte
//   offset 4   4  u32 version, 0
//   offset 8   4  i32 left     (the window's normal rectangle in screen coordinates)
//   offset 12  4  i32 top
//   offset 16  4  i32 width
//   offset 20  4  i32 height
//
// Little-endian. Any other magic or version, or a file shorter than 24 bytes, is refused and the
// window opens at the default place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"

namespace lobrin {

inline constexpr const char* kWindowPositionFileName = "LogViewerWindowPos.sav";
inline constexpr size_t kWindowPositionFileSize = 24;
inline constexpr uint32_t kWindowPositionVersion = 0;

// Left 0, top 0, 640 x 480.
common::CRect DefaultWindowPlace();

// The file's path in `folder` (a separator added unless it ends in one); empty for an empty folder.
std::string WindowPositionPath(const std::string& folder);

// Reads the file's bytes; false, leaving `place` unchanged, when they are refused.
bool ParseWindowPosition(const uint8_t* data, size_t size, common::CRect& place);
// The 24 bytes of the file for `place`.
std::vector<uint8_t> WindowPositionBytes(const common::CRect& place);

// The place stored in `folder`; false when the folder is empty or the file missing or refused.
bool ReadWindowPosition(const std::string& folder, common::CRect& place);
// Writes the file whole or not at all (temporary file and rename); false when the folder is empty
// or the file could not be written.
bool WriteWindowPosition(const std::string& folder, const common::CRect& place);

// `place` moved and shrunk so that it lies wholly on `screen`: a size larger than the screen
// becomes the screen's, a size below 1 becomes 1, and the rectangle is moved inside.
common::CRect FitOntoScreen(const common::CRect& place, const common::CRect& screen);

}  // namespace lobrin
