// A_SORT, A_SORT_MEM and A_FIND run as assembled programs, with and without comparison
// functions: orders, the stability of equal elements, searches over clipped ranges, and what
// happens when a comparison function fails or changes the array it is sorting.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/tests/vm_array_program.h"

namespace {

using namespace vmarray;
using vmops::OpsRun;

// An empty error list alone does not show that the script ran through, so this also reads the
// global after: 1 means the script got to its end, 0 that it stopped earlier.
void ExpectClean(OpsRun& run) {
  EXPECT_TRUE(run.Errors().empty()) << ::testing::PrintToString(run.Errors());
  EXPECT_EQ(run.Int("after"), 1);
}

// ASSERT_EQ comes first so that Errors()[0] is not read from an empty list. It leaves this helper
// only: the calling test carries on with its own checks, which must not rely on the error being
// there.
void ExpectError(OpsRun& run, const std::string& text) {
  ASSERT_EQ(run.Errors().size(), 1u) << ::testing::PrintToString(run.Errors());
  EXPECT_EQ(run.Errors()[0], text);
  EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
}

// Comparison functions: each returns 1 or more when its first argument x (a sorted element) must
// come after its second y (the element being inserted).
const char* const kFunctions =
    // y - x: descending ints
    ".function desc int\n.arg x int\n.arg y int\n"
    "  PUSHLOCALPAGE\n  PUSH local:y\n  REF\n  PUSHLOCALPAGE\n  PUSH local:x\n  REF\n  MINUS\n"
    "  RETURN\n"
    // by tens, ascending: equal tens keep their order
    ".function tens int\n.arg x int\n.arg y int\n"
    "  PUSHLOCALPAGE\n  PUSH local:x\n  REF\n  PUSH 10\n  DIV\n"
    "  PUSHLOCALPAGE\n  PUSH local:y\n  REF\n  PUSH 10\n  DIV\n  GT\n  RETURN\n"
    // x < y: descending floats
    ".function fdesc int\n.arg x float\n.arg y float\n"
    "  PUSHLOCALPAGE\n  PUSH local:x\n  REF\n  PUSHLOCALPAGE\n  PUSH local:y\n  REF\n  F_LT\n"
    "  RETURN\n"
    // x < y: descending texts (the arguments are the function's own copies)
    ".function sdesc int\n.arg x string\n.arg y string\n"
    "  PUSHLOCALPAGE\n  PUSH local:x\n  S_REF\n  PUSHLOCALPAGE\n  PUSH local:y\n  S_REF\n  S_LT\n"
    "  RETURN\n"
    // structs by k, ascending
    ".function byk int\n.arg x struct:P\n.arg y struct:P\n"
    "  PUSHLOCALPAGE\n  PUSH local:x\n  REF\n  PUSH member:P.k\n  REF\n"
    "  PUSHLOCALPAGE\n  PUSH local:y\n  REF\n  PUSH member:P.k\n  REF\n  GT\n  RETURN\n"
    // structs with the same k (for A_FIND)
    ".function keq int\n.arg x struct:P\n.arg y struct:P\n"
    "  PUSHLOCALPAGE\n  PUSH local:x\n  REF\n  PUSH member:P.k\n  REF\n"
    "  PUSHLOCALPAGE\n  PUSH local:y\n  REF\n  PUSH member:P.k\n  REF\n  EQ\n  RETURN\n"
    // counts its calls in r2; the second call stops the VM with an error of its own
    ".function boom int\n.arg x int\n.arg y int\n"
    "  PUSHGLOBALPAGE\n  PUSH global:r2\n  INC\n"
    "  PUSHGLOBALPAGE\n  PUSH global:r2\n  REF\n  PUSH 2\n  EQ\n  IFZ fine\n"
    "  PUSH 99999\n  PUSH 0\n  PUSH 0\n  A_ERASE\n"
    "fine:\n  PUSH 1\n  RETURN\n"
    // shortens the array being sorted
    ".function shrink int\n.arg x int\n.arg y int\n"
    "  PUSHGLOBALPAGE\n  PUSH global:a\n  A_POPBACK\n  PUSH 1\n  RETURN\n";

// All eight comparison functions are assembled into each program, so a body can name whichever it
// needs as func:NAME, and a body that calls none runs beside the same code.
OpsRun RunWithFunctions(const std::string& body) {
  return OpsRun(Program(body, kFunctions));
}

// The string "0" stands for no comparison function and pushes the literal 0; other names are
// pushed as func:NAME. Sort("a", "desc") therefore gives the reference to a, then PUSH func:desc,
// then A_SORT. The variable must be pushed before the function.
std::string Sort(const std::string& g, const std::string& function = "0") {
  if (function == "0") return V(g) + P(0) + "A_SORT\n";
  return V(g) + "PUSH func:" + function + "\nA_SORT\n";
}

// A struct P with k, tag and a name (string member set through S_ASSIGN).
std::string NamedP(int32_t k, int32_t tag, const char* name) {
  // DUP keeps one copy of the struct's page number below the member access, which uses up the
  // other. S_POP then drops what S_ASSIGN leaves behind, so the stack ends with just the struct,
  // ready to be the value of A_PUSHBACK.
  return NewP(k, tag) + "DUP\nPUSH member:P.name\nREF\nS_PUSH \"" + name + "\"\nS_ASSIGN\nS_POP\n";
}
// Works on the stack as NamedP does, with F_ASSIGN and POP for the float. std::to_string writes
// six decimals: 2.5 and -3.0 come through exactly, but a value such as 0.0000001 would reach the
// program as 0.
std::string FloatP(int32_t tag, float x) {
  return NewP(0, tag) + "DUP\nPUSH member:P.x\nF_PUSH " + std::to_string(x) + "\nF_ASSIGN\nPOP\n";
}

// ---- A_SORT
// -----------------------------------------------------------------------------------------

struct IntSortCase {
  // The field function is handed to Sort as it is, so "0" selects the built-in ascending order and
  // other entries must be names from kFunctions.
  const char* label;
  IntList values;
  const char* function;
  IntList expected;
};

TEST(ArraySort, IntsWithAndWithoutFunction) {
  // In the tens case the keys are 2, 1, 2, 1, 2, 1, so 12, 11, 13 come out in their input order,
  // followed by 21, 25, 29; an unstable sort could swap them. The signed case would put -7 last if
  // the words were compared as unsigned. The lowest int is written as -2147483647 - 1 because
  // 2147483648 does not fit an int.
  const std::vector<IntSortCase> cases = {
      {"ascending", {3, 1, 2}, "0", {1, 2, 3}},
      {"signed",
       {5, -7, 0, 2147483647, -2147483647 - 1},
       "0",
       {-2147483647 - 1, -7, 0, 5, 2147483647}},
      {"descending by y - x", {3, 1, 2}, "desc", {3, 2, 1}},
      {"equal keys keep their order", {21, 12, 25, 11, 29, 13}, "tens", {12, 11, 13, 21, 25, 29}},
      {"one element", {4}, "desc", {4}},
  };
  for (const IntSortCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run = RunWithFunctions(Ints("a", c.values) + Sort("a", c.function));
    ExpectClean(run);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
  // Nothing was put into a, so both sorts meet an unallocated array. They must succeed quietly and
  // leave it unallocated, which Words reports as no value instead of an empty list.
  OpsRun empty = RunWithFunctions(Sort("a") + Sort("a", "desc"));
  ExpectClean(empty);
  EXPECT_FALSE(Words(empty, "a"));
}

TEST(ArraySort, FloatsAndTexts) {
  OpsRun run = RunWithFunctions(
      Floats("f", {2.5f, -1.0f, 0.5f, -1.0f}) + Sort("f") +
      // Unsigned byte order: 0xC0 comes after every ASCII byte; a prefix comes first.
      Texts("s", {"b", "\\xC0", "a", "B", "ab", ""}) + Sort("s") + Texts("t", {"b", "c", "a"}) +
      Sort("t", "sdesc"));
  ExpectClean(run);
  EXPECT_EQ(FloatsOf(run, "f"), (std::vector<float>{-1.0f, -1.0f, 0.5f, 2.5f}));
  // The program text carries the escape \\xC0 for the assembler, while the expected value is the
  // single raw byte. Compared as signed chars that byte would be -64 and sort before "B" instead
  // of after "b".
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC0"}));
  EXPECT_EQ(TextsOf(run, "t"), (std::vector<std::string>{"c", "b", "a"}));
  // The copies handed to the comparison function went with its calls.
  EXPECT_EQ(run.LiveStringPages(), 6 + 3);

  // With fdesc a sorted element moves back when it is smaller than the inserted one. From 1, 3, 2:
  // 1 < 3 gives 3, 1; then 1 < 2 moves 1 while 3 < 2 is false, giving 3, 2, 1.
  OpsRun floats = RunWithFunctions(Floats("f", {1.0f, 3.0f, 2.0f}) + Sort("f", "fdesc"));
  ExpectClean(floats);
  EXPECT_EQ(FloatsOf(floats, "f"), (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST(ArraySort, StructsByFunctionAreStable) {
  // The tags number the structs in input order, which makes the order of equal keys visible: k = 1
  // belongs to tags 2 and 5, k = 2 to tags 1 and 3. Checking k alone would not show a swap inside
  // such a pair.
  OpsRun run =
      RunWithFunctions(Structs("p", {{2, 1}, {1, 2}, {2, 3}, {0, 4}, {1, 5}}) + Sort("p", "byk"));
  ExpectClean(run);
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{0, 1, 1, 2, 2}));
  EXPECT_EQ(MemberOf(run, "p", kMemberTag), (IntList{4, 2, 5, 1, 3}));
  // The elements lent to the function are still the array's own: none was released.
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 5);
}

TEST(ArraySort, RefusedSorts) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // The cases with function 99999 hold two elements, enough to need a comparison. The int, float
  // and struct sorts put a code into their message and the string sort puts none, so the texts
  // must not be merged into one. In the last case shrink cuts three elements to two during its
  // first call.
  const std::vector<Case> cases = {
      {"bool", Ints("l", {1, 0}) + Sort("l"), "配列ソート出来ない型【 50 】です"},
      {"delegate", Alloc("d", {2}) + Sort("d"), "配列ソート出来ない型【 66 】です"},
      {"ints, no such function", Ints("a", {2, 1}) + V("a") + P(99999) + "A_SORT\n",
       "比較関数呼び出しに失敗しました(code 1)"},
      {"floats, no such function", Floats("f", {2, 1}) + V("f") + P(99999) + "A_SORT\n",
       "比較関数呼び出しに失敗しました(code 2)"},
      {"strings, no such function", Texts("s", {"b", "a"}) + V("s") + P(99999) + "A_SORT\n",
       "比較関数呼び出しに失敗しました"},
      {"structs, no such function", Structs("p", {{2, 1}, {1, 2}}) + V("p") + P(99999) + "A_SORT\n",
       "比較関数呼び出しに失敗しました(code 4)"},
      // A string element that is no string page.
      {"string element no page",
       Texts("s", {"b", "a"}) + Arr("s") + P(1) + P(123456) + "ASSIGN\nPOP\n" + Sort("s"),
       "文字列ページ【 123456 】の取得に失敗しました"},
      {"slot holds no array", V("n") + P(0) + "A_SORT\n",
       "【 A_SORT 】命令\n配列ページの取得に失敗しました"},
      // The comparison function shortens the array: the positions no longer hold.
      {"array changed by the function", Ints("a", {3, 1, 2}) + Sort("a", "shrink"),
       "比較関数呼び出しに失敗しました(code 1)"},
  };
  // A fresh VM runs for each case, since the script stops at its first error and a second case in
  // the same program would not be reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run = RunWithFunctions(c.body);
    ExpectError(run, c.error);
  }
}

