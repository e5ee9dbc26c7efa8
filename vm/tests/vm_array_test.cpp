// The array instructions that allocate, measure, copy, fill and edit arrays, run as assembled
// programs: each case builds arrays in globals, runs one instruction and reads the arrays back
// from the heap; the failing cases check the exact VM error text and that the script stopped.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/tests/vm_array_program.h"

namespace {

using namespace vmarray;
using vmops::OpsRun;

// Runs and expects no VM error and the end of main reached.
void ExpectClean(OpsRun& run) {
  EXPECT_TRUE(run.Errors().empty()) << (run.Errors().empty() ? "" : run.Errors()[0]);
  EXPECT_EQ(run.Int("after"), 1);
}

// Expects exactly one VM error with this text, and that the script stopped there.
void ExpectError(OpsRun& run, const std::string& text) {
  // This guards the index into Errors() on the next line. A failure here leaves the helper but not
  // the test that called it.
  ASSERT_EQ(run.Errors().size(), 1u) << ::testing::PrintToString(run.Errors());
  EXPECT_EQ(run.Errors()[0], text);
  EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
}

// ---- A_ALLOC and A_NUMOF over every rank and type ----------------------------------------------

struct ShapeCase {
  // The name of the global decides element type and rank, so lengths must have as many entries as
  // that global has dimensions. The list numof may be longer, as for a, to ask for dimensions past
  // the rank.
  const char* global;
  std::vector<int32_t> lengths;  // outermost first
  std::vector<int32_t> numof;    // A_NUMOF for dimensions 1, 2, ...
};

TEST(ArrayAlloc, ShapesOfEveryRankAndNumofPerDimension) {
  const std::vector<ShapeCase> cases = {
      {"a", {3}, {3, 3, 3}},  // one dimension: the count whatever the dimension
      {"m2", {2, 3}, {2, 3}},
      {"m3", {2, 1, 4}, {2, 1, 4}},
      {"m4", {1, 2, 1, 3}, {1, 2, 1, 3}},
      {"f", {5}, {5}},
      {"l", {2}, {2}},
      {"a", {0}, {0}},  // outermost length below 1: not allocated
      {"m2", {-3, 4}, {0, 0}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(std::string(c.global) + " rank " + std::to_string(c.lengths.size()));
    // The operand order is the variable, the lengths from the outermost inwards, and the number of
    // lengths last. The count has to be on top, since it tells the instruction how many words
    // below it are lengths.
    std::string body = V(c.global);
    for (int32_t length : c.lengths) body += P(length);
    body += P(int32_t(c.lengths.size())) + "A_ALLOC\n";
    OpsRun run(Program(body));
    ExpectClean(run);
    // Walk the page tree: every level holds its length, the innermost zeros.
    const brelvm::CPage* level = ArrayOf(run, c.global);
    ASSERT_NE(level, nullptr);
    // A first length of 0 or -3 raises no error. The array's page still exists but is marked as
    // not allocated, so there are no slots to walk.
    if (c.lengths[0] < 1) {
      EXPECT_FALSE(level->allocated);
      continue;
    }
    // Follows the first element at each level: for {2, 1, 4} it sees counts 2, 1 and 4. In the
    // outer levels a slot holds the page number of an inner array; only the innermost slots are
    // values, so the check for zeros waits for the last depth.
    for (size_t depth = 0; depth < c.lengths.size(); ++depth) {
      ASSERT_NE(level, nullptr);
      ASSERT_TRUE(level->allocated);
      EXPECT_EQ(level->GetElementCount(), c.lengths[depth]);
      if (depth + 1 < c.lengths.size()) {
        level = ArrayOf(run, int32_t(level->Slots()[0]));
      } else {
        for (int32_t i = 0; i < level->GetElementCount(); ++i) EXPECT_EQ(level->Slots()[i], 0u);
      }
    }
  }
  // A_NUMOF per dimension, each in its own run so every value is seen.
  for (const ShapeCase& c : cases) {
    // Dimensions are numbered from 1, hence d + 1. An array that was not allocated answers 0 for
    // each dimension, even where a positive inner length was given, as in {-3, 4}.
    for (size_t d = 0; d < c.numof.size(); ++d) {
      SCOPED_TRACE(std::string(c.global) + " dimension " + std::to_string(d + 1));
      std::string body = V(c.global);
      for (int32_t length : c.lengths) body += P(length);
      body += P(int32_t(c.lengths.size())) + "A_ALLOC\n";
      OpsRun run(Program(body + Into("r", V(c.global) + P(int32_t(d + 1)) + "A_NUMOF\n")));
      ExpectClean(run);
      EXPECT_EQ(run.Int("r"), c.numof[d]);
    }
  }
}

TEST(ArrayAlloc, ElementsOfStringsStructsAndDelegatesAreMadeFresh) {
  OpsRun run(Program(Alloc("s", {2}) + Alloc("p", {3}) + Alloc("d", {2})));
  ExpectClean(run);
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"", ""}));
  // Each struct element is its own page, built with its constructor.
  EXPECT_EQ(MemberOf(run, "p", kMemberTag), (IntList{7, 7, 7}));
  // Equal tags would also appear if all slots shared one struct page, so the page numbers
  // themselves are compared.
  auto structs = Words(run, "p");
  ASSERT_TRUE(structs);
  EXPECT_NE((*structs)[0], (*structs)[1]);
  auto delegates = Words(run, "d");
  ASSERT_TRUE(delegates);
  // Delegate elements are pages too. Each slot must already name an existing delegate page with no
  // entries, instead of holding 0 or a null number.
  for (int32_t number : *delegates) {
    const brelvm::CPage* page = run.Pages().GetPage(number);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind, brelvm::kPageDelegate);
    EXPECT_EQ(page->GetEntryCount(), 0);
  }
}

