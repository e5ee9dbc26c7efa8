// The 3D text tokenizer (token_file.h).
#include "engine3d/core/resources/token_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/strings.h"

namespace teskengine {
namespace {

// Byte classes, looked up once per byte in the scanning loops.
enum : uint8_t { kLetter = 1, kDigit = 2, kSpace = 4, kSymbolByte = 8, kLead = 16 };

// Splits a byte range into typed tokens and reads expected words, integers and floats on top of
// that. GetToken does the scanning: it skips white space and comments, picks the token kind from
// the first byte and leaves current where the scan stopped. ReadString, ReadInt and ReadFloat each
// call it once but differ on a mismatch: ReadString goes back to tokenStart, while the two number
// readers do not go back. The scanning loops look bytes up in a class table built at compile time.
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k |= kLetter;
    if (c >= '0' && c <= '9') k |= kDigit;
    if (c <= 0x20 || c == 0x7F) k |= kSpace;
    if (c >= 0x81 && c <= 0xFE) k |= kLead;
    classes[size_t(c)] = k;
  }
  for (char c : std::string_view("()*+,/=[]{}"))
    classes[static_cast<unsigned char>(c)] |= kSymbolByte;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline uint8_t ClassOf(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}
bool IsLetter(unsigned char c) {
  return (kClasses[c] & kLetter) != 0;
}
bool IsDigit(unsigned char c) {
  return (kClasses[c] & kDigit) != 0;
}
bool IsSpace(unsigned char c) {
  return (kClasses[c] & kSpace) != 0;
}
bool IsSymbol(unsigned char c) {
  return (kClasses[c] & kSymbolByte) != 0;
}

// What the scan of a token or comment found.
enum class Scan { kOk, kEnd, kError };

// Steps over one character at p (two bytes for a lead byte). kError when a lead byte is the last
// byte of the text.
Scan StepCharacter(const char*& p, const char* end) {
  if (common::IsLeadByte(static_cast<unsigned char>(*p))) {
    if (end - p < 2) return Scan::kError;
    p += 2;
  } else {
    ++p;
  }
  return Scan::kOk;
}

// Skips to just after the next line feed. kEnd when the text ends first.
Scan SkipLine(const char*& p, const char* end) {
  while (p < end) {
    if (*p == '\n') {
      ++p;
      return Scan::kOk;
    }
    // Moving by whole characters keeps the second byte of a pair from being taken for the line
    // feed.
    if (StepCharacter(p, end) == Scan::kError) return Scan::kError;
  }
  return Scan::kEnd;
}

bool ParseInt(const std::string& text, int32_t& out) {
  if (text.empty() || text == "-") return false;
  // strtoll reports overflow through errno and does not reset it, so an old ERANGE would fail a
  // good number. A value such as 2147483648 fits long long and is caught by the range test
  // instead.
  errno = 0;
  char* stop = nullptr;
  const long long value = std::strtoll(text.c_str(), &stop, 10);
  if (stop == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  out = int32_t(value);
  return true;
}

}  // namespace

bool CTokenFile::GetToken(std::string& text, int32_t& kind) {
  for (;;) {
    // Set again after each ";" comment, so ReadString goes back to just behind such a comment.
    // White space and "//" comments lie after tokenStart and are scanned again.
    tokenStart = current;
    const char* p = current;
    // White space and "//" comments.
    for (;;) {
      if (p >= end) {
        current = p;
        kind = kEnd;
        return false;
      }
      const unsigned char c = static_cast<unsigned char>(*p);
      if (IsSpace(c)) {
        ++p;
        continue;
      }
      // Must come before the symbol test, because "/" is a symbol byte too: "a/b" gives the
      // symbol, "a//b" starts a comment.
      if (c == '/' && end - p >= 2 && p[1] == '/') {
        p += 2;
        const Scan skipped = SkipLine(p, end);
        if (skipped == Scan::kError) {
          current = p;
          kind = kError;
          return false;
        }
        continue;  // at the end the loop gives kEnd
      }
      break;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    const char* start = p;
    // A first byte that fits no branch leaves p in place and this value unchanged, so current
    // stays on that byte and a repeated call fails there again.
    int32_t found = kError;
    if (IsLetter(c) || common::IsLeadByte(c)) {
      while (p < end) {
        const uint8_t k = ClassOf(*p);
        if ((k & (kLetter | kDigit)) != 0) {
          ++p;
        } else if ((k & kLead) != 0) {
          if (StepCharacter(p, end) == Scan::kError) break;
        } else {
          break;
        }
      }
      // A lead byte left at the very end stops the identifier before it: refused below.
      found = (p < end && common::IsLeadByte(static_cast<unsigned char>(*p)) && end - p < 2)
                  ? kError
                  : kIdentifier;
    } else if (IsDigit(c) || c == '-') {
      // Only the first dot belongs to the number: "1.2.3" gives the real "1.2", and the next call
      // fails on the second dot. A lone "-" comes out as an integer token, which ParseInt refuses.
      bool dot = false;
      ++p;
      while (p < end) {
        if (IsDigit(static_cast<unsigned char>(*p))) {
          ++p;
        } else if (*p == '.' && !dot) {
          dot = true;
          ++p;
        } else {
          break;
        }
      }
      found = dot ? kReal : kInteger;
    } else if (c == '"') {
      ++p;
      start = p;
      found = kError;
      while (p < end) {
        // Compared at character starts only, so a second byte equal to a quote does not end the
        // string.
        if (*p == '"') {
          found = kString;
          break;
        }
        if (StepCharacter(p, end) == Scan::kError) break;
      }
      if (found == kString) {
        // Strings return from here because the shared exit below measures from start to p, which
        // would count the closing quote. An empty pair of quotes gives an empty text and true.
        const size_t length = size_t(p - start);
        ++p;  // the closing quote
        if (length > kMaxTokenBytes) {
          current = p;
          kind = kError;
          return false;
        }
        text.assign(start, length);
        current = p;
        kind = kString;
        return true;
      }
    } else if (IsSymbol(c)) {
      ++p;
      found = kSymbol;
    } else if (c == ';') {
      const Scan skipped = SkipLine(p, end);
      current = p;
      // Running out of text is an error here, unlike after "//", so kEnd is refused along with
      // kError.
      if (skipped != Scan::kOk) {
        kind = kError;
        return false;
      }
      continue;  // the token start moves behind the comment
    }
    current = p;
    if (found == kError || size_t(p - start) > kMaxTokenBytes) {
      kind = kError;
      return false;
    }
    text.assign(start, size_t(p - start));
    kind = found;
    return true;
  }
}

bool CTokenFile::ReadString(const std::string& expected) {
  std::string text;
  int32_t kind = kError;
  // The end of the text and scan errors also count as a mismatch and put the position back.
  if (GetToken(text, kind) && text == expected) return true;
  current = tokenStart;
  return false;
}

bool CTokenFile::ReadInt(int32_t& out) {
  std::string text;
  int32_t kind = kError;
  if (!GetToken(text, kind) || kind != kInteger) return false;
  return ParseInt(text, out);
}

bool CTokenFile::ReadFloat(float& out) {
  std::string text;
  int32_t kind = kError;
  if (!GetToken(text, kind)) return false;
  if (kind == kInteger) {
    int32_t value = 0;
    // Integer tokens keep the 32-bit limit even when a float is wanted: "3000000000" is refused,
    // while "3000000000.0" goes to strtof and is read.
    if (!ParseInt(text, value)) return false;
    out = float(value);
    return true;
  }
  if (kind != kReal) return false;
  char* stop = nullptr;
  const float value = std::strtof(text.c_str(), &stop);
  if (stop == text.c_str()) return false;
  out = value;
  return true;
}

}  // namespace teskengine