TEST(ArraySort, ComparisonFunctionThatStopsTheVMEndsTheSort) {
  // [3, 1, 2]: the first call moves 3 up, the second stops the VM with its own error.
  OpsRun run = RunWithFunctions(Ints("a", {3, 1, 2}) + Sort("a", "boom"));
  // The error must be the one raised inside boom. A failed comparison normally gives a message
  // from the sort as well, but here the VM has already stopped, and a second entry would break the
  // count of one in ExpectError.
  ExpectError(run, "【 A_ERASE 】命令\nページの取得に失敗");
  // After the first call the array is 1, 3, 2. The second call, for inserting 2, never returns a
  // result, so 2 has to stay behind 3; the check on a below would notice a lost 2 or a doubled 3.
  EXPECT_EQ(run.Int("r2"), 2) << "the sort went on calling after the VM stopped";
  // The order reached so far, every element exactly once.
  EXPECT_EQ(Words(run, "a"), (IntList{1, 3, 2}));
}

// ---- A_SORT_MEM
// --------------------------------------------------------------------------------------

TEST(ArraySortMem, ByIntFloatAndStringMembersStably) {
  // The operand after the array is a member index, not a function. Sorting k = 2, 1, 2 brings tag
  // 2 to the front and must leave tag 1 before tag 3.
  OpsRun run = RunWithFunctions(Structs("p", {{2, 1}, {1, 2}, {2, 3}}) + V("p") + P(kMemberK) +
                                "A_SORT_MEM\n");
  ExpectClean(run);
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{1, 2, 2}));
  EXPECT_EQ(MemberOf(run, "p", kMemberTag), (IntList{2, 1, 3}));

  // The structs are pushed one at a time because each needs a name or a float besides k and tag.
  // All have k = 0, so a sort that looked at k by mistake would leave the input order and fail the
  // tag checks.
  std::string body;
  for (const auto& [tag, name] : std::vector<std::pair<int32_t, const char*>>{
           {1, "b"}, {2, "\\xC0"}, {3, "a"}, {4, "b"}, {5, ""}}) {
    body += V("p") + NamedP(0, tag, name) + "A_PUSHBACK\n";
  }
  for (const auto& [tag, x] :
       std::vector<std::pair<int32_t, float>>{{1, 2.5f}, {2, -3.0f}, {3, 2.5f}, {4, 0.0f}}) {
    body += V("q") + FloatP(tag, x) + "A_PUSHBACK\n";
  }
  // Member index 3 is the float x that FloatP fills in, and kMemberName is the string.
  body += V("p") + P(kMemberName) + "A_SORT_MEM\n" + V("q") + P(3) + "A_SORT_MEM\n";
  OpsRun mixed = RunWithFunctions(body);
  ExpectClean(mixed);
  // The empty name (tag 5) comes first, then "a" (3), the two "b" in input order (1, 4) and the
  // byte 0xC0 (2). For q, -3 and 0 precede the two 2.5, giving tags 2, 4, 1, 3.
  EXPECT_EQ(MemberOf(mixed, "p", kMemberTag), (IntList{5, 3, 1, 4, 2}));
  EXPECT_EQ(MemberOf(mixed, "q", kMemberTag), (IntList{2, 4, 1, 3}));

  // In this program p is unallocated, and the sort is expected to do nothing rather than complain
  // about a missing struct.
  OpsRun empty = RunWithFunctions(V("p") + P(0) + "A_SORT_MEM\n");
  ExpectClean(empty);
}

