// The system functions of CALLSYS: each one run from an assembled program against the fake main
// system, with results read from globals and the exact notice and VM error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "foundation/filesystem.h"
#include "foundation/usernotice.h"
#include "vm/resume_save.h"
#include "vm/system_calls.h"
#include "tests/support/vm_harness.h"
#include "vm/tests/vm_ops_run.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::Program;
using vmops::Body;
using vmops::G;

// Globals every program has: r (int result), s (string result), v (a variable passed by
// reference, 5 at start), after (set when the body did not stop the script), arr and arr2 (string
// arrays), n (an int that names no page). "inner" (int d) stores GetFuncStackName(d) into s.
Program MakeProgram(const Body& body) {
  Program p;
  p.Global("r", kTypeInt).Init(-7);
  p.Global("s", kTypeString);
  p.Global("v", kTypeInt).Init(5);
  p.Global("after", kTypeInt);
  p.Global("arr", kTypeArrayString, 1);
  p.Global("arr2", kTypeArrayString, 1);
  p.Global("n", kTypeInt).Init(12345);
  auto& inner = p.Function("inner", kTypeVoid).Arg("d", kTypeInt);
  inner.PushGlobal("s").Emit("REF").PushLocal("d").Emit("REF");
  inner.Emit("CALLSYS", "system.GetFuncStackName").Emit("S_ASSIGN").Emit("S_POP").Emit("RETURN");
  auto& f = p.Function("main", kTypeVoid);
  body(f);
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  vmops::StopHere(f);  // the heap stays as main left it
  f.Emit("RETURN");
  return p;
}

// body leaves an int (or bool): stored into r.
Body IntInto(const Body& body) {
  return [body](FunctionBuilder& f) {
    f.PushGlobal("r");
    body(f);
    f.Emit("ASSIGN").Emit("POP");
  };
}

// body leaves a string page: its text goes into s and the page is dropped.
Body TextInto(const Body& body) {
  return [body](FunctionBuilder& f) {
    f.PushGlobal("s").Emit("REF");
    body(f);
    f.Emit("S_ASSIGN").Emit("S_POP");
  };
}

Body Call(const char* name, std::vector<std::string> strings = {}) {
  return [name, strings](FunctionBuilder& f) {
    for (const std::string& text : strings) f.Emit("S_PUSH", text);
    f.Emit("CALLSYS", name);
  };
}

// Loads the program, lets the test adjust the host and the VM, runs, and filters the notices.
class SysRun {
 public:
  explicit SysRun(const Body& body, const std::function<void(VMHarness&)>& before = {}) {
    Program p = MakeProgram(body);
    loaded_ = harness_.Load(p);
    if (!loaded_) return;
    if (before) before(harness_);
    harness_.RunLoaded();
    const std::string stop = common::TextToUtf8(ENGINE_TEXT("未定義命令コード【 43 】"));
    for (const std::string& text : harness_.Errors()) {
      if (text.rfind(stop, 0) != 0) errors_.push_back(text);
    }
  }
  VMHarness& h() { return harness_; }
  bool Loaded() const { return loaded_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  int32_t Int(const char* name) const { return harness_.Int(name); }
  std::string Text(const char* name) const { return harness_.String(name); }

 private:
  VMHarness harness_;
  bool loaded_ = false;
  std::vector<std::string> errors_;
};

void FillStringArray(VMHarness& h, const char* global, const std::vector<std::string>& texts) {
  CPage* array = h.vm().Pages().GetPage(int32_t(h.Word(global)));
  ASSERT_NE(array, nullptr);
  ASSERT_TRUE(array->Alloc(1, {int32_t(texts.size())}, true));
  for (size_t i = 0; i < texts.size(); ++i) {
    CPage* text = h.vm().Pages().GetPage(int32_t(array->Slots()[i]));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->AssignText(texts[i].c_str()));
  }
}

