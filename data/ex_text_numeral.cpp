// Numerals and constant expressions of the EX text form (see ex_text_numeral.h).
#include "data/ex_text_numeral.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace exfile {

namespace {

// Turns number text into numerals and evaluates constant expressions made of them. A numeral keeps
// an int and a float form side by side, and the Int and Float factories derive one from the other,
// so operators can read whichever they need. Expressions go through two stages: Convert reorders
// the tokens into reverse Polish order with an operator stack, then Calculate runs that order on a
// value stack, using CNumeral::Apply for the binary operators. Integer work is done on uint32_t
// and brought back by Wrap, because signed overflow is undefined in C++.
int32_t Wrap(uint32_t value) {
  return int32_t(value);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SignLength(const std::string& text) {
  return !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
}

}  // namespace

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // The limits are tested first because casting an out-of-range float to int is undefined. The
  // largest int, 2147483647, has no exact float, so the test uses 2147483648.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

CNumeral CNumeral::Int(int32_t value) {
  CNumeral n;
  n.kind = kInt;
  n.intValue = value;
  n.floatValue = float(value);
  return n;
}

CNumeral CNumeral::Float(float value) {
  CNumeral n;
  n.kind = kFloat;
  n.floatValue = value;
  n.intValue = TruncateToInt(value);
  return n;
}

// Text without digits, such as an empty string or a lone sign, passes too; SetFromText adds the
// length check.
bool CNumeral::IsIntegerText(const std::string& text) {
  for (size_t i = SignLength(text); i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

bool CNumeral::IsFloatText(const std::string& text) {
  const size_t start = SignLength(text);
  if (start >= text.size()) return false;
  int points = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == '.') {
      ++points;
    } else if (!IsDigit(text[i])) {
      return false;
    }
  }
  return points == 1;
}

// Integer form is tried first, then a form with exactly one point. The numeral is reset
// beforehand, so a failure leaves kind none and zeros.
bool CNumeral::SetFromText(const std::string& text) {
  *this = CNumeral();
  const size_t start = SignLength(text);
  if (IsIntegerText(text) && start < text.size()) {
    // Range-checked: digits are summed in 64 bits and stop counting once far out of range.
    const bool negative = text[0] == '-';
    int64_t magnitude = 0;
    for (size_t i = start; i < text.size(); ++i) {
      magnitude = magnitude * 10 + (text[i] - '0');
      // Stopping inside the loop keeps long digit strings from overflowing the 64-bit sum.
      if (magnitude > 0xFFFFFFFFLL) return false;
    }
    // Negative values end at the int minimum, while positive ones may use the full unsigned range:
    // 4294967295 is read as -1, but -2147483649 is refused.
    if (negative && magnitude > 2147483648LL) return false;
    *this = Int(Wrap(uint32_t(negative ? -magnitude : magnitude)));
    return true;
  }
  if (IsFloatText(text)) {
    bool hasDigit = false;
    // A lone point, with or without a sign, passes the shape test but has no value.
    for (char c : text) hasDigit = hasDigit || IsDigit(c);
    if (!hasDigit) return false;
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    *this = Float(value);
    return true;
  }
  return false;
}

// Rebuilding through the factory brings the other form into line: 2.7 converted to int holds 2 and
// 2.0, so a later conversion to float does not bring the fraction back.
bool CNumeral::ConvertTo(int32_t target) {
  if (target == kInt) {
    *this = Int(intValue);
    return true;
  }
  if (target == kFloat) {
    *this = Float(floatValue);
    return true;
  }
  return false;
}

// One float operand makes +, -, * and / work in float. The remainder, bit and shift operators use
// the int forms and give an int, so 7.5 % 2 is 1.
bool CNumeral::Apply(uint32_t tokenKind, const CNumeral& a, const CNumeral& b, CNumeral& out) {
  const bool isFloat = a.kind == kFloat || b.kind == kFloat;
  const uint32_t x = uint32_t(a.intValue);
  const uint32_t y = uint32_t(b.intValue);
  switch (tokenKind) {
    case TOKEN_ASTERISK:
      out = isFloat ? Float(a.floatValue * b.floatValue) : Int(Wrap(x * y));
      return true;
    case TOKEN_PLUS:
      out = isFloat ? Float(a.floatValue + b.floatValue) : Int(Wrap(x + y));
      return true;
    case TOKEN_MINUS:
      out = isFloat ? Float(a.floatValue - b.floatValue) : Int(Wrap(x - y));
      return true;
    case TOKEN_SLASH:
      if (isFloat) {
        if (b.floatValue == 0.0f) return false;
        out = Float(a.floatValue / b.floatValue);
        return true;
      }
      if (b.intValue == 0) return false;
      // The one quotient that does not fit wraps back to the dividend.
      out = Int(b.intValue == -1 ? Wrap(0u - x) : a.intValue / b.intValue);
      return true;
    case TOKEN_PERCENT:
      if (b.intValue == 0) return false;
      // Dividing the int minimum by -1 overflows, and the remainder by -1 is 0 for any dividend,
      // so the operation is skipped.
      out = Int(b.intValue == -1 ? 0 : a.intValue % b.intValue);
      return true;
    case TOKEN_AND:
      out = Int(Wrap(x & y));
      return true;
    case TOKEN_OR:
      out = Int(Wrap(x | y));
      return true;
    case TOKEN_XOR:
      out = Int(Wrap(x ^ y));
      return true;
    case TOKEN_LSHIFT:
      // The count is masked to 0..31, since shifting by 32 or more is undefined; a count of 33
      // shifts by 1.
      out = Int(Wrap(x << (y & 31)));
      return true;
    case TOKEN_RSHIFT:
      out = Int(a.intValue >> (y & 31));
      return true;
    default:
      return false;
  }
}

void CNumeral::MultiplyBy(const CNumeral& b) {
  CNumeral product;
  if (Apply(TOKEN_ASTERISK, *this, b, product)) *this = product;
}

// ---- expressions ----

CReversePolishNotation::CReversePolishNotation(const std::vector<CToken>& tokens) {
  Convert(tokens);
}

void CReversePolishNotation::Clear() {
  output_.clear();
  operators_.clear();
  previousKind_ = TOKEN_NONE;
  converted_ = 0;
}

int CReversePolishNotation::GetPriority(uint32_t kind) {
  switch (kind) {
    case TOKEN_MONADIC:
      return 6;
    case TOKEN_ASTERISK:
    case TOKEN_SLASH:
    case TOKEN_PERCENT:
      return 5;
    case TOKEN_PLUS:
    case TOKEN_MINUS:
      return 4;
    case TOKEN_LSHIFT:
    case TOKEN_RSHIFT:
      return 3;
    case TOKEN_AND:
      return 2;
    case TOKEN_XOR:
      return 1;
    default:
      return 0;
  }
}

// Example: 2 + 3 * 4 becomes 2 3 4 * +. The converted flag is set after the last token has been
// accepted, so Calculate refuses a half-converted expression.
bool CReversePolishNotation::Convert(const std::vector<CToken>& tokens) {
  Clear();
  for (const CToken& token : tokens) {
    if (!PushToken(token)) return false;
  }
  while (!operators_.empty()) {
    output_.push_back(std::move(operators_.back()));
    operators_.pop_back();
  }
  converted_ = 1;
  return true;
}

bool CReversePolishNotation::PushToken(const CToken& token) {
  const uint32_t previous = previousKind_;
  previousKind_ = token.kind;
  if (token.kind == TOKEN_NONE) return false;
  CToken c = token;
  // Shifts arrive as two separate tokens. The first is dropped and the second, seeing its own kind
  // before it, becomes the shift operator.
  if (c.kind == TOKEN_LT || c.kind == TOKEN_GT) {
    if (previous != c.kind) return true;  // a single '<' or '>' means nothing
    c.text = c.kind == TOKEN_LT ? "<<" : ">>";
    c.kind = c.kind == TOKEN_LT ? TOKEN_LSHIFT : TOKEN_RSHIFT;
  }
  // A sign, '~' or type that does not follow a number or ')' applies to the operand after it, as
  // the minus in 2 * -3. It is pushed without popping anything, so in -~5 the '~' is applied
  // first. A leading plus changes nothing and is dropped.
  if (previous != TOKEN_NUMERAL && previous != TOKEN_BLOCK_DEFINE_E &&
      (c.kind == TOKEN_PLUS || c.kind == TOKEN_MINUS || c.kind == TOKEN_TILDE ||
       c.kind == TOKEN_DATATYPE)) {
    if (c.text == "+") return true;
    c.kind = TOKEN_MONADIC;
    operators_.push_back(std::move(c));
    return true;
  }
  switch (c.kind) {
    case TOKEN_NUMERAL:
      output_.push_back(std::move(c));
      return true;
    case TOKEN_BLOCK_DEFINE_E:
      while (!operators_.empty()) {
        CToken top = std::move(operators_.back());
        operators_.pop_back();
        if (top.kind == TOKEN_BLOCK_DEFINE_S) break;
        output_.push_back(std::move(top));
      }
      return true;
    case TOKEN_BLOCK_DEFINE_S:
      operators_.push_back(std::move(c));
      return true;
    default:
      break;
  }
  const int priority = GetPriority(c.kind);
  // Popping on equal priority makes operators group from the left: 8 - 3 - 2 becomes 8 3 - 2 - and
  // gives 3, not 7. An open parenthesis stops the popping, which keeps its contents together.
  while (!operators_.empty() && operators_.back().kind != TOKEN_BLOCK_DEFINE_S &&
         GetPriority(operators_.back().kind) >= priority) {
    output_.push_back(std::move(operators_.back()));
    operators_.pop_back();
  }
  operators_.push_back(std::move(c));
  return true;
}

bool CReversePolishNotation::Calculate(CNumeral& out) const {
  if (!converted_) return false;
  std::vector<CNumeral> stack;
  for (const CToken& token : output_) {
    if (token.kind == TOKEN_NUMERAL) {
      CNumeral n;
      n.SetFromText(token.text);
      stack.push_back(n);
      continue;
    }
    if (token.kind == TOKEN_MONADIC) {
      if (stack.empty()) continue;
      CNumeral& top = stack.back();
      if (token.text == "-") {
        if (top.kind == CNumeral::kInt) {
          // Subtracting from zero in unsigned arithmetic lets the int minimum wrap to itself
          // instead of overflowing.
          top = CNumeral::Int(Wrap(0u - uint32_t(top.intValue)));
        } else if (top.kind == CNumeral::kFloat) {
          top = CNumeral::Float(top.floatValue * -1.0f);
        }
      } else if (token.text == "~") {
        top = CNumeral::Int(~top.intValue);
      } else if (token.text == "int") {
        top.ConvertTo(CNumeral::kInt);
      } else if (token.text == "float") {
        top.ConvertTo(CNumeral::kFloat);
      }
      continue;
    }
    if (stack.size() < 2) return false;
    // The right operand was pushed last, so it comes off first; the order matters for -, /, % and
    // the shifts.
    const CNumeral b = stack.back();
    stack.pop_back();
    const CNumeral a = stack.back();
    stack.pop_back();
    // Both forms must be zero here, so 7 / 0.5 goes on to give 14 although the divisor's int form
    // is 0. A remainder uses the int form, so 7 % 0.5 fails at the next check.
    if ((token.kind == TOKEN_SLASH || token.kind == TOKEN_PERCENT) && b.intValue == 0 &&
        b.floatValue == 0.0f) {
      return false;
    }
    if (token.kind == TOKEN_PERCENT && b.intValue == 0) return false;
    CNumeral result;
    if (CNumeral::Apply(token.kind, a, b, result)) {
      stack.push_back(result);
    } else if (token.kind == TOKEN_SLASH) {
      return false;  // a float divided by a zero float part
    }
  }
  // A well-formed expression leaves one value. More mean a missing operator, as in (1 2), and none
  // means there was nothing to compute.
  if (stack.size() != 1) return false;
  out = stack.back();
  return true;
}

}  // namespace exfile
