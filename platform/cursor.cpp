// The system cursors over SDL.
#include "platform/cursor.h"

#include <SDL.h>

#include <utility>

namespace platform {
namespace {

SystemCursor g_current = SystemCursor::Arrow;

std::function<void(SystemCursor)>& Observer() {
  static std::function<void(SystemCursor)> observer;
  return observer;
}

SDL_SystemCursor SdlShape(SystemCursor shape) {
  switch (shape) {
    case SystemCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursor::SizeWestEast: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::Arrow: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

bool SetSystemCursor(SystemCursor shape) {
  g_current = shape;
  if (Observer()) Observer()(shape);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  // The cursors live as long as the process: SDL keeps pointing at the one shown.
  static SDL_Cursor* made[3] = {};
  SDL_Cursor*& cursor = made[int(shape)];
  if (cursor == nullptr) cursor = SDL_CreateSystemCursor(SdlShape(shape));
  if (cursor == nullptr) return false;
  SDL_SetCursor(cursor);
  return true;
}

SystemCursor GetSystemCursor() {
  return g_current;
}

void SetSystemCursorObserver(std::function<void(SystemCursor)> observer) {
  Observer() = std::move(observer);
}

}  // namespace platform
