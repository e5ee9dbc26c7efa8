// The face the menu overlay draws with: a CJK face found through fontconfig, Japanese first (menu
// texts are mostly code page 932), else a Chinese one. Platform-internal.
#pragma once

#include <optional>
#include <string>

namespace platform::detail {

struct MenuFontFace {
  std::string path;  // host path of the font file
  int index = 0;     // face inside a collection file
};

// Looked up once per process; nothing when no installed face covers kana or hanzi (the overlay
// then uses its built-in ASCII face).
const std::optional<MenuFontFace>& FindMenuFont();
// The tool windows' face: fixed pitch, half-width characters half as wide as full-width ones
// (IPAGothic, else WenQuanYi Zen Hei Mono); nothing when neither is installed.
const std::optional<MenuFontFace>& FindFixedPitchFont();

}  // namespace platform::detail
