// The string instructions run as assembled programs: each case computes into a global and the
// test reads the global back, checks the heap holds no stray string page, and, for the failing
// cases, checks the exact VM error text and that the script stopped.
//
// Double-byte texts are GBK. Several characters have a trail byte in the ASCII range: 僅 is
// 0x83 'H', 乗 is 0x81 '\\', so a byte-wise search or cut would find or split them wrongly.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::FunctionBuilder;
using scriptasm::Program;
using vmops::Body;
using vmops::G;
using vmops::OpsRun;

// Globals every program of this file has: r (int), s (string result), t and u (strings given a
// start text per case).
Program StringProgram(const std::string& t, const std::string& u, const Body& body) {
  Program p;
  p.Global("r", scriptasm::kTypeInt);
  p.Global("s", scriptasm::kTypeString);
  // The start texts let a case work on a variable with known content. Since s, t and u each keep a
  // string page even when empty, a run without leaks ends with three live string pages.
  p.Global("t", scriptasm::kTypeString).Init(t);
  p.Global("u", scriptasm::kTypeString).Init(u);
  // Has no start value and reads 0 until the code after the body sets it to 1. The tests use that
  // to tell a script that reached its end from one that an error stopped.
  p.Global("after", scriptasm::kTypeInt);
  // An int slot used where an instruction expects a string slot. S_REF and S_LENGTH find the slot,
  // then fail to find a string page under its value, so 12345 shows up in their error texts.
  p.Global("n", scriptasm::kTypeInt).Init(12345);  // names no page
  auto& f = p.Function("main", scriptasm::kTypeVoid);
  body(f);
  // Runs only when nothing above stopped the script.
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  // Halt here, so the heap is seen as main left it (RETURN would give the globals up).
  vmops::StopHere(f);
  // The opcode emitted just before halts the script, so this RETURN is not executed and the
  // globals can still be read after the run.
  f.Emit("RETURN");
  return p;
}

// body leaves a temporary string; it is stored into s and dropped.
Body TextInto(const Body& body) {
  // The body is captured by value, because the returned function runs after this call has ended
  // and the argument may be gone by then.
  return [body](FunctionBuilder& f) {
    // The destination page must lie below the source, so it is pushed before the body runs.
    // S_ASSIGN copies the text and leaves the source page on the stack; S_POP then releases it.
    // Without the S_POP a fourth string page would stay alive and the page count in the tests
    // would fail.
    f.PushGlobal("s").Emit("REF");
    body(f);
    f.Emit("S_ASSIGN").Emit("S_POP");
  };
}

// body leaves an int; it is stored into r.
Body IntInto(const Body& body) {
  return [body](FunctionBuilder& f) {
    // No REF here, unlike in TextInto: ASSIGN writes to a slot and needs its address (page and
    // index), while S_ASSIGN works on the page number held in the slot. ASSIGN leaves a value
    // behind, which POP drops.
    f.PushGlobal("r");
    body(f);
    f.Emit("ASSIGN").Emit("POP");
  };
}

// The page number of string variable `name`.
void VariablePage(FunctionBuilder& f, const char* name) {
  // PushGlobal gives the address of the slot and REF replaces it with the slot's value, which for
  // a string is its page number. The page still belongs to the variable, so a body must not end by
  // releasing it with S_POP.
  f.PushGlobal(name).Emit("REF");
}

// One row for TextInto: t is the start text of the global t, and the body must leave exactly one
// string page on the stack, which must be one that may be released.
struct TextCase {
  const char* label;
  std::string t;
  Body body;  // leaves a temporary string
  std::string expected;
};

