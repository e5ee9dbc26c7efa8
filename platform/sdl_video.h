// Lazy start of SDL's video subsystem for the few services that need it outside a window
// (message boxes, clipboard, display modes). Platform-internal.
#pragma once

namespace platform::detail {

// True when SDL video is (now) initialised.
bool EnsureSdlVideo();

}  // namespace platform::detail
