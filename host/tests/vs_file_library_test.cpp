// The VSFile library: the variable-store file laid down byte by byte, reading records back in
// order (a wrong tag is consumed), the refused files, saving at Close, and a script round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "host/vs_file_library.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefFloat;
using brelvm::kTypeRefInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;

// Checks the VSFile store against real files in a temporary folder, comparing saved bytes with
// images laid down by hand and feeding such images back in. I32 and kHeader build those bytes,
// lowest byte first (123456 becomes 40 E2 01 00), so the layout is checked without the library's
// own writer. The fixture makes a fresh global object before each test and destroys it afterwards,
// while the folder still exists. The direct tests call that object; the last two go through the
// dispatch function, one of them from a script run in the VM.
std::string I32(uint32_t u) {
  return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}
// The explicit length 4 keeps the terminator of the magic, which is part of the file; with the
// version the header takes 8 bytes.
const std::string kHeader = std::string("VSF\0", 4) + I32(0);

// A NaN compares unequal even to itself, so floats that may be NaN are compared by their bits.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class VSFile : public ::testing::Test {
 protected:
  void SetUp() override { vsfile::CreateVSFile(); }
  void TearDown() override { vsfile::DestroyVSFile(); }
  vsfile::CVSFile& File() { return *vsfile::GetVSFile(); }
  std::string Path(const char* name) const { return dir_.engine() + "\\" + name; }

  testsupport::TempDir dir_;
};

TEST_F(VSFile, WritesTheRecordLayout) {
  ASSERT_TRUE(File().OpenWrite(Path("store.vsf")));
  // A byte record keeps the low 8 bits: 300 is 0x12C, so 0x2C is stored.
  EXPECT_TRUE(File().PutBool(300));
  EXPECT_TRUE(File().PutInt(-2));
  EXPECT_TRUE(File().PutFloat(1.5f));
  EXPECT_TRUE(File().PutString(ENGINE_TEXT("名前")));
  EXPECT_TRUE(File().PutString(""));
  EXPECT_EQ(dir_.ReadFile("store.vsf"), "");  // nothing on disk before Close
  ASSERT_TRUE(File().Close());
  EXPECT_FALSE(File().IsWriting());
  // Each record is a tag byte and its value. The last three bytes are the terminator of the first
  // text, then tag 3 and the lone terminator of the empty text.
  EXPECT_EQ(dir_.ReadFile("store.vsf"), kHeader + std::string("\x00\x2C", 2) + "\x01" +
                                            I32(0xFFFFFFFEu) + "\x02" + I32(0x3FC00000u) + "\x03" +
                                            ENGINE_TEXT("名前") + std::string("\0\x03\0", 3));
}

TEST_F(VSFile, ReadsHandLaidRecordsInOrder) {
  const uint32_t nan = 0x7FC00001u;
  // The byte record holds 0xFF to show that it comes back as 255 and not as -1.
  dir_.WriteFile("store.vsf", kHeader + std::string("\x00\xFF", 2) + "\x01" + I32(123456) + "\x02" +
                                  I32(nan) + "\x03" + ENGINE_TEXT("テキスト") +
                                  std::string(1, '\0'));
  ASSERT_TRUE(File().OpenRead(Path("store.vsf")));
  int32_t byte = 0, value = 0;
  float f = 0;
  std::string text;
  EXPECT_TRUE(File().GetBool(byte));
  EXPECT_EQ(byte, 255);
  EXPECT_TRUE(File().GetInt(value));
  EXPECT_EQ(value, 123456);
  EXPECT_TRUE(File().GetFloat(f));
  EXPECT_EQ(Bits(f), nan);
  EXPECT_TRUE(File().GetString(text));
  EXPECT_EQ(text, ENGINE_TEXT("テキスト"));
  EXPECT_FALSE(File().GetInt(value));  // end of the data
  // Writing while reading does nothing.
  EXPECT_FALSE(File().PutInt(1));
  EXPECT_TRUE(File().Close());
  // 30 bytes: magic, version, byte record, integer, float, then the text's tag, its four
  // double-byte characters and its terminator. The size is unchanged, so neither the refused
  // PutInt nor Close wrote to the file.
  EXPECT_EQ(dir_.ReadFile("store.vsf").size(), 4u + 4 + 2 + 5 + 5 + 1 + 8 + 1);
}