TEST(StringInstructions, MakeTheExpectedTexts) {
  const std::string jin = G("僅");    // 0x83 'H'
  const std::string cheng = G("乗");  // 0x81 '\\'
  const std::string zhong = G("中");
  // Bodies that use the double-byte texts capture them by reference. That holds because the loop
  // below runs them while these locals are still alive.
  const std::vector<TextCase> cases = {
      {"S_ADD joins and re-uses the left page", "",
       [](FunctionBuilder& f) { f.Emit("S_PUSH", "ab").Emit("S_PUSH", "cd").Emit("S_ADD"); },
       "abcd"},
      {"S_ADD of double-byte texts", "",
       [&](FunctionBuilder& f) { f.Emit("S_PUSH", jin).Emit("S_PUSH", cheng).Emit("S_ADD"); },
       jin + cheng},
      {"S_REF copies a variable", "x" + jin,
       [](FunctionBuilder& f) { f.PushGlobal("t").Emit("S_REF"); }, "x" + jin},
      {"S_GETPART with a negative start", "",
       [](FunctionBuilder& f) {
         // A negative start counts as 0 and the count is not shortened for it: start -3 with count
         // 2 gives "ab", not an empty text.
         f.Emit("S_PUSH", "abcd").Emit("PUSH", -3).Emit("PUSH", 2);
         f.Emit("S_GETPART");
       },
       "ab"},
      {"S_GETPART counts characters", "",
       [&](FunctionBuilder& f) {
         // Start and count are in characters. The text is 中, 僅, H, 乗 in seven bytes; two
         // characters from character 1 are 僅 and H, three bytes. A cut by bytes would begin in the
         // middle of 中.
         f.Emit("S_PUSH", zhong + jin + "H" + cheng)
             .Emit("PUSH", 1)
             .Emit("PUSH", 2)
             .Emit("S_GETPART");
       },
       jin + "H"},
      {"S_GETPART with a negative count takes the rest", "",
       [&](FunctionBuilder& f) {
         f.Emit("S_PUSH", zhong + jin + cheng).Emit("PUSH", 1).Emit("PUSH", -5).Emit("S_GETPART");
       },
       jin + cheng},
      {"S_GETPART past the end is empty", "",
       [&](FunctionBuilder& f) {
         // The text has two characters, so start 2 is just past the last one. The result is an
         // empty text and not an error.
         f.Emit("S_PUSH", jin + cheng).Emit("PUSH", 2).Emit("PUSH", 5).Emit("S_GETPART");
       },
       ""},
      {"S_MOD int", "",
       [](FunctionBuilder& f) {
         // S_MOD takes the format, the value and, on top, a type code that says how to read the
         // value: 2 for this int, and in the cases below 3 for a float, 4 for a string and 48 for
         // a bool.
         f.Emit("S_PUSH", "n=%03d").Emit("PUSH", 42).Emit("PUSH", 2).Emit("S_MOD");
       },
       "n=042"},
      {"S_MOD float", "",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "%.2f").Emit("F_PUSH", 1.5f).Emit("PUSH", 3).Emit("S_MOD");
       },
       "1.50"},
      {"S_MOD double-byte string", "",
       [&](FunctionBuilder& f) {
         // The argument is itself a temporary string page, so the page count after the run also
         // shows that S_MOD released it.
         f.Emit("S_PUSH", cheng + "%s").Emit("S_PUSH", jin).Emit("PUSH", 4).Emit("S_MOD");
       },
       cheng + jin},
      {"S_MOD bool", "",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "<%b>").Emit("PUSH", 1).Emit("PUSH", 48).Emit("S_MOD");
       },
       "<true>"},
      {"S_MOD leaves other directives for the next one", "",
       [](FunctionBuilder& f) {
         // The first S_MOD fills %d and leaves "7-%s" on the stack. That page is the format of the
         // second S_MOD, which fills %s and gives "7-x". A format with several directives is
         // handled one value at a time this way.
         f.Emit("S_PUSH", "%d-%s").Emit("PUSH", 7).Emit("PUSH", 2).Emit("S_MOD");
         f.Emit("S_PUSH", "x").Emit("PUSH", 4).Emit("S_MOD");
       },
       "7-x"},
      {"S_PLUSA2 pushes a copy of the new text", "ab",
       [&](FunctionBuilder& f) {
         // S_PLUSA2 appends to the variable's page and pushes a separate copy, which TextInto
         // stores into s and releases. If it pushed the variable's own page, the S_POP would
         // release t.
         VariablePage(f, "t");
         f.Emit("S_PUSH", jin).Emit("S_PLUSA2");
       },
       "ab" + jin},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StringProgram(c.t, "", TextInto(c.body)));
    EXPECT_EQ(run.Text("s"), c.expected);
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Int("after"), 1);
    // Only the three string globals hold pages: every temporary was released.
    EXPECT_EQ(run.LiveStringPages(), 3);
  }
}

