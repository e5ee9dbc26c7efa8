// The common system data store: the exact bytes of its file, reading files laid down by hand,
// a damaged file that must not cost the good set, the save-folder rule for file names, and the
// CommonSystemData library driven by assembled scripts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/common_system_data.h"
#include "data/common_system_data_library.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "tests/support/le_bytes.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace commonsystemdata {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefBool;
using brelvm::kTypeRefFloat;
using brelvm::kTypeRefInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using brelvm::kTypeVoid;
using Bytes = std::vector<uint8_t>;

// Little-endian bytes laid down by hand, with the store's own property records.
class ByteList : public testsupport::LeBytesOf<ByteList> {
 public:
  // One property of the stream: name and NUL, kind, value.
  ByteList& Int(const std::string& name, int32_t v) { return Text(name).U32(1).U32(uint32_t(v)); }
  ByteList& Float(const std::string& name, float v) { return Text(name).U32(2).F32(v); }
  ByteList& String(const std::string& name, const std::string& v) {
    return Text(name).U32(3).Text(v);
  }
  ByteList& Bool(const std::string& name, uint32_t v) { return Text(name).U32(4).U32(v); }
};

Bytes Deflate(const Bytes& stream) {
  return testsupport::DeflateBest(stream);
}

// "CSD", NUL, 0, U, P and the level-9 zlib stream.
Bytes CsdFile(const Bytes& stream) {
  return testsupport::PackedStoreFile("CSD", stream);
}

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string Utf8Notice(const char* utf8_format, const std::string& engine_path) {
  std::string text = utf8_format;
  text.replace(text.find("%s"), 2, common::TextToUtf8(engine_path));
  // The notice sink shows a line break as the two characters \n and a backslash as \\.
  std::string shown;
  for (char c : text) {
    shown += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return shown;
}

constexpr const char* kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました";
constexpr const char* kWriteFailed = "セーブファイル【 %s 】\nの保存に失敗しました";

// A store under the harness's fake main system: save root = the temporary folder, save folder
// "SaveData" (made here).
class CommonSystemDataStore : public ::testing::Test {
 protected:
  void SetUp() override { vm_.dir().MakeFolder("SaveData"); }
  std::string HostFile(const std::string& name) { return "SaveData/" + name; }
  void WriteFile(const std::string& name, const Bytes& bytes) {
    vm_.dir().WriteFile(HostFile(name), AsText(bytes));
  }
  Bytes ReadFile(const std::string& name) { return AsBytes(vm_.dir().ReadFile(HostFile(name))); }

  brelvm::testing::VMHarness vm_;
  CCommonSystemData store_;
};

TEST_F(CommonSystemDataStore, WritesTheExactBytesInNameOrderAfterEveryChange) {
  const std::string japanese = common::TextFromUtf8("音量");
  ASSERT_TRUE(store_.SetFileName("common.csd"));
  EXPECT_EQ(store_.GetFilePath(), vm_.dir().engine() + "\\SaveData\\common.csd");

  // Set out of order: the file lists them in byte order ("Name" < "count" < the two-byte name).
  ASSERT_TRUE(store_.SetString(japanese, common::TextFromUtf8("大きい")));
  ASSERT_TRUE(store_.SetInt("count", -2));
  ASSERT_TRUE(store_.SetBool("Name", true));
  ASSERT_TRUE(store_.Save());
  Bytes stream = ByteList()
                     .U32(3)
                     .Bool("Name", 1)
                     .Int("count", -2)
                     .String(japanese, common::TextFromUtf8("大きい"))
                     .bytes;
  EXPECT_EQ(ReadFile("common.csd"), CsdFile(stream));

  ASSERT_TRUE(store_.SetFloat("rate", 1.5f));
  ASSERT_TRUE(store_.SetInt("count", 7));
  ASSERT_TRUE(store_.SetBool("Name", false));
  ASSERT_TRUE(store_.Save());
  stream = ByteList()
               .U32(4)
               .Bool("Name", 0)
               .Int("count", 7)
               .Float("rate", 1.5f)
               .String(japanese, common::TextFromUtf8("大きい"))
               .bytes;
  EXPECT_EQ(ReadFile("common.csd"), CsdFile(stream));

  // Reloaded into a fresh store, every value comes back with its kind.
  CCommonSystemData reloaded;
  reloaded.SetFileName("common.csd");
  ASSERT_TRUE(reloaded.Load());
  int32_t count = 0;
  float rate = 0;
  std::string text;
  bool flag = true;
  EXPECT_TRUE(reloaded.GetInt("count", count));
  EXPECT_TRUE(reloaded.GetFloat("rate", rate));
  EXPECT_TRUE(reloaded.GetString(japanese, text));
  EXPECT_TRUE(reloaded.GetBool("Name", flag));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(rate, 1.5f);
  EXPECT_EQ(text, common::TextFromUtf8("大きい"));
  EXPECT_FALSE(flag);
  Bytes again;
  ASSERT_TRUE(reloaded.BuildImage(again));
  EXPECT_EQ(again, CsdFile(stream));
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(CommonSystemDataStore, AnEmptyStoreWritesACountOfZero) {
  store_.SetFileName("empty.csd");
  ASSERT_TRUE(store_.Save());
  EXPECT_EQ(ReadFile("empty.csd"), CsdFile(ByteList().U32(0).bytes));
}

TEST_F(CommonSystemDataStore, ReadsFilesLaidDownByHand) {
  const Bytes good = CsdFile(ByteList()
                                 .U32(3)
                                 .Bool("b", 2)  // any non-zero value is true
                                 .Float("f", -0.25f)
                                 .String("s", "")
                                 .bytes);
  WriteFile("hand.csd", good);
  store_.SetFileName("hand.csd");
  ASSERT_TRUE(store_.SetInt("earlier", 1));
  ASSERT_TRUE(store_.Load());
  bool flag = false;
  float f = 0;
  std::string s = "untouched";
  int32_t earlier = 0;
  EXPECT_TRUE(store_.GetBool("b", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(store_.GetFloat("f", f));
  EXPECT_EQ(f, -0.25f);
  EXPECT_TRUE(store_.GetString("s", s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(store_.GetInt("earlier", earlier));  // a successful load replaces everything
  EXPECT_EQ(store_.GetProperties().size(), 3u);
}

TEST_F(CommonSystemDataStore, SuccessfulLoadsThatChangeNothingOrEmptyTheStore) {
  struct Case {
    const char* name;
    Bytes file;        // empty: no file at all
    size_t remaining;  // properties afterwards (two were set before)
  };
  const Bytes oneInt = ByteList().U32(1).Int("x", 5).bytes;
  const Bytes packedOne = Deflate(oneInt);
  const std::vector<Case> cases = {
      {"no file", {}, 2},
      {"unpacked size 0", ByteList().Text("CSD").U32(0).U32(0).U32(4).U32(0).bytes, 2},
      {"packed size 0", ByteList().Text("CSD").U32(0).U32(13).U32(0).bytes, 2},
      {"count 0", CsdFile(ByteList().U32(0).bytes), 0},
      {"count -3", CsdFile(ByteList().U32(uint32_t(-3)).bytes), 0},
      {"bytes after the packed stream",
       ByteList()
           .Text("CSD")
           .U32(0)
           .U32(uint32_t(oneInt.size()))
           .U32(uint32_t(packedOne.size()))
           .Raw(packedOne)
           .Text("trailing")
           .bytes,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCommonSystemData store;
    store.SetFileName("case.csd");
    store.SetInt("a", 1);
    store.SetString("b", "two");
    std::remove(vm_.dir().HostPath(HostFile("case.csd")).c_str());
    if (!c.file.empty()) WriteFile("case.csd", c.file);
    EXPECT_TRUE(store.Load());
    EXPECT_EQ(store.GetProperties().size(), c.remaining);
  }
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(CommonSystemDataStore, ADamagedFileLeavesTheGoodSetInMemoryAndTheNextSaveWritesItWhole) {
  const Bytes stream = ByteList().U32(2).Int("a", 10).String("b", "kept").bytes;
  const Bytes good = CsdFile(stream);
  Bytes packed = Deflate(stream);
  Bytes flipped = packed;
  flipped[packed.size() / 2] ^= 0x55;
  auto header = [](uint32_t zero, uint32_t unpacked, uint32_t packedSize) {
    return ByteList().Text("CSD").U32(zero).U32(unpacked).U32(packedSize);
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  const uint32_t u = uint32_t(stream.size());
  const uint32_t p = uint32_t(packed.size());
  const std::vector<Case> cases = {
      {"wrong magic", ByteList().Text("CSE").U32(0).U32(u).U32(p).Raw(packed).bytes},
      {"longer magic", ByteList().Text("CSDX").U32(0).U32(u).U32(p).Raw(packed).bytes},
      {"second field 1", header(1, u, p).Raw(packed).bytes},
      {"header cut short", ByteList().Text("CSD").U32(0).U32(u).bytes},
      {"packed bytes past the end", header(0, u, p + 1).Raw(packed).bytes},
      {"stated size too large", header(0, u + 1, p).Raw(packed).bytes},
      {"stated size too small", header(0, u - 1, p).Raw(packed).bytes},
      {"impossible size", header(0, 0x7FFFFFF0u, p).Raw(packed).bytes},
      {"damaged stream", header(0, u, p).Raw(flipped).bytes},
      // Streams that inflate but do not read: the first property would have landed before.
      {"kind 5", CsdFile(ByteList().U32(2).Int("a", 1).Text("z").U32(5).bytes)},
      {"text without NUL",
       CsdFile(ByteList().U32(2).Int("a", 1).Text("z").U32(3).Raw({'x'}).bytes)},
      {"count past the end", CsdFile(ByteList().U32(3).Int("a", 1).bytes)},
      {"stream of 3 bytes", CsdFile({1, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("save.csd", good);
    CCommonSystemData store;
    store.SetFileName("save.csd");
    ASSERT_TRUE(store.Load());
    WriteFile("save.csd", c.file);
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(ReadFile("save.csd"), c.file);  // a failed load writes nothing
    int32_t a = 0;
    std::string b;
    EXPECT_TRUE(store.GetInt("a", a));
    EXPECT_TRUE(store.GetString("b", b));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, "kept");
    EXPECT_EQ(store.GetProperties().size(), 2u);
    // The host's save at quit writes the whole good set, never a partial one.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile("save.csd"), good);
  }
  EXPECT_TRUE(vm_.Notices().empty());  // damaged files are refused without a notice
}

TEST_F(CommonSystemDataStore, UnreadableAndUnwritableFilesShowTheirNotices) {
  store_.SetFileName("zero.csd");
  WriteFile("zero.csd", {});
  store_.SetInt("a", 1);
  EXPECT_FALSE(store_.Load());
  EXPECT_EQ(store_.GetProperties().size(), 1u);

  // A folder in the file's place: loading treats it as missing, saving cannot replace it.
  vm_.dir().MakeFolder(HostFile("folder.csd"));
  store_.SetFileName("folder.csd");
  EXPECT_TRUE(store_.Load());
  EXPECT_FALSE(store_.Save());

  const std::string base = vm_.dir().engine() + "\\SaveData\\";
  EXPECT_EQ(vm_.Notices(),
            (std::vector<std::string>{Utf8Notice(kReadFailed, base + "zero.csd"),
                                      Utf8Notice(kWriteFailed, base + "folder.csd")}));
}

TEST_F(CommonSystemDataStore, WithoutANameNothingIsReadOrWritten) {
  store_.SetInt("a", 1);
  EXPECT_TRUE(store_.Load());
  EXPECT_TRUE(store_.Save());
  EXPECT_EQ(store_.GetFilePath(), "");
  EXPECT_EQ(store_.GetProperties().size(), 1u);
}

TEST_F(CommonSystemDataStore, WithoutASaveFolderANamedStoreFailsQuietly) {
  vm_.host().missing.push_back(IID_IDorvPath);
  store_.SetFileName("x.csd");
  EXPECT_EQ(store_.GetFilePath(), "");
  EXPECT_FALSE(store_.Load());
  EXPECT_FALSE(store_.Save());
  EXPECT_TRUE(vm_.Notices().empty());
}

TEST_F(CommonSystemDataStore, AKindStaysWithItsNameAndGetsLeaveTheOutputAloneOnAMiss) {
  ASSERT_TRUE(store_.SetInt("n", 4));
  EXPECT_FALSE(store_.SetFloat("n", 2.0f));
  EXPECT_FALSE(store_.SetString("n", "x"));
  EXPECT_FALSE(store_.SetBool("n", true));
  int32_t n = 0;
  EXPECT_TRUE(store_.GetInt("n", n));
  EXPECT_EQ(n, 4);
  float f = 9.0f;
  std::string s = "keep";
  bool b = true;
  EXPECT_FALSE(store_.GetFloat("n", f));
  EXPECT_FALSE(store_.GetString("n", s));
  EXPECT_FALSE(store_.GetBool("n", b));
  EXPECT_FALSE(store_.GetInt("N", n));  // names are case-sensitive
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(b);
}

TEST_F(CommonSystemDataStore, FileNamesMustStayInsideTheSaveFolder) {
  const std::string trail5C = common::TextFromUtf8("乗");  // second byte is '\'
  const std::vector<std::string> refused = {
      "..\\common.csd",   "sub\\..\\..\\x.csd", "a/../b.csd",          "..",
      "\\common.csd",     "/tmp/common.csd",    "Z:\\tmp\\common.csd", "C:common.csd",
      trail5C + "\\..\\x"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    CCommonSystemData store;
    ASSERT_TRUE(store.SetFileName("ok.csd"));
    store.SetInt("a", 1);
    EXPECT_FALSE(store.SetFileName(name));
    EXPECT_EQ(store.GetFileName(), "");
    EXPECT_TRUE(store.Save());  // nothing written anywhere
  }
  EXPECT_EQ(vm_.dir().ReadFile("SaveData/ok.csd"), "");

  vm_.dir().MakeFolder("SaveData/sub");
  const std::vector<std::string> allowed = {
      "sub\\a.csd",  "..b.csd",           "c..",
      "sub/./d.csd", trail5C + "..e.csd", common::TextFromUtf8("共通.csd")};
  for (const std::string& name : allowed) {
    SCOPED_TRACE(name);
    CCommonSystemData store;
    EXPECT_TRUE(store.SetFileName(name));
    EXPECT_EQ(store.GetFilePath(), vm_.dir().engine() + "\\SaveData\\" + name);
    store.SetInt("a", 1);
    EXPECT_TRUE(store.Save());
    CCommonSystemData back;
    back.SetFileName(name);
    EXPECT_TRUE(back.Load());
    EXPECT_EQ(back.GetProperties().size(), 1u);
  }
}

TEST_F(CommonSystemDataStore, CreatorReplacesTheStoreAndTheHostSaveWritesIt) {
  EXPECT_TRUE(SaveCommonSystemData());  // no store: nothing to do
  ASSERT_TRUE(CreateCommonSystemData());
  CCommonSystemData* first = GetCommonSystemData();
  ASSERT_NE(first, nullptr);
  first->SetFileName("host.csd");
  first->SetInt("a", 3);
  EXPECT_TRUE(SaveCommonSystemData());
  EXPECT_EQ(ReadFile("host.csd"), CsdFile(ByteList().U32(1).Int("a", 3).bytes));
  ASSERT_TRUE(CreateCommonSystemData());
  ASSERT_NE(GetCommonSystemData(), nullptr);
  EXPECT_TRUE(GetCommonSystemData()->GetProperties().empty());
  EXPECT_EQ(GetCommonSystemData()->GetFileName(), "");
  DestroyCommonSystemData();
  EXPECT_EQ(GetCommonSystemData(), nullptr);
}

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

TEST(CommonSystemDataDispatch, UnknownNumbersAndAMissingStore) {
  DestroyCommonSystemData();
  constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
  Text name("n");
  int32_t variable = 77;
  for (int32_t function = 0; function <= 9; ++function) {
    SCOPED_TRACE(function);
    uint64_t args[2] = {hll::FromPointer(&name), hll::FromPointer(&variable)};
    if (function >= 2 && function <= 5) args[1] = hll::FromInt(1);
    if (function == 8) args[1] = hll::FromPointer(&name);
    uint64_t result = kSentinel;
    EXPECT_TRUE(CommonSystemData_Dispatch(function, args, &result));
    EXPECT_EQ(result, function == 0 ? kSentinel : 0u);
  }
  EXPECT_EQ(variable, 77);
  for (int32_t unknown : {10, -1, 1000}) {
    uint64_t args[2] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(CommonSystemData_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST(CommonSystemDataDispatch, IsRegisteredAsTheBuiltinLibrary) {
  const brelvm::testing::SavedBuiltinRegistration saved("CommonSystemData");
  EXPECT_TRUE(RegisterCommonSystemDataLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("CommonSystemData").GetBuiltinDispatch(),
            &CommonSystemData_Dispatch);
}

class CommonSystemDataScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterCommonSystemDataLibrary());
    ASSERT_TRUE(CreateCommonSystemData());
  }
  void TearDown() override { DestroyCommonSystemData(); }

  static void Declare(scriptasm::Program& p) {
    p.Library("CommonSystemData")
        .Function("SetFileName", kTypeVoid, {{"name", kTypeString}})
        .Function("Load", kTypeBool)
        .Function("SetInt", kTypeBool, {{"name", kTypeString}, {"value", kTypeInt}})
        .Function("SetFloat", kTypeBool, {{"name", kTypeString}, {"value", kTypeFloat}})
        .Function("SetString", kTypeBool, {{"name", kTypeString}, {"value", kTypeString}})
        .Function("SetBool", kTypeBool, {{"name", kTypeString}, {"value", kTypeBool}})
        .Function("GetInt", kTypeBool, {{"name", kTypeString}, {"value", kTypeRefInt}})
        .Function("GetFloat", kTypeBool, {{"name", kTypeString}, {"value", kTypeRefFloat}})
        .Function("GetString", kTypeBool, {{"name", kTypeString}, {"value", kTypeRefString}})
        .Function("GetBool", kTypeBool, {{"name", kTypeString}, {"value", kTypeRefBool}});
  }

  brelvm::testing::SavedBuiltinRegistration saved_{"CommonSystemData"};
};

// `into` = CommonSystemData.function(name, pushed value...)
void CallInto(scriptasm::FunctionBuilder& f, const char* into, const char* function,
              const std::function<void(scriptasm::FunctionBuilder&)>& push) {
  f.PushGlobal(into);
  push(f);
  f.Emit("CALLHLL", "CommonSystemData", function).Emit("ASSIGN").Emit("POP");
}

TEST_F(CommonSystemDataScript, ScriptsSetSaveThroughTheHostAndReadBackInTheNextRun) {
  brelvm::testing::VMHarness vm;
  vm.dir().MakeFolder("SaveData");
  {
    scriptasm::Program p;
    Declare(p);
    for (const char* g :
         {"loaded", "setInt", "setFloat", "setString", "setBool", "clash", "again"}) {
      p.Global(g, kTypeInt).Init(77);
    }
    auto& f = p.Function("main", kTypeInt);
    f.Emit("S_PUSH", "system.csd").Emit("CALLHLL", "CommonSystemData", "SetFileName");
    CallInto(f, "loaded", "Load", [](auto&) {});
    CallInto(f, "setInt", "SetInt", [](auto& f) { f.Emit("S_PUSH", "score").Emit("PUSH", -5); });
    CallInto(f, "setFloat", "SetFloat",
             [](auto& f) { f.Emit("S_PUSH", "volume").Emit("F_PUSH", 0.75f); });
    CallInto(f, "setString", "SetString", [](auto& f) {
      f.Emit("S_PUSH", "name").Emit("S_PUSH", common::TextFromUtf8("勇者"));
    });
    CallInto(f, "setBool", "SetBool", [](auto& f) { f.Emit("S_PUSH", "seen").Emit("PUSH", 2); });
    CallInto(f, "clash", "SetFloat",
             [](auto& f) { f.Emit("S_PUSH", "score").Emit("F_PUSH", 1.0f); });
    CallInto(f, "again", "SetInt", [](auto& f) { f.Emit("S_PUSH", "score").Emit("PUSH", 12); });
    f.Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(vm.Run(p));
    for (const char* g : {"loaded", "setInt", "setFloat", "setString", "setBool", "again"}) {
      EXPECT_EQ(vm.Int(g), 1) << g;
    }
    EXPECT_EQ(vm.Int("clash"), 0);
  }
  // The host saves at the end of the game.
  ASSERT_TRUE(SaveCommonSystemData());
  const Bytes stream = ByteList()
                           .U32(4)
                           .String("name", common::TextFromUtf8("勇者"))
                           .Int("score", 12)
                           .Bool("seen", 1)
                           .Float("volume", 0.75f)
                           .bytes;
  EXPECT_EQ(AsBytes(vm.dir().ReadFile("SaveData/system.csd")), CsdFile(stream));

  // The next run of the game: a fresh store, read by the script.
  ASSERT_TRUE(CreateCommonSystemData());
  scriptasm::Program p;
  Declare(p);
  for (const char* g : {"loaded", "gotInt", "gotFloat", "gotString", "gotBool", "missing",
                        "wrongKind", "score", "seen", "untouched"}) {
    p.Global(g, kTypeInt).Init(77);
  }
  p.Global("volume", kTypeFloat);
  p.Global("name", kTypeString).Init("before");
  p.Global("unchanged", kTypeString).Init("before");
  auto& f = p.Function("main", kTypeInt);
  f.Emit("S_PUSH", "system.csd").Emit("CALLHLL", "CommonSystemData", "SetFileName");
  CallInto(f, "loaded", "Load", [](auto&) {});
  CallInto(f, "gotInt", "GetInt", [](auto& f) { f.Emit("S_PUSH", "score").PushGlobal("score"); });
  CallInto(f, "gotFloat", "GetFloat",
           [](auto& f) { f.Emit("S_PUSH", "volume").PushGlobal("volume"); });
  CallInto(f, "gotString", "GetString",
           [](auto& f) { f.Emit("S_PUSH", "name").PushGlobal("name").Emit("REF"); });
  CallInto(f, "gotBool", "GetBool", [](auto& f) { f.Emit("S_PUSH", "seen").PushGlobal("seen"); });
  CallInto(f, "missing", "GetInt",
           [](auto& f) { f.Emit("S_PUSH", "nothing").PushGlobal("untouched"); });
  CallInto(f, "wrongKind", "GetString",
           [](auto& f) { f.Emit("S_PUSH", "score").PushGlobal("unchanged").Emit("REF"); });
  f.Emit("PUSH", 0).Emit("RETURN");
  ASSERT_TRUE(vm.Run(p));
  for (const char* g : {"loaded", "gotInt", "gotFloat", "gotString", "gotBool"}) {
    EXPECT_EQ(vm.Int(g), 1) << g;
  }
  EXPECT_EQ(vm.Int("score"), 12);
  EXPECT_EQ(vm.Float("volume"), 0.75f);
  EXPECT_EQ(vm.String("name"), common::TextFromUtf8("勇者"));
  EXPECT_EQ(vm.Int("seen"), 1);
  EXPECT_EQ(vm.Int("missing"), 0);
  EXPECT_EQ(vm.Int("wrongKind"), 0);
  EXPECT_EQ(vm.Int("untouched"), 77);
  EXPECT_EQ(vm.String("unchanged"), "before");
}

TEST_F(CommonSystemDataScript, ARefusedNameLeavesTheStoreUnnamedAndNothingIsWritten) {
  brelvm::testing::VMHarness vm;
  vm.dir().MakeFolder("SaveData");
  scriptasm::Program p;
  Declare(p);
  p.Global("loaded", kTypeInt).Init(77);
  p.Global("set", kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("S_PUSH", "..\\escape.csd").Emit("CALLHLL", "CommonSystemData", "SetFileName");
  CallInto(f, "loaded", "Load", [](auto&) {});
  CallInto(f, "set", "SetInt", [](auto& f) { f.Emit("S_PUSH", "a").Emit("PUSH", 1); });
  f.Emit("PUSH", 0).Emit("RETURN");
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("loaded"), 1);
  EXPECT_EQ(vm.Int("set"), 1);
  EXPECT_EQ(GetCommonSystemData()->GetFileName(), "");
  EXPECT_TRUE(SaveCommonSystemData());
  EXPECT_EQ(vm.dir().ReadFile("escape.csd"), "");
}

}  // namespace
}  // namespace commonsystemdata
