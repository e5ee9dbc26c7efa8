// Clipboard text through SDL (which keeps an in-process clipboard when the video driver has none,
// as with the offscreen driver).

#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/sdl_video.h"

namespace platform {

bool SetClipboardText(std::string_view utf8) {
  if (!detail::EnsureSdlVideo()) return false;
  const std::string text(utf8);  // SDL wants a terminated text; it ends at the first NUL
  return SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> GetClipboardText() {
  if (!detail::EnsureSdlVideo()) return std::nullopt;
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::nullopt;
  std::string out = text;
  SDL_free(text);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace platform