struct IntCase {
  const char* label;
  Body body;
  int32_t expected;
  std::function<void(VMHarness&)> before;
};

TEST(SystemCall, IntResults) {
  const auto debug = [](VMHarness& h) { h.host().debugMode = true; };
  const std::vector<IntCase> cases = {
      {"GetTime answers the host timer", Call("system.GetTime"), 4321,
       [](VMHarness& h) { h.host().time = 4321; }},
      {"IsDebugMode off", Call("system.IsDebugMode"), 0, {}},
      {"ExistFunc of a function", Call("system.ExistFunc", {"inner"}), 1, {}},
      {"ExistFunc is byte-exact", Call("system.ExistFunc", {"Inner"}), 0, {}},
      {"ExistFunc of a prefix", Call("system.ExistFunc", {"inne"}), 0, {}},
      {"ExistSaveFile of a missing name", Call("system.ExistSaveFile", {"none.sav"}), 0, {}},
      {"DeleteSaveFile of a missing name succeeds",
       Call("system.DeleteSaveFile", {"none.sav"}),
       1,
       {}},
  };
  for (const IntCase& c : cases) {
    SysRun run(IntInto(c.body), c.before);
    ASSERT_TRUE(run.Loaded()) << c.label;
    EXPECT_EQ(run.Int("r"), c.expected) << c.label;
    EXPECT_EQ(run.Int("after"), 1) << c.label;
    EXPECT_TRUE(run.Errors().empty()) << c.label << ": " << run.Errors().front();
  }
  SysRun in_debug(IntInto(Call("system.IsDebugMode")), debug);
  EXPECT_EQ(in_debug.Int("r"), 1);
}

TEST(SystemCall, MsgBoxOkCancelAsksAndAnswersTheChoice) {
  for (const char* answer : {"ok", "cancel"}) {
    setenv("PLAYHOST_NOTICE_ANSWER", answer, 1);
    SysRun run(IntInto(Call("system.MsgBoxOkCancel", {G("続けますか")})));
    unsetenv("PLAYHOST_NOTICE_ANSWER");
    EXPECT_EQ(run.Int("r"), std::string(answer) == "ok" ? 1 : 0) << answer;
    ASSERT_FALSE(run.Errors().empty());
    EXPECT_EQ(run.Errors().front(), "続けますか");
  }
}

TEST(SystemCall, ExistFileFindsFilesOnly) {
  auto make = [&](VMHarness& h) {
    h.dir().WriteFile("present.txt", "x");
    ASSERT_TRUE(filesystem::CreateFolderRecursive(h.dir().engine() + "\\sub"));
  };
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"present.txt", 1}, {"sub", 0}, {"missing.txt", 0}, {"", 0}};
  // The path is used unchanged: each program names it through its own game folder.
  for (const auto& [name, expected] : cases) {
    VMHarness h;
    make(h);
    const std::string path = name.empty() ? std::string() : h.dir().engine() + "\\" + name;
    Program p = MakeProgram(IntInto(Call("system.ExistFile", {path})));
    ASSERT_TRUE(h.Run(p));
    EXPECT_EQ(h.Int("r"), expected) << name;
  }
}

TEST(SystemCall, TextResults) {
  SysRun name(TextInto(Call("system.GetGameName")));
  EXPECT_EQ(name.Text("s"), "VMTest");

  SysRun folder(TextInto(Call("system.GetSaveFolderName")));
  const std::string expected = folder.h().host().saveRoot + "SaveData";
  EXPECT_EQ(folder.Text("s"), expected);
  EXPECT_TRUE(filesystem::IsExistFolder(expected)) << "the save folder is made when missing";

  // MsgBox shows an error notice and hands its own page back.
  SysRun box(TextInto(Call("system.MsgBox", {G("注意")})));
  EXPECT_EQ(box.Text("s"), G("注意"));
  ASSERT_FALSE(box.Errors().empty());
  EXPECT_EQ(box.Errors(), std::vector<std::string>{"注意"});

  // Output outside debug mode hands the page back and shows nothing.
  SysRun output(TextInto(Call("system.Output", {"log"})));
  EXPECT_EQ(output.Text("s"), "log");
  EXPECT_TRUE(output.Errors().empty());
}

