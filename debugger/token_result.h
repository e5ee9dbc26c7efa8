// The value of one evaluated node of a breakpoint condition: a script VM type code with the int,
// float or string it carries, where it came from (page and slot), and the members or elements of
// a struct or array value. The operators of the condition language are its operations; each looks
// only at the type codes of its operands and returns a new value, the invalid one when the types
// do not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xvanalysis {

class CTokenResult {
 public:
  // Type codes the results made here carry.
  static constexpr int32_t kNoType = -1;
  static constexpr int32_t kIntValue = 2;
  static constexpr int32_t kFloatValue = 3;
  static constexpr int32_t kStringValue = 4;
  static constexpr int32_t kNull = 35;
  static constexpr int32_t kBoolValue = 48;

  // The invalid result.
  CTokenResult() = default;

  static CTokenResult Invalid() { return {}; }
  static CTokenResult Null();
  static CTokenResult Bool(bool value);
  static CTokenResult Int(int32_t value);
  static CTokenResult Float(float value);
  static CTokenResult String(std::string value);

  // Back to the invalid result.
  void Reset() { *this = CTokenResult(); }

  bool IsBool() const;
  bool IsInt() const;  // integer-like, booleans included
  bool IsFloat() const;
  bool IsString() const;
  bool IsStruct() const { return typeCode == 13 || typeCode == 21; }
  bool IsArray() const;
  bool IsReference() const;
  bool IsNull() const { return typeCode == kNull; }

  // Integer-like: the int value; float-like: truncated toward zero (saturated at the int range,
  // 0 for NaN); string-like: the text read as a decimal integer, 0 when it does not start with
  // one; anything else 0.
  int32_t ToInt() const;
  // Integer-like: converted; float-like: the float; string-like: the text read as a float, 0.0
  // when it does not start with one; anything else 0.0.
  float ToFloat() const;
  // Booleans "true" or "false", other integer-like values "%d", float-like values "%f",
  // string-like values as they are, anything else empty.
  std::string ToString() const;
  // The names the evaluator uses for the same conversions.
  int32_t GetInt() const { return ToInt(); }
  float GetFloat() const { return ToFloat(); }

  // Two-operand operations; `this` is the left operand.
  CTokenResult Add(const CTokenResult& right) const;
  CTokenResult Subtract(const CTokenResult& right) const;
  CTokenResult Multiply(const CTokenResult& right) const;
  CTokenResult Divide(const CTokenResult& right) const;
  CTokenResult Modulus(const CTokenResult& right) const;
  CTokenResult LeftShift(const CTokenResult& right) const;
  CTokenResult RightShift(const CTokenResult& right) const;
  CTokenResult Less(const CTokenResult& right) const;
  CTokenResult LessEqual(const CTokenResult& right) const;
  CTokenResult Greater(const CTokenResult& right) const;
  CTokenResult GreaterEqual(const CTokenResult& right) const;
  CTokenResult Equal(const CTokenResult& right) const;
  CTokenResult NotEqual(const CTokenResult& right) const;
  CTokenResult BitAnd(const CTokenResult& right) const;
  CTokenResult BitNot(const CTokenResult& right) const;  // exclusive or ("^")
  CTokenResult BitOr(const CTokenResult& right) const;
  CTokenResult LogicalAnd(const CTokenResult& right) const;
  CTokenResult LogicalOr(const CTokenResult& right) const;
  // One-operand operations.
  CTokenResult Plus() const;
  CTokenResult Negate() const;
  CTokenResult LogicalNot() const;
  CTokenResult Complement() const;

  // The "%" operator: the remainder of two integers, or a format text applied to a value.
  CTokenResult FormatOrModulus(const CTokenResult& right) const;
  // Whether two values name the same referenced variable: 1 yes, 0 no, -1 undecided.
  int IsSameReference(const CTokenResult& right) const;

  // Fields in order.
  int32_t scopeKind = 0;  // 0 global, 1 local, 2 constant, 3 member
  int32_t typeCode = kNoType;
  int32_t typeDetail = 0;  // rank below its own of an array; struct number from the debug file
  std::string typeName;    // struct name of a struct value
  std::string name;        // the variable or member the value came from
  int32_t page = -1;
  int32_t slot = -1;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
  std::vector<CTokenResult> children;  // members in declaration order, or elements
  bool valid = false;
};

}  // namespace xvanalysis