TEST(ArraySortMem, RefusedSorts) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  const std::string two = Structs("p", {{2, 1}, {1, 2}});
  // Index 4 is a real member of an unsupported type, while 5 and -1 lie outside the struct, so
  // they get a different message. A broken page number is tried at element 0 and at element 1,
  // because checking just the first element would let the second one through.
  const std::vector<Case> cases = {
      {"int array", Ints("a", {2, 1}) + V("a") + P(0) + "A_SORT_MEM\n",
       "配列メンバソート出来ない型【 14 】です"},
      {"member past the end", two + V("p") + P(5) + "A_SORT_MEM\n",
       "配列メンバソートのメンバインデックスが不正です"},
      {"negative member", two + V("p") + P(-1) + "A_SORT_MEM\n",
       "配列メンバソートのメンバインデックスが不正です"},
      {"bool member", two + V("p") + P(4) + "A_SORT_MEM\n",
       "配列メンバソート出来ない型【 47 】です"},
      {"element no struct",
       two + Arr("p") + P(0) + P(123456) + "ASSIGN\nPOP\n" + V("p") + P(0) + "A_SORT_MEM\n",
       "配列メンバソートの構造体ページ取得に失敗しました"},
      {"later element no struct",
       two + Arr("p") + P(1) + P(123456) + "ASSIGN\nPOP\n" + V("p") + P(0) + "A_SORT_MEM\n",
       "配列メンバソートの構造体ページ取得に失敗しました"},
      {"slot holds no array", V("n") + P(0) + "A_SORT_MEM\n",
       "【 A_SORT_MEM 】命令\n配列ページの取得に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run = RunWithFunctions(c.body);
    ExpectError(run, c.error);
  }
}

