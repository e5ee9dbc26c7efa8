// Resume saves: a script saves, keeps running and loads; a rebuilt script asks before loading; the
// save-file store keeps "<memory>" names off the disk; resume files laid down by hand from the file
// layout load, and hostile ones are refused with the running state left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "tests/support/le_bytes.h"
#include "tests/support/scoped_env.h"
#include "vm/resume_save.h"
#include "tests/support/vm_harness.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::GlobalSlot;
using scriptasm::Program;

const std::string kMainEnded = "main関数の処理が終わりました";

void SetGlobal(FunctionBuilder& f, const std::string& global, int32_t value) {
  f.PushGlobal(global).Emit("PUSH", value).Emit("ASSIGN").Emit("POP");
}
void SetText(FunctionBuilder& f, const std::string& global, const std::string& text) {
  f.PushGlobal(global).Emit("REF").Emit("S_PUSH", text).Emit("S_ASSIGN").Emit("S_POP");
}

// main calls inner(41); inner saves (its local and the caller's frame are on the stacks), then
// returns its argument. The first pass changes globals and loads: the load resumes inside inner
// right after the save call with 0 as its result, and the second pass ends.
Program SaveAndLoadProgram(const std::string& file, uint32_t inner_crc = 0) {
  Program p;
  p.Global("counter", kTypeInt).Init(10);
  p.Global("s", kTypeString);
  p.Global("result", kTypeInt).Init(-5);
  p.Global("saved", kTypeInt).Init(-5);
  p.Global("touched", kTypeInt);
  p.Global("loadFailed", kTypeInt);
  p.Global("continued", kTypeInt);
  auto& inner = p.Function("inner", kTypeInt).Arg("x", kTypeInt).Local("l", kTypeInt);
  if (inner_crc != 0) inner.Crc(inner_crc);
  inner.PushLocal("l").PushLocal("x").Emit("REF").Emit("ASSIGN").Emit("POP");
  inner.PushGlobal("result");
  inner.Emit("S_PUSH", "key").Emit("S_PUSH", file);
  inner.Emit("PUSHGLOBALPAGE").Emit("PUSH", GlobalSlot("saved"));
  inner.Emit("CALLSYS", "system.ResumeSave").Emit("ASSIGN").Emit("POP");
  inner.PushLocal("l").Emit("REF").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  SetText(f, "s", "before");
  f.PushGlobal("counter").Emit("PUSH", 41).Emit("CALLFUNC", "inner").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("result").Emit("REF").Emit("IFZ", "done");
  SetGlobal(f, "counter", 99);
  SetGlobal(f, "touched", 1);
  SetText(f, "s", "after");
  f.Emit("S_PUSH", "key").Emit("S_PUSH", file).Emit("CALLSYS", "system.ResumeLoad");
  SetGlobal(f, "loadFailed", 1);
  f.Label("done");
  f.Emit("PUSH", 0).Emit("RETURN");
  return p;
}

// A program that only loads a save (written by another build of the script) and marks whether
// execution went on after the call.
Program LoadOnlyProgram(const std::string& file, uint32_t inner_crc) {
  Program p = SaveAndLoadProgram(file, inner_crc);
  auto& f = p.Function("main", kTypeInt);  // replaces main (the later one is meant)
  f.Emit("S_PUSH", "key").Emit("S_PUSH", file).Emit("CALLSYS", "system.ResumeLoad");
  SetGlobal(f, "continued", 1);
  f.Emit("PUSH", 0).Emit("RETURN");
  return p;
}