// One row for IntInto: the body must leave one int, and any temporary string it pushed must have
// been consumed by its instructions.
struct IntCase {
  const char* label;
  std::string t;
  Body body;  // leaves an int
  int32_t expected;
};

TEST(StringInstructions, ComparisonsLengthsSearchAndCharacters) {
  const std::string jin = G("僅");
  const std::string cheng = G("乗");
  const std::string zhong = G("中");
  // The text pushed first is the left operand. The first differing byte decides, not the length:
  // "b" is larger than "abc". Bytes compare unsigned, so 僅 (0x83, 131) is above 'z' (122); as a
  // signed byte it would be -125 and below it. The lambda copies both texts, since the arguments
  // can be temporaries.
  const auto two = [](const std::string& a, const std::string& b, const char* op) -> Body {
    return [=](FunctionBuilder& f) { f.Emit("S_PUSH", a).Emit("S_PUSH", b).Emit(op); };
  };
  // For instructions that take a temporary page and release it. S_LENGTH and S_LENGTHBYTE take a
  // slot address instead and leave the variable alone, so their rows push the global directly. For
  // 中僅a the character count is 3 and the byte count 2 + 2 + 1 = 5.
  const auto one = [](const std::string& a, const char* op) -> Body {
    return [=](FunctionBuilder& f) { f.Emit("S_PUSH", a).Emit(op); };
  };
  // C_REF takes a string page and a character index and does not release the page, so it is given
  // the variable's own. A two-byte character comes back with its lead byte in the low part: 0x83 +
  // 256 * 0x48 = 18563 for 僅. An index past the end gives 0.
  const auto char_at = [](int32_t index) -> Body {
    return [=](FunctionBuilder& f) {
      VariablePage(f, "t");
      f.Emit("PUSH", index).Emit("C_REF");
    };
  };
  // S_FIND returns a character index, or -1 when nothing matches. 僅H is 0x83 'H' 'H': the search
  // for H must skip the trail byte and answer 1. In 僅乗 the only 'H' byte is a trail byte, so the
  // answer is -1. An empty needle is found at 0, but an empty haystack gives -1 even for an empty
  // needle.
  const std::vector<IntCase> cases = {
      {"S_EQ equal", "", two("ab", "ab", "S_EQ"), 1},
      {"S_EQ differing trail byte", "", two(jin, G("剉"), "S_EQ"), 0},
      {"S_NE equal", "", two(jin, jin, "S_NE"), 0},
      {"S_NE prefix", "", two("ab", "abc", "S_NE"), 1},
      {"S_LT", "", two("abc", "abd", "S_LT"), 1},
      {"S_GTE shorter but larger", "", two("b", "abc", "S_GTE"), 1},
      {"S_GT compares bytes unsigned", "", two(jin, "z", "S_GT"), 1},
      {"S_LTE equal", "", two(zhong, zhong, "S_LTE"), 1},
      {"S_LTE larger", "", two("b", "a", "S_LTE"), 0},
      {"S_LENGTH2 counts characters", "", one(zhong + jin + "a", "S_LENGTH2"), 3},
      {"S_LENGTHBYTE2 counts bytes", "", one(zhong + jin + "a", "S_LENGTHBYTE2"), 5},
      {"S_LENGTH of a variable", cheng + "ab",
       [](FunctionBuilder& f) { f.PushGlobal("t").Emit("S_LENGTH"); }, 3},
      {"S_LENGTHBYTE of a variable", cheng + "ab",
       [](FunctionBuilder& f) { f.PushGlobal("t").Emit("S_LENGTHBYTE"); }, 4},
      {"S_EMPTY of empty", "", one("", "S_EMPTY"), 1},
      {"S_EMPTY of text", "", one(jin, "S_EMPTY"), 0},
      {"S_FIND second double-byte character", "", two(zhong + jin + cheng, jin, "S_FIND"), 1},
      {"S_FIND ASCII after a trail byte in the ASCII range", "", two(jin + "H", "H", "S_FIND"), 1},
      {"S_FIND never matches a trail byte", "", two(jin + cheng, "H", "S_FIND"), -1},
      {"S_FIND backslash trail byte", "", two(cheng, "\\", "S_FIND"), -1},
      {"S_FIND empty needle", "", two("abc", "", "S_FIND"), 0},
      {"S_FIND empty haystack", "", two("", "", "S_FIND"), -1},
      {"S_FIND needle past the end", "", two("ab", "abc", "S_FIND"), -1},
      {"C_REF negative index gives the first character", "xyz", char_at(-1), 'x'},
      {"C_REF past the end", "xyz", char_at(3), 0},
      {"C_REF double-byte code", "a" + jin, char_at(1), 0x83 + 256 * 'H'},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StringProgram(c.t, "", IntInto(c.body)));
    EXPECT_EQ(run.Int("r"), c.expected);
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Int("after"), 1);
    EXPECT_EQ(run.LiveStringPages(), 3);
  }
}