TEST(SystemCall, FuncStackNameCountsFromTheRunningFunction) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "inner"}, {1, "main"}, {2, ""}, {-1, ""}, {100, ""}};
  for (const auto& [depth, expected] : cases) {
    SysRun run(
        [depth = depth](FunctionBuilder& f) { f.Emit("PUSH", depth).Emit("CALLFUNC", "inner"); });
    EXPECT_EQ(run.Text("s"), expected) << depth;
    EXPECT_TRUE(run.Errors().empty()) << depth;
  }
}

TEST(SystemCall, HostHooks) {
  // Sleep with a negative time returns at once; Reset asks the host and stops running freely.
  SysRun reset([](FunctionBuilder& f) {
    f.Emit("PUSH", -5).Emit("CALLSYS", "system.Sleep").Emit("CALLSYS", "system.Reset");
  });
  EXPECT_EQ(reset.Int("after"), 1);
  EXPECT_TRUE(reset.h().host().resetRequested);
  EXPECT_FALSE(reset.h().vm().IsRunFreely());
  EXPECT_TRUE(reset.Errors().empty());
}

// A main system that answers only the web opener.
class WebOpener : public IMainSystem, public IOpenWeb {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_IOpenWeb) ? static_cast<IOpenWeb*>(this) : nullptr;
  }
  void OpenWeb(const char* address) override { opened.push_back(address); }
  void OpenHtmlFile(const char*) override {}
  std::vector<std::string> opened;
};

