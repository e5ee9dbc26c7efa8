// The archive reader component (numbered sets, the global pointer across a reset, the rebuilt
// check) and the KPAFactory script library driven by assembled scripts in the VM.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "data/kpa_factory.h"
#include "data/kpa_library.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "tests/support/assembler/program.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace kpafactory {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using brelvm::kTypeVoid;

std::string Contents(IMemory* block) {
  if (block == nullptr) return "<null>";
  std::string out(reinterpret_cast<const char*>(block->GetData()), block->GetSize());
  block->Release();
  return out;
}

std::string Archive(std::vector<testsupport::KPAEntryDesc> entries, uint32_t rebuilt = 1) {
  testsupport::KPAArchiveDesc desc{std::move(entries)};
  desc.rebuilt = rebuilt;
  return testsupport::BuildKPA(desc);
}

// A game folder inside a temporary folder (so that "..\\" has somewhere to go) as the base folder;
// the global factory is dropped at the end.
class KPAFactoryTest : public ::testing::Test {
 protected:
  KPAFactoryTest() : previousBase_(filesystem::GetBaseFolderPath()) {
    dir_.MakeFolder("game");
    filesystem::SetBaseFolderPath(dir_.engine() + "\\game");
  }
  ~KPAFactoryTest() override {
    DestroyKPAFactory();
    filesystem::SetBaseFolderPath(previousBase_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    dir_.WriteFile("game/" + name, bytes);
  }

  testsupport::TempDir dir_;
  std::string previousBase_;
};

TEST_F(KPAFactoryTest, CreationQueryAndTeardown) {
  EXPECT_EQ(GetKPAFactory(), nullptr);
  EXPECT_TRUE(AreAllArchivesRebuilt());  // no factory
  ASSERT_TRUE(CreateKPAFactory());
  CKPAFactory* factory = GetKPAFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(QueryKPAFactory(MakeInterfaceID("C7E47939-262B-432F-8187-880656470CDD")), nullptr);
  IKPAFactory* asked = QueryKPAFactory(IID_IKPAFactory);
  EXPECT_EQ(asked, factory);
  EXPECT_EQ(asked->Release(), 1);  // the asker's reference; the global pointer keeps its own
  DestroyKPAFactory();
  EXPECT_EQ(GetKPAFactory(), nullptr);
  EXPECT_EQ(QueryKPAFactory(IID_IKPAFactory), nullptr);
}

TEST_F(KPAFactoryTest, AFactoryHeldAcrossAResetStaysUsable) {
  Write("cg.kpa", Archive({{"bg01.qnt", "picture"}}));
  ASSERT_TRUE(CreateKPAFactory());
  IKPAFactory* held = QueryKPAFactory(IID_IKPAFactory);  // as the CG manager holds it
  ASSERT_TRUE(held->Open(kSetCG, "cg"));
  IKPAFile* set = held->Get(kSetCG);
  set->AddRef();
  // A reset makes the components again: the new factory starts without sets.
  ASSERT_TRUE(CreateKPAFactory());
  EXPECT_NE(GetKPAFactory(), held);
  EXPECT_EQ(GetKPAFactory()->Get(kSetCG)->GetEntryCount(), 0);
  // The old one lives on for its holder (the sanitizer build catches a use after free here).
  EXPECT_EQ(held->Get(kSetCG), set);
  EXPECT_EQ(Contents(held->Get(kSetCG)->LoadEntry("BG01")), "picture");
  EXPECT_EQ(held->Release(), 0);
  // The set outlives its factory for a holder of its own.
  EXPECT_EQ(Contents(set->LoadEntry("bg01")), "picture");
  EXPECT_EQ(set->Release(), 0);
}

TEST_F(KPAFactoryTest, SetsAreMadeOnDemandAndMergeTheirArchives) {
  Write("sound.kpa", Archive({{"bgm01.ogg", "sound"}}));
  Write("voice.kpa", Archive({{"v0001.ogg", "voice"}}));
  ASSERT_TRUE(CreateKPAFactory());
  CKPAFactory* factory = GetKPAFactory();
  IKPAFile* fresh = factory->Get(9);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetEntryCount(), 0);
  EXPECT_EQ(factory->Get(9), fresh);
  ASSERT_TRUE(factory->Open(kSetSound, "sound"));
  ASSERT_TRUE(factory->Open(kSetSound, "voice.kpa"));
  EXPECT_FALSE(factory->Open(kSetSound, "missing"));
  IKPAFile* sound = factory->Get(kSetSound);
  EXPECT_EQ(sound->GetEntryCount(), 2);
  EXPECT_EQ(Contents(sound->LoadEntry("v0001")), "voice");
  EXPECT_FALSE(factory->Get(kSetCG)->ExistEntry("bgm01"));  // sets do not share entries
  // A failed open still leaves the set it named.
  EXPECT_FALSE(factory->Open(11, "missing"));
  EXPECT_EQ(factory->GetSets().count(11), 1u);
}