std::vector<std::string> SaveFolderFiles(VMHarness& vm) {
  std::vector<std::string> names;
  const std::string folder = vm.dir().HostPath("SaveData");
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(ResumeSave, ScriptContinuesAfterTheSaveWithTheSavedGlobals) {
  for (const std::string file : {"<memory>slot", "slot1.rsm"}) {
    SCOPED_TRACE(file);
    VMHarness vm;
    Program program = SaveAndLoadProgram(file);
    ASSERT_TRUE(vm.Run(program));
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
    EXPECT_EQ(vm.Int("loadFailed"), 0);
    EXPECT_EQ(vm.Int("result"), 0);    // the save call answers 0 after a load
    EXPECT_EQ(vm.Int("counter"), 41);  // inner's local came back and was returned
    EXPECT_EQ(vm.Int("touched"), 0);   // changed after the save: back as saved
    EXPECT_EQ(vm.Int("saved"), -5);    // the written-flag is stored after the state was taken
    EXPECT_EQ(vm.String("s"), "before");
    if (file[0] == '<') {
      EXPECT_TRUE(SaveFolderFiles(vm).empty());
      EXPECT_EQ(vm.vm().ResumeStore().MemoryFileCount(), 1u);
    } else {
      EXPECT_EQ(SaveFolderFiles(vm), std::vector<std::string>{file});
      const std::string bytes = vm.dir().ReadFile("SaveData/" + file);
      EXPECT_EQ(bytes.substr(0, 4), std::string("GD\x01\x01", 4));
    }
  }
}

// A save written by one build loads into a build whose function on the call stack changed: the
// player is asked, and the answer decides whether execution goes on after the call.
TEST(ResumeSave, ChangedFunctionCrcAsksAndFollowsTheAnswer) {
  std::string bytes;
  {
    VMHarness writer;
    Program program = SaveAndLoadProgram("old.rsm", 0x11111111);
    ASSERT_TRUE(writer.Run(program));
    bytes = writer.dir().ReadFile("SaveData/old.rsm");
  }
  ASSERT_FALSE(bytes.empty());
  struct Case {
    const char* answer;
    bool debug;
    int continued;
    std::string notice;
  };
  const std::string detail = "inner 元CRC 22222222 セーブデータCRC 11111111";
  const std::vector<Case> cases = {
      {"continue", false, 1, "セーブファイル【 old.rsm 】\nの関数CRCが一致していないのでロードできません"},
      {"stop", false, 0, "セーブファイル【 old.rsm 】\nの関数CRCが一致していないのでロードできません"},
      {"continue", true, 1,
       "セーブファイル【 old.rsm 】\nの【 " + detail + " 】関数CRCが一致していないのでロードできません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    testsupport::ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    VMHarness vm;
    vm.host().debugMode = c.debug;
    Program program = LoadOnlyProgram("old.rsm", 0x22222222);
    ASSERT_TRUE(vm.Load(program));
    vm.dir().WriteFile("SaveData/old.rsm", bytes);
    vm.RunLoaded();
    const std::vector<std::string> errors = vm.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], c.notice);
    EXPECT_EQ(vm.Int("continued"), c.continued);
    EXPECT_EQ(vm.Int("counter"), 10);  // the state of this build, untouched
  }
}

