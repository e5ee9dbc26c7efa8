// Function descriptors: signature comparison and method names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vm/script_types.h"

namespace brelvm {
namespace {

// The first argumentCount entries of variables are the arguments and the rest are locals, so a, b
// and c belong to the signature and "local" does not. The struct number 2 on a and the rank 2 on b
// give the cases below something to alter.
CFunction Descriptor() {
  CFunction f;
  f.name = "Compare";
  f.returnType = kTypeInt;
  f.returnStructType = -1;
  f.argumentCount = 3;
  f.variableCount = 4;
  f.variables = {{"a", kTypeStruct, 2, 0},
                 {"b", kTypeArrayInt, -1, 2},
                 {"c", kTypeString, -1, 0},
                 {"local", kTypeFloat, -1, 0}};
  return f;
}

// Unset numbers are -1 or 0xFFFFFFFF rather than 0, because 0 can be a real value, such as struct
// number 0.
TEST(CFunction, DefaultDescriptorHasEmptyNameAndMinusOne) {
  const CFunction f;
  EXPECT_EQ(f.name, "");
  EXPECT_EQ(f.codeOffset, 0xFFFFFFFFu);
  EXPECT_EQ(f.returnType, -1);
  EXPECT_EQ(f.returnStructType, -1);
  EXPECT_EQ(f.argumentCount, -1);
  EXPECT_EQ(f.variableCount, -1);
  EXPECT_EQ(f.number, -1);
  EXPECT_EQ(f.crc, 0xFFFFFFFFu);
}

// Each case alters a fresh copy of the descriptor, so no change carries over to the next one.
TEST(CFunction, MatchesSignatureComparesResultAndArgumentsOnly) {
  const struct {
    const char* name;
    std::function<void(CFunction&)> change;
    bool matches;
  } cases[] = {
      {"identical", [](CFunction&) {}, true},
      {"argument names differ", [](CFunction& f) { f.variables[0].name = "other"; }, true},
      {"function names differ", [](CFunction& f) { f.name = "Other"; }, true},
      {"a local after the arguments differs",
       [](CFunction& f) { f.variables[3].type = kTypeString; }, true},
      {"code offset and CRC differ",
       [](CFunction& f) {
         f.codeOffset = 99;
         f.crc = 7;
       },
       true},
      {"return type", [](CFunction& f) { f.returnType = kTypeFloat; }, false},
      {"return struct", [](CFunction& f) { f.returnStructType = 0; }, false},
      {"argument count", [](CFunction& f) { f.argumentCount = 2; }, false},
      {"argument type", [](CFunction& f) { f.variables[2].type = kTypeInt; }, false},
      {"argument struct number", [](CFunction& f) { f.variables[0].structType = 3; }, false},
      {"argument array rank", [](CFunction& f) { f.variables[1].rank = 1; }, false},
      {"variable list shorter than the argument count", [](CFunction& f) { f.variables.resize(2); },
       false},
  };
  const CFunction base = Descriptor();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFunction other = Descriptor();
    c.change(other);
    // Compared in both directions because the result must not depend on which side was altered.
    // With the list cut to 2 entries and argumentCount still 3, the third argument is missing on
    // one side only, and either order must return false without reading past the end.
    EXPECT_EQ(base.MatchesSignature(other), c.matches);
    EXPECT_EQ(other.MatchesSignature(base), c.matches);
  }
}

// Names are walked by character, not by byte. In B0 40 53 40 6D the lead byte B0 takes the first
// 40 with it, 53 is a plain S, and the next 40 stands alone, so the name is a method. A plain byte
// search would also accept B0 40 B0 40, which holds no separate @.
TEST(CFunction, IsMethodNameFindsASingleByteAt) {
  const struct {
    std::string name;
    bool method;
  } cases[] = {
      {"Window@Draw", true},
      {"Window@0", true},
      {"@", true},
      {"Draw", false},
      {"", false},
      // A two-byte character whose second byte is 0x40 ('@') is not an @.
      {std::string("\x81\x40") + "Name", false},
      {std::string("\xB0\x40\xB0\x40"), false},
      // After a two-byte character the walk goes on with the next character.
      {std::string("\xB0\x40") + "S@m", true},
      // A lone lead byte at the end does not read past the name.
      {std::string("abc\x81"), false},
  };
  for (const auto& c : cases) {
    CFunction f;
    f.name = c.name;
    EXPECT_EQ(f.IsMethodName(), c.method) << c.name;
  }
}

}  // namespace
}  // namespace brelvm
