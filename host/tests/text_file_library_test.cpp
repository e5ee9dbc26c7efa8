// The TextFile library: the exact bytes of written files (CR LF pairs made from lone line feeds,
// across pieces too, double-byte characters untouched), the writer's life, and reading a file
// back unchanged, directly and from a script.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "host/text_file_library.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// A value that is neither 0 nor 1, so a result slot the dispatcher never wrote cannot pass for a
// returned false or true.
constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;

class TextFile : public ::testing::Test {
 protected:
  // The writer outlives a single dispatcher call and the fixture does not own it. Destroying it
  // here keeps a test stopped by a failed ASSERT from leaving an open file to the next one, and it
  // happens before dir_ is destroyed.
  void TearDown() override { textfile::DestroyTextFileWriter(); }

  // Calls the dispatcher directly by function number: 0 begins a file, 1 ends it, 2 writes a
  // piece, 3 loads a file into second. Slot 0 gets a text even where the function needs none, and
  // the slots after the second stay zero.
  uint64_t Call(int32_t function, const std::string& first = {}, IString* second = nullptr) {
    Text text(first);
    uint64_t args[26] = {hll::FromPointer(&text), hll::FromPointer(second)};
    uint64_t result = kSentinel;
    EXPECT_TRUE(TextFile_Dispatch(function, args, &result));
    return result;
  }
  std::string Path(const char* name) const { return dir_.engine() + "\\" + name; }

  testsupport::TempDir dir_;
};

TEST_F(TextFile, LineFeedsBecomePairsAcrossPieces) {
  const std::string dbcsWithLineFeedTrail = std::string("\x81\x0A", 2);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string bytes;
  };
  // Pieces are written one call at a time, so the writer must remember how the last one ended.
  // After "x\r" a leading "\n" completes the pair and gains nothing. A 0D that is the second half
  // of a character does not count as a carriage return: 81 0D then 0A gives 81 0D 0D 0A. A lead
  // byte at the end of a piece does not claim the next piece's line feed either.
  const std::vector<Case> cases = {
      {"lone line feed", {"a\nb"}, "a\r\nb"},
      {"pair kept", {"a\r\nb"}, "a\r\nb"},
      {"lone carriage return", {"a\rb"}, "a\rb"},
      {"pair split over two pieces", {"x\r", "\ny"}, "x\r\ny"},
      {"line feed after an ended piece", {"x", "\ny"}, "x\r\ny"},
      {"two line feeds", {"\n\n"}, "\r\n\r\n"},
      {"double-byte trail 10", {dbcsWithLineFeedTrail + "\n"}, dbcsWithLineFeedTrail + "\r\n"},
      {"double-byte trail 13", {std::string("\x81\x0D", 2), "\n"}, std::string("\x81\x0D\r\n", 4)},
      {"lead byte last", {"a\x81", "\n"}, "a\x81\r\n"},
      {"engine text", {ENGINE_TEXT("テキスト\n")}, ENGINE_TEXT("テキスト\r\n")},
      {"empty piece", {"", "z"}, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case begins the same name again, so bytes left over from the case before would show up
    // in the comparison.
    ASSERT_EQ(Call(0, Path("out.txt")), 1u);
    for (const std::string& piece : c.pieces) EXPECT_EQ(Call(2, piece), 1u);
    ASSERT_EQ(Call(1), 1u);
    EXPECT_FALSE(textfile::HasTextFileWriter());
    EXPECT_EQ(dir_.ReadFile("out.txt"), c.bytes);
  }
}

TEST_F(TextFile, TheWriterLivesFromBeginWriteToEndWrite) {
  EXPECT_EQ(Call(2, "early"), 0u);  // no writer yet
  EXPECT_EQ(Call(1), 1u);           // EndWrite without a writer
  dir_.WriteFile("old.txt", "previous contents");
  ASSERT_EQ(Call(0, Path("old.txt")), 1u);
  // The trailing carriage return is bait for the next file: if it were remembered there,
  // "\nsecond" would be stored without its own carriage return.
  EXPECT_EQ(Call(2, "first\r"), 1u);
  // Nothing shows before the file is closed; it is then replaced whole.
  EXPECT_EQ(dir_.ReadFile("old.txt"), "previous contents");
  ASSERT_EQ(Call(0, Path("second.txt")), 1u);  // closes the first, forgets the CR
  EXPECT_EQ(Call(2, "\nsecond"), 1u);
  EXPECT_EQ(dir_.ReadFile("old.txt"), "first\r");
  // A name that cannot be created leaves a writer without a file.
  EXPECT_EQ(Call(0, Path("missing\\x.txt")), 0u);
  // The failed BeginWrite still closed second.txt, which is why its contents can be read below
  // before EndWrite.
  EXPECT_TRUE(textfile::HasTextFileWriter());
  EXPECT_EQ(Call(2, "lost"), 0u);
  EXPECT_EQ(dir_.ReadFile("second.txt"), "\r\nsecond");
  EXPECT_EQ(Call(1), 1u);
  EXPECT_FALSE(textfile::HasTextFileWriter());

  // Destroying the writer (reset, end of the program) closes a file left open.
  ASSERT_EQ(Call(0, Path("left.txt")), 1u);
  EXPECT_EQ(Call(2, "kept"), 1u);
  EXPECT_TRUE(textfile::DestroyTextFileWriter());
  // Returns 0 because no writer is left, so "more" cannot reach the closed file.
  EXPECT_EQ(Call(2, "more"), 0u);
  EXPECT_EQ(dir_.ReadFile("left.txt"), "kept");
}

