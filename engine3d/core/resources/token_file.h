// The tokenizer of the 3D engine's text formats (PRP property text ".opr", material animation
// ".mpr", particle effects ".3de"), over a byte range the caller owns. 8-bit text: a byte from
// 0x81 to 0xFE starts a double-byte character and is always taken with the byte after it.
//
// Token kinds: 0 error, 1 end of text, 2 integer ("-" and digits), 3 real (as 2 with one "."),
// 4 identifier (letters, digits and double-byte characters, starting with a letter or one),
// 5 string (between double quotes, no escapes), 6 symbol (one of ( ) * + , / = [ ] { }).
// White space is every byte up to 0x20 and 0x7F; "//" comments end at a line feed or the end of
// the text, ";" comments must end at a line feed.
//
// Two inputs the reader refuses with the error kind rather than reading past its limits: a
// token of more than kMaxTokenBytes bytes, and a lead byte as the very last byte of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace teskengine {

class CTokenFile {
 public:
  enum Kind : int32_t {
    kError = 0,
    kEnd = 1,
    kInteger = 2,
    kReal = 3,
    kIdentifier = 4,
    kString = 5,
    kSymbol = 6,
  };
  // The text buffer of a token holds 16384 bytes with its terminating zero.
  static constexpr size_t kMaxTokenBytes = 16383;

  CTokenFile() = default;
  CTokenFile(const char* text, size_t size) { Set(text, size); }
  virtual ~CTokenFile() = default;

  // Current position and token start at the first byte.
  void Set(const char* text, size_t size) {
    current = tokenStart = text;
    end = text + size;
  }

  // True for kinds 2 to 6 (text receives the token); false with kind 1 at the end of the text
  // and with kind 0 on an error (text unchanged).
  bool GetToken(std::string& text, int32_t& kind);
  // True when the next token's text is `expected` exactly (any kind); otherwise the position goes
  // back to where that token began.
  bool ReadString(const std::string& expected);
  // An integer token that fits 32 bits; the token stays consumed on failure.
  bool ReadInt(int32_t& out);
  // An integer or real token as a float; the token stays consumed on failure.
  bool ReadFloat(float& out);

  const char* current = nullptr;
  const char* tokenStart = nullptr;  // where the last GetToken began, before white space
  const char* end = nullptr;
};

}  // namespace teskengine