// One row for a body that runs without a wrapper: it has to leave the stack as it found it, and
// the result is read from t itself.
struct EditCase {
  const char* label;
  std::string t;
  Body body;  // edits t and leaves nothing
  std::string expected;
};

TEST(StringInstructions, InPlaceEditsOfAVariable) {
  const std::string jin = G("僅");
  const std::string cheng = G("乗");
  const std::string zhong = G("中");
  // The code form the character instructions use, lead byte in the low part, the same value C_REF
  // returns for 僅.
  const int32_t jin_code = 0x83 + 256 * 'H';
  // C_ASSIGN takes page, index and code and leaves a value on the stack, hence the POP.
  // S_PUSHBACK2, S_POPBACK2 and S_ERASE2 below leave nothing, so a POP there would take one entry
  // too many.
  const auto set_char = [](int32_t index, int32_t code) -> Body {
    return [=](FunctionBuilder& f) {
      VariablePage(f, "t");
      f.Emit("PUSH", index).Emit("PUSH", code).Emit("C_ASSIGN").Emit("POP");
    };
  };
  const auto push_back = [](int32_t code) -> Body {
    return [=](FunctionBuilder& f) {
      VariablePage(f, "t");
      f.Emit("PUSH", code).Emit("S_PUSHBACK2");
    };
  };
  const Body pop_back = [](FunctionBuilder& f) {
    VariablePage(f, "t");
    f.Emit("S_POPBACK2");
  };
  // S_ERASE2 takes a third operand above the index. It is 0 throughout these tests, and it has to
  // be pushed for the page and index to be found in their places.
  const auto erase = [](int32_t index) -> Body {
    return [=](FunctionBuilder& f) {
      VariablePage(f, "t");
      f.Emit("PUSH", index).Emit("PUSH", 0).Emit("S_ERASE2");
    };
  };
  // Replacing a character can change the byte length: "xyz" grows from 3 to 4 bytes, and "a僅b"
  // shrinks from 4 to 3. S_POPBACK2 has to know character borders, as a final 'H' byte may be a
  // whole character or the second half of 僅. Indexes outside the text change nothing and raise no
  // error; for S_ERASE2 that includes -1, whereas C_REF reads the first character there.
  const std::vector<EditCase> cases = {
      {"C_ASSIGN grows a one-byte character", "xyz", set_char(1, jin_code), "x" + jin + "z"},
      {"C_ASSIGN shrinks a two-byte character", "a" + jin + "b", set_char(1, 'Q'), "aQb"},
      {"C_ASSIGN replaces a two-byte character", zhong + jin, set_char(0, jin_code), jin + jin},
      {"C_ASSIGN past the end changes nothing", "ab", set_char(2, 'c'), "ab"},
      {"S_PUSHBACK2 appends a two-byte character", "a", push_back(jin_code), "a" + jin},
      {"S_PUSHBACK2 appends a one-byte character", jin, push_back('H'), jin + "H"},
      {"S_PUSHBACK2 with code 0 appends nothing", "a", push_back(0), "a"},
      {"S_POPBACK2 removes a two-byte character", "a" + jin, pop_back, "a"},
      {"S_POPBACK2 keeps a character whose trail byte is ASCII", jin + "H", pop_back, jin},
      {"S_POPBACK2 on an empty text", "", pop_back, ""},
      {"S_ERASE2 removes one character", zhong + jin + cheng, erase(1), zhong + cheng},
      {"S_ERASE2 negative index", zhong + jin, erase(-1), zhong + jin},
      {"S_ERASE2 past the end", zhong + jin, erase(2), zhong + jin},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StringProgram(c.t, "", c.body));
    EXPECT_EQ(run.Text("t"), c.expected);
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Int("after"), 1);
    EXPECT_EQ(run.LiveStringPages(), 3);
  }
}