TEST_F(VSFile, AWrongTagIsConsumed) {
  // After the header come 01 01 00 00 00 01 07 00 00 00. GetFloat takes the first 01 and fails;
  // GetInt then takes the second 01 as its tag and 00 00 00 01 as its value, which is 0x01000000
  // lowest byte first.
  dir_.WriteFile("store.vsf", kHeader + "\x01" + I32(1) + "\x01" + I32(7));
  ASSERT_TRUE(File().OpenRead(Path("store.vsf")));
  float f = 9.5f;
  int32_t value = 55;
  EXPECT_FALSE(File().GetFloat(f));
  EXPECT_EQ(f, 9.5f);
  // The first byte of the integer's value (1) is read as the tag.
  EXPECT_TRUE(File().GetInt(value));
  EXPECT_EQ(value, 0x01000000);
  EXPECT_FALSE(File().GetInt(value));  // tag 7
  EXPECT_FALSE(File().GetInt(value));  // three bytes left: a short record
  EXPECT_EQ(value, 0x01000000);
}

// An empty file opens successfully yet leaves nothing to read, so IsReading is false in every
// case, whatever OpenRead answered. The other images fail at the magic or at the version.
TEST_F(VSFile, RefusedFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"wrong magic", std::string("VSQ\0", 4) + I32(0) + "\x01" + I32(1), false},
      {"wrong version", std::string("VSF\0", 4) + I32(1) + "\x01" + I32(1), false},
      {"short header", std::string("VSF\0\0", 5), false},
      {"no magic end", "VSF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("bad.vsf", c.bytes);
    EXPECT_EQ(File().OpenRead(Path("bad.vsf")), c.opens);
    EXPECT_FALSE(File().IsReading());
    // A Get that fails must leave the caller's variable alone, so 3 has to survive both calls.
    int32_t value = 3;
    EXPECT_FALSE(File().GetInt(value));
    EXPECT_FALSE(File().GetBool(value));
    EXPECT_EQ(value, 3);
  }
  EXPECT_FALSE(File().OpenRead(Path("missing.vsf")));
  int32_t value = 0;
  EXPECT_FALSE(File().GetInt(value));
  EXPECT_FALSE(File().PutInt(1));  // nothing is being written
}

TEST_F(VSFile, OpeningAgainSavesTheFileBeingWritten) {
  ASSERT_TRUE(File().OpenWrite(Path("first.vsf")));
  // Opening closes first, which saves first.vsf with no records: the header alone.
  ASSERT_TRUE(File().OpenWrite(Path("second.vsf")));
  EXPECT_EQ(dir_.ReadFile("first.vsf"), kHeader);
  EXPECT_TRUE(File().PutInt(5));
  // first.vsf is a valid store even without records, so this open succeeds, after second.vsf has
  // been saved.
  ASSERT_TRUE(File().OpenRead(Path("first.vsf")));
  EXPECT_EQ(dir_.ReadFile("second.vsf"), kHeader + "\x01" + I32(5));
  // Destroying the object saves a file being written.
  ASSERT_TRUE(File().OpenWrite(Path("third.vsf")));
  EXPECT_TRUE(File().PutBool(1));
  vsfile::CreateVSFile();
  EXPECT_EQ(dir_.ReadFile("third.vsf"), kHeader + std::string("\x00\x01", 2));
  EXPECT_FALSE(File().IsWriting());
}

TEST_F(VSFile, AFailedSaveKeepsTheFileOpenForAnotherTry) {
  // The folder does not exist yet, but OpenWrite still succeeds because it does not touch the
  // disk. The missing folder shows when Close tries to save.
  ASSERT_TRUE(File().OpenWrite(Path("later\\store.vsf")));
  EXPECT_TRUE(File().PutInt(9));
  EXPECT_FALSE(File().Close());
  EXPECT_TRUE(File().IsWriting());
  EXPECT_FALSE(File().OpenRead(Path("other.vsf")));  // the open closes first, and that fails
  // The failed saves left the image in memory, so this record follows the 9 and both reach the
  // disk once the folder is there.
  EXPECT_TRUE(File().PutInt(10));
  dir_.MakeFolder("later");
  EXPECT_TRUE(File().Close());
  EXPECT_EQ(dir_.ReadFile("later/store.vsf"), kHeader + "\x01" + I32(9) + "\x01" + I32(10));
}