TEST_F(KPAFactoryTest, ExistArchive) {
  Write("cg.kpa", "anything");
  Write("sub/x.kpa", "anything");
  dir_.MakeFolder("game/dir.kpa");
  dir_.WriteFile("up.kpa", Archive({{"a", "x"}}));  // beside the game folder
  ASSERT_TRUE(CreateKPAFactory());
  CKPAFactory* factory = GetKPAFactory();
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"cg", true},      {"cg.kpa", true},
      {"cg.dat", true},  {"sub\\x", true},
      {"none", false},   {"dir", false},  // a folder is no archive
      {"..\\up", false}, {"sub\\..\\..\\up", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(factory->ExistArchive(c.name), c.exists);
  }
  EXPECT_FALSE(factory->Open(2, "..\\up"));
  EXPECT_FALSE(factory->Open(2, (dir_.engine() + "\\up").c_str()));
  EXPECT_TRUE(factory->GetSets().count(2) == 1 && factory->Get(2)->GetEntryCount() == 0);
  EXPECT_TRUE(factory->GetSets().size() == 1);  // ExistArchive touched no set
}

TEST_F(KPAFactoryTest, AllArchivesRebuiltAsksEverySet) {
  Write("old.kpa", Archive({{"a", "x"}}, 0));
  Write("new.kpa", Archive({{"b", "y"}}, 1));
  ASSERT_TRUE(CreateKPAFactory());
  CKPAFactory* factory = GetKPAFactory();
  EXPECT_TRUE(AreAllArchivesRebuilt());  // no sets
  factory->Get(3);
  EXPECT_TRUE(AreAllArchivesRebuilt());  // an empty set counts as rebuilt
  ASSERT_TRUE(factory->Open(4, "old"));
  EXPECT_FALSE(AreAllArchivesRebuilt());
  ASSERT_TRUE(factory->Open(2, "new"));
  EXPECT_FALSE(AreAllArchivesRebuilt());  // set 4 still is not
  ASSERT_TRUE(factory->Open(4, "new"));   // the archive added last decides
  EXPECT_TRUE(AreAllArchivesRebuilt());
}

// ---- the script library ----------------------------------------------------------------------

void DeclareLibrary(scriptasm::Program& p) {
  p.Library("KPAFactory")
      .Function("ExistArchiveFile", kTypeBool, {{"name", kTypeString}})
      .Function("OpenArchive", kTypeBool, {{"set", kTypeInt}, {"name", kTypeString}})
      .Function("GetArchiveEntryCount", kTypeInt, {{"set", kTypeInt}})
      .Function("GetArchiveEntryName", kTypeVoid,
                {{"set", kTypeInt}, {"index", kTypeInt}, {"name", kTypeRefString}})
      .Function("FindArchiveEntries", kTypeInt, {{"set", kTypeInt}, {"filter", kTypeString}})
      .Function("FindArchiveEntriesByPrefix", kTypeInt,
                {{"set", kTypeInt}, {"filter", kTypeString}})
      .Function("FindArchiveEntriesBySuffix", kTypeInt,
                {{"set", kTypeInt}, {"filter", kTypeString}})
      .Function("GetFoundEntryCount", kTypeInt, {{"set", kTypeInt}})
      .Function("GetFoundEntryName", kTypeVoid,
                {{"set", kTypeInt}, {"index", kTypeInt}, {"name", kTypeRefString}});
}