TEST(StringInstructions, AssignAndAppendChangeVariablesInPlace) {
  // s = t (S_ASSIGN leaves t's page on the stack: it is stored into r), then t += u.
  const std::string jin = G("僅");
  // The address of r goes in first and waits at the bottom of the stack until S_ASSIGN has left
  // its page number above it.
  OpsRun run(StringProgram(jin, "cd", [](FunctionBuilder& f) {
    f.PushGlobal("r");
    VariablePage(f, "s");
    VariablePage(f, "t");
    // The page left by S_ASSIGN is the variable's own this time, so it is stored as a plain int
    // and dropped with POP. S_POP would release the text of t.
    f.Emit("S_ASSIGN").Emit("ASSIGN").Emit("POP");
    // t += u: the right side is a temporary copy of u, which S_PLUSA2 releases.
    VariablePage(f, "t");
    // S_REF makes a new page with the text of u. Handing over the page of u itself would let
    // S_PLUSA2 release it while the variable still refers to it.
    f.PushGlobal("u").Emit("S_REF");
    f.Emit("S_PLUSA2").Emit("S_POP");
  }));
  EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
  // Still without "cd" although t was appended to later, so S_ASSIGN copied the text and did not
  // make the two variables share a page.
  EXPECT_EQ(run.Text("s"), jin);
  EXPECT_EQ(run.Text("t"), jin + "cd");
  EXPECT_EQ(run.Text("u"), "cd");
  // The number in r was taken before the append and t's slot is read after it. Equality shows both
  // what S_ASSIGN leaves and that the append kept t on the same page.
  EXPECT_EQ(run.Int("r"), run.Word("t"));
  EXPECT_EQ(run.LiveStringPages(), 3);
}

// The expected text may hold the marks %GP% and %T% in place of page numbers, which are known only
// once the program has run.
struct ErrorCase {
  const char* label;
  Body body;
  std::string expected;  // UTF-8
};

