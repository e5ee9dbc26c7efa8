// How a menu item's text is shown: converted to UTF-8, its "&X" mnemonic taken out and its
// shortcut column (after a tab or a run of spaces) split off. Platform-internal.
#pragma once

#include <string>
#include <string_view>

#include "platform/menu.h"

namespace platform::detail {

struct MenuLabel {
  std::string text;      // UTF-8, without the '&' marks ("&&" shows one '&')
  std::string shortcut;  // UTF-8, e.g. "Alt+S"; empty when the text has no shortcut column
  char mnemonic = 0;     // the upper-case letter or digit after the first '&', 0 when none
};

// Splits and cleans a UTF-8 item text.
MenuLabel ParseMenuText(std::string_view utf8);

// The item's bytes in its encoding to a label.
MenuLabel MenuLabelFromEngineText(std::string_view bytes, MenuTextEncoding encoding);

// The mnemonic key of a pressed key's character ('a' and 'A' both give 'A'), 0 for keys that
// cannot be one.
char MnemonicOfKey(int character);

}  // namespace platform::detail
