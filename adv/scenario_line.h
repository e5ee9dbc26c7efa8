// Scenario lines: what BuildLines cuts the flat tokens of a function into. A line is a message
// (a single-quoted string) or a call (a name and an argument list ending in ";"); an argument is
// a literal, a name of a script constant or global, a dotted name, or omitted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adv/scenario_token.h"

namespace advengine {

class CTokenList;

// Value kinds of an argument.
enum ValueKind : int32_t {
  kValueNone = 0,    // omitted
  kValueInt = 1,     // one integer token
  kValueFloat = 2,   // one decimal token
  kValueBool = 3,    // the word true or false
  kValueString = 4,  // one double-quoted string
  kValueName = 5,    // any other word, or a dotted name
};

class CValueSyntax {
 public:
  CValueSyntax() = default;
  virtual ~CValueSyntax() = default;
  CValueSyntax(const CValueSyntax&) = default;
  CValueSyntax& operator=(const CValueSyntax&) = default;
  CValueSyntax(CValueSyntax&&) = default;
  CValueSyntax& operator=(CValueSyntax&&) = default;

  // On failure the list is back where it was and the value is empty.
  bool Parse(CTokenList& list);
  int32_t GetKind() const;
  bool IsNegative() const { return sign.type == kTokenMinus; }

  CToken sign;  // type 0 without a minus sign
  std::vector<CToken> values;
  std::string text;  // "-" when signed, then the value texts joined
};

class CMessageSyntax {
 public:
  virtual ~CMessageSyntax() = default;
  CToken message;
};

class CFunctionCallSyntax {
 public:
  virtual ~CFunctionCallSyntax() = default;
  bool Parse(CTokenList& list);
  CToken name;
  std::vector<CValueSyntax> arguments;

 private:
  bool ParseArguments(CTokenList& list);
};

class CLineSyntax {
 public:
  virtual ~CLineSyntax() = default;
  // A message, else a call; on failure the list is back at the line's first token.
  bool Parse(CTokenList& list);
  std::unique_ptr<CFunctionCallSyntax> call;
  std::unique_ptr<CMessageSyntax> message;
};

}  // namespace advengine