TEST(ArrayAlloc, ReallocatingReleasesTheOldElements) {
  // Three element strings exist before the second allocation. Afterwards one empty string is left,
  // so the count of 1 shows both the release of the old three and the creation of the new one.
  OpsRun run(Program(Texts("s", {"x", "y", "z"}) + Alloc("s", {1})));
  ExpectClean(run);
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{""}));
  EXPECT_EQ(run.LiveStringPages(), 1) << "the old element strings were not released";
}

TEST(ArrayAlloc, RefusedAllocations) {
  // The number of the global page is known only once the program has run, so expected texts carry
  // this mark and the loop below replaces it.
  const std::string gp = "%GP%";
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // The rank 5 case supplies all five lengths, so it is the rank that is refused and not a short
  // stack. In the last case 65536 * 65536 is 2^32, which wraps to 0 in 32-bit arithmetic; a size
  // check on the wrapped product would take it for an empty array.
  const std::vector<Case> cases = {
      // Rank outside 0..4 would pop words that are no lengths.
      {"rank 5", V("a") + P(1) + P(1) + P(1) + P(1) + P(1) + P(5) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列の次元数が不正です\nRank = 5"},
      {"rank -1", V("a") + P(-1) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列の次元数が不正です\nRank = -1"},
      {"rank 2^31-1", V("a") + P(2147483647) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列の次元数が不正です\nRank = 2147483647"},
      {"no such page", P(99999) + P(0) + P(3) + P(1) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列ページ番号の取得に失敗しました\nPage = 99999, Index = 0"},
      {"index past the globals", "PUSHGLOBALPAGE\n" + P(5000) + P(3) + P(1) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列ページ番号の取得に失敗しました\nPage = %GP%, Index = 5000"},
      {"slot holds no array", V("n") + P(3) + P(1) + "A_ALLOC\n",
       "array.Alloc()\n配列ページの取得に失敗しました"},
      // A string page has no slots to read a variable from.
      {"string page as the variable page", "S_PUSH \"abc\"\n" + P(0) + P(3) + P(1) + "A_ALLOC\n",
       "【 A_ALLOC 】命令\n配列ページ番号の取得に失敗しました\nPage = %SP%, Index = 0"},
      {"huge length", Alloc("a", {2147483647}), "配列確保に失敗しました：命令コード【 A_ALLOC 】"},
      {"product of lengths too large", Alloc("m2", {65536, 65536}),
       "配列確保に失敗しました：命令コード【 A_ALLOC 】"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    std::string expected = c.error;
    vmops::ReplaceAll(expected, gp, std::to_string(run.GlobalPage()));
    if (expected.find("%SP%") != std::string::npos) {
      // The loop below would also run without an error, so the count is settled first; a wrong run
      // then ends here instead of comparing against a text with %SP% still in it.
      ASSERT_EQ(run.Errors().size(), 1u);
      // The temporary string is the one string page of the run.
      for (int32_t n = 0; n < run.Pages().GetPageCount(); ++n) {
        // Page numbers can have no page behind them, so the null test must come before kind is
        // read.
        const brelvm::CPage* page = run.Pages().GetPage(n);
        if (page != nullptr && page->kind == brelvm::kPageString) {
          vmops::ReplaceAll(expected, "%SP%", std::to_string(n));
        }
      }
    }
    ExpectError(run, expected);
    // The global a is unallocated at the start and must be so after each refusal, including the
    // huge length, where a partly made array would show up as a value.
    EXPECT_FALSE(Words(run, "a")) << "the array was changed";
  }
}

// ---- A_REALLOC, A_FREE
// ------------------------------------------------------------------------------

TEST(ArrayRealloc, ResizesOneDimension) {
  struct Case {
    const char* label;
    std::string body;
    std::optional<IntList> expected;
  };
  // The operands are the variable, the new length and the rank, which is fixed at 1 because
  // A_REALLOC refuses other ranks.
  auto realloc = [](int32_t length) { return V("a") + P(length) + P(1) + "A_REALLOC\n"; };
  // An absent value means unallocated and differs from an empty list. Length 0 has to free the
  // array, so {1, 2} becomes no value at all and not an allocated array with no elements.
  const std::vector<Case> cases = {
      {"unallocated grows", realloc(3), IntList{0, 0, 0}},
      {"shrink keeps the front", Ints("a", {1, 2, 3}) + realloc(2), IntList{1, 2}},
      {"grow appends zeros", Ints("a", {1, 2}) + realloc(4), IntList{1, 2, 0, 0}},
      {"same length", Ints("a", {1, 2}) + realloc(2), IntList{1, 2}},
      {"zero frees", Ints("a", {1, 2}) + realloc(0), std::nullopt},
      {"zero on unallocated", realloc(0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectClean(run);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
  // Strings and structs: dropped elements are released, new ones made.
  OpsRun run(Program(Texts("s", {"x", "y", "z"}) + V("s") + P(1) + P(1) + "A_REALLOC\n" +
                     Structs("p", {{1, 1}}) + V("p") + P(3) + P(1) + "A_REALLOC\n"));
  ExpectClean(run);
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"x"}));
  // One string element is left of three, and each of the three structs owns a name string: 1 + 3.
  // A total of 6 would mean that "y" and "z" were kept.
  EXPECT_EQ(run.LiveStringPages(), 1 + 3) << "dropped strings stay, or struct names are missing";
  // The struct that was there keeps tag 1. The two added ones show 7, the value their constructor
  // sets, so growing must construct new structs and not just append zero words.
  EXPECT_EQ(MemberOf(run, "p", kMemberTag), (IntList{1, 7, 7}));
}

TEST(ArrayRealloc, RefusedResizes) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // Length 0 frees, but -1 is an error, unlike in A_ALLOC, where a length below 1 is accepted. The
  // outer dimension case passes rank 1 for a two-dimensional array: it gets past the rank check
  // and is refused by the resize itself.
  const std::vector<Case> cases = {
      {"rank 2", V("m2") + P(3) + P(2) + "A_REALLOC\n",
       "この命令は一次元のみ使用可能です【 A_REALLOC 】"},
      {"negative length", Ints("a", {1}) + V("a") + P(-1) + P(1) + "A_REALLOC\n",
       "配列再確保に失敗しました：命令コード【 A_REALLOC 】"},
      {"huge length", V("a") + P(2147483647) + P(1) + "A_REALLOC\n",
       "配列再確保に失敗しました：命令コード【 A_REALLOC 】"},
      {"outer dimension", Alloc("m2", {2, 2}) + V("m2") + P(3) + P(1) + "A_REALLOC\n",
       "配列再確保に失敗しました：命令コード【 A_REALLOC 】"},
      {"no such page", P(99999) + P(0) + P(3) + P(1) + "A_REALLOC\n",
       "配列ページ番号の取得に失敗：命令コード【 A_REALLOC 】"},
      {"slot holds no array", V("n") + P(3) + P(1) + "A_REALLOC\n",
       "配列ページの取得に失敗：命令コード【 A_REALLOC 】"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectError(run, c.error);
  }
}

TEST(ArrayFree, FreesAndReleasesElements) {
  // The second A_FREE meets an array that was never allocated and must pass without an error.
  // Freeing m2 has to leave the variable usable: A_NUMOF then answers 0 instead of failing on a
  // missing page.
  OpsRun run(Program(Texts("s", {"x", "y"}) + V("s") + "A_FREE\n" + V("a") + "A_FREE\n" +
                     Alloc("m2", {2, 3}) + V("m2") + "A_FREE\n" +
                     Into("r", V("m2") + P(1) + "A_NUMOF\n")));
  ExpectClean(run);
  EXPECT_FALSE(Words(run, "s"));
  EXPECT_FALSE(Words(run, "a"));
  EXPECT_FALSE(Words(run, "m2"));
  EXPECT_EQ(run.Int("r"), 0);
  EXPECT_EQ(run.LiveStringPages(), 0);
}

TEST(ArrayFree, RefusedFrees) {
  {
    // The message repeats the page and the index as they were pushed, 99999 and 4. The different
    // numbers would reveal a swap of the two operands.
    OpsRun run(Program(P(99999) + P(4) + "A_FREE\n"));
    ExpectError(run,
                "【 A_FREE 】命令\n配列ページ番号の取得に失敗しました\nPage = 99999, Index = 4");
  }
  {
    OpsRun run(Program(V("n") + "A_FREE\n"));
    ExpectError(run, "配列ページの取得に失敗：命令コード【 A_FREE 】");
  }
}

// ---- A_NUMOF errors, A_EMPTY
// ----------------------------------------------------------------------

TEST(ArrayNumof, RefusedLookups) {
  struct Case {
    const char* label;
    std::string body;
    // Only the second line of the message is kept here; the loop puts the shared A_NUMOF heading
    // in front.
    std::string detail;
  };
  // Writing -1 into r makes the slot a null array, which has a message of its own, apart from a
  // slot that holds some other number that is no array. Dimensions 3 and 0 fail on the
  // two-dimensional m2, whereas a one-dimensional array accepts a dimension past its rank.
  const std::vector<Case> cases = {
      {"no such page", P(99999) + P(0) + P(1) + "A_NUMOF\n", "配列ページの取得に失敗しました"},
      {"null array", V("r") + P(-1) + "ASSIGN\nPOP\n" + V("r") + P(1) + "A_NUMOF\n",
       "NULL配列オブジェクトに対してNumof関数が呼ばれました"},
      {"slot holds no array", V("n") + P(1) + "A_NUMOF\n", "配列ページの取得に失敗しました"},
      {"dimension past the rank", Alloc("m2", {2, 3}) + V("m2") + P(3) + "A_NUMOF\n",
       "配列要素の取得に失敗しました"},
      {"dimension 0", Alloc("m2", {2, 3}) + V("m2") + P(0) + "A_NUMOF\n",
       "配列要素の取得に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectError(run, std::string("【 A_NUMOF 】命令\n") + c.detail);
  }
}

TEST(ArrayEmpty, EmptinessOfEveryState) {
  struct Case {
    const char* label;
    std::string body;
    int32_t expected;
  };
  // Two different states count as empty: an array without allocation, and one that is still
  // allocated but has lost its last element to A_ERASE. The POP after A_ERASE removes the result
  // that instruction pushes.
  const std::vector<Case> cases = {
      {"unallocated", "", 1},
      {"one element", Ints("a", {5}), 0},
      {"erased to no elements", Ints("a", {5}) + V("a") + P(0) + "A_ERASE\nPOP\n", 1},
      {"popped to unallocated", Ints("a", {5}) + V("a") + "A_POPBACK\n", 1},
      {"freed", Ints("a", {5}) + V("a") + "A_FREE\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body + Into("r", V("a") + "A_EMPTY\n")));
    ExpectClean(run);
    EXPECT_EQ(run.Int("r"), c.expected);
  }
  OpsRun run(Program(Alloc("m3", {1, 2, 3}) + Into("r", V("m3") + "A_EMPTY\n")));
  ExpectClean(run);
  EXPECT_EQ(run.Int("r"), 0);

  // The digits in these messages are full-width characters and have to match as they stand. The
  // bodies have no Into around them, as no result is expected to reach a variable.
  for (const auto& [body, detail] : std::vector<std::pair<std::string, std::string>>{
           {P(99999) + P(0) + "A_EMPTY\n", "ページの取得に失敗１"},
           {"PUSHGLOBALPAGE\n" + P(5000) + "A_EMPTY\n", "配列ページ番号の取得に失敗１"},
           {V("n") + "A_EMPTY\n", "関数ページの取得に失敗２"}}) {
    SCOPED_TRACE(detail);
    OpsRun failed(Program(body));
    ExpectError(failed, "【 A_EMPTY 】命令\n" + detail);
  }
}

// ---- A_COPY, A_FILL, A_TEMP
// ---------------------------------------------------------------------------

struct CopyCase {
  const char* label;
  // The array a is always the destination, so each setup must fill it. The name in source may also
  // be a, which is how the overlapping copies are made.
  std::string setup;
  const char* source;  // global holding the source array
  int32_t destination_start, source_start, count;
  int32_t copied;
  IntList expected;  // destination a afterwards
};

TEST(ArrayCopy, ClipsAndCopiesOverlapSafe) {
  const std::string five = Ints("a", {1, 2, 3, 4, 5});
  const std::string three = Ints("b", {7, 8, 9});
  // Tracing the negative source start: destination 0, source -2 and count 4 move on by 2 to
  // destination 2, source 0 and count 2, so 7 and 8 land at a[2] and a[3]. In the forward overlap
  // a plain ascending loop would spread the first 1 over the array and give 1, 1, 1, 1, 1.
  const std::vector<CopyCase> cases = {
      {"plain", five + three, "b", 1, 0, 3, 3, {1, 7, 8, 9, 5}},
      {"count past both ends", five + three, "b", 3, 1, 100, 2, {1, 2, 3, 8, 9}},
      // A negative start moves both starts on together, keeping source and destination aligned.
      {"negative source start", five + three, "b", 0, -2, 4, 2, {1, 2, 7, 8, 5}},
      {"negative destination start", five + three, "b", -1, 0, 3, 2, {8, 9, 3, 4, 5}},
      {"zero count", five + three, "b", 0, 0, 0, 0, {1, 2, 3, 4, 5}},
      {"negative count", five + three, "b", 0, 0, -5, 0, {1, 2, 3, 4, 5}},
      {"start past the end", five + three, "b", 9, 0, 3, 0, {1, 2, 3, 4, 5}},
      {"empty source", five, "b", 0, 0, 3, 0, {1, 2, 3, 4, 5}},
      {"overlap forwards", five, "a", 1, 0, 4, 4, {1, 1, 2, 3, 4}},
      {"overlap backwards", five, "a", 0, 1, 4, 4, {2, 3, 4, 5, 5}},
      {"huge count and starts",
       five,
       "a",
       2147483647,
       -2147483647 - 1,
       2147483647,
       0,
       {1, 2, 3, 4, 5}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The two arrays are passed in different ways: the destination as a variable, meaning page and
    // index, the source as the array's own page number in one word. Mixing the forms up would
    // shift the operands that follow.
    OpsRun run(Program(c.setup + Into("r", V("a") + P(c.destination_start) + Arr(c.source) +
                                               P(c.source_start) + P(c.count) + "A_COPY\n")));
    ExpectClean(run);
    EXPECT_EQ(run.Int("r"), c.copied);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
}

TEST(ArrayCopy, StringsAreCopiedByTextStructsByValue) {
  OpsRun run(Program(Texts("s", {"a", "b"}) + Texts("t", {"x", "y", "z"}) +
                     Into("r", V("s") + P(0) + Arr("t") + P(1) + P(5) + "A_COPY\n") +
                     Structs("p", {{1, 1}, {2, 2}}) + Structs("q", {{9, 90}}) +
                     Into("r2", V("p") + P(1) + Arr("q") + P(0) + P(1) + "A_COPY\n")));
  ExpectClean(run);
  // Starting at 1 leaves two texts of t, and s has room for two, so the asked count of 5 shrinks
  // to 2 and the result is the number really copied.
  EXPECT_EQ(run.Int("r"), 2);
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"y", "z"}));
  EXPECT_NE(Words(run, "s"), Words(run, "t").value_or(IntList{}));
  EXPECT_EQ(run.Int("r2"), 1);
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{1, 9}));
  // Equal members would also be seen if both arrays named the same page. Distinct page numbers
  // prove that the struct was copied, so that releasing one array cannot take away the other's
  // element.
  EXPECT_NE(Words(run, "p")->at(1), Words(run, "q")->at(0)) << "a struct page became shared";
}

TEST(ArrayCopy, RefusedCopies) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  const std::string copy_tail = P(0) + P(2) + "A_COPY\n";  // source start, count
  // The message for a type mismatch repeats the numbers as they were passed: Length = 2 although
  // the source has one element. The refusal therefore reports the request, not the clipped range.
  // Copying in an outer dimension is refused even when source and destination are the same array.
  const std::vector<Case> cases = {
      {"no such page", P(99999) + P(0) + P(0) + Arr("b") + copy_tail,
       "ページの取得に失敗１：命令コード【 A_COPY 】"},
      {"index past the globals", "PUSHGLOBALPAGE\n" + P(5000) + P(0) + Arr("b") + copy_tail,
       "配列ページ番号の取得に失敗１：命令コード【 A_COPY 】"},
      {"destination no array", V("n") + P(0) + Arr("b") + copy_tail,
       "配列ページの取得に失敗２：命令コード【 A_COPY 】"},
      {"source no array", V("a") + P(0) + "PUSHGLOBALPAGE\n" + copy_tail,
       "配列ページの取得に失敗３：命令コード【 A_COPY 】"},
      // Ints copied into strings would be taken for page numbers.
      {"other element type",
       Ints("a", {1, 2, 3}) + Texts("s", {"x"}) + V("a") + P(1) + Arr("s") + P(0) + P(2) +
           "A_COPY\n",
       "配列のコピーに失敗：命令コード【 A_COPY 】\nSrcIndex = 0, DestIndex = 1, Length = 2\n"
       "DestLength = 3, SrcLength = 1"},
      {"outer dimension",
       Alloc("m2", {2, 2}) + V("m2") + P(0) + Arr("m2") + P(1) + P(1) + "A_COPY\n",
       "配列のコピーに失敗：命令コード【 A_COPY 】\nSrcIndex = 1, DestIndex = 0, Length = 1\n"
       "DestLength = 2, SrcLength = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectError(run, c.error);
  }
}

TEST(ArrayFill, FillsTheClippedRangeOfEachType) {
  struct Case {
    const char* label;
    int32_t start, count;
    int32_t filled;
    IntList expected;
  };
  // A negative start uses up part of the count: -1 with count 3 covers -1, 0 and 1, so two
  // elements are filled. The extreme case ends at -2147483648 + 2147483647 = -1, still before the
  // array, so nothing is filled.
  const std::vector<Case> cases = {
      {"middle", 1, 2, 2, {0, 9, 9, 0}},
      {"count past the end", 2, 100, 2, {0, 0, 9, 9}},
      {"negative start", -1, 3, 2, {9, 9, 0, 0}},
      {"nothing", 0, 0, 0, {0, 0, 0, 0}},
      {"start past the end", 4, 2, 0, {0, 0, 0, 0}},
      {"extremes", -2147483647 - 1, 2147483647, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(
        Program(Alloc("a", {4}) + Into("r", V("a") + P(c.start) + P(c.count) + P(9) + "A_FILL\n")));
    ExpectClean(run);
    EXPECT_EQ(run.Int("r"), c.filled);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
  OpsRun run(Program(Alloc("f", {2}) + Into("r", V("f") + P(0) + P(2) + "F_PUSH 2.5\nA_FILL\n") +
                     Alloc("l", {3}) + Into("r", V("l") + P(1) + P(9) + P(1) + "A_FILL\n") +
                     Alloc("s", {3}) + Into("r", V("s") + P(1) + P(5) + "S_PUSH \"ab\"\nA_FILL\n") +
                     Alloc("p", {2}) +
                     Into("r2", V("p") + P(0) + P(2) + NewP(4, 40) + "A_FILL\n")));
  ExpectClean(run);
  EXPECT_EQ(FloatsOf(run, "f"), (std::vector<float>{2.5f, 2.5f}));
  EXPECT_EQ(Words(run, "l"), (IntList{0, 1, 1}));
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"", "ab", "ab"}));
  // Three fills store their result in r one after another, so this sees the last of them, the
  // string fill: from 1 in an array of 3, count 5 is cut to 2.
  EXPECT_EQ(run.Int("r"), 2);
  // Three string elements and the names of two structs are left. The text pushed for the fill must
  // be gone, since each filled element has its own copy.
  EXPECT_EQ(run.LiveStringPages(), 3 + 2) << "the fill's temporary string was not released";
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{4, 4}));
  EXPECT_EQ(run.Int("r2"), 2);
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 2) << "the fill's temporary struct stayed";
}

TEST(ArrayFill, RefusedFills) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // In the last case the count is 0, so no element is touched, yet the instruction must still
  // release its value. The error therefore comes from that release and not from the filling.
  const std::vector<Case> cases = {
      {"no such page", P(99999) + P(0) + P(0) + P(1) + P(5) + "A_FILL\n",
       "ページの取得に失敗１：命令コード【 A_FILL 】"},
      {"index past the globals", "PUSHGLOBALPAGE\n" + P(5000) + P(0) + P(1) + P(5) + "A_FILL\n",
       "配列ページ番号の取得に失敗：命令コード【 A_FILL 】"},
      {"slot holds no array", V("n") + P(0) + P(1) + P(5) + "A_FILL\n",
       "関数ページの取得に失敗２：命令コード【 A_FILL 】"},
      {"outer dimension", Alloc("m2", {2, 2}) + V("m2") + P(0) + P(1) + P(5) + "A_FILL\n",
       "配列のＦＩＬＬに失敗：命令コード【 A_FILL 】"},
      // The value of a string fill must be a string page to be released.
      {"string fill with a non-page", V("s") + P(0) + P(0) + P(123456) + "A_FILL\n",
       "popオブジェクトの開放に失敗：命令コード【 A_FILL 】"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectError(run, c.error);
  }
}

TEST(ArrayTemp, MakesADeepCopy) {
  // b := a copy of a (the copy's page goes into b's slot), then a is changed.
  OpsRun run(Program(Ints("a", {1, 2, 3}) + Into("r", Arr("a") + "A_TEMP\n") + Ints("a", {4}) +
                     Alloc("m2", {2, 2}) + Into("r2", Arr("m2") + "A_TEMP\n")));
  ExpectClean(run);
  const brelvm::CPage* copy = ArrayOf(run, run.Int("r"));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetElementCount(), 3);
  // By now a has grown to four elements. The copy still has three, ending in 3, so it does not
  // share its storage with a.
  EXPECT_EQ(copy->Slots()[2], 3u);
  // A second Ints call appends to what the array holds instead of replacing it, which gives 1, 2,
  // 3, 4.
  EXPECT_EQ(Words(run, "a"), (IntList{1, 2, 3, 4}));
  const brelvm::CPage* copy2 = ArrayOf(run, run.Int("r2"));
  ASSERT_NE(copy2, nullptr);
  // The slots of an outer dimension are page numbers. Different numbers show that the inner arrays
  // were copied as well and not just referred to twice.
  EXPECT_NE(copy2->Slots()[0], ArrayOf(run, "m2")->Slots()[0]) << "inner arrays are shared";

  // The global page is a valid page but no array, so this tests the check of the page's kind and
  // not merely of its existence.
  OpsRun failed(Program(Into("r", "PUSHGLOBALPAGE\nA_TEMP\n")));
  ExpectError(failed, "配列一時オブジェクトの作成に失敗しました");
}