// ---- A_FIND
// -------------------------------------------------------------------------------------------

struct FindCase {
  const char* label;
  // The range is half open: start is included, end is not. The expected index counts from the
  // start of the array, not from start, and -1 means not found.
  int32_t start, end, value;
  int32_t function;
  int32_t expected;
};

TEST(ArrayFind, IntsOverTheClippedRange) {
  // Over {5, 7, 5}, starting at 1 skips the first 5 and reports 2, the position in the whole
  // array. The extreme bounds clip to 0 and 3 without wrapping round. With a non-zero function the
  // int search answers -1 although 5 is present.
  const std::vector<FindCase> cases = {
      {"first match", -1, 3, 5, 0, 0},
      {"from 1", 1, 3, 5, 0, 2},
      {"end 0", 0, 0, 5, 0, -1},
      {"end past the count", 0, 100, 7, 0, 1},
      {"no match", 0, 3, 9, 0, -1},
      {"start past the end", 5, 100, 5, 0, -1},
      {"extremes", -2147483647 - 1, 2147483647, 5, 0, 0},
      {"a function given: nothing looked at", 0, 3, 5, 1, -1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run = RunWithFunctions(
        Ints("a", {5, 7, 5}) +
        Into("r", V("a") + P(c.start) + P(c.end) + P(c.value) + P(c.function) + "A_FIND\n"));
    ExpectClean(run);
    EXPECT_EQ(run.Int("r"), c.expected);
  }
  OpsRun empty = RunWithFunctions(Into("r", V("a") + P(0) + P(5) + P(0) + P(0) + "A_FIND\n"));
  ExpectClean(empty);
  EXPECT_EQ(empty.Int("r"), -1);
}

TEST(ArrayFind, FloatsBoolsStringsAndStructs) {
  // This tail passes 0 as the function. The struct searches below cannot use it, as they need
  // func:keq in that place.
  const std::string find_tail = P(0) + "A_FIND\n";
  OpsRun run = RunWithFunctions(
      Floats("f", {1.5f, 0.0f}) +
      Into("r", V("f") + P(0) + P(2) + "F_PUSH -0.0\n" + find_tail) +  // -0 == +0 as floats
      Ints("l", {0, 1, 1}) +
      Into("r2", V("l") + P(0) + P(3) + P(5) + find_tail));  // any non-zero value is true
  ExpectClean(run);
  EXPECT_EQ(run.Int("r"), 1);
  EXPECT_EQ(run.Int("r2"), 1);

  OpsRun strings = RunWithFunctions(
      Texts("s", {"x", "y", "x"}) + Into("r", V("s") + P(1) + P(3) + "S_PUSH \"x\"\n" + find_tail) +
      Into("r2", V("s") + P(0) + P(3) + "S_PUSH \"q\"\n" + find_tail) +
      Into("after", V("t") + P(0) + P(3) + "S_PUSH \"x\"\n" + find_tail));  // empty array
  // ExpectClean does not fit here: the third search stores its result in after, the global which
  // ExpectClean reads.
  EXPECT_TRUE(strings.Errors().empty()) << ::testing::PrintToString(strings.Errors());
  // The range begins at 1, so the "x" at index 0 is passed over and the one at 2 is found. That
  // the texts match although they lie in separate string pages shows a comparison by content.
  EXPECT_EQ(strings.Int("r"), 2);
  EXPECT_EQ(strings.Int("r2"), -1);
  EXPECT_EQ(strings.LiveStringPages(), 3) << "a searched value was not released";

  // Keys are 1, 2, 3, 2. Searching for 2 over the whole array stops at index 1, and from index 2
  // on it finds index 3. The searched struct has tag 0, which no element has, so the match rests
  // on keq alone.
  OpsRun structs =
      RunWithFunctions(Structs("p", {{1, 1}, {2, 2}, {3, 3}, {2, 4}}) +
                       Into("r", V("p") + P(0) + P(4) + NewP(2, 0) + "PUSH func:keq\nA_FIND\n") +
                       Into("r2", V("p") + P(2) + P(4) + NewP(2, 0) + "PUSH func:keq\nA_FIND\n"));
  ExpectClean(structs);
  EXPECT_EQ(structs.Int("r"), 1);
  EXPECT_EQ(structs.Int("r2"), 3);
  // The elements lent to the function stay, the searched values are gone.
  EXPECT_EQ(structs.LivePages(brelvm::kPageStruct), 4);
  EXPECT_EQ(MemberOf(structs, "p", kMemberK), (IntList{1, 2, 3, 2}));
}

TEST(ArrayFind, RefusedSearches) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // The value 123456 names no page. With an element to compare, the search fails while fetching
  // it; with an empty array there is nothing to compare, and the failure appears when the searched
  // value is released, with another message.
  const std::vector<Case> cases = {
      {"delegate array", Alloc("d", {1}) + V("d") + P(0) + P(1) + P(0) + P(0) + "A_FIND\n",
       "配列検索出来ない型【 66 】です"},
      {"string value no page",
       Texts("s", {"x"}) + V("s") + P(0) + P(1) + P(123456) + P(0) + "A_FIND\n",
       "【 A_FIND 】命令\n検索するページの取得に失敗しました"},
      {"string value no page, empty array", V("s") + P(0) + P(1) + P(123456) + P(0) + "A_FIND\n",
       "存在しない文字列ページを削除しようとしている：命令コード【 array.Find 】"},
      {"string element no page",
       Texts("s", {"x"}) + Arr("s") + P(0) + P(123456) + "ASSIGN\nPOP\n" + V("s") + P(0) + P(1) +
           "S_PUSH \"x\"\n" + P(0) + "A_FIND\n",
       "【 A_FIND 】命令\n文字列ページの取得に失敗しました"},
      {"struct, no such function",
       Structs("p", {{1, 1}}) + V("p") + P(0) + P(1) + NewP(1, 0) + P(99999) + "A_FIND\n",
       "【 A_FIND 】命令\n検索関数の呼び出しに失敗しました"},
      {"slot holds no array", V("n") + P(0) + P(1) + P(0) + P(0) + "A_FIND\n",
       "【 A_FIND 】命令\n配列ページの取得に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run = RunWithFunctions(c.body);
    ExpectError(run, c.error);
  }
}

TEST(ArraySearchAndSort, ShortStackIsAnErrorNotARead) {
  // The body pushes just the array variable. A_SORT still lacks its function, A_SORT_MEM its
  // member index, and A_FIND its range, value and function. The message text is left open here;
  // what counts is one error and a stopped script.
  for (const char* op : {"A_SORT", "A_SORT_MEM", "A_FIND"}) {
    SCOPED_TRACE(op);
    OpsRun run = RunWithFunctions(V("a") + op + "\n");
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_EQ(run.Int("after"), 0);
  }
}

}  // namespace
