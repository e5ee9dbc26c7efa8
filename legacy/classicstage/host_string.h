// The host's string object as the exports receive it: slot 0 gives the text (NUL-terminated,
// 8-bit), slot 1 replaces it. It is the string class of the engine's script libraries, so that a
// script's string handed over by the VM is an object of the class the library calls. The library
// copies a text out at once and never keeps the pointer.
#pragma once

#include <string>

#include "foundation/common.h"

namespace classicstage {

using IString = ::IString;

// The text of s, empty for a null object or a null text.
inline std::string TextOf(IString* s) {
  if (s == nullptr) return {};
  const char* text = s->GetText();
  return text != nullptr ? std::string(text) : std::string();
}

inline void WriteText(IString* s, const std::string& text) {
  if (s != nullptr) s->Set(text.c_str());
}

}  // namespace classicstage
