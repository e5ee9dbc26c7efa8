// What the window system shows of a window, read back from the screen itself (not from the
// program's own buffers): the picture a person looking at the screen sees.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// The window's client area as R, G, B, A bytes, rows from the top. False when the window system
// cannot hand out its screen contents (only X11 can here).
bool CaptureWindowFromScreen(HWND hwnd, std::vector<uint8_t>& rgba, int32_t* width,
                             int32_t* height);

}  // namespace platform