TEST(ResumeSave, UnchangedRebuildLoadsAcrossVMs) {
  std::string bytes;
  {
    VMHarness writer;
    Program program = SaveAndLoadProgram("x.rsm");
    ASSERT_TRUE(writer.Run(program));
    bytes = writer.dir().ReadFile("SaveData/x.rsm");
  }
  // Same functions (same code, same CRCs) but a different main: the saved inner frame returns
  // into the saved main's code position, which must exist in the new build for the load to work;
  // here it is the same program, loaded fresh.
  VMHarness vm;
  Program p = SaveAndLoadProgram("x.rsm");
  ASSERT_TRUE(vm.Load(p));
  vm.dir().WriteFile("SaveData/x.rsm", bytes);
  CResume resume;
  ASSERT_TRUE(resume.Read(vm.vm().GetSaveFolderPath(), "x.rsm", vm.vm(), "key",
                          vm.vm().ResumeStore()));
  EXPECT_FALSE(resume.crcMismatch);
  // Execution resumes inside inner, right behind the save call.
  const CFunction* inner = vm.vm().Plb().GetFunction(vm.vm().Plb().FindFunctionIndex("inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_GT(vm.vm().CodeOffset(), inner->codeOffset);
  // main's pair for the called result and inner's pair for the save's result.
  EXPECT_EQ(vm.vm().CopyValueStack().size(), 4u);
  CResume wrong_key;
  EXPECT_FALSE(wrong_key.Read(vm.vm().GetSaveFolderPath(), "x.rsm", vm.vm(), "other",
                              vm.vm().ResumeStore()));
}

// ---- the store ----

TEST(CResumeManager, MemoryNamesStayOffTheDiskAndCopiesConvert) {
  testsupport::TempDir dir;
  const std::string folder = dir.engine();
  CResumeManager store;
  EXPECT_TRUE(store.IsMemoryFile("<memory>a"));
  EXPECT_FALSE(store.IsMemoryFile("<Memory>a"));
  EXPECT_FALSE(store.IsMemoryFile("x<memory>"));
  const std::vector<uint8_t> bytes = {'R', 'S', 'M', 0, 9, 0, 0, 0};
  ASSERT_TRUE(store.WriteSaveFile(folder, "<memory>a", bytes, true));
  EXPECT_TRUE(std::filesystem::is_empty(dir.host()));
  std::vector<uint8_t> back;
  ASSERT_TRUE(store.ReadSaveFile(folder, "<memory>a", back, true));
  EXPECT_EQ(back, bytes);  // memory files are never compressed
  EXPECT_FALSE(store.ReadSaveFile(folder, "<memory>b", back, true));
  EXPECT_TRUE(store.ExistSaveFile(folder, "<memory>a"));

  // memory -> file: compressed into the container; file -> memory: unpacked again.
  ASSERT_TRUE(store.CopySaveFile(folder, "disk.rsm", "<memory>a"));
  EXPECT_EQ(dir.ReadFile("disk.rsm").substr(0, 4), std::string("GD\x01\x01", 4));
  ASSERT_TRUE(store.CopySaveFile(folder, "<memory>c", "disk.rsm"));
  ASSERT_TRUE(store.ReadSaveFile(folder, "<memory>c", back, false));
  EXPECT_EQ(back, bytes);
  // file -> file moves the bytes unchanged.
  ASSERT_TRUE(store.CopySaveFile(folder, "copy.rsm", "disk.rsm"));
  EXPECT_EQ(dir.ReadFile("copy.rsm"), dir.ReadFile("disk.rsm"));
  EXPECT_FALSE(store.CopySaveFile(folder, "x.rsm", "missing.rsm"));

  EXPECT_TRUE(store.DeleteSaveFile(folder, "missing.rsm"));
  EXPECT_TRUE(store.DeleteSaveFile(folder, "disk.rsm"));
  EXPECT_FALSE(store.ExistSaveFile(folder, "disk.rsm"));
  dir.MakeFolder("folder.rsm");
  EXPECT_FALSE(store.ExistSaveFile(folder, "folder.rsm"));
  EXPECT_TRUE(store.DeleteSaveFile(folder, "<memory>a"));
  EXPECT_TRUE(store.DeleteSaveFile(folder, "<memory>a"));
  EXPECT_FALSE(store.ExistSaveFile(folder, "<memory>a"));
}

// ---- files laid down by hand ----

// Written as {offset, function, relative, crc}, or {marker} alone.
struct Address {
  Address(int32_t offset = 0, std::string function = "", uint32_t relative = 0, uint32_t crc = 0)
      : offset(offset), function(std::move(function)), relative(relative), crc(crc) {}
  int32_t offset;  // negative: a marker, nothing follows
  std::string function;
  uint32_t relative;
  uint32_t crc;
};

class Bytes : public testsupport::LeBytesOf<Bytes> {
 public:
  Bytes& Addr(const Address& a) {
    U32(uint32_t(a.offset));
    if (a.offset >= 0) Text(a.function).U32(a.relative).U32(a.crc);
    return *this;
  }
};

// One resume file as fields; Build lays down the bytes of the given version.
struct ResumeFile {
  std::string magic = "RSM";
  uint32_t version = 9;
  std::string key = "k";
  std::vector<std::string> comments = {"c1"};
  Address ip;
  std::vector<uint32_t> values = {7, 8};
  std::vector<uint32_t> locals = {3};
  std::vector<uint32_t> frames = {0};
  std::vector<uint32_t> structs;
  std::vector<Address> returns = {{-1}};
  int32_t global = 0;
  uint32_t serial = 5;
  std::vector<std::function<void(Bytes&, uint32_t)>> pages;
  std::vector<std::string> names;

  std::vector<uint8_t> Build() const {
    Bytes out;
    out.Text(magic).U32(version).Text(key);
    if (version >= 7) {
      out.U32(uint32_t(comments.size()));
      for (const auto& c : comments) out.Text(c);
    }
    out.Addr(ip).U32(0);
    auto stack = [&](const std::vector<uint32_t>& s) {
      out.U32(uint32_t(s.size()));
      for (uint32_t v : s) out.U32(v);
    };
    stack(values);
    stack(locals);
    stack(frames);
    stack(structs);
    out.U32(uint32_t(returns.size()));
    for (const auto& r : returns) out.Addr(r);
    out.U32(uint32_t(global)).U32(0).U32(0);
    if (version >= 9) out.U32(serial);
    out.U32(uint32_t(pages.size()));
    for (const auto& page : pages) page(out, version);
    if (version >= 6) {
      out.U32(uint32_t(names.size()));
      for (const auto& n : names) out.Text(n);
    }
    return out.bytes;
  }
};

using PageRecord = std::function<void(Bytes&, uint32_t)>;

void Head(Bytes& o, uint32_t version, uint32_t kind, uint32_t serial) {
  o.U32(kind);
  if (version >= 1) o.U32(1);
  if (version >= 9) o.U32(serial);
}
void SlotBody(Bytes& o, const std::vector<uint32_t>& types) {
  o.U32(uint32_t(types.size()));
  for (uint32_t t : types) o.U32(t);
}
void Data(Bytes& o, const std::vector<uint32_t>& words) {
  o.U32(uint32_t(words.size() * 4));
  for (uint32_t w : words) o.U32(w);
}
PageRecord GlobalPage(std::vector<uint32_t> types, std::vector<uint32_t> slots) {
  return [=](Bytes& o, uint32_t v) {
    Head(o, v, 0, 11);
    o.U32(0xFFFFFFFFu);
    SlotBody(o, types);
    Data(o, slots);
  };
}
PageRecord StringPage(std::string text, bool terminated = true) {
  return [=](Bytes& o, uint32_t v) {
    Head(o, v, 2, 12);
    o.U32(0);
    o.U32(uint32_t(text.size() + (terminated ? 1 : 0)));
    if (terminated) {
      o.Text(text);
    } else {
      o.Chars(text);
    }
  };
}
PageRecord LocalPage(std::string function, int32_t this_page = -1) {
  return [=](Bytes& o, uint32_t v) {
    Head(o, v, 1, 13);
    o.Text(function);
    SlotBody(o, {});
    if (v >= 8) o.U32(uint32_t(this_page));
    Data(o, {});
  };
}
PageRecord DelegatePage(std::vector<uint32_t> words) {
  return [=](Bytes& o, uint32_t v) {
    Head(o, v, 5, 14);
    Data(o, words);
  };
}
PageRecord RawPage(std::vector<uint32_t> words) {
  return [=](Bytes& o, uint32_t) {
    for (uint32_t w : words) o.U32(w);
  };
}
PageRecord EmptyPage() {
  return [](Bytes& o, uint32_t) { o.U32(0xFFFFFFFFu); };
}

class ResumeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Global("n", kTypeInt).Init(5);
    p_.Global("s", kTypeString);
    auto& f = p_.Function("main", kTypeInt);
    SetGlobal(f, "n", 6);
    f.Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(vm_.Load(p_));
    const CFunction* main = vm_.vm().Plb().GetFunction(vm_.vm().Plb().FindFunctionIndex("main"));
    ASSERT_NE(main, nullptr);
    mainCrc_ = main->crc;
    mainNumber_ = main->number;
    good_.ip = {0, "main", 0, mainCrc_};
    good_.names = {"gone", "main"};
    // page 0 global (n = 123, s = page 1), 1 the string, 2 empty, 3 main's local page, 4 a delegate
    // whose entries name saved functions 0 ("gone") and 1 ("main").
    good_.pages = {GlobalPage({10, 12}, {123, 1}), StringPage("xyz"), EmptyPage(),
                   LocalPage("main"), DelegatePage({0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 1, 0})};
  }

  struct Snapshot {
    int32_t pageCount;
    uint32_t n;
    std::string s;
    uint32_t ip;
    uint32_t depth;
    uint32_t locals;
    uint32_t serial;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() {
    return {vm_.vm().Pages().GetPageCount(), uint32_t(vm_.Int("n")), vm_.String("s"),
            vm_.vm().CodeOffset(), vm_.vm().StackDepth(), vm_.vm().LocalPageStack().Size(),
            vm_.vm().Pages().GetSerialCounter()};
  }
  bool Read(const std::vector<uint8_t>& bytes, CResume& resume) {
    store_.WriteSaveFile("", "<memory>f", bytes, false);
    return resume.Read("", "<memory>f", vm_.vm(), "k", store_);
  }

  Program p_;
  VMHarness vm_;
  CResumeManager store_;
  ResumeFile good_;
  uint32_t mainCrc_ = 0;
  int32_t mainNumber_ = -1;
};

TEST_F(ResumeFileTest, HandLaidFilesOfEveryLayoutLoad) {
  for (uint32_t version : {9u, 8u, 7u, 6u, 5u}) {
    SCOPED_TRACE(version);
    ResumeFile file = good_;
    file.version = version;
    CResume resume;
    ASSERT_TRUE(Read(file.Build(), resume));
    CPageManager& pages = vm_.vm().Pages();
    ASSERT_EQ(pages.GetPageCount(), 5);
    EXPECT_EQ(pages.GetPage(2), nullptr);
    EXPECT_EQ(pages.GetGlobalPageNumber(), 0);
    EXPECT_EQ(pages.GetPage(0)->Slots()[0], 123u);
    std::string text;
    pages.GetPage(1)->CopyTextTo(text);
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(pages.GetPage(1)->serial, version >= 9 ? 12u : 0u);
    EXPECT_EQ(pages.GetSerialCounter(), version >= 9 ? 5u : 1u);
    EXPECT_EQ(pages.GetPage(3)->ownerIndex, mainNumber_);
    EXPECT_EQ(vm_.vm().CodeOffset(), vm_.vm().Plb().GetFunction(mainNumber_)->codeOffset);
    EXPECT_EQ(vm_.vm().CopyValueStack(), (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(vm_.vm().CurrentLocalPage(), 3);
    const DelegateEntry* entries = pages.GetPage(4)->GetEntries();
    ASSERT_EQ(pages.GetPage(4)->GetEntryCount(), 2);
    if (version >= 6) {
      EXPECT_EQ(entries[0].function, 0);  // "gone" no longer exists
      EXPECT_EQ(entries[1].function, mainNumber_);
      EXPECT_EQ(resume.savedFunctionNames, good_.names);
    }
  }
}

TEST_F(ResumeFileTest, WrittenSaveRoundTripsAndCarriesComments) {
  CResume comments;
  ASSERT_TRUE(comments.WriteComments("", "<memory>w", "k", {"first", "second"}, store_));
  CResume writer;
  ASSERT_TRUE(writer.Write("", "<memory>w", vm_.vm(), "k", store_));
  std::vector<std::string> read;
  ASSERT_TRUE(comments.ReadComments("", "<memory>w", "k", read, store_));
  EXPECT_EQ(read, (std::vector<std::string>{"first", "second"}));
  // Rewriting the comments of a full save keeps the save loadable.
  ASSERT_TRUE(comments.WriteComments("", "<memory>w", "k", {"third"}, store_));
  const Snapshot before = Take();
  CResume reader;
  ASSERT_TRUE(reader.Read("", "<memory>w", vm_.vm(), "k", store_));
  EXPECT_EQ(Take(), before);
  read.clear();
  ASSERT_TRUE(comments.ReadComments("", "<memory>w", "k", read, store_));
  EXPECT_EQ(read, std::vector<std::string>{"third"});
}

TEST_F(ResumeFileTest, CrcMismatchIsReportedWithBothCrcs) {
  ResumeFile file = good_;
  file.ip.crc = mainCrc_ ^ 0x0000F00Fu;
  const Snapshot before = Take();
  CResume resume;
  EXPECT_FALSE(Read(file.Build(), resume));
  EXPECT_TRUE(resume.crcMismatch);
  EXPECT_EQ(resume.mismatchText,
            FormatToString(ENGINE_TEXT("main 元CRC %08x セーブデータCRC %08x"), mainCrc_,
                           mainCrc_ ^ 0x0000F00Fu));
  EXPECT_EQ(Take(), before);
}

// Every hostile file is refused, nothing crashes (the sanitizers watch), and the running state
// stays as it was.
TEST_F(ResumeFileTest, HostileFilesAreRefusedAndLeaveTheStateAlone) {
  struct Case {
    const char* name;
    std::function<void(ResumeFile&)> change;
  };
  const std::vector<Case> cases = {
      {"other magic", [](ResumeFile& f) { f.magic = "RSX"; }},
      {"version 10", [](ResumeFile& f) { f.version = 10; }},
      {"other key", [](ResumeFile& f) { f.key = "K"; }},
      {"renamed function", [](ResumeFile& f) { f.ip.function = "mainx"; }},
      {"offset past its function", [](ResumeFile& f) { f.ip.relative = 100000; }},
      {"marker as instruction pointer", [](ResumeFile& f) { f.ip = {-1}; }},
      {"return address past its function",
       [this](ResumeFile& f) { f.returns = {{-1}, {0, "main", 100000, mainCrc_}}; }},
      {"stack of 257 entries",
       [](ResumeFile& f) { f.locals = std::vector<uint32_t>(257, 0xFFFFFFFFu); }},
      {"local stack past the heap", [](ResumeFile& f) { f.locals = {50}; }},
      {"local stack names a string page", [](ResumeFile& f) { f.locals = {1}; }},
      {"struct stack names a local page", [](ResumeFile& f) { f.structs = {3}; }},
      {"unknown frame kind", [](ResumeFile& f) { f.frames = {9}; }},
      {"global page out of range", [](ResumeFile& f) { f.global = 9; }},
      {"global page is a string", [](ResumeFile& f) { f.global = 1; }},
      {"global page empty", [](ResumeFile& f) { f.global = 2; }},
      {"page kind 6", [](ResumeFile& f) { f.pages[2] = RawPage({6, 1, 0, 0}); }},
      {"string slot past the heap",
       [](ResumeFile& f) { f.pages[0] = GlobalPage({10, 12}, {1, 40}); }},
      {"string slot names the empty page",
       [](ResumeFile& f) { f.pages[0] = GlobalPage({10, 12}, {1, 2}); }},
      {"unknown slot type", [](ResumeFile& f) { f.pages[0] = GlobalPage({10, 99}, {1, 1}); }},
      {"slot count of another script",
       [](ResumeFile& f) { f.pages[0] = GlobalPage({10}, {1}); }},
      {"data size not the slot count",
       [](ResumeFile& f) {
         f.pages[0] = RawPage({0, 1, 11, 0xFFFFFFFFu, 2, 10, 12, 4, 1});
       }},
      {"data size past the end",
       [](ResumeFile& f) { f.pages[1] = RawPage({2, 1, 12, 0, 0x7FFFFFF0u}); }},
      {"string without terminator", [](ResumeFile& f) { f.pages[1] = StringPage("xyz", false); }},
      {"local page of an unknown function",
       [](ResumeFile& f) { f.pages[3] = LocalPage("nosuch"); }},
      {"this page past the heap", [](ResumeFile& f) { f.pages[3] = LocalPage("main", 77); }},
      {"delegate object past the heap",
       [](ResumeFile& f) { f.pages[4] = DelegatePage({300, 1, 0}); }},
      {"delegate data not whole entries", [](ResumeFile& f) { f.pages[4] = DelegatePage({1}); }},
      {"negative reference count",
       [](ResumeFile& f) { f.pages[1] = RawPage({2, 0xFFFFFFFFu, 12, 0, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeFile file = good_;
    c.change(file);
    const Snapshot before = Take();
    CResume resume;
    EXPECT_FALSE(Read(file.Build(), resume));
    EXPECT_FALSE(resume.crcMismatch);
    EXPECT_EQ(Take(), before);
  }

  // Counts that lie: each count in turn set far beyond what the file holds.
  const std::vector<uint8_t> bytes = good_.Build();
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::vector<uint8_t> lying = bytes;
    std::memcpy(&lying[at], "\xF0\xFF\xFF\x0F", 4);
    CResume resume;
    const Snapshot before = Take();
    Read(lying, resume);  // some words are data and may be accepted; nothing may break
    if (Take() != before) {
      // A changed state is only allowed when the file was accepted whole.
      EXPECT_TRUE(Read(lying, resume));
    }
  }

  // Every truncation of a good file is refused.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    CResume resume;
    const Snapshot before = Take();
    EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), resume)) << cut;
    EXPECT_EQ(Take(), before) << cut;
  }
}

// Through the script: a broken save is the fatal load error, and the globals and the heap stay as
// they were (compared with a run whose save file does not exist, which reads nothing).
TEST(ResumeSave, BrokenFileStopsWithTheLoadErrorAndChangesNothing) {
  struct Outcome {
    int32_t pages;
    uint32_t serial;
  };
  std::vector<Outcome> outcomes;
  for (const std::string file : {"bad.rsm", "missing.rsm"}) {
    SCOPED_TRACE(file);
    VMHarness vm;
    Program p;
    p.Global("n", kTypeInt).Init(5);
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    SetGlobal(f, "n", 6);
    f.Emit("S_PUSH", "key").Emit("S_PUSH", file).Emit("CALLSYS", "system.ResumeLoad");
    SetGlobal(f, "after", 1);
    f.Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(vm.Load(p));
    // A real save of this program (taken before it ran: n = 5), cut short by three bytes.
    vm.dir().MakeFolder("SaveData");
    CResume resume;
    ASSERT_TRUE(resume.Write("", "<memory>full", vm.vm(), "key", vm.vm().ResumeStore()));
    std::vector<uint8_t> full;
    ASSERT_TRUE(vm.vm().ResumeStore().ReadSaveFile("", "<memory>full", full, false));
    full.resize(full.size() - 3);
    ASSERT_TRUE(vm.vm().ResumeStore().WriteSaveFile(vm.vm().GetSaveFolderPath(), "bad.rsm", full,
                                                    true));
    vm.RunLoaded();
    const std::vector<std::string> errors = vm.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "セーブファイル【 " + file + " 】のロードに失敗しました\nプログラムを停止します");
    EXPECT_EQ(vm.Int("n"), 6);
    EXPECT_EQ(vm.Int("after"), 0);
    outcomes.push_back({vm.vm().Pages().GetPageCount(), vm.vm().Pages().GetSerialCounter()});
  }
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].pages, outcomes[1].pages);
  EXPECT_EQ(outcomes[0].serial, outcomes[1].serial);
}

}  // namespace
}  // namespace brelvm::testing
