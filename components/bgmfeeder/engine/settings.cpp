/*
 * Reads the component's settings from text written as NAME = number. ReadSettingsFile loads the
 * whole file and hands its bytes to ReadSettingsText, which pulls tokens from Tokenizer and stores
 * the values of four known names. A value out of range leaves its setting as it was, broken syntax
 * after a known name ends the reading, and a last check takes back three of the values when they
 * do not fit together. Invalid tokens go to a callback, which for a file shows a message.
 */
#include "components/bgmfeeder/engine/settings.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "components/bgmfeeder/engine/messages.h"
#include "components/common/component_frame.h"

namespace bgmfeeder {

namespace {

enum class Kind { End, Word, Number, Text, Symbol, Invalid };

struct Token {
  Kind kind = Kind::End;
  std::string text;
};

// 0xA1 to 0xDF are left out because code page 932 uses them for single-byte katakana. 0xFF passes
// here, so callers test for it first.
bool IsLead(uint8_t c) {
  return (c >= 0x80 && c <= 0xA0) || c >= 0xE0;
}
bool IsLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

class Tokenizer {
 public:
  Tokenizer(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  Token Next() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    Token t;
    // A 0xFF byte here ends the input just as its real end does, and later calls give End again.
    if (p_ >= end_ || *p_ == 0xFF) return t;
    const uint8_t* start = p_;
    const uint8_t c = *p_;
    if (IsLetter(c) || c == '_' || IsLead(c)) {
      while (p_ < end_ && *p_ != 0xFF) {
        const uint8_t d = *p_;
        if (IsLead(d)) {
          // The second byte goes with its lead unseen: it may be a code such as '[' that would
          // otherwise end the word.
          p_ += p_ + 1 < end_ ? 2 : 1;
        } else if (IsLetter(d) || IsDigit(d) || d == '_' || d == '.' || d == '\\') {
          ++p_;
        } else {
          break;
        }
      }
      t.kind = Kind::Word;
    } else if (IsDigit(c)) {
      while (p_ < end_ && IsDigit(*p_)) ++p_;
      t.kind = Kind::Number;
    } else if (c == '"' || c == '\'') {
      ++p_;
      while (p_ < end_ && *p_ != c && *p_ != 0xFF) p_ += IsLead(*p_) && p_ + 1 < end_ ? 2 : 1;
      if (p_ >= end_ || *p_ == 0xFF) {
        t.kind = Kind::Invalid;  // no closing quote: the text runs to the end
        t.text.assign(1, char(c));
        return t;
      }
      ++p_;
      t.kind = Kind::Text;
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '=' || c == '(' ||
               c == ')' || c == '{' || c == '}' || c == '[' || c == ']' || c == ';' || c == ',' ||
               c == '<' || c == '>' || c == '!') {
      ++p_;
      const bool pairs = c == '+' || c == '-' || c == '=' || c == '!' || c == '<' || c == '>';
      // This makes "==" one token, so NAME == 5 fails the test for a plain "=" in
      // ReadSettingsText.
      if (pairs && p_ < end_ && *p_ == '=') {
        ++p_;
      } else if (c == '!') {
        t.kind = Kind::Invalid;  // "!" stands only in "!="
        t.text = "!";
        return t;
      }
      t.kind = Kind::Symbol;
    } else {
      ++p_;
      t.kind = Kind::Invalid;
    }
    t.text.assign(reinterpret_cast<const char*>(start), size_t(p_ - start));
    return t;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The decimal value of a run of digits; false when it does not fit 32 signed bits.
bool NumberValue(const std::string& digits, int32_t* value) {
  int64_t v = 0;
  for (char d : digits) {
    v = v * 10 + (d - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the run is.
    if (v > std::numeric_limits<int32_t>::max()) return false;
  }
  *value = int32_t(v);
  return true;
}

}  // namespace

void ReadSettingsText(const uint8_t* data, size_t size, BgmSettings* settings,
                      const std::function<void(const std::string& token)>& invalid) {
  const BgmSettings before = *settings;
  struct Key {
    const char* name;
    int32_t BgmSettings::*field;
  } const keys[] = {
      {"STREAM_BUFFER_SIZE", &BgmSettings::streamBufferSize},
      {"RING_BUFFER_BLOCK_SIZE", &BgmSettings::ringBufferBlockSize},
      {"NOTIFY_MAX", &BgmSettings::notifyMax},
      {"STREAM_WARNING_MAX", &BgmSettings::streamWarningMax},
  };
  Tokenizer tokens(data, size);
  int skipped = 0;
  for (Token t = tokens.Next(); t.kind != Kind::End; t = tokens.Next()) {
    if (t.kind == Kind::Word) {
      const Key* key = nullptr;
      for (const Key& k : keys) {
        if (t.text == k.name) key = &k;
      }
      if (key == nullptr) continue;  // other words are ignored
      const Token eq = tokens.Next();
      if (eq.kind == Kind::Invalid && invalid) invalid(eq.text);
      // Values stored before this point stay, subject to the last check.
      if (eq.kind != Kind::Symbol || eq.text != "=") break;
      const Token number = tokens.Next();
      if (number.kind == Kind::Invalid && invalid) invalid(number.text);
      if (number.kind != Kind::Number) break;
      int32_t value = 0;
      const bool isNotify = key->field == &BgmSettings::notifyMax;
      // A refused value skips only this setting: NOTIFY_MAX takes 8 but not 7 or 0. A name given
      // twice keeps its last accepted value.
      if (NumberValue(number.text, &value) && value > 0 &&
          (!isNotify || (value >= 2 && value % 2 == 0))) {
        settings->*(key->field) = value;
      }
      continue;
    }
    if (t.kind == Kind::Invalid && invalid) invalid(t.text);
    // Counts the tokens that are not words; ignored words do not add to it.
    if (++skipped > kSettingsSkipLimit) break;
  }
  // The ring is read a block at a time through the stream buffer, and its size is 32-bit.
  const int64_t ring = int64_t(settings->ringBufferBlockSize) * settings->notifyMax;
  // The three go back together, since old and new values mixed might not fit either. Blocks of
  // 65536 bytes times 40000 make 2621440000, above the limit of 2147483647. streamWarningMax keeps
  // its new value.
  if (settings->ringBufferBlockSize > settings->streamBufferSize ||
      ring > std::numeric_limits<int32_t>::max()) {
    settings->streamBufferSize = before.streamBufferSize;
    settings->ringBufferBlockSize = before.ringBufferBlockSize;
    settings->notifyMax = before.notifyMax;
  }
}

void ReadSettingsFile(const std::string& path, BgmSettings* settings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return;
  // Only this text is converted; the token is the file's own bytes and is passed on unchanged.
  const std::string suffix = componentcommon::Cp932Text("は無効なトークン");
  ReadSettingsText(data.data(), data.size(), settings, [&](const std::string& token) {
    componentcommon::ShowComponentError(kCaption, "%s,%d,%s", token.c_str(), 1, suffix.c_str());
  });
}

}  // namespace bgmfeeder
