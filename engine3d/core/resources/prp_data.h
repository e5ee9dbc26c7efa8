// PRP property text: definitions `name = value` or `name = ( value, value, ... )`, each value an
// integer, a real, an identifier or a quoted string. A model's ".opr" and a motion's ".mpr" are
// written in it. Parse errors go to the 3D error log with the engine's own messages; parsing
// stops at the first one and keeps the definitions read before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace teskengine {

class CPRPValue {
 public:
  enum Type : int32_t { kInteger = 0, kReal = 1, kIdentifier = 2, kString = 3 };

  virtual ~CPRPValue() = default;

  // True for a number (integer or real).
  bool GetBool() const { return type == kInteger || type == kReal; }
  bool IsNumber() const { return GetBool(); }
  // A number as a real (an integer converted); 0 for other values.
  float GetReal() const { return type == kReal ? real : type == kInteger ? float(integer) : 0.0f; }

  int32_t type = kInteger;
  int32_t integer = 0;
  float real = 0.0f;
  std::string identifier;
  std::string string;
};

class CPRPDefine {
 public:
  virtual ~CPRPDefine() = default;

  std::string name;
  std::vector<CPRPValue> values;  // at least one
};

class CPRPData {
 public:
  virtual ~CPRPData() = default;

  // Replaces the definitions by those of the text; false (with its messages reported) on the
  // first syntax error.
  bool Parse(const char* text, size_t size);

  std::vector<CPRPDefine> defines;  // in file order; names may repeat
};

}  // namespace teskengine
