// The host's string object as the exports receive it: slot 0 gives the text (NUL-terminated,
// 8-bit), slot 1 replaces it. The library copies a text out at once and never keeps the pointer.
#pragma once

#include <string>

namespace classicstage {

class IString {
 public:
  virtual const char* GetText() = 0;
  virtual void SetText(const char* text) = 0;

 protected:
  ~IString() = default;
};

// The text of s, empty for a null object or a null text.
inline std::string TextOf(IString* s) {
  if (s == nullptr) return {};
  const char* text = s->GetText();
  return text != nullptr ? std::string(text) : std::string();
}

inline void WriteText(IString* s, const std::string& text) {
  if (s != nullptr) s->SetText(text.c_str());
}

}  // namespace classicstage
