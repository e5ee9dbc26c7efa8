// The conversions between numbers and string pages: an int or a float written into a new string
// page, and the number read from the start of a string (full-width digits accepted).
//
// Reading is done by hand rather than with scanf: a number too large for its type saturates at
// the type's limit instead of being undefined, and the result does not depend on the C locale.
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

#include "foundation/engine_text.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"
#include "vm/pop_string.h"

namespace brelvm::ops {

namespace {

// Most decimals FTOS writes. A float carries about nine significant digits; further decimals
// are the exact binary expansion, and 32 of them keep the longest text (FLT_MAX) at 73 bytes.
constexpr int32_t kMaxFloatDecimals = 32;

bool IsLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The full-width digits and the full-width period, in both code pages a player's text may come
// in: Shift-JIS (0x82 0x4F ... 0x82 0x58, 0x81 0x44) and GBK (0xA3 0xB0 ... 0xA3 0xB9,
// 0xA3 0xAE). The pairs do not overlap, so each two-byte character has at most one meaning.
struct FullWidthTable {
  std::string digits[2][10];
  std::string period[2];
  FullWidthTable() {
    static const char* const kUtf8Digits[10] = {"０", "１", "２", "３", "４",
                                                "５", "６", "７", "８", "９"};
    for (int d = 0; d < 10; ++d) {
      digits[0][d] = common::TextFromUtf8Cp932(kUtf8Digits[d]);
      digits[1][d] = common::TextFromUtf8(kUtf8Digits[d]);
    }
    period[0] = common::TextFromUtf8Cp932("．");
    period[1] = common::TextFromUtf8("．");
  }
};

const FullWidthTable& GetFullWidthTable() {
  static const FullWidthTable table;
  return table;
}

// Full-width digits become ASCII digits and the full-width period an ASCII '.'; every other
// character is copied. A lead byte that ends the text is copied as one byte.
std::string ConvertFullWidthDigits(const std::string& text) {
  const FullWidthTable& table = GetFullWidthTable();
  std::string out;
  out.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    if (!IsLeadByte(uint8_t(text[position])) || position + 1 >= text.size()) {
      out += text[position++];
      continue;
    }
    const std::string pair = text.substr(position, 2);
    char replacement = 0;
    for (const auto& set : table.digits) {
      for (int d = 0; d < 10; ++d) {
        if (pair == set[d]) replacement = char('0' + d);
      }
    }
    if (pair == table.period[0] || pair == table.period[1]) replacement = '.';
    if (replacement != 0) {
      out += replacement;
    } else {
      out += pair;
    }
    position += 2;
  }
  return out;
}

// "%d" input: white space skipped, an optional sign, decimal digits up to the first other
// character; 0 without digits. A value beyond the int range saturates at its limit.
int32_t ReadInt(const std::string& text) {
  size_t position = 0;
  while (position < text.size() && IsScanSpace(text[position])) ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  int64_t magnitude = 0;
  constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
    magnitude = std::min(magnitude * 10 + (text[position] - '0'), kLimit);
    ++position;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(value);
}

// "%f" input, read in the C locale (the decimal point is always '.'): white space, a sign, a
// decimal or hexadecimal number, "inf" or "nan"; 0.0 without a number. A finite number beyond
// the float range saturates at the largest float of its sign.
float ReadFloat(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const float value =
      c_locale != locale_t(0) ? strtof_l(begin, &end, c_locale) : std::strtof(begin, &end);
  if (end == begin) return 0.0f;
  if (errno == ERANGE && (value > FLT_MAX || value < -FLT_MAX)) {
    return value > 0 ? FLT_MAX : -FLT_MAX;
  }
  return value;
}

}  // namespace

bool I_STRING(CPellixVM& vm) {
  if (!vm.RequireStack(1, "I_STRING")) return false;
  const std::string text = std::to_string(vm.PopInt());
  int32_t number;
  if (!vm.Pages().CreateStringPage(text.c_str(), number)) {
    return vm.ReportVMError(ENGINE_TEXT("文字列ページの作成に失敗：命令コード【 I_STRING 】"));
  }
  vm.PushInt(number);
  return true;
}

bool FTOS(CPellixVM& vm) {
  if (!vm.RequireStack(2, "FTOS")) return false;
  int32_t precision = vm.PopInt();
  const float value = vm.PopFloat();
  // -1 asks for the default six decimals; any other negative precision is taken the same way,
  // and a larger one is capped so that the text stays short and meaningful.
  if (precision < 0) precision = 6;
  if (precision > kMaxFloatDecimals) precision = kMaxFloatDecimals;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*f", int(precision), double(value));
  int32_t number;
  if (!vm.Pages().CreateStringPage(buffer, number)) {
    return vm.InstructionError("FTOS", ENGINE_TEXT("文字列ページの作成に失敗"));
  }
  vm.PushInt(number);
  return true;
}

bool STOI(CPellixVM& vm) {
  std::string text;
  if (!PopString(vm, text, "STOI")) return false;
  vm.PushInt(ReadInt(ConvertFullWidthDigits(text)));
  return true;
}

bool STOF(CPellixVM& vm) {
  std::string text;
  if (!PopString(vm, text, "STOF")) return false;
  vm.PushFloat(ReadFloat(ConvertFullWidthDigits(text)));
  return true;
}

}  // namespace brelvm::ops
