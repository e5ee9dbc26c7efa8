// Starts SDL's video subsystem once, on demand, for message boxes, the clipboard and display
// modes. The subsystem is left running: the main window starts it anyway, and SDL counts users.

#include "platform/sdl_video.h"

#include <SDL.h>

#include <mutex>

namespace platform::detail {

bool EnsureSdlVideo() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace platform::detail