TEST(SystemCall, OpenWebAsksTheMainSystemEachTime) {
  WebOpener web;
  SysRun run(Call("system.OpenWeb", {"https://example.org/"}),
             [&](VMHarness&) { mainsystem::RegisterEntry() = &web; });
  EXPECT_EQ(web.opened, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(run.Int("after"), 1);
  // Without an opener nothing happens.
  SysRun none(Call("system.OpenWeb", {"https://example.org/"}));
  EXPECT_EQ(none.Int("after"), 1);
  EXPECT_TRUE(none.Errors().empty());
}

TEST(SystemCall, SaveFileHousekeeping) {
  const auto body = [](FunctionBuilder& f) {
    IntInto(Call("system.CopySaveFile", {"b.sav", "a.sav"}))(f);
    f.PushGlobal("v").Emit("S_PUSH", "b.sav").Emit("CALLSYS", "system.ExistSaveFile");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("n").Emit("S_PUSH", "b.sav").Emit("CALLSYS", "system.DeleteSaveFile");
    f.Emit("ASSIGN").Emit("POP");
  };
  SysRun run(body, [](VMHarness& h) {
    ASSERT_TRUE(filesystem::CreateFolderRecursive(h.vm().GetSaveFolderPath()));
    CResumeManager& store = h.vm().ResumeStore();
    ASSERT_TRUE(store.WriteSaveFile(h.vm().GetSaveFolderPath(), "a.sav", {1, 2, 3}, true));
  });
  EXPECT_EQ(run.Int("r"), 1);
  EXPECT_EQ(run.Int("v"), 1);
  EXPECT_EQ(run.Int("n"), 1);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(run.h().vm().ResumeStore().ExistSaveFile(run.h().vm().GetSaveFolderPath(), "b.sav"));
  EXPECT_TRUE(run.h().vm().ResumeStore().ReadSaveFile(run.h().vm().GetSaveFolderPath(), "a.sav",
                                                      bytes, true));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// r = ResumeSave("key", "r1.sav", ref v); then, the first time (r == 1), v = 9, a notice, and the
// file is loaded: the same call returns again with 0 and v as it was when written (5). The whole
// heap is restored, so only the notices tell the passes apart.
TEST(SystemCall, ResumeSaveReturnsAgainWithZeroAfterALoad) {
  const auto body = [](FunctionBuilder& f) {
    f.PushGlobal("r").Emit("S_PUSH", "key").Emit("S_PUSH", "r1.sav").PushGlobal("v");
    f.Emit("CALLSYS", "system.ResumeSave").Emit("ASSIGN").Emit("POP");
    f.PushGlobal("r").Emit("REF").Emit("IFZ", scriptasm::LabelOffset("done"));
    f.PushGlobal("v").Emit("REF").Emit("I_STRING").Emit("CALLSYS", "system.MsgBox").Emit("S_POP");
    f.PushGlobal("v").Emit("PUSH", 9).Emit("ASSIGN").Emit("POP");
    f.Emit("S_PUSH", "key").Emit("S_PUSH", "r1.sav").Emit("CALLSYS", "system.ResumeLoad");
    f.Emit("POP");
    f.Label("done");
  };
  SysRun run(body);
  // The first pass saw v = 1: the written flag stored after the save.
  EXPECT_EQ(run.Errors(), std::vector<std::string>{"1"});
  EXPECT_EQ(run.Int("r"), 0);
  EXPECT_EQ(run.Int("v"), 5);
  EXPECT_EQ(run.Int("after"), 1);
  EXPECT_TRUE(filesystem::IsExistFile(run.h().vm().GetSaveFolderPath() + "\\r1.sav"));
}

TEST(SystemCall, ResumeCommentsRoundTrip) {
  const auto body = [](FunctionBuilder& f) {
    f.PushGlobal("r").Emit("S_PUSH", "key").Emit("S_PUSH", "c.sav").PushGlobal("arr").Emit("REF");
    f.Emit("CALLSYS", "system.ResumeWriteComment").Emit("ASSIGN").Emit("POP");
    f.PushGlobal("v").Emit("S_PUSH", "key").Emit("S_PUSH", "c.sav").PushGlobal("arr2").Emit("REF");
    f.Emit("CALLSYS", "system.ResumeReadComment").Emit("ASSIGN").Emit("POP");
    // A wrong key reads nothing and leaves the array empty.
    f.PushGlobal("n").Emit("S_PUSH", "other").Emit("S_PUSH", "c.sav").PushGlobal("arr").Emit("REF");
    f.Emit("CALLSYS", "system.ResumeReadComment").Emit("ASSIGN").Emit("POP");
  };
  SysRun run(body, [](VMHarness& h) {
    FillStringArray(h, "arr", {"first", G("第二")});
    FillStringArray(h, "arr2", {"old"});
  });
  EXPECT_TRUE(run.Errors().empty()) << run.Errors().front();
  EXPECT_EQ(run.Int("r"), 1);
  EXPECT_EQ(run.Int("v"), 1);
  EXPECT_EQ(run.h().StringArray("arr2"), (std::vector<std::string>{"first", G("第二")}));
  EXPECT_EQ(run.Int("n"), 0);
  EXPECT_TRUE(run.h().StringArray("arr").empty());
}

TEST(SystemCall, GroupSaveWithoutAGroupWritesNothing) {
  const auto body = [](FunctionBuilder& f) {
    f.PushGlobal("r").Emit("S_PUSH", "key").Emit("S_PUSH", "g.sav").Emit("S_PUSH", "");
    f.PushGlobal("v").Emit("CALLSYS", "system.GroupSave").Emit("ASSIGN").Emit("POP");
    // Loading a file that is not there fails and reports no values.
    f.PushGlobal("n").Emit("S_PUSH", "key").Emit("S_PUSH", "g.sav").Emit("S_PUSH", "grp");
    f.PushGlobal("after").Emit("CALLSYS", "system.GroupLoad").Emit("ASSIGN").Emit("POP");
  };
  SysRun run(body);
  EXPECT_EQ(run.Int("r"), 0);
  EXPECT_EQ(run.Int("v"), 0);
  EXPECT_EQ(run.Int("n"), 0);
  EXPECT_FALSE(filesystem::IsExistFile(run.h().vm().GetSaveFolderPath() + "\\g.sav"));
}

// Every save call with one file name, each result into its own global; ResumeLoad last (its
// failure halts the script, so "after" tells whether it loaded).
Program SaveCallsProgram(const std::string& name) {
  Program p;
  p.ObjectGroup("grp");
  p.Global("g", kTypeInt).Init(5).Group(0);
  for (const char* global : {"gs", "gl", "count", "rs", "wc", "rc", "ex", "cpTo", "cpFrom", "de"}) {
    p.Global(global, kTypeInt).Init(-7);
  }
  p.Global("after", kTypeInt);
  p.Global("arr", kTypeArrayString, 1);
  auto& f = p.Function("main", kTypeVoid);
  const auto group = [&](const char* result, const char* call) {
    f.PushGlobal(result).Emit("S_PUSH", "key").Emit("S_PUSH", name).Emit("S_PUSH", "grp");
    f.PushGlobal("count").Emit("CALLSYS", call).Emit("ASSIGN").Emit("POP");
  };
  const auto comment = [&](const char* result, const char* call) {
    f.PushGlobal(result).Emit("S_PUSH", "key").Emit("S_PUSH", name).PushGlobal("arr").Emit("REF");
    f.Emit("CALLSYS", call).Emit("ASSIGN").Emit("POP");
  };
  const auto strings = [&](const char* result, const char* call, std::vector<std::string> args) {
    f.PushGlobal(result);
    for (const std::string& arg : args) f.Emit("S_PUSH", arg);
    f.Emit("CALLSYS", call).Emit("ASSIGN").Emit("POP");
  };
  group("gs", "system.GroupSave");
  group("gl", "system.GroupLoad");
  f.Emit("S_PUSH", "key").Emit("S_PUSH", name).PushGlobal("rs");
  f.Emit("CALLSYS", "system.ResumeSave").Emit("POP");
  comment("wc", "system.ResumeWriteComment");
  comment("rc", "system.ResumeReadComment");
  strings("ex", "system.ExistSaveFile", {name});
  strings("cpTo", "system.CopySaveFile", {name, "in.sav"});
  strings("cpFrom", "system.CopySaveFile", {"copy.sav", name});
  strings("de", "system.DeleteSaveFile", {name});
  f.Emit("S_PUSH", "key").Emit("S_PUSH", name).Emit("CALLSYS", "system.ResumeLoad").Emit("POP");
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  vmops::StopHere(f);
  f.Emit("RETURN");
  return p;
}

// Every file below the folder (host paths relative to it) with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      files[relative + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// File names that would leave the save folder are refused by every save call with the call's
// failure result; the files outside stay as they were and nothing new appears outside.
TEST(SystemCall, SaveCallsRefuseNamesOutsideTheSaveFolder) {
  const std::string trail5C = G("乗");  // its second byte is '\'
  const std::vector<std::string> refused = {"..\\victim.sav",
                                            "sub\\..\\..\\victim.sav",
                                            "../victim.sav",
                                            "sub/../../victim.sav",
                                            "..",
                                            "\\victim.sav",
                                            "/victim.sav",
                                            "C:victim.sav",
                                            "Z:\\victim.sav",
                                            trail5C + "\\..\\..\\victim.sav"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    VMHarness h;
    Program p = SaveCallsProgram(name);
    ASSERT_TRUE(h.Load(p));
    const std::string folder = h.vm().GetSaveFolderPath();
    CResumeManager& store = h.vm().ResumeStore();
    // A readable save file outside the save folder (one level up), and one inside to copy.
    ASSERT_TRUE(filesystem::CreateFolderRecursive(folder + "\\sub"));
    ASSERT_TRUE(store.WriteSaveFile(h.dir().engine(), "victim.sav", {1, 2, 3}, true));
    ASSERT_TRUE(store.WriteSaveFile(folder, "in.sav", {4, 5}, true));
    std::map<std::string, std::string> outside = TreeOf(h.dir().host());
    std::erase_if(outside, [](const auto& e) { return e.first.rfind("SaveData", 0) == 0; });
    h.RunLoaded();

    EXPECT_EQ(h.Int("gs"), 0);
    EXPECT_EQ(h.Int("gl"), 0);
    EXPECT_EQ(h.Int("count"), 0);
    EXPECT_EQ(h.Int("rs"), 0);
    EXPECT_EQ(h.Int("wc"), 0);
    EXPECT_EQ(h.Int("rc"), 0);
    EXPECT_EQ(h.Int("ex"), 0);
    EXPECT_EQ(h.Int("cpTo"), 0);
    EXPECT_EQ(h.Int("cpFrom"), 0);
    EXPECT_EQ(h.Int("de"), 0);
    EXPECT_EQ(h.Int("after"), 0);  // the failed load halted the script
    const std::vector<std::string> errors = h.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(),
              common::TextToUtf8(ENGINE_TEXT("セーブファイル【 ") + name +
                                 ENGINE_TEXT(" 】のロードに失敗しました\nプログラムを停止します")));
    // Outside the save folder: the same files with the same bytes, nothing more.
    std::map<std::string, std::string> after = TreeOf(h.dir().host());
    std::erase_if(after, [](const auto& e) { return e.first.rfind("SaveData", 0) == 0; });
    EXPECT_EQ(after, outside);
    EXPECT_FALSE(filesystem::IsExistFile(folder + "\\copy.sav"));
  }
}

// Plain names and names in a sub-folder of the save folder work with every save call.
TEST(SystemCall, SaveCallsWorkInsideTheSaveFolder) {
  for (const std::string& name :
       {std::string("plain.sav"), std::string("sub\\deep.sav"), std::string("sub/./deep.sav"),
        std::string("..name.sav"), G("乗") + "..sav"}) {
    SCOPED_TRACE(name);
    VMHarness h;
    Program p = SaveCallsProgram(name);
    ASSERT_TRUE(h.Load(p));
    const std::string folder = h.vm().GetSaveFolderPath();
    ASSERT_TRUE(filesystem::CreateFolderRecursive(folder + "\\sub"));
    ASSERT_TRUE(h.vm().ResumeStore().WriteSaveFile(folder, "in.sav", {4, 5}, true));
    h.RunLoaded();
    EXPECT_EQ(h.Int("gs"), 1);
    EXPECT_EQ(h.Int("gl"), 1);
    EXPECT_EQ(h.Int("count"), 1);
    EXPECT_EQ(h.Int("rs"), 1);
    EXPECT_EQ(h.Int("wc"), 1);
    EXPECT_EQ(h.Int("rc"), 1);
    EXPECT_EQ(h.Int("ex"), 1);
    EXPECT_EQ(h.Int("cpTo"), 1);
    EXPECT_EQ(h.Int("cpFrom"), 1);
    EXPECT_EQ(h.Int("de"), 1);
    EXPECT_FALSE(filesystem::IsExistFile(folder + "\\" + name));  // deleted last
    EXPECT_TRUE(filesystem::IsExistFile(folder + "\\copy.sav"));
  }
}

// system.Error: "続行" with the box ticked skips the same text at the same place; another text
// there is shown again; "停止" halts with nothing pushed.
TEST(SystemCall, ErrorBoxSkipsWhatThePlayerTicked) {
  // Three passes over one system.Error with the texts "a", "a", "b".
  const auto body = [](FunctionBuilder& f) {
    using scriptasm::LabelOffset;
    f.PushGlobal("r").Emit("PUSH", 0).Emit("ASSIGN").Emit("POP");
    f.Label("loop");
    f.PushGlobal("r").Emit("PUSH", 1).Emit("PLUSA").Emit("POP");
    f.PushGlobal("r").Emit("REF").Emit("PUSH", 3).Emit("EQ").Emit("IFNZ", LabelOffset("b"));
    f.Emit("S_PUSH", "a").Emit("JUMP", LabelOffset("call"));
    f.Label("b").Emit("S_PUSH", "b");
    f.Label("call").Emit("CALLSYS", "system.Error").Emit("S_POP");
    f.PushGlobal("r").Emit("REF").Emit("PUSH", 3).Emit("LT").Emit("IFNZ", LabelOffset("loop"));
  };
  std::vector<std::string> shown;
  SysRun run(body, [&](VMHarness& h) {
    h.vm().Warnings().SetDialogRunner([&](usernotice::CVMErrorDialog& dialog) {
      shown.push_back(dialog.message);
      dialog.skipNextTime = true;
      return 1;
    });
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b"})) << run.Errors().front();
  EXPECT_EQ(run.Int("r"), 3);
  EXPECT_EQ(run.Int("after"), 1);

  int stops = 0;
  SysRun stop(Call("system.Error", {"halt"}), [&](VMHarness& h) {
    h.vm().Warnings().SetDialogRunner([&](usernotice::CVMErrorDialog&) {
      ++stops;
      return 0;
    });
  });
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(stop.Int("after"), 0);
  EXPECT_EQ(stop.h().vm().StackDepth(), 0u) << "nothing pushed after stop";
}

struct ErrorCase {
  const char* label;
  Body body;
  std::string expected;
  bool debug = false;
};

TEST(SystemCall, FailuresReportExactTexts) {
  const auto bad_string = [](const char* name) {
    return [name](FunctionBuilder& f) { f.PushGlobal("n").Emit("REF").Emit("CALLSYS", name); };
  };
  const std::vector<ErrorCase> table = {
      {"CALLSYS 1", [](FunctionBuilder& f) { f.Emit("CALLSYS", 1); },
       "【 CALLSYS 】\n番号1は実装されてません"},
      {"CALLSYS 4", [](FunctionBuilder& f) { f.Emit("CALLSYS", 4); },
       "【 CALLSYS 】\n番号4は実装されてません"},
      {"CALLSYS 29", [](FunctionBuilder& f) { f.Emit("CALLSYS", 29); },
       "【 CALLSYS 】\n番号29は実装されてません"},
      {"CALLSYS -1", [](FunctionBuilder& f) { f.Emit("CALLSYS", scriptasm::RawWord(0xFFFFFFFFu)); },
       "【 CALLSYS 】\n番号-1は実装されてません"},
      {"string argument naming no page", bad_string("system.ExistFile"),
       "【 system.ExistFile 】命令\n関数ページの取得に失敗12345"},
      {"MsgBox reads its page directly", bad_string("system.MsgBox"),
       "ページの取得に失敗１:12345：命令コード【 system.MsgBox 】"},
      {"Output in debug mode", bad_string("system.Output"),
       "ページの取得に失敗１:12345：命令コード【 system.Output 】", true},
      {"Error", bad_string("system.Error"),
       "ページの取得に失敗１:12345：命令コード【 system.Error 】"},
      {"ResumeLoad of a missing file", Call("system.ResumeLoad", {"key", "nofile.sav"}),
       "セーブファイル【 nofile.sav 】のロードに失敗しました\nプログラムを停止します"},
      {"ResumeSave into a page that does not exist",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "key").Emit("S_PUSH", "x.sav").Emit("PUSH", 999).Emit("PUSH", 0);
         f.Emit("CALLSYS", "system.ResumeSave");
       },
       "【 system.ResumeSave 】命令\nページが存在しません (Page : 999, Index : 0)"},
      {"ResumeWriteComment without an array",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "key").Emit("S_PUSH", "c.sav").PushGlobal("n").Emit("REF");
         f.Emit("CALLSYS", "system.ResumeWriteComment");
       },
       "【 system.ResumeWriteComment 】命令\n配列ページの取得に失敗しました"},
      {"GroupSave count into a missing page",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "key").Emit("S_PUSH", "g.sav").Emit("S_PUSH", "").Emit("PUSH", 999);
         f.Emit("PUSH", 3).Emit("CALLSYS", "system.GroupSave");
       },
       "【 system.GroupSave 】命令\nPage = 999, Index = 3への値書き込みに失敗しました"},
      {"Sleep on an empty stack", [](FunctionBuilder& f) { f.Emit("CALLSYS", "system.Sleep"); },
       "【 system.Sleep 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)"},
  };
  for (const ErrorCase& c : table) {
    SysRun run(c.body, [&](VMHarness& h) { h.host().debugMode = c.debug; });
    ASSERT_FALSE(run.Errors().empty()) << c.label;
    EXPECT_EQ(run.Errors().front(), c.expected) << c.label;
    EXPECT_EQ(run.Int("after"), 0) << c.label;
  }

  // A slot index past the referenced page: the written flag (1) and the page's slot count.
  SysRun past([](FunctionBuilder& f) {
    f.Emit("S_PUSH", "key").Emit("S_PUSH", "x.sav").Emit("PUSHGLOBALPAGE").Emit("PUSH", 50);
    f.Emit("CALLSYS", "system.ResumeSave");
  });
  ASSERT_FALSE(past.Errors().empty());
  EXPECT_EQ(past.Errors().front(), "【 system.ResumeSave 】命令\n変数設定エラー\nData(Page : " +
                                       std::to_string(past.h().GlobalPage()) +
                                       ", Index : 50) = 1\nPageの最大インデックス = 7");
}