// Builds "global = KPAFactory.<function>(int and string arguments)" steps.
class Script {
 public:
  Script() { DeclareLibrary(program_); }

  // An int or bool result into a global of that type.
  Script& Store(const char* global, int32_t type, const char* function,
                std::vector<std::variant<int32_t, std::string>> args) {
    program_.Global(global, type);
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      f.PushGlobal(global);
      Push(f, args);
      f.Emit("CALLHLL", "KPAFactory", function);
      f.Emit("ASSIGN").Emit("POP");
    });
    return *this;
  }
  // A name function (set, index, ref string) into a string global that starts as "old".
  Script& Name(const char* global, const char* function, int32_t set, int32_t index) {
    program_.Global(global, kTypeString).Init("old");
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      f.Emit("PUSH", set).Emit("PUSH", index).PushGlobal(global).Emit("REF");
      f.Emit("CALLHLL", "KPAFactory", function);
    });
    return *this;
  }

  scriptasm::Program& Build() {
    auto& f = program_.Function("main", kTypeInt);
    for (const auto& step : steps_) step(f);
    f.EmitRaw(43);  // stops here with the heap as main left it
    return program_;
  }

 private:
  static void Push(scriptasm::FunctionBuilder& f,
                   const std::vector<std::variant<int32_t, std::string>>& args) {
    for (const auto& arg : args) {
      if (const int32_t* number = std::get_if<int32_t>(&arg)) {
        f.Emit("PUSH", *number);
      } else {
        f.Emit("S_PUSH", std::get<std::string>(arg));
      }
    }
  }

  scriptasm::Program program_;
  std::vector<std::function<void(scriptasm::FunctionBuilder&)>> steps_;
};

class KPAFactoryLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterKPAFactoryLibrary());
    ASSERT_EQ(hllbinder::CHLLBinder("KPAFactory").GetBuiltinDispatch(), &KPAFactory_Dispatch);
    ASSERT_TRUE(CreateKPAFactory());
  }
  void TearDown() override { DestroyKPAFactory(); }

  // Runs the script; the only notice must be the stop at its end.
  void Run(Script& script) {
    ASSERT_TRUE(vm_.Run(script.Build()));
    const std::vector<std::string> errors = vm_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(common::TextToUtf8(ENGINE_TEXT("未定義命令コード【 43 】")), 0), 0u)
        << errors[0];
  }

  brelvm::testing::VMHarness vm_;  // its temporary folder is the base folder
  brelvm::testing::SavedBuiltinRegistration saved_{"KPAFactory"};
};