TEST_F(TextFile, LoadTextGivesTheBytesBackUnchanged) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // The explicit length 5 keeps the bytes behind the NUL in the stored file; loading then yields
  // only "ab".
  const std::vector<Case> cases = {
      {"line ends as stored", "a\r\nb\nc\r", "a\r\nb\nc\r"},
      {"empty", "", ""},
      {"engine text", ENGINE_TEXT("日本語\r\n"), ENGINE_TEXT("日本語\r\n")},
      {"ends at a NUL", std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("in.txt", c.bytes);
    // Starts non-empty so that loading the empty file has to clear it, and so that a failed load
    // below can be seen to leave it alone.
    Text out("previous");
    EXPECT_EQ(Call(3, Path("in.txt"), &out), 1u);
    EXPECT_EQ(out.str(), c.text);
  }
  dir_.MakeFolder("folder");
  for (const char* name : {"missing.txt", "folder"}) {
    Text out("previous");
    EXPECT_EQ(Call(3, Path(name), &out), 0u) << name;
    EXPECT_EQ(out.str(), "previous");
  }
}

TEST_F(TextFile, UnknownNumbersReturnFalse) {
  // The numbers just outside the valid range 0 to 3.
  for (int32_t unknown : {4, -1}) {
    uint64_t args[26] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(TextFile_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST_F(TextFile, AScriptWritesAndReadsAFile) {
  const brelvm::testing::SavedBuiltinRegistration saved("TextFile");
  ASSERT_TRUE(RegisterTextFileLibrary());
  // The library found by name must lead to the same function the other tests call directly.
  EXPECT_EQ(hllbinder::CHLLBinder("TextFile").GetBuiltinDispatch(), &TextFile_Dispatch);

  scriptasm::Program p;
  // Declared in the order of the function numbers that Call uses, BeginWrite as 0 through LoadText
  // as 3.
  p.Library("TextFile")
      .Function("BeginWrite", kTypeBool, {{"name", kTypeString}})
      .Function("EndWrite", kTypeBool, {})
      .Function("WriteText", kTypeBool, {{"text", kTypeString}})
      .Function("LoadText", kTypeBool, {{"name", kTypeString}, {"text", kTypeRefString}});
  for (const char* name : {"rBegin", "rWrite1", "rWrite2", "rEnd", "rLoad"}) {
    // 77 is neither true nor false, so reading 1 at the end proves the call's result was assigned.
    p.Global(name, kTypeInt).Init(77);
  }
  p.Global("loaded", brelvm::kTypeString).Init("kept");
  auto& f = p.Function("main", kTypeInt);
  // The target global must be pushed before the arguments: the call consumes those and leaves its
  // result above the target, ASSIGN stores it, and POP drops the value left over.
  auto call = [&f](const char* function) {
    f.Emit("CALLHLL", "TextFile", function).Emit("ASSIGN").Emit("POP");
  };
  f.PushGlobal("rBegin").Emit("S_PUSH", Path("script.txt"));
  call("BeginWrite");
  // The pair is split over two script calls, so the carriage return here and the line feed opening
  // the next piece must stay one pair.
  f.PushGlobal("rWrite1").Emit("S_PUSH", ENGINE_TEXT("一行目\r"));
  call("WriteText");
  f.PushGlobal("rWrite2").Emit("S_PUSH", "\nline 2\n");
  call("WriteText");
  f.PushGlobal("rEnd");
  call("EndWrite");
  f.PushGlobal("rLoad").Emit("S_PUSH", Path("script.txt")).PushGlobal("loaded").Emit("REF");
  call("LoadText");
  f.Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  for (const char* name : {"rBegin", "rWrite1", "rWrite2", "rEnd", "rLoad"}) {
    EXPECT_EQ(vm.Int(name), 1) << name;
  }
  const std::string expected = ENGINE_TEXT("一行目\r\nline 2\r\n");
  EXPECT_EQ(dir_.ReadFile("script.txt"), expected);
  EXPECT_EQ(vm.String("loaded"), expected);
  // The whole list is compared, so any message besides the one reported when main ends fails the
  // test.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
}

}  // namespace
}  // namespace tarn
