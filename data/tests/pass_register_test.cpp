// The pass registers: the exact bytes written after every change, reading files laid down by
// hand, damaged files that must not be overwritten, renaming a loaded register, the save-folder
// rule for file names, and the PassRegister library driven by assembled scripts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/pass_register.h"
#include "data/pass_register_library.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "tests/support/le_bytes.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace passregister {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeString;
using Bytes = std::vector<uint8_t>;

using ByteList = testsupport::LeBytes;

// Gives the packed stream alone, so a test can put its own header in front of it, with sizes that
// are right or deliberately wrong.
Bytes Deflate(const Bytes& stream) {
  return testsupport::DeflateBest(stream);
}

// Wraps an inner image as a whole register file. The cases that spell the header out show the
// layout: the magic with its NUL, a zero word, the unpacked size, the packed size, then the packed
// stream.
Bytes PsrFile(const Bytes& inner) {
  return testsupport::PackedStoreFile("PSR", inner);
}

// The inner image of a register holding these values (given in file order).
Bytes Inner(const std::vector<int32_t>& numbers, const std::vector<std::string>& texts) {
  // Nothing is sorted here, so callers must list values in the order the register is expected to
  // write them. Inner({-1, 5}, {"b"}) gives the words 2, 0xFFFFFFFF, 5 and 1, then "b" with its
  // NUL.
  ByteList list;
  list.U32(uint32_t(numbers.size()));
  for (int32_t n : numbers) list.U32(uint32_t(n));
  list.U32(uint32_t(texts.size()));
  for (const std::string& t : texts) list.Text(t);
  return list.bytes;
}

// Built from iterators so that zero bytes survive; a C-string conversion would stop at the NUL
// right after the magic.
std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The notice expected when a register without a file name is asked to do something; it says that a
// function was called with no file name registered.
const std::string kMissingName = "ファイル名が登録されていない状態で機能が呼び出されました";

// Each test gets its own harness folder with SaveData already in it. The folder has to be made
// here because a register does not create missing folders.
class PassRegisters : public ::testing::Test {
 protected:
  void SetUp() override { vm_.dir().MakeFolder("SaveData"); }
  void WriteFile(const std::string& name, const Bytes& bytes) {
    vm_.dir().WriteFile("SaveData/" + name, AsText(bytes));
  }
  std::string ReadFile(const std::string& name) { return vm_.dir().ReadFile("SaveData/" + name); }

  brelvm::testing::VMHarness vm_;
};