// ---- A_PUSHBACK, A_POPBACK
// ------------------------------------------------------------------------

TEST(ArrayPushPop, PushBackOfEveryType) {
  // The helpers append element by element, starting from unallocated arrays, so the first push
  // into each one must also allocate it.
  OpsRun run(Program(Ints("a", {4, 5}) + Floats("f", {1.5f}) + Ints("l", {1, 0}) +
                     Texts("s", {"x", "y"}) + Structs("p", {{3, 30}, {4, 40}})));
  ExpectClean(run);
  EXPECT_EQ(Words(run, "a"), (IntList{4, 5}));
  EXPECT_EQ(FloatsOf(run, "f"), (std::vector<float>{1.5f}));
  EXPECT_EQ(Words(run, "l"), (IntList{1, 0}));
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(run.LiveStringPages(), 2 + 2) << "strings: 2 elements, 2 struct names";
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{3, 4}));
  EXPECT_EQ(MemberOf(run, "p", kMemberTag), (IntList{30, 40}));
  // Each push gets a temporary struct from the stack. With two elements in p, a third or fourth
  // live struct page would be a temporary that was not released.
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 2) << "the pushed temporaries stayed";
}

TEST(ArrayPushPop, PopBackDownToUnallocated) {
  struct Case {
    const char* label;
    std::string body;
    std::optional<IntList> expected;
  };
  const std::string pop = V("a") + "A_POPBACK\n";
  // Popping the only element returns the array to unallocated, while erasing it leaves an
  // allocated array with no elements. A later pop must not turn the second state into the first,
  // hence the empty list in the last case.
  const std::vector<Case> cases = {
      {"drops the last", Ints("a", {1, 2, 3}) + pop, IntList{1, 2}},
      {"the only element", Ints("a", {1}) + pop, std::nullopt},
      {"unallocated", pop + pop, std::nullopt},
      // An allocated array without elements has nothing to pop either.
      {"erased to empty", Ints("a", {1}) + V("a") + P(0) + "A_ERASE\nPOP\n" + pop, IntList{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectClean(run);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
  OpsRun strings(Program(Texts("s", {"x", "y"}) + V("s") + "A_POPBACK\n"));
  ExpectClean(strings);
  EXPECT_EQ(TextsOf(strings, "s"), (std::vector<std::string>{"x"}));
  // One live page for one remaining element: the popped "y" was released together with its slot.
  EXPECT_EQ(strings.LiveStringPages(), 1);
}

TEST(ArrayPushPop, RefusedPushesAndPops) {
  struct Case {
    const char* label;
    std::string body;
    std::string error;
  };
  // The global n holds 123456, a number that names no array, and the push message repeats it. The
  // struct and string pushes fail with different texts, because a struct value is copied while a
  // string page is taken over.
  const std::vector<Case> cases = {
      {"push: no such page", P(99999) + P(0) + P(1) + "A_PUSHBACK\n",
       "配列ページ番号の取得に失敗：命令コード【 A_PUSHBACK 】"},
      {"push: slot holds no array", V("n") + P(1) + "A_PUSHBACK\n",
       "配列ページ【 123456 】の取得に失敗：命令コード【 A_PUSHBACK 】"},
      {"push: outer dimension", Alloc("m2", {1, 1}) + V("m2") + P(1) + "A_PUSHBACK\n",
       "配列ページの確保に失敗：命令コード【 A_PUSHBACK 】"},
      // A string array takes the value page over: a number that names no string is refused.
      {"push: string value no page", V("s") + P(123456) + "A_PUSHBACK\n",
       "ページが存在しない123456：命令コード【 A_PUSHBACK 】"},
      {"push: struct value no page", V("p") + P(123456) + "A_PUSHBACK\n",
       "構造体のコピーに失敗しました：命令コード【 A_PUSHBACK 】"},
      {"pop: no such page", P(99999) + P(0) + "A_POPBACK\n",
       "配列ページ番号の取得に失敗：命令コード【 A_POPBACK 】"},
      {"pop: slot holds no array", V("n") + "A_POPBACK\n",
       "配列ページの取得に失敗：命令コード【 A_POPBACK 】"},
      {"pop: outer dimension", Alloc("m2", {2, 1}) + V("m2") + "A_POPBACK\n",
       "配列ページの確保に失敗：命令コード【 A_POPBACK 】"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.body));
    ExpectError(run, c.error);
  }
}

// ---- A_ERASE, A_INSERT, A_REVERSE
// --------------------------------------------------------------------

TEST(ArrayErase, ErasesInsideTheRangeOnly) {
  struct Case {
    const char* label;
    std::string setup;
    int32_t index;
    // A_ERASE leaves 1 on the stack when it removed an element and 0 when the index was outside
    // the array; neither is an error. Callers must store or pop this result.
    int32_t pushed;
    std::optional<IntList> expected;
  };
  const std::string three = Ints("a", {1, 2, 3});
  // Erasing is exact about its range: index 3 in an array of three changes nothing and gives 0,
  // where A_INSERT would clamp the position. An unallocated array stays unallocated.
  const std::vector<Case> cases = {
      {"first", three, 0, 1, IntList{2, 3}},
      {"middle", three, 1, 1, IntList{1, 3}},
      {"last", three, 2, 1, IntList{1, 2}},
      {"past the end", three, 3, 0, IntList{1, 2, 3}},
      {"negative", three, -1, 0, IntList{1, 2, 3}},
      {"only element: allocated, empty", Ints("a", {1}), 0, 1, IntList{}},
      {"unallocated", "", 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.setup + Into("r", V("a") + P(c.index) + "A_ERASE\n")));
    ExpectClean(run);
    EXPECT_EQ(run.Int("r"), c.pushed);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
}

TEST(ArrayErase, ReleasesErasedStringsStructsAndInnerArrays) {
  OpsRun run(Program(Texts("s", {"x", "y", "z"}) + Into("r", V("s") + P(1) + "A_ERASE\n") +
                     Structs("p", {{1, 1}, {2, 2}}) + Into("r", V("p") + P(0) + "A_ERASE\n") +
                     Alloc("m2", {3, 2}) + Into("r2", V("m2") + P(2) + "A_ERASE\n")));
  ExpectClean(run);
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"x", "z"}));
  // Two strings remain in s and one belongs to the name of the remaining struct, so erasing a
  // struct has to release its member string too.
  EXPECT_EQ(run.LiveStringPages(), 2 + 1);
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{2}));
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 1);
  EXPECT_EQ(run.Int("r2"), 1);
  // 12 array globals and m2's inner arrays: the erased one is gone.
  const brelvm::CPage* m2 = ArrayOf(run, "m2");
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->GetElementCount(), 2);
  EXPECT_EQ(run.LivePages(brelvm::kPageArray), 12 + 2) << "the erased inner array stayed";
}