TEST_F(VSFile, DispatchWithoutTheObjectOrWithAnUnknownNumber) {
  // A pattern that no bool result would produce, so a write to the result slot for an unknown
  // number would show.
  const uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
  uint64_t args[26] = {};
  uint64_t result = kSentinel;
  // The numbers run from 0 to 10, so 11 and -1 are the nearest ones outside the range.
  EXPECT_FALSE(VSFile_Dispatch(11, args, &result));
  EXPECT_FALSE(VSFile_Dispatch(-1, args, &result));
  EXPECT_EQ(result, kSentinel);
  vsfile::DestroyVSFile();
  // Close is a known number, so the dispatch still answers true without the object; the failure is
  // reported in the result slot as 0.
  EXPECT_TRUE(VSFile_Dispatch(2, args, &result));
  EXPECT_EQ(result, 0u);
}

TEST_F(VSFile, AScriptStoresAndReadsBackEveryKind) {
  const brelvm::testing::SavedBuiltinRegistration saved("VSFile");
  ASSERT_TRUE(RegisterVSFileLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("VSFile").GetBuiltinDispatch(), &VSFile_Dispatch);

  scriptasm::Program p;
  p.Library("VSFile")
      .Function("OpenWrite", kTypeBool, {{"name", kTypeString}})
      .Function("OpenRead", kTypeBool, {{"name", kTypeString}})
      .Function("Close", kTypeBool, {})
      .Function("PutBool", kTypeBool, {{"value", kTypeInt}})
      .Function("PutInt", kTypeBool, {{"value", kTypeInt}})
      .Function("PutFloat", kTypeBool, {{"value", kTypeFloat}})
      .Function("PutString", kTypeBool, {{"text", kTypeString}})
      .Function("GetBool", kTypeBool, {{"value", kTypeRefInt}})
      .Function("GetInt", kTypeBool, {{"value", kTypeRefInt}})
      .Function("GetFloat", kTypeBool, {{"value", kTypeRefFloat}})
      .Function("GetString", kTypeBool, {{"text", kTypeRefString}});
  p.Global("vBool", kTypeInt).Init(0);
  p.Global("vInt", kTypeInt).Init(0);
  p.Global("vFloat", kTypeFloat).Init(0.0f);
  p.Global("vString", kTypeString).Init("");
  // The start value 77 is neither true nor false, so a result global that was never assigned
  // cannot pass for a call's answer.
  for (int i = 0; i < 12; ++i) p.Global("r" + std::to_string(i), kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  int slot = 0;
  // Ends a call begun by result(): the target global and the arguments are already on the stack,
  // CALLHLL leaves the bool, ASSIGN stores it and POP drops what is left. The slot moves on here,
  // so result() and call() must alternate.
  auto call = [&](const char* function) {
    f.Emit("CALLHLL", "VSFile", function).Emit("ASSIGN").Emit("POP");
    ++slot;
  };
  auto result = [&]() -> auto& {
    return f.PushGlobal("r" + std::to_string(slot));
  };
  result().Emit("S_PUSH", Path("script.vsf"));
  call("OpenWrite");
  // 257 is 0x101; its low byte is 1, which is what vBool must hold at the end.
  result().Emit("PUSH", 257);
  call("PutBool");
  result().Emit("PUSH", -40000);
  call("PutInt");
  result().Emit("F_PUSH", 2.25f);
  call("PutFloat");
  result().Emit("S_PUSH", ENGINE_TEXT("保存"));
  call("PutString");
  // There is no Close before this: opening for reading saves the file being written, so the same
  // path can be read back at once.
  result().Emit("S_PUSH", Path("script.vsf"));
  call("OpenRead");
  result().PushGlobal("vBool");
  call("GetBool");
  result().PushGlobal("vInt");
  call("GetInt");
  result().PushGlobal("vFloat");
  call("GetFloat");
  result().PushGlobal("vString").Emit("REF");
  call("GetString");
  // This read fails, and vString must keep the text from the read before it.
  result().PushGlobal("vString").Emit("REF");
  call("GetString");  // past the end
  result();
  call("Close");
  f.Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  // The lone 0 is slot 10, the GetString past the end; slot 11 is the Close after it.
  const std::vector<int32_t> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(vm.Int("r" + std::to_string(i)), expected[size_t(i)]) << i;
  EXPECT_EQ(vm.Int("vBool"), 1);
  EXPECT_EQ(vm.Int("vInt"), -40000);
  EXPECT_EQ(vm.Float("vFloat"), 2.25f);
  EXPECT_EQ(vm.String("vString"), ENGINE_TEXT("保存"));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
}

}  // namespace
}  // namespace tarn
