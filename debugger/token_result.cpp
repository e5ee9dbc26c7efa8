// The value type rules of the condition language: conversions, arithmetic, comparisons, bit and
// logical operations, the "%" step and reference identity.
//
// Integer arithmetic is done on unsigned 32-bit words so that it wraps as the script's ints do and
// never meets undefined behaviour: a division or remainder by 0, and the smallest int divided by
// -1, give the invalid result; shift counts are taken modulo 32 (a count of -1 shifts by 31).
// Converting a float that lies outside the int range saturates (NaN gives 0).
#include "debugger/token_result.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "debugger/type_text.h"
#include "vm/value_format.h"

namespace xvanalysis {
namespace {

// The bool codes are also int codes, through IsIntCode, so a bool can take part wherever an int
// can. Code that treats the two differently has to ask for bool first.
bool IsBoolCode(int32_t code) {
  return code == 47 || code == 48 || code == 51;
}
bool IsIntCode(int32_t code) {
  return code == 2 || code == 10 || code == 18 || IsBoolCode(code);
}
bool IsFloatCode(int32_t code) {
  return code == 3 || code == 11 || code == 19;
}
bool IsStringCode(int32_t code) {
  return code == 4 || code == 12 || code == 20;
}

// Takes the word as two's complement: 0xFFFFFFFF becomes -1.
int32_t Wrap(uint32_t word) {
  return int32_t(word);
}

// Both operands take part as floats: one is float-like, the other integer-like or float-like.
bool FloatRule(const CTokenResult& a, const CTokenResult& b) {
  // Two ints do not match and are left to IntRule; a float beside a string, struct or array
  // matches neither rule.
  return (a.IsFloat() && (b.IsInt() || b.IsFloat())) || (b.IsFloat() && a.IsInt());
}

bool IntRule(const CTokenResult& a, const CTokenResult& b) {
  return a.IsInt() && b.IsInt();
}

// -1, 0 or 1 as unsigned bytes over the shorter length, a prefix being the smaller.
int CompareTexts(const std::string& a, const std::string& b) {
  // "ab" against "abc" compares two equal bytes, then the length decides and gives -1. The sign of
  // memcmp is reduced to -1 or 1, as its size carries no meaning.
  const size_t shorter = a.size() < b.size() ? a.size() : b.size();
  const int bytes = shorter == 0 ? 0 : std::memcmp(a.data(), b.data(), shorter);
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

enum class Comparison { kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual };

// With floats a NaN on either side makes every comparison false except kNotEqual, which is true.
template <class T>
bool Holds(Comparison c, T a, T b) {
  switch (c) {
    case Comparison::kLess:
      return a < b;
    case Comparison::kLessEqual:
      return a <= b;
    case Comparison::kGreater:
      return a > b;
    case Comparison::kGreaterEqual:
      return a >= b;
    case Comparison::kEqual:
      return a == b;
    case Comparison::kNotEqual:
      return a != b;
  }
  return false;
}

// Strings are compared only with strings: the order of the texts, -1, 0 or 1, is tested against 0,
// so "a" < "b" becomes -1 < 0. An int beside a float is compared as a float. Operands that fit no
// rule, such as a string and an int, give the invalid result, not false.
CTokenResult Compare(const CTokenResult& a, const CTokenResult& b, Comparison c) {
  if (a.IsString() && b.IsString()) {
    return CTokenResult::Bool(Holds(c, CompareTexts(a.ToString(), b.ToString()), 0));
  }
  if (FloatRule(a, b)) return CTokenResult::Bool(Holds(c, a.GetFloat(), b.GetFloat()));
  if (IntRule(a, b)) return CTokenResult::Bool(Holds(c, a.GetInt(), b.GetInt()));
  return {};
}

enum class Arithmetic { kAdd, kSubtract, kMultiply, kDivide };

// The operand types choose the rule, and the rules do not overlap: two strings can only be added,
// a float on either side makes the result a float, and two ints stay an int. Anything else, such
// as a string minus a string, falls through to the invalid result.
CTokenResult Calculate(const CTokenResult& a, const CTokenResult& b, Arithmetic op) {
  if (op == Arithmetic::kAdd && a.IsString() && b.IsString()) {
    return CTokenResult::String(a.ToString() + b.ToString());
  }
  if (FloatRule(a, b)) {
    const float x = a.GetFloat();
    const float y = b.GetFloat();
    switch (op) {
      case Arithmetic::kAdd:
        return CTokenResult::Float(x + y);
      case Arithmetic::kSubtract:
        return CTokenResult::Float(x - y);
      case Arithmetic::kMultiply:
        return CTokenResult::Float(x * y);
      case Arithmetic::kDivide:
        // IEEE division: by 0.0 it gives an infinity or NaN.
        if (y == 0.0f) {
          // C++ leaves division by zero undefined for floats too, so the results are written out:
          // 0 / 0 and NaN / 0 give NaN.
          if (std::isnan(x) || x == 0.0f) return CTokenResult::Float(std::nanf(""));
          // The sign bits are compared because a zero has a sign as well: 1.0 / -0.0 gives
          // negative infinity, which a test with y < 0 would miss.
          return CTokenResult::Float(std::signbit(x) != std::signbit(y)
                                         ? -std::numeric_limits<float>::infinity()
                                         : std::numeric_limits<float>::infinity());
        }
        return CTokenResult::Float(x / y);
    }
  }
  if (IntRule(a, b)) {
    const int32_t x = a.GetInt();
    const int32_t y = b.GetInt();
    switch (op) {
      case Arithmetic::kAdd:
        // 2147483647 + 1 wraps to -2147483648.
        return CTokenResult::Int(Wrap(uint32_t(x) + uint32_t(y)));
      case Arithmetic::kSubtract:
        return CTokenResult::Int(Wrap(uint32_t(x) - uint32_t(y)));
      case Arithmetic::kMultiply:
        return CTokenResult::Int(Wrap(uint32_t(x) * uint32_t(y)));
      case Arithmetic::kDivide:
        // The smallest int divided by -1 would be 2147483648, one more than an int can hold.
        if (y == 0 || (x == std::numeric_limits<int32_t>::min() && y == -1)) return {};
        // Rounds toward zero: -7 / 2 is -3.
        return CTokenResult::Int(x / y);
    }
  }
  return {};
}

// Reads a decimal integer the way a "%d" scan does: blanks, a sign, digits, anything after.
int32_t ScanInt(const std::string& text, bool& ok) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  // The scan is 64 bits wide and the low 32 bits are kept, so "4294967297" gives 1. A number too
  // long for 64 bits is first clamped by strtoll.
  const long long value = std::strtoll(start, &end, 10);
  // The end pointer moves only if digits were read: "12abc" gives 12, while "abc" fails and gives
  // 0.
  ok = end != start;
  if (!ok) return 0;
  return Wrap(uint32_t(uint64_t(value)));
}

float ScanFloat(const std::string& text, bool& ok) {
  const char* start = text.c_str();
  char* end = nullptr;
  // Takes the longest leading number, exponent included: "1e2x" gives 100.
  const float value = std::strtof(start, &end);
  ok = end != start;
  return ok ? value : 0.0f;
}

// Casting a float outside the int range is undefined, so both ends are tested before the cast. The
// upper bound is 2147483648.0f because 2147483647 has no exact float; the largest float below the
// bound is 2147483520. Inside the range the fraction is dropped: -2.9 gives -2.
int32_t TruncateFloat(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

}  // namespace

// `valid` is not set here: a null is known by its type code, which IsSameReference looks at before
// anything else.
CTokenResult CTokenResult::Null() {
  CTokenResult r;
  r.typeCode = kNull;
  return r;
}

// Stores exactly 0 or 1, whatever expression the caller tested.
CTokenResult CTokenResult::Bool(bool value) {
  CTokenResult r;
  r.typeCode = kBoolValue;
  r.intValue = value ? 1 : 0;
  r.valid = true;
  return r;
}

CTokenResult CTokenResult::Int(int32_t value) {
  CTokenResult r;
  r.typeCode = kIntValue;
  r.intValue = value;
  r.valid = true;
  return r;
}

CTokenResult CTokenResult::Float(float value) {
  CTokenResult r;
  r.typeCode = kFloatValue;
  r.floatValue = value;
  r.valid = true;
  return r;
}

CTokenResult CTokenResult::String(std::string value) {
  CTokenResult r;
  r.typeCode = kStringValue;
  r.stringValue = std::move(value);
  r.valid = true;
  return r;
}

bool CTokenResult::IsBool() const {
  return IsBoolCode(typeCode);
}
bool CTokenResult::IsInt() const {
  return IsIntCode(typeCode);
}
bool CTokenResult::IsFloat() const {
  return IsFloatCode(typeCode);
}
bool CTokenResult::IsString() const {
  return IsStringCode(typeCode);
}
bool CTokenResult::IsArray() const {
  return IsArrayTypeCode(typeCode);
}
bool CTokenResult::IsReference() const {
  return IsReferenceTypeCode(typeCode);
}

// Strings are scanned for a leading number. The success flag is dropped, so "abc" and "0" both
// give 0, as do types with no number in them, such as structs and arrays.
int32_t CTokenResult::ToInt() const {
  if (IsInt()) return intValue;
  if (IsFloat()) return TruncateFloat(floatValue);
  if (IsString()) {
    bool ok = false;
    return ScanInt(stringValue, ok);
  }
  return 0;
}

// A float has 24 significant bits, so large ints are rounded: 16777217 becomes 16777216.
float CTokenResult::ToFloat() const {
  if (IsInt()) return float(intValue);
  if (IsFloat()) return floatValue;
  if (IsString()) {
    bool ok = false;
    return ScanFloat(stringValue, ok);
  }
  return 0.0f;
}

std::string CTokenResult::ToString() const {
  // Room for the longest finite "%f" text of a float: a sign, 39 digits, the point and 6 decimals
  // make 47 characters.
  char buffer[64];
  // Must come before the int test: bool codes pass IsInt too and would print as 1 or 0.
  if (IsBool()) return intValue != 0 ? "true" : "false";
  if (IsInt()) {
    std::snprintf(buffer, sizeof(buffer), "%d", int(intValue));
    return buffer;
  }
  if (IsFloat()) {
    std::snprintf(buffer, sizeof(buffer), "%f", double(floatValue));
    return buffer;
  }
  if (IsString()) return stringValue;
  return {};
}

// This object is the left operand in all the binary operations, which matters for subtraction,
// division, remainder and shifts.
CTokenResult CTokenResult::Add(const CTokenResult& right) const {
  return Calculate(*this, right, Arithmetic::kAdd);
}
CTokenResult CTokenResult::Subtract(const CTokenResult& right) const {
  return Calculate(*this, right, Arithmetic::kSubtract);
}
CTokenResult CTokenResult::Multiply(const CTokenResult& right) const {
  return Calculate(*this, right, Arithmetic::kMultiply);
}
CTokenResult CTokenResult::Divide(const CTokenResult& right) const {
  return Calculate(*this, right, Arithmetic::kDivide);
}

// Floats have no remainder here and give the invalid result.
CTokenResult CTokenResult::Modulus(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  const int32_t x = GetInt();
  const int32_t y = right.GetInt();
  if (y == 0 || (x == std::numeric_limits<int32_t>::min() && y == -1)) return {};
  // The sign follows the left operand: -7 % 3 is -1.
  return Int(x % y);
}

CTokenResult CTokenResult::LeftShift(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  // C++ leaves shifts of 32 or more undefined; the mask turns a count of 33 into 1 and 32 into 0.
  const uint32_t count = uint32_t(right.GetInt()) & 31u;
  // Shifting the unsigned word lets a bit reach the sign position: 1 << 31 gives -2147483648.
  return Int(Wrap(uint32_t(GetInt()) << count));
}

CTokenResult CTokenResult::RightShift(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  const uint32_t count = uint32_t(right.GetInt()) & 31u;
  // For example, -8 >> 1 is -4.
  return Int(GetInt() >> count);  // arithmetic: the sign bit fills the vacated bits
}

CTokenResult CTokenResult::Less(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kLess);
}
CTokenResult CTokenResult::LessEqual(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kLessEqual);
}
CTokenResult CTokenResult::Greater(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kGreater);
}
CTokenResult CTokenResult::GreaterEqual(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kGreaterEqual);
}
// A bool against an int is compared as two ints, so true == 1 holds.
CTokenResult CTokenResult::Equal(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kEqual);
}
CTokenResult CTokenResult::NotEqual(const CTokenResult& right) const {
  return Compare(*this, right, Comparison::kNotEqual);
}