TEST_F(PassRegisters, EveryChangeWritesTheExactBytesAndNoChangeWritesNothing) {
  CPassRegister reg;
  ASSERT_TRUE(reg.SetFileName("pass.psr"));
  EXPECT_EQ(reg.GetFilePath(), vm_.dir().engine() + "\\SaveData\\pass.psr");
  const std::string kana = common::TextFromUtf8("あ");  // bytes above every ASCII letter
  // The steps share one register, so each expected image is the whole file after all the changes
  // so far, and reordering steps breaks the later ones. The lambdas capture reg and kana by
  // reference, so both must outlive the list.
  struct Step {
    const char* what;
    std::function<bool()> change;
    Bytes expected;  // empty: nothing may be written
  };
  // Numbers sort as signed: -1 comes before 5, though as unsigned 0xFFFFFFFF it would come after.
  // Texts sort by unsigned byte, a prefix first: "a", "ab", "b", then kana, which signed chars
  // would put at the front.
  const std::vector<Step> steps = {
      {"add 5", [&] { return reg.AddNumber(5); }, PsrFile(Inner({5}, {}))},
      {"add -1 (signed order)", [&] { return reg.AddNumber(-1); }, PsrFile(Inner({-1, 5}, {}))},
      {"add 5 again", [&] { return reg.AddNumber(5); }, {}},
      {"add kana", [&] { return reg.AddString(kana); }, PsrFile(Inner({-1, 5}, {kana}))},
      {"add b", [&] { return reg.AddString("b"); }, PsrFile(Inner({-1, 5}, {"b", kana}))},
      {"add ab", [&] { return reg.AddString("ab"); }, PsrFile(Inner({-1, 5}, {"ab", "b", kana}))},
      {"add a (a prefix first)", [&] { return reg.AddString("a"); },
       PsrFile(Inner({-1, 5}, {"a", "ab", "b", kana}))},
      {"add b again", [&] { return reg.AddString("b"); }, {}},
      {"remove absent 9", [&] { return reg.RemoveNumber(9); }, {}},
      {"remove absent c", [&] { return reg.RemoveString("c"); }, {}},
      {"remove 5", [&] { return reg.RemoveNumber(5); },
       PsrFile(Inner({-1}, {"a", "ab", "b", kana}))},
      {"remove ab", [&] { return reg.RemoveString("ab"); }, PsrFile(Inner({-1}, {"a", "b", kana}))},
      {"clear", [&] { return reg.Clear(); }, PsrFile(Inner({}, {}))},
      {"clear when empty", [&] { return reg.Clear(); }, {}},
  };
  for (const Step& step : steps) {
    // Before the first step the register is not loaded yet. A sentinel there would be read as a
    // damaged file and the first add refused, hence the check on IsLoaded.
    SCOPED_TRACE(step.what);
    // A sentinel in place of the file shows whether the step wrote (the register is loaded and
    // never reads the file again).
    if (reg.IsLoaded()) vm_.dir().WriteFile("SaveData/pass.psr", "sentinel");
    // Adding a value already present, removing an absent one and clearing an empty register all
    // count as success, although they write nothing.
    EXPECT_TRUE(step.change());
    // An empty expectation can stand for "no write" because even a cleared register writes a file
    // with a header and two zero counts.
    EXPECT_EQ(ReadFile("pass.psr"), step.expected.empty() ? "sentinel" : AsText(step.expected));
  }
  EXPECT_FALSE(reg.HasString("a"));
  EXPECT_FALSE(reg.HasNumber(-1));
  ASSERT_TRUE(reg.AddString("a"));
  EXPECT_TRUE(reg.HasString("a"));
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(PassRegisters, ReadsFilesLaidDownByHand) {
  // Unpacks to the numbers 7, -2, 7 and the texts "z", "a"; loading must sort them and drop the
  // duplicate, giving {-2, 7} and {"a", "z"}.
  const Bytes inner = ByteList()
                          .U32(3)
                          .U32(7)
                          .U32(uint32_t(-2))
                          .U32(7)  // unsorted, a duplicate
                          .U32(2)
                          .Text("z")
                          .Text("a")
                          .bytes;
  const Bytes packed = Deflate(inner);
  struct Case {
    const char* name;
    Bytes file;
    std::set<int32_t> numbers;
    std::set<std::string> texts;
  };
  // A zero in either size field means an empty register, even when the other size says 9 and no
  // stream follows. Counts are signed: -1 and -4 read as no entries, unlike a positive count that
  // runs past the end, which is refused as damage.
  const std::vector<Case> cases = {
      {"whole file", PsrFile(inner), {-2, 7}, {"a", "z"}},
      {"bytes after the packed stream",
       ByteList()
           .Text("PSR")
           .U32(0)
           .U32(uint32_t(inner.size()))
           .U32(uint32_t(packed.size()))
           .Raw(packed)
           .Text("tail")
           .bytes,
       {-2, 7},
       {"a", "z"}},
      {"zero bytes", {}, {}, {}},
      {"unpacked size 0", ByteList().Text("PSR").U32(0).U32(0).U32(9).bytes, {}, {}},
      {"packed size 0", ByteList().Text("PSR").U32(0).U32(9).U32(0).bytes, {}, {}},
      {"negative counts", PsrFile(ByteList().U32(uint32_t(-1)).U32(uint32_t(-4)).bytes), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the same path, so each needs a fresh register: a loaded one would not read
    // the file again.
    WriteFile("hand.psr", c.file);
    CPassRegister reg;
    reg.SetFileName("hand.psr");
    ASSERT_TRUE(reg.EnsureLoaded());
    EXPECT_TRUE(reg.IsLoaded());
    EXPECT_EQ(reg.GetNumbers(), c.numbers);
    EXPECT_EQ(reg.GetStrings(), c.texts);
  }
  // Nothing at the path, or a folder in its place: an empty register.
  for (const char* name : {"absent.psr", "folder.psr"}) {
    if (std::string(name) == "folder.psr") vm_.dir().MakeFolder("SaveData/folder.psr");
    CPassRegister reg;
    reg.SetFileName(name);
    EXPECT_FALSE(reg.HasNumber(0));
    // HasNumber also gives false when loading fails, so IsLoaded is what tells an empty register
    // from a refused one.
    EXPECT_TRUE(reg.IsLoaded());
  }
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(PassRegisters, ADamagedFileIsRefusedQuietlyAndNeverOverwritten) {
  const Bytes inner = Inner({1, 2}, {"x"});
  const Bytes packed = Deflate(inner);
  Bytes flipped = packed;
  // XOR with 0x55 flips four bits, so the middle byte is sure to change while the length, and with
  // it the header's packed size, stays right.
  flipped[packed.size() / 2] ^= 0x55;
  const uint32_t u = uint32_t(inner.size());
  const uint32_t p = uint32_t(packed.size());
  // Lets a case spoil one header field and keep the others correct, so a refusal can be traced to
  // that field.
  auto header = [](const char* magic, uint32_t second, uint32_t unpacked, uint32_t packedSize) {
    return ByteList().Text(magic).U32(second).U32(unpacked).U32(packedSize);
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  // The inner image is 18 bytes (4 + 8 + 4 + 2), so the stated sizes 19 and 17 each miss by one
  // and both must be refused. In the last three cases the header and stream are sound and the
  // contents run out: three numbers promised but two present, no text count, and a text that never
  // ends.
  const std::vector<Case> cases = {
      {"second field 1", header("PSR", 1, u, p).Raw(packed).bytes},
      {"wrong magic", header("CSD", 0, u, p).Raw(packed).bytes},
      {"magic without NUL", {'P', 'S', 'R'}},
      {"header cut short", ByteList().Text("PSR").U32(0).U32(u).bytes},
      {"packed bytes past the end", header("PSR", 0, u, p + 1).Raw(packed).bytes},
      {"stated size too large", header("PSR", 0, u + 1, p).Raw(packed).bytes},
      {"stated size too small", header("PSR", 0, u - 1, p).Raw(packed).bytes},
      {"impossible size", header("PSR", 0, 0xFFFFFFF0u, p).Raw(packed).bytes},
      {"damaged stream", header("PSR", 0, u, p).Raw(flipped).bytes},
      {"number count past the end", PsrFile(ByteList().U32(3).U32(1).U32(2).bytes)},
      {"no string count", PsrFile(ByteList().U32(1).U32(1).bytes)},
      {"text without NUL", PsrFile(ByteList().U32(0).U32(1).Raw({'a', 'b'}).bytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("bad.psr", c.file);
    CPassRegister reg;
    reg.SetFileName("bad.psr");
    // Each change must load the file first, and a failed load makes it return false before
    // anything is written.
    EXPECT_FALSE(reg.AddNumber(3));
    EXPECT_FALSE(reg.AddString("y"));
    EXPECT_FALSE(reg.RemoveNumber(1));
    EXPECT_FALSE(reg.RemoveString("x"));
    EXPECT_FALSE(reg.Clear());
    EXPECT_FALSE(reg.HasNumber(1));
    EXPECT_FALSE(reg.HasString("x"));
    // A failed load leaves the register unloaded, so each later operation tries the file again.
    // That is why the mended file below is picked up without setting the name anew.
    EXPECT_FALSE(reg.IsLoaded());
    EXPECT_TRUE(reg.GetNumbers().empty());
    EXPECT_TRUE(reg.GetStrings().empty());
    EXPECT_EQ(ReadFile("bad.psr"), AsText(c.file));
    // Mended on disk, the same register reads it at its next operation.
    WriteFile("bad.psr", PsrFile(inner));
    EXPECT_TRUE(reg.HasString("x"));
  }
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(PassRegisters, ANewNameReadsTheNewFileBeforeTheNextChange) {
  WriteFile("a.psr", PsrFile(Inner({1}, {"from a"})));
  WriteFile("b.psr", PsrFile(Inner({2}, {"from b"})));
  CPassRegister reg;
  reg.SetFileName("a.psr");
  ASSERT_TRUE(reg.HasNumber(1));

  ASSERT_TRUE(reg.SetFileName("b.psr"));
  // Setting a different name drops the loaded sets but reads nothing yet; GetNumbers does not
  // trigger a load either, so it shows an empty set.
  EXPECT_FALSE(reg.IsLoaded());
  EXPECT_TRUE(reg.GetNumbers().empty());
  ASSERT_TRUE(reg.AddNumber(3));
  // Adding 3 first loads {2} and "from b" from the new file. Without that load the write would
  // leave only 3 and lose the rest.
  EXPECT_EQ(ReadFile("b.psr"), AsText(PsrFile(Inner({2, 3}, {"from b"}))));
  EXPECT_EQ(ReadFile("a.psr"), AsText(PsrFile(Inner({1}, {"from a"}))));
  EXPECT_FALSE(reg.HasNumber(1));

  // Back to the first file: read again, and the second keeps its own contents.
  ASSERT_TRUE(reg.SetFileName("a.psr"));
  EXPECT_TRUE(reg.HasString("from a"));
  EXPECT_FALSE(reg.HasNumber(3));

  // The same name again keeps the loaded sets as they are.
  ASSERT_TRUE(reg.SetFileName("a.psr"));
  EXPECT_TRUE(reg.IsLoaded());

  // A damaged new file: the old file stays as it was and the register refuses every change.
  WriteFile("c.psr", ByteList().Text("PSR").U32(1).U32(4).U32(4).bytes);
  // The name itself is acceptable, so this succeeds; the damage, a second header field of 1, is
  // found only when the next operation loads the file.
  ASSERT_TRUE(reg.SetFileName("c.psr"));
  EXPECT_FALSE(reg.AddNumber(9));
  EXPECT_EQ(ReadFile("a.psr"), AsText(PsrFile(Inner({1}, {"from a"}))));
}

TEST_F(PassRegisters, AnUnnamedRegisterShowsTheMissingNameNoticeEveryTime) {
  CPassRegister reg;
  EXPECT_FALSE(reg.AddNumber(1));
  EXPECT_FALSE(reg.HasString("a"));
  EXPECT_FALSE(reg.IsLoaded());
  // One notice for each of the two operations; IsLoaded adds none.
  EXPECT_EQ(vm_.Notices(), (std::vector<std::string>{kMissingName, kMissingName}));
}

TEST_F(PassRegisters, FileNamesMustStayInsideTheSaveFolder) {
  WriteFile("good.psr", PsrFile(Inner({4}, {})));
  // Covers climbing out directly or after entering a folder, both slash styles, rooted paths,
  // drive letters with and without a slash, and "sub\\..", which resolves to the save folder
  // itself rather than a file in it.
  const std::vector<std::string> refused = {
      "..\\pass.psr",  "x\\..\\..\\pass.psr", "../pass.psr", "\\pass.psr",
      "/tmp/pass.psr", "Z:\\tmp\\pass.psr",   "c:pass.psr",  "sub\\.."};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    CPassRegister reg;
    reg.SetFileName("good.psr");
    // Loading a good file first shows that a refused name also drops the old name and sets. If the
    // old name stayed, the AddNumber below would write 5 into good.psr.
    ASSERT_TRUE(reg.HasNumber(4));
    EXPECT_FALSE(reg.SetFileName(name));
    EXPECT_EQ(reg.GetFileName(), "");
    EXPECT_FALSE(reg.IsLoaded());
    EXPECT_FALSE(reg.AddNumber(5));  // the missing-name notice; nothing written anywhere
  }
  EXPECT_EQ(ReadFile("good.psr"), AsText(PsrFile(Inner({4}, {}))));
  // This is where "..\\pass.psr" would have landed, one level above the save folder.
  EXPECT_EQ(vm_.dir().ReadFile("pass.psr"), "");
  // One notice per refused name, raised by the AddNumber; SetFileName reports a refusal only
  // through its return value.
  EXPECT_EQ(vm_.Notices(), std::vector<std::string>(refused.size(), kMissingName));
}

TEST_F(PassRegisters, AnUnwritableFileShowsTheWriteNoticeAndKeepsTheChangeInMemory) {
  CPassRegister reg;
  reg.SetFileName("no_such_folder\\pass.psr");  // no folder is made for a register
  // A missing path loads as an empty register, so the false comes from the failed write and not
  // from loading. The number stays in the set all the same.
  EXPECT_FALSE(reg.AddNumber(1));
  EXPECT_TRUE(reg.HasNumber(1));
  const std::string path = vm_.dir().engine() + "\\SaveData\\no_such_folder\\pass.psr";
  EXPECT_EQ(vm_.Errors(), (std::vector<std::string>{"セーブファイル【 " + common::TextToUtf8(path) +
                                                    " 】\nの保存に失敗しました"}));
}

TEST_F(PassRegisters, WithoutASaveFolderEveryOperationFailsQuietly) {
  // With this interface reported missing the register has no save folder to build on, so its path
  // is empty and its operations fail.
  vm_.host().missing.push_back(IID_ITarnIni2);
  CPassRegister reg;
  reg.SetFileName("pass.psr");
  EXPECT_EQ(reg.GetFilePath(), "");
  EXPECT_FALSE(reg.AddNumber(1));
  // The register does have a name, so the missing-name notice would be wrong here.
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(PassRegisters, TheManagerMakesRegistersOnFirstUseAndIsReplacedWithoutSaving) {
  ASSERT_TRUE(CreateManager());
  CManager* manager = GetManager();
  ASSERT_NE(manager, nullptr);
  // FindRegister only looks; GetRegister makes the register on first use and returns the same
  // pointer afterwards.
  EXPECT_EQ(manager->FindRegister(3), nullptr);
  CPassRegister* reg = manager->GetRegister(3);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(manager->GetRegister(3), reg);
  EXPECT_EQ(manager->GetRegisterCount(), 1u);
  reg->SetFileName("kept.psr");
  ASSERT_TRUE(reg->AddNumber(8));
  // The new manager starts with no registers. The pointer reg belongs to the replaced one and must
  // not be used from here on.
  ASSERT_TRUE(CreateManager());
  EXPECT_EQ(GetManager()->GetRegisterCount(), 0u);
  DestroyManager();
  EXPECT_EQ(GetManager(), nullptr);
  // These bytes were written by AddNumber itself; replacing and destroying the manager leaves them
  // alone.
  EXPECT_EQ(ReadFile("kept.psr"), AsText(PsrFile(Inner({8}, {}))));
}

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

TEST(PassRegisterDispatch, KnownNumbersAreTakenAsUnsigned) {
  constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
  ASSERT_TRUE(CreateManager());
  // 8 is the first number past the eight functions, 0 to 7. The other two are negative as int32_t
  // but huge as unsigned, so a signed test against the upper bound alone would let them through.
  for (int32_t unknown : {8, -1, int32_t(0x80000000)}) {
    uint64_t args[2] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(PassRegister_Dispatch(unknown, args, &result));
    // For an unknown number the result slot must stay untouched, which the sentinel shows.
    EXPECT_EQ(result, kSentinel);
  }
  EXPECT_EQ(GetManager()->GetRegisterCount(), 0u);
  // Without a manager every known function gives 0.
  DestroyManager();
  Text name("x.psr");
  uint64_t args[2] = {hll::FromInt(1), hll::FromPointer(&name)};
  uint64_t result = kSentinel;
  // True means that the function number was known, not that the operation worked; the outcome is
  // in result, here 0 for want of a manager.
  EXPECT_TRUE(PassRegister_Dispatch(0, args, &result));
  EXPECT_EQ(result, 0u);
}

TEST(PassRegisterDispatch, IsRegisteredAsTheBuiltinLibrary) {
  const brelvm::testing::SavedBuiltinRegistration saved("PassRegister");
  EXPECT_TRUE(RegisterPassRegisterLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("PassRegister").GetBuiltinDispatch(), &PassRegister_Dispatch);
}

// The manager is global, so it is made before and destroyed after each test to keep registers from
// carrying over. The member saved_ is constructed before SetUp registers the library and, being
// declared last, is destroyed before vm_.
class PassRegisterScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterPassRegisterLibrary());
    ASSERT_TRUE(CreateManager());
    vm_.dir().MakeFolder("SaveData");
  }
  void TearDown() override { DestroyManager(); }

  brelvm::testing::VMHarness vm_;
  brelvm::testing::SavedBuiltinRegistration saved_{"PassRegister"};
};

TEST_F(PassRegisterScript, ScriptsDriveEveryFunctionOfTwoRegisters) {
  vm_.dir().WriteFile("SaveData/old.psr", AsText(PsrFile(Inner({10}, {"seen"}))));
  scriptasm::Program p;
  p.Library("PassRegister")
      .Function("SetFileName", kTypeBool, {{"reg", kTypeInt}, {"name", kTypeString}})
      .Function("AddNumber", kTypeBool, {{"reg", kTypeInt}, {"n", kTypeInt}})
      .Function("AddString", kTypeBool, {{"reg", kTypeInt}, {"s", kTypeString}})
      .Function("RemoveNumber", kTypeBool, {{"reg", kTypeInt}, {"n", kTypeInt}})
      .Function("RemoveString", kTypeBool, {{"reg", kTypeInt}, {"s", kTypeString}})
      .Function("Clear", kTypeBool, {{"reg", kTypeInt}})
      .Function("ExistsNumber", kTypeBool, {{"reg", kTypeInt}, {"n", kTypeInt}})
      .Function("ExistsString", kTypeBool, {{"reg", kTypeInt}, {"s", kTypeString}});
  struct Call {
    const char* global;
    const char* function;
    int32_t reg;
    const char* text;  // null: the int argument
    int32_t number;
    int32_t expected;
  };
  // All calls run in this order in one program, so later rows depend on earlier ones. Register 2
  // goes from {10} and "seen" to {-3, 10}, loses "seen", ignores the absent 77, then loses 10 and
  // ends as {-3} with no texts.
  const std::vector<Call> calls = {
      {"unnamed", "ExistsNumber", 99, nullptr, 1, 0},  // a new register without a name
      {"name1", "SetFileName", 1, "new.psr", 0, 1},
      {"name2", "SetFileName", 2, "old.psr", 0, 1},
      {"escape", "SetFileName", 3, "..\\escape.psr", 0, 0},
      {"add1", "AddNumber", 1, nullptr, 42, 1},
      {"add1s", "AddString", 1, "clear", 0, 1},
      {"has2", "ExistsNumber", 2, nullptr, 10, 1},
      {"hasSeen", "ExistsString", 2, "seen", 0, 1},
      {"add2", "AddNumber", 2, nullptr, -3, 1},
      {"remove2", "RemoveString", 2, "seen", 0, 1},
      {"removeAbsent", "RemoveNumber", 2, nullptr, 77, 1},
      {"remove2n", "RemoveNumber", 2, nullptr, 10, 1},
      {"clear1", "Clear", 1, nullptr, 0, 1},
      {"has1", "ExistsNumber", 1, nullptr, 42, 0},
  };
  // 77 is neither 0 nor 1, so a global whose call never stored a result cannot pass for a bool.
  for (const Call& c : calls) p.Global(c.global, kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  for (const Call& c : calls) {
    // The target global goes on the stack before the arguments, so that ASSIGN finds it beneath
    // the call's result; POP then drops what ASSIGN leaves.
    f.PushGlobal(c.global).Emit("PUSH", c.reg);
    // Every function but Clear takes a second argument, a text or an int; pushing one for Clear
    // would leave an extra value on the stack.
    if (c.text != nullptr) {
      f.Emit("S_PUSH", c.text);
    } else if (std::string(c.function) != "Clear") {
      f.Emit("PUSH", c.number);
    }
    f.Emit("CALLHLL", "PassRegister", c.function).Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  ASSERT_TRUE(vm_.Run(p));
  for (const Call& c : calls) EXPECT_EQ(vm_.Int(c.global), c.expected) << c.global;
  EXPECT_EQ(vm_.dir().ReadFile("SaveData/new.psr"), AsText(PsrFile(Inner({}, {}))));
  EXPECT_EQ(vm_.dir().ReadFile("SaveData/old.psr"), AsText(PsrFile(Inner({-3}, {}))));
  EXPECT_EQ(vm_.dir().ReadFile("escape.psr"), "");
  // The single missing-name notice comes from unnamed register 99; the refused escape name adds
  // none. The last entry is the message that main has finished.
  EXPECT_EQ(vm_.Errors(), (std::vector<std::string>{kMissingName, "main関数の処理が終わりました"}));
}

}  // namespace
}  // namespace passregister
