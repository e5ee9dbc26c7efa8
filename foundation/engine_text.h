// The engine's own texts. Source files are UTF-8; the engine works in code page 936 (GBK) bytes,
// and some texts (half-width katakana) in code page 932. ENGINE_TEXT("...") turns a literal into
// its GBK bytes once, on first use, and hands out the same string afterwards; ENGINE_TEXT_932
// does the same for code page 932.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string TextFromUtf8(std::string_view utf8);         // to code page 936
std::string TextFromUtf8Cp932(std::string_view utf8);    // to code page 932
std::string TextToUtf8(std::string_view engine_text);    // from code page 936

}  // namespace common

#define ENGINE_TEXT(literal)                                                     \
  ([]() -> const std::string& {                                                  \
    static const std::string converted = ::common::TextFromUtf8(literal);        \
    return converted;                                                            \
  }())

#define ENGINE_TEXT_932(literal)                                                 \
  ([]() -> const std::string& {                                                  \
    static const std::string converted = ::common::TextFromUtf8Cp932(literal);   \
    return converted;                                                            \
  }())