// The result is an int even for two bools: true & true prints as 1, not "true".
CTokenResult CTokenResult::BitAnd(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  return Int(GetInt() & right.GetInt());
}
// Computes the exclusive or of two operands: 6 and 3 give 5. Inverting the bits of one value is
// done by Complement.
CTokenResult CTokenResult::BitNot(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  return Int(GetInt() ^ right.GetInt());
}
CTokenResult CTokenResult::BitOr(const CTokenResult& right) const {
  if (!IntRule(*this, right)) return {};
  return Int(GetInt() | right.GetInt());
}

// Both operands already have their values on arrival, so the right side is not skipped when the
// left is false. Strings are not accepted as truth values, and a NaN counts as true because it
// differs from 0.
CTokenResult CTokenResult::LogicalAnd(const CTokenResult& right) const {
  if (FloatRule(*this, right)) return Bool(GetFloat() != 0.0f && right.GetFloat() != 0.0f);
  if (IntRule(*this, right)) return Bool(GetInt() != 0 && right.GetInt() != 0);
  return {};
}
CTokenResult CTokenResult::LogicalOr(const CTokenResult& right) const {
  // Comparing as floats keeps fractions: 0 || 0.5 is true, where a conversion to int would lose
  // the 0.5.
  if (FloatRule(*this, right)) return Bool(GetFloat() != 0.0f || right.GetFloat() != 0.0f);
  if (IntRule(*this, right)) return Bool(GetInt() != 0 || right.GetInt() != 0);
  return {};
}

