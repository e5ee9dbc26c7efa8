// Menu item texts as the overlay shows them.

#include "platform/detail/menu_text.h"

#include "platform/codepage.h"

namespace platform::detail {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

char MnemonicOfKey(int character) {
  if (character >= 'a' && character <= 'z') return char(character - 'a' + 'A');
  if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
    return char(character);
  return 0;
}

MenuLabel ParseMenuText(std::string_view utf8) {
  // The shortcut column starts at a tab, or at a run of two or more spaces that is followed by
  // more text ("Save...        Alt+S").
  std::string_view label = utf8;
  std::string_view shortcut;
  if (const size_t tab = utf8.find('\t'); tab != std::string_view::npos) {
    label = utf8.substr(0, tab);
    shortcut = utf8.substr(tab + 1);
  } else {
    const std::string_view trimmed = TrimSpaces(utf8);
    if (const size_t run = trimmed.find("  "); run != std::string_view::npos) {
      label = trimmed.substr(0, run);
      shortcut = trimmed.substr(run);
    }
  }
  MenuLabel out;
  out.shortcut = std::string(TrimSpaces(shortcut));
  label = TrimSpaces(label);
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&') {
      out.text += label[i];
      continue;
    }
    if (i + 1 >= label.size()) break;  // a lone '&' at the end shows nothing
    const char next = label[++i];
    out.text += next;
    if (next != '&' && out.mnemonic == 0)
      out.mnemonic = MnemonicOfKey(static_cast<unsigned char>(next));
  }
  return out;
}

MenuLabel MenuLabelFromEngineText(std::string_view bytes, MenuTextEncoding encoding) {
  const CodePage cp = encoding == MenuTextEncoding::CP932 ? CodePage::ShiftJis : CodePage::Gbk;
  return ParseMenuText(ToUtf8(bytes, cp));
}

}  // namespace platform::detail
