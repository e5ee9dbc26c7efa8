/*
 * Converts UTF-8 message texts to code page 932 and shows them in the component's message box; the
 * formatting form builds its text first, then hands it on.
 */
#include "components/bgmfeeder/engine/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "components/common/component_frame.h"

namespace bgmfeeder {

void ShowEngineError(const char* utf8) noexcept {
  try {
    const std::string text = componentcommon::Cp932Text(utf8);
    componentcommon::ShowComponentError(kCaption, "%s", text.c_str());
  } catch (...) {
    // A message that cannot be made is dropped.
  }
}

void ShowEngineErrorf(const char* utf8Format, ...) noexcept {
  char text[componentcommon::kMessageBufferSize];
  va_list args;
  va_start(args, utf8Format);
  // A text longer than the buffer is cut.
  std::vsnprintf(text, sizeof text, utf8Format, args);
  va_end(args);
  ShowEngineError(text);
}

}  // namespace bgmfeeder