// Not a plain copy: the result is a value without a page or slot taken over, and a bool turns into
// an int, so +true is 1.
CTokenResult CTokenResult::Plus() const {
  if (IsFloat()) return Float(GetFloat());
  if (IsInt()) return Int(GetInt());
  return {};
}
CTokenResult CTokenResult::Negate() const {
  if (IsFloat()) return Float(-GetFloat());
  // Subtracting from 0 as unsigned words avoids overflow: the smallest int negates to itself.
  if (IsInt()) return Int(Wrap(0u - uint32_t(GetInt())));
  return {};
}
// The result is a bool for ints and floats alike: !5 is false and !0.0 is true.
CTokenResult CTokenResult::LogicalNot() const {
  if (IsFloat()) return Bool(GetFloat() == 0.0f);
  if (IsInt()) return Bool(GetInt() == 0);
  return {};
}
CTokenResult CTokenResult::Complement() const {
  // ~5 is -6; for a bool the stored number is inverted, so ~true is -2 and not false.
  if (IsInt()) return Int(~GetInt());
  return {};
}

// The left operand decides what "%" means: an int, or a bool, takes the remainder, and a string is
// used as a format for the one value on the right. A right side that is neither int, float nor
// string gives the invalid result.
CTokenResult CTokenResult::FormatOrModulus(const CTokenResult& right) const {
  if (IsInt()) return Modulus(right);
  if (!IsString()) return {};
  const std::string format = ToString();
  std::string out;
  bool ok = false;
  if (right.IsInt()) {
    ok = brelvm::FormatIntArgument(format.c_str(), right.GetInt(), out);
  } else if (right.IsFloat()) {
    ok = brelvm::FormatFloatArgument(format.c_str(), right.GetFloat(), out);
  } else if (right.IsString()) {
    ok = brelvm::FormatStringArgument(format.c_str(), right.ToString().c_str(), out);
  } else {
    return {};
  }
  // If the formatter reports failure, the format text itself is the result, unchanged and still
  // valid.
  return String(ok ? out : format);
}