// Bodies run without a wrapper, as the failing instruction must be the last one executed. A row
// pushes valid operands around a single bad one, so the error text can be tied to that operand.
TEST(StringInstructions, FailuresStopTheScriptWithTheirText) {
  // The global page is a live page of the wrong kind for every string operand.
  const auto global = [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE"); };
  // -1 names no page at all, which tests a failed lookup apart from a page of the wrong kind.
  const auto dead = [](FunctionBuilder& f) { f.Emit("PUSH", -1); };
  const std::string gp = "%GP%";  // replaced by the global page's number
  const std::vector<ErrorCase> cases = {
      {"S_PUSH of a missing constant",
       [](FunctionBuilder& f) { f.Emit("S_PUSH", scriptasm::RawWord(999)); },
       "存在しない文字列データ999：命令コード【 S_PUSH 】"},
      {"S_POP of a page of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("S_POP");
       },
       "存在しない文字列ページを削除しようとしている：命令コード【 S_POP 】"},
      {"S_ADD left operand dead",
       [=](FunctionBuilder& f) {
         dead(f);
         f.Emit("S_PUSH", "a").Emit("S_ADD");
       },
       "ページの取得に失敗１：命令コード【 S_ADD 】"},
      {"S_ADD right operand of another kind",
       [=](FunctionBuilder& f) {
         f.Emit("S_PUSH", "a");
         global(f);
         f.Emit("S_ADD");
       },
       "ページの取得に失敗２：命令コード【 S_ADD 】"},
      {"S_ASSIGN source of another kind",
       [=](FunctionBuilder& f) {
         VariablePage(f, "t");
         global(f);
         f.Emit("S_ASSIGN");
       },
       "ページの取得に失敗２：命令コード【  S_ASSIGN 】"},
      {"S_ASSIGN destination of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("S_PUSH", "a").Emit("S_ASSIGN");
       },
       "ページの取得に失敗１:" + gp + "：命令コード【  S_ASSIGN 】"},
      {"S_REF of a page that holds no slots",
       [=](FunctionBuilder& f) {
         // Page and index together look like a slot address, but the page is the string page of t
         // and has no slots. The message names that page, hence the %T% mark.
         VariablePage(f, "t");
         f.Emit("PUSH", 0).Emit("S_REF");
       },
       "関数ページの取得に失敗１　%T%：命令コード【 S_REF 】"},
      {"S_REF index out of range",
       [=](FunctionBuilder& f) {
         // The right kind of page this time, but the program declares just six globals, so index
         // 99 is out of range.
         global(f);
         f.Emit("PUSH", 99).Emit("S_REF");
       },
       "【 S_REF 】命令\nstring配列範囲外エラー\nPage = " + gp + ", Index = 99"},
      {"S_REF slot that holds no string page",
       [=](FunctionBuilder& f) { f.PushGlobal("n").Emit("S_REF"); },
       "関数ページの取得に失敗２　12345：命令コード【 S_REF 】"},
      {"S_EQ right operand of another kind",
       [=](FunctionBuilder& f) {
         f.Emit("S_PUSH", "a");
         global(f);
         f.Emit("S_EQ");
       },
       "【 S_EQ 】命令\n関数ページの取得に失敗" + gp},
      {"S_NE left operand dead",
       [=](FunctionBuilder& f) {
         dead(f);
         f.Emit("S_PUSH", "a").Emit("S_NE");
       },
       "【 S_NE 】命令\n関数ページの取得に失敗-1"},
      {"S_LT through PopString",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("S_PUSH", "a").Emit("S_LT");
       },
       "【 S_LT 】命令\n関数ページの取得に失敗" + gp},
      {"S_LENGTH of a slot that holds no string page",
       [=](FunctionBuilder& f) { f.PushGlobal("n").Emit("S_LENGTH"); },
       "【 S_LENGTH 】命令\n文字列ページ[12345]の取得に失敗しました"},
      {"S_LENGTHBYTE of a page that holds no slots",
       [=](FunctionBuilder& f) {
         VariablePage(f, "t");
         f.Emit("PUSH", 0).Emit("S_LENGTHBYTE");
       },
       "【 S_LENGTHBYTE 】命令\n文字列ページ番号の取得に失敗しました\nPage = %T%, Index = 0"},
      {"S_LENGTH2 of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("S_LENGTH2");
       },
       "【 S_LENGTH2 】命令\n文字列ページ[" + gp + "]の取得に失敗しました"},
      {"S_EMPTY dead",
       [=](FunctionBuilder& f) {
         dead(f);
         f.Emit("S_EMPTY");
       },
       "【 S_EMPTY 】命令\n関数ページの取得に失敗-1"},
      {"S_FIND needle of another kind",
       [=](FunctionBuilder& f) {
         f.Emit("S_PUSH", "a");
         global(f);
         f.Emit("S_FIND");
       },
       "【 S_FIND 】命令\n関数ページの取得に失敗" + gp},
      {"S_GETPART of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("PUSH", 0).Emit("PUSH", 1).Emit("S_GETPART");
       },
       "【 S_GETPART 】命令\n関数ページの取得に失敗" + gp},
      {"S_MOD with a variable type code",
       [=](FunctionBuilder& f) {
         // Format and value are valid, which leaves the type code 10 as the one reason for the
         // failure.
         f.Emit("S_PUSH", "%d").Emit("PUSH", 1).Emit("PUSH", 10).Emit("S_MOD");
       },
       "【 S_MOD 】命令\n未対応の型が現れました"},
      {"S_MOD format of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("PUSH", 1).Emit("PUSH", 2).Emit("S_MOD");
       },
       "【 S_MOD 】命令\n関数ページの取得に失敗" + gp},
      {"S_PLUSA2 right operand dead",
       [=](FunctionBuilder& f) {
         VariablePage(f, "t");
         dead(f);
         f.Emit("S_PLUSA2");
       },
       "【 S_PLUSA2 】命令\n関数ページの取得に失敗-1"},
      {"S_PLUSA2 variable of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("S_PUSH", "a").Emit("S_PLUSA2");
       },
       "【 S_PLUSA2 】命令\n関数ページの取得に失敗" + gp},
      {"C_REF of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("PUSH", 0).Emit("C_REF");
       },
       "ページエラー：命令コード【 C_REF 】"},
      {"C_ASSIGN dead",
       [=](FunctionBuilder& f) {
         dead(f);
         f.Emit("PUSH", 0).Emit("PUSH", 65).Emit("C_ASSIGN");
       },
       "ページエラー：命令コード【 C_ASSIGN 】"},
      {"S_PUSHBACK2 of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("PUSH", 65).Emit("S_PUSHBACK2");
       },
       "【 S_PUSHBACK2 】命令\n文字列ページの取得に失敗しました\nPage = " + gp},
      {"S_POPBACK2 dead",
       [=](FunctionBuilder& f) {
         dead(f);
         f.Emit("S_POPBACK2");
       },
       "【 S_POPBACK2 】命令\n文字列ページの取得に失敗しました\nPage = -1"},
      {"S_ERASE2 of another kind",
       [=](FunctionBuilder& f) {
         global(f);
         f.Emit("PUSH", 0).Emit("PUSH", 0).Emit("S_ERASE2");
       },
       "【 S_ERASE2 】命令\n文字列ページの取得に失敗しました\nPage = " + gp},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StringProgram("t", "", c.body));
    std::string expected = c.expected;
    // The marks are filled in after the run from the numbers this run used, so the expected texts
    // do not depend on the order in which pages are created.
    vmops::ReplaceAll(expected, gp, std::to_string(run.GlobalPage()));
    vmops::ReplaceAll(expected, "%T%", std::to_string(run.Word("t")));
    // ASSERT rather than EXPECT, because the next check reads element 0 and must not be reached
    // with an empty list.
    ASSERT_EQ(run.Errors().size(), 1u) << run.ErrorList();
    EXPECT_EQ(run.Errors()[0], expected);
    EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
    // The variables' pages were never read as text nor released.
    EXPECT_EQ(run.Text("t"), "t");
  }
}

TEST(StringInstructions, AShortStackIsAnErrorNotARead) {
  // These instructions take two or three operands, and the program pushes a single string page, so
  // the stack runs short while the instruction fetches them.
  for (const char* op : {"S_ADD", "S_EQ", "S_LT", "S_FIND", "S_GETPART", "C_ASSIGN", "S_ERASE2"}) {
    SCOPED_TRACE(op);
    OpsRun run(StringProgram("", "", [op](FunctionBuilder& f) { f.Emit("S_PUSH", "a").Emit(op); }));
    ASSERT_EQ(run.Errors().size(), 1u) << run.ErrorList();
    // rfind with position 0 tests for a prefix: the message has to begin with the name of the
    // instruction, and its remaining text is left open.
    EXPECT_EQ(run.Errors()[0].rfind(std::string("【 ") + op + " 】命令", 0), 0u) << run.Errors()[0];
    EXPECT_EQ(run.Int("after"), 0);
  }
}

}  // namespace
