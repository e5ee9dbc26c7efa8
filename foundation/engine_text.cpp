/*
 * Fixes the code page of each conversion; the way back assumes 936, so code page 932 bytes must
 * not go through TextToUtf8.
 */
#include "foundation/engine_text.h"

#include "platform/codepage.h"

namespace common {

std::string TextFromUtf8(std::string_view utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::Gbk);
}

std::string TextFromUtf8Cp932(std::string_view utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

std::string TextToUtf8(std::string_view engine_text) {
  return platform::ToUtf8(engine_text, platform::CodePage::Gbk);
}

}  // namespace common