TEST(ArrayErase, RefusedErases) {
  // The string page case uses eight bytes of text, enough to be misread as slots, so it is the
  // kind of the page that has to stop it. It gets the same message as a page that does not exist.
  for (const auto& [body, detail] : std::vector<std::pair<std::string, std::string>>{
           {P(99999) + P(0) + P(0) + "A_ERASE\n", "ページの取得に失敗"},
           {"PUSHGLOBALPAGE\n" + P(5000) + P(0) + "A_ERASE\n", "配列ページ番号の取得に失敗"},
           {V("n") + P(0) + "A_ERASE\n", "配列ページの取得に失敗しました"},
           // A string page is no variable page: its bytes are not slots.
           {"S_PUSH \"abcdefgh\"\n" + P(0) + P(0) + "A_ERASE\n", "ページの取得に失敗"}}) {
    SCOPED_TRACE(detail);
    OpsRun run(Program(body));
    ExpectError(run, "【 A_ERASE 】命令\n" + detail);
  }
}

TEST(ArrayInsert, InsertsAtTheClampedPosition) {
  struct Case {
    const char* label;
    std::string setup;
    int32_t position;
    IntList expected;
  };
  const std::string three = Ints("a", {1, 2, 3});
  // The position is clamped to 0 up to the element count: -5 becomes 0, and 100 becomes 3, which
  // appends. Without an allocation the position has no meaning, so even 42 gives an array of one
  // element.
  const std::vector<Case> cases = {
      {"front", three, 0, {9, 1, 2, 3}},
      {"middle", three, 2, {1, 2, 9, 3}},
      {"end", three, 3, {1, 2, 3, 9}},
      {"past the end appends", three, 100, {1, 2, 3, 9}},
      {"negative goes to the front", three, -5, {9, 1, 2, 3}},
      {"allocated empty", Ints("a", {1}) + V("a") + P(0) + "A_ERASE\nPOP\n", 7, {9}},
      {"unallocated ignores the position", "", 42, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A_INSERT is used without Into or POP, since unlike A_ERASE it leaves no result to remove.
    OpsRun run(Program(c.setup + V("a") + P(c.position) + P(9) + "A_INSERT\n"));
    ExpectClean(run);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
}

TEST(ArrayInsert, StringsStructsAndLocalArrays) {
  // A local array variable (owner: the function) as well as globals.
  const std::string functions =
      ".function fill void\n"
      ".local la array@string\n"
      "  PUSHLOCALPAGE\n  PUSH local:la\n  PUSH 0\n  S_PUSH \"loc\"\n  A_INSERT\n"
      "  PUSHGLOBALPAGE\n  PUSH global:r\n"
      "  PUSHLOCALPAGE\n  PUSH local:la\n  PUSH 1\n  A_NUMOF\n"
      "  ASSIGN\n  POP\n"
      "  RETURN\n";
  OpsRun run(Program(V("s") + P(0) + "S_PUSH \"b\"\nA_INSERT\n" + V("s") + P(0) +
                         "S_PUSH \"a\"\nA_INSERT\n" + V("p") + P(0) + NewP(5, 50) + "A_INSERT\n" +
                         V("p") + P(0) + NewP(6, 60) + "A_INSERT\n" + "CALLFUNC fill\n",
                     functions));
  ExpectClean(run);
  // Both texts were inserted at 0, "b" first, so the later "a" pushes it back. The structs follow
  // the same pattern: 6 went in after 5 and stands before it.
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(MemberOf(run, "p", kMemberK), (IntList{6, 5}));
  // The function counts its own array before it returns, and r brings out the 1, as the local
  // array can no longer be read from the heap by name afterwards.
  EXPECT_EQ(run.Int("r"), 1);
  // Strings: two elements and two struct names; the local array went with its call.
  EXPECT_EQ(run.LiveStringPages(), 2 + 2);
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 2);
}

TEST(ArrayInsert, RefusedInserts) {
  // The last case uses element 0 of the int array a as the variable. It holds 123456, which is no
  // array page, so the lookup of the page succeeds and the array behind the slot is what fails.
  for (const auto& [body, detail] : std::vector<std::pair<std::string, std::string>>{
           {P(99999) + P(0) + P(0) + P(1) + "A_INSERT\n", "ページの取得に失敗"},
           {V("n") + P(0) + P(1) + "A_INSERT\n", "配列ページの取得に失敗しました"},
           // An outer dimension holds its inner arrays; a value word is none of them.
           {Alloc("m2", {1, 1}) + V("m2") + P(0) + P(1) + "A_INSERT\n",
            "メモリサイズ変更に失敗しました"},
           // Strings and structs take the value page over: it must be one.
           {V("s") + P(0) + P(123456) + "A_INSERT\n",
            "挿入する値のページの取得に失敗しました\nPage = 123456"},
           {Ints("a", {123456}) + Arr("a") + P(0) + P(0) + P(1) + "A_INSERT\n",
            "配列ページの取得に失敗しました"}}) {
    SCOPED_TRACE(detail);
    OpsRun run(Program(body));
    ExpectError(run, "【 A_INSERT 】命令\n" + detail);
  }
}

TEST(ArrayReverse, ReversesElementWords) {
  struct Case {
    const char* label;
    std::string setup;
    std::optional<IntList> expected;
  };
  // The odd case has a middle element that must stay in place, the even case has none, and
  // together they would expose a loop that goes one step too far or stops too early.
  const std::vector<Case> cases = {
      {"odd", Ints("a", {1, 2, 3, 4, 5}), IntList{5, 4, 3, 2, 1}},
      {"even", Ints("a", {1, 2, 3, 4}), IntList{4, 3, 2, 1}},
      {"one", Ints("a", {1}), IntList{1}},
      {"unallocated", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(Program(c.setup + V("a") + "A_REVERSE\n"));
    ExpectClean(run);
    EXPECT_EQ(Words(run, "a"), c.expected);
  }
  OpsRun run(Program(Texts("s", {"x", "y", "z"}) + V("s") + "A_REVERSE\n"));
  ExpectClean(run);
  // Reading the texts back through the reversed slots shows that each slot still names a living
  // string page after the exchange.
  EXPECT_EQ(TextsOf(run, "s"), (std::vector<std::string>{"z", "y", "x"}));

  OpsRun failed(Program(V("n") + "A_REVERSE\n"));
  ExpectError(failed, "【 A_REVERSE 】命令\n配列ページの取得に失敗しました");
}

TEST(ArrayInstructions, ShortStackIsAnErrorNotARead) {
  // Nothing is pushed before the instruction, so even A_TEMP, which takes a single word, finds its
  // operand missing. As in the other refusals the script must stop, so after stays 0; the wording
  // of the error is not fixed here.
  for (const char* op :
       {"A_ALLOC", "A_REALLOC", "A_FREE", "A_NUMOF", "A_COPY", "A_FILL", "A_TEMP", "A_PUSHBACK",
        "A_POPBACK", "A_EMPTY", "A_ERASE", "A_INSERT", "A_REVERSE"}) {
    SCOPED_TRACE(op);
    OpsRun run(Program(std::string(op) + "\n"));
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_EQ(run.Int("after"), 0);
  }
}

}  // namespace
