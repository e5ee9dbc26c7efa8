// The mouse pointer's shape over the engine's windows: the desktop's own (SDL system) cursors for
// the few shapes the tool windows use. Main thread only.
#pragma once

#include <functional>

namespace platform {

enum class SystemCursor { Arrow, IBeam, SizeWestEast };

// Shows the shape; each shape is made once and kept for the process. The shape asked for is
// remembered even where the video driver has no cursors (offscreen), and false is returned there.
bool SetSystemCursor(SystemCursor shape);
// The shape asked for last (Arrow before any).
SystemCursor GetSystemCursor();
// Called with every shape asked for, in order (tests count what a window sets); null removes it.
void SetSystemCursorObserver(std::function<void(SystemCursor)> observer);

}  // namespace platform