TEST(SystemCall, PumpStartsAndStopsTheProfilerWithTheHotKeys) {
  // The keys as each pump after a true answer sees them; after the third the pump answers false
  // so that the run can end.
  static std::vector<bool> keys;
  static size_t next = 0;
  static FakeMainSystem* host = nullptr;
  keys = {true, true, false};
  next = 0;
  SetProfilerHotKeysTest([]() {
    const bool held = next < keys.size() ? bool(keys[next]) : false;
    if (++next >= keys.size()) host->pumpResult = false;
    return held;
  });
  const auto body = [](FunctionBuilder& f) {
    for (int i = 0; i < 3; ++i) {
      f.Emit("CALLSYS", "system.PumpMessages");
      f.Emit("CALLFUNC", "probe");
    }
  };
  Program p = MakeProgram(body);
  p.Function("probe", kTypeVoid).Emit("RETURN");
  VMHarness h;
  h.host().debugMode = true;
  ASSERT_TRUE(h.Load(p));
  h.host().pumpResult = true;
  host = &h.host();
  std::vector<std::string> report;
  static std::vector<std::string>* sink = nullptr;
  sink = &report;
  h.vm().Profiler().SetOutput([](const std::string& text) { sink->push_back(text); });
  h.RunLoaded();
  SetProfilerHotKeysTest(nullptr);
  EXPECT_FALSE(h.vm().IsProfiling()) << "released keys stop what the keys started";
  ASSERT_EQ(report.size(), 3u) << "two headers and the one probe line";
  int32_t number = -1;
  ASSERT_TRUE(h.vm().Plb().FindFunction("probe", number));
  const CCallFuncCount* probe = h.vm().Profiler().FunctionEntry(number);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->name, "probe");
  EXPECT_EQ(probe->calls, 2u) << "counted between the first and the third pump";
}

}  // namespace
}  // namespace brelvm::testing