TEST_F(KPAFactoryLibraryTest, ScriptsOpenListAndFind) {
  vm_.dir().WriteFile("cg.kpa",
                      Archive({{"Face\\A01.qnt", ""}, {"face\\B01.QNT", ""}, {"bg01.png", ""}}));
  vm_.dir().WriteFile("more.kpa", Archive({{"ev01", ""}}));
  Script script;
  script.Store("existCg", kTypeBool, "ExistArchiveFile", {"CG.kpa"})
      .Store("existNone", kTypeBool, "ExistArchiveFile", {"none"})
      .Store("existUp", kTypeBool, "ExistArchiveFile", {"..\\cg"})
      .Store("opened", kTypeBool, "OpenArchive", {7, "cg"})
      .Store("openedMore", kTypeBool, "OpenArchive", {7, "more"})
      .Store("openedNone", kTypeBool, "OpenArchive", {7, "none"})
      .Store("openedUp", kTypeBool, "OpenArchive", {8, "sub\\..\\..\\cg"})
      .Store("count", kTypeInt, "GetArchiveEntryCount", {7})
      .Name("name1", "GetArchiveEntryName", 7, 1)
      .Name("name9", "GetArchiveEntryName", 7, 9)
      .Store("prefix", kTypeInt, "FindArchiveEntriesByPrefix", {7, "FACE\\"})
      .Store("foundCount", kTypeInt, "GetFoundEntryCount", {7})
      .Name("found1", "GetFoundEntryName", 7, 1)
      .Name("found2", "GetFoundEntryName", 7, 2)
      .Store("suffix", kTypeInt, "FindArchiveEntriesBySuffix", {7, "B01.x"})
      .Store("contains", kTypeInt, "FindArchiveEntries", {7, "e\\"})
      .Store("all", kTypeInt, "FindArchiveEntries", {7, ".qnt"})
      .Store("neverOpened", kTypeInt, "GetArchiveEntryCount", {42})
      .Store("neverFound", kTypeInt, "GetFoundEntryCount", {43});
  Run(script);
  EXPECT_EQ(vm_.Int("existCg"), 1);
  EXPECT_EQ(vm_.Int("existNone"), 0);
  EXPECT_EQ(vm_.Int("existUp"), 0);
  EXPECT_EQ(vm_.Int("opened"), 1);
  EXPECT_EQ(vm_.Int("openedMore"), 1);
  EXPECT_EQ(vm_.Int("openedNone"), 0);
  EXPECT_EQ(vm_.Int("openedUp"), 0);
  EXPECT_EQ(vm_.Int("count"), 4);
  EXPECT_EQ(vm_.String("name1"), "face\\b01");
  EXPECT_EQ(vm_.String("name9"), "");
  EXPECT_EQ(vm_.Int("prefix"), 2);
  EXPECT_EQ(vm_.Int("foundCount"), 2);
  EXPECT_EQ(vm_.String("found1"), "face\\b01");
  EXPECT_EQ(vm_.String("found2"), "");
  EXPECT_EQ(vm_.Int("suffix"), 1);
  EXPECT_EQ(vm_.Int("contains"), 2);
  EXPECT_EQ(vm_.Int("all"), 4);
  EXPECT_EQ(vm_.Int("neverOpened"), 0);
  EXPECT_EQ(vm_.Int("neverFound"), 0);
  // Every set the script named exists now, the refused one included.
  std::vector<int32_t> numbers;
  for (const auto& [number, set] : GetKPAFactory()->GetSets()) numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{7, 8, 42, 43}));
}

TEST_F(KPAFactoryLibraryTest, FunctionNumbersAndAMissingFactory) {
  uint64_t result = 0xABCD;
  uint64_t args[3] = {};
  for (int32_t function : {-1, 9, 100}) {
    SCOPED_TRACE(function);
    EXPECT_FALSE(KPAFactory_Dispatch(function, args, &result));
    EXPECT_EQ(result, 0xABCDu);
  }
  // Without a factory the queries answer as an empty set, and names come back empty.
  DestroyKPAFactory();
  common::CStringWrapper name("cg"), out("old");
  for (int32_t function = 0; function <= 8; ++function) {
    SCOPED_TRACE(function);
    args[0] = function <= 0 ? hll::FromPointer(&name) : hll::FromInt(2);
    args[1] = function == 1 || (function >= 4 && function <= 6) ? hll::FromPointer(&name)
                                                                : hll::FromInt(0);
    args[2] = hll::FromPointer(&out);
    result = 0xABCD;
    EXPECT_TRUE(KPAFactory_Dispatch(function, args, &result));
    if (function == 3 || function == 8) {
      EXPECT_EQ(result, 0xABCDu);  // no result
      EXPECT_EQ(out.str(), "");
    } else {
      EXPECT_EQ(result, 0u);
    }
  }
}

}  // namespace
}  // namespace kpafactory
