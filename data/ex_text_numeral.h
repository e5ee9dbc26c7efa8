// Numbers of the EX text form: the numeral every numeric value passes through (int or float, both
// values kept together), its reading from number text and its arithmetic, and the evaluator of
// constant expressions in reverse Polish order.
//
// Integer arithmetic wraps around in 32 bits; a float is turned into an int by truncation toward
// zero, saturating at the int range (NaN gives 0). Integer text reads values from -2147483648 to
// 4294967295 (those above 2147483647 wrap, so 4294967295 is -1); anything wider is no number, and
// a float text whose value is not finite in single precision is none either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_text_token.h"

namespace exfile {

class CNumeral {
 public:
  enum Kind : int32_t { kNone = 0, kInt = 1, kFloat = 2 };

  CNumeral() = default;
  virtual ~CNumeral() = default;
  CNumeral(const CNumeral&) = default;
  CNumeral& operator=(const CNumeral&) = default;

  static CNumeral Int(int32_t value);
  static CNumeral Float(float value);

  // Kind none (with zero values) when the text is no number.
  bool SetFromText(const std::string& text);
  static bool IsIntegerText(const std::string& text);
  static bool IsFloatText(const std::string& text);
  bool ConvertTo(int32_t kind);

  // The binary operation of the token kind. False for a kind that has no operation and for a
  // division or remainder by zero.
  static bool Apply(uint32_t tokenKind, const CNumeral& a, const CNumeral& b, CNumeral& out);
  void MultiplyBy(const CNumeral& b);

  int32_t kind = kNone;
  int32_t intValue = 0;
  float floatValue = 0.0f;
};

// Truncation toward zero, saturating; NaN gives 0.
int32_t TruncateToInt(float value);

class CReversePolishNotation {
 public:
  explicit CReversePolishNotation(const std::vector<CToken>& tokens);
  virtual ~CReversePolishNotation() = default;

  bool Convert(const std::vector<CToken>& tokens);
  bool Calculate(CNumeral& out) const;
  void Clear();
  const std::vector<CToken>& GetOutput() const { return output_; }

 private:
  bool PushToken(const CToken& token);
  static int GetPriority(uint32_t kind);

  std::vector<CToken> output_;
  std::vector<CToken> operators_;
  uint32_t previousKind_ = TOKEN_NONE;
  uint8_t converted_ = 0;
};

}  // namespace exfile
