// Clipboard text in UTF-8 (SDL2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool SetClipboardText(std::string_view utf8);
// Empty optional when the clipboard holds no text or cannot be read.
std::optional<std::string> GetClipboardText();

}  // namespace platform