// Returns 1 for the same target, 0 for a different one and -1 when the two cannot be compared. A
// null on the right is handled first, before the types are compared, and asks only whether the
// left side is invalid.
int CTokenResult::IsSameReference(const CTokenResult& right) const {
  if (right.typeCode == kNull) return valid ? 0 : 1;
  // References are stripped before the comparison, so a ref int can be compared with an int, but
  // the detail and the type name have to match exactly.
  if (DereferencedTypeCode(typeCode) != DereferencedTypeCode(right.typeCode) ||
      typeDetail != right.typeDetail || typeName != right.typeName) {
    return -1;
  }
  // The order counts: two invalid sides are the same, an invalid left against a valid right is
  // different, and only then does an invalid right give -1.
  if (!valid) return right.valid ? 0 : 1;
  if (!right.valid) return -1;
  // These three reference codes point at one slot inside a page, so the page alone does not
  // identify the target.
  const auto single = [](int32_t code) { return code == 18 || code == 19 || code == 51; };
  // With neither side of that kind the page decides. If either side is, the slot must match too:
  // page 12, slot 3 and page 12, slot 4 give 0.
  if (!single(typeCode) && !single(right.typeCode)) return page == right.page ? 1 : 0;
  return page == right.page && slot == right.slot ? 1 : 0;
}

}  // namespace xvanalysis
