// Vertical sync of the current OpenGL context (declared in window.h with the other GL calls).
#include <SDL.h>

#include "platform/window.h"

namespace platform {

bool SetSwapInterval(int interval) {
  return SDL_GL_SetSwapInterval(interval) == 0;
}

}  // namespace platform
