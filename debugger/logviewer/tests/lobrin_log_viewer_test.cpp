// The LobrinLogViewer library the way a game uses it: assembled scripts call functions 0 to 6
// through CALLHLL, results are read back from globals and the log through its model. Also Open's
// refusals, the finalizer at the end of a run, the position file at every close, the save folder
// kept inside the save root, and the dispatch's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/tests/viewer_fixture.h"
#include "debugger/logviewer/window_position.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "tests/support/le_bytes.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace lobrin {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeString;
using brelvm::kTypeVoid;
using brelvm::testing::VMHarness;
using scriptasm::Program;
using testing::RecordingWindowMaker;
using testing::SamePlace;
using testing::ViewerHost;

constexpr const char* kLibrary = "LobrinLogViewer";
// A script that ends normally still leaves this one message in the harness's error list, so
// comparing with it proves that nothing else was reported.
const std::vector<std::string> kEnd = {"main関数の処理が終わりました"};
constexpr const char* kPositionFile = "LogViewerWindowPos.sav";

// The functions stand in the order of their dispatch numbers, counted from 0: IsOpen is 2,
// SetTitle 3, AddText 4 and SetSaveFolder 6, the numbers the dispatch test passes directly.
void Declare(Program& p) {
  p.Library(kLibrary)
      .Function("Open", kTypeBool)
      .Function("Close", kTypeBool)
      .Function("IsOpen", kTypeBool)
      .Function("SetTitle", kTypeVoid, {{"title", kTypeString}})
      .Function("AddText", kTypeBool, {{"text", kTypeString}})
      .Function("Clear", kTypeBool)
      .Function("SetSaveFolder", kTypeVoid, {{"folder", kTypeString}});
}

// One call of the script: the function, its text argument (for 3, 4 and 6), and for a bool
// function the global "r<i>" that takes its result.
struct ScriptCall {
  const char* function;
  std::string text;
};

// Must agree with the parameter lists in Declare: Script pushes a text only for these names, and a
// wrong answer would leave the stack one value short or long at the call.
bool TakesText(const std::string& function) {
  return function == "SetTitle" || function == "AddText" || function == "SetSaveFolder";
}
// The two functions left out are the ones declared void. They put no value on the stack, so Script
// must not assign after them.
bool HasResult(const std::string& function) {
  return function != "SetTitle" && function != "SetSaveFolder";
}

Program Script(const std::vector<ScriptCall>& calls) {
  Program p;
  Declare(p);
  // The start value -9 is neither 0 nor 1, so a global that no call wrote can't be mistaken for a
  // bool result.
  for (size_t i = 0; i < calls.size(); ++i) p.Global("r" + std::to_string(i), kTypeInt).Init(-9);
  auto& f = p.Function("main", kTypeInt);
  for (size_t i = 0; i < calls.size(); ++i) {
    const ScriptCall& c = calls[i];
    const bool result = HasResult(c.function);
    // The global goes onto the stack before the argument, so that after the call the result lies
    // on top of it, ready for ASSIGN. POP then drops the value ASSIGN leaves. Call 0 as AddText
    // "abc" becomes: push r0, push "abc", CALLHLL, ASSIGN, POP.
    if (result) f.PushGlobal("r" + std::to_string(i));
    if (TakesText(c.function)) f.Emit("S_PUSH", c.text);
    f.Emit("CALLHLL", kLibrary, c.function);
    if (result) f.Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  return p;
}

// The result globals, -9 for the calls without one.
std::vector<int32_t> Results(VMHarness& vm, size_t count) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(vm.Int("r" + std::to_string(i)));
  return out;
}

// Reads the model directly instead of going through the script. A log without text still has one
// empty line, so the result is {""} and not an empty list.
std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  const CLogList& log = GetLogViewer()->GetLog();
  for (int32_t i = 0; i < log.GetNumofLine(); ++i) lines.emplace_back(log.GetLine(i));
  return lines;
}

class LobrinLogViewerScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterLobrinLogViewerLibrary());
    ASSERT_TRUE(CreateLogViewer(nullptr));
  }
  void TearDown() override { DestroyLogViewer(); }

  // As a fixture member this is constructed before SetUp registers the library and destroyed after
  // TearDown, so it spans the whole time the test's registration is in place.
  brelvm::testing::SavedBuiltinRegistration saved_{kLibrary};
};

// One script with all it should leave behind. `results` has one entry for each call, -9 where the
// function returns nothing, and `widest` counts bytes, so a double-byte character adds 2.
struct ScriptCase {
  const char* name;
  bool windows;  // a window maker is installed
  std::vector<ScriptCall> calls;
  std::vector<int32_t> results;
  std::vector<std::string> lines;
  int32_t widest;
};

TEST_F(LobrinLogViewerScript, FunctionsZeroToSix) {
  const std::vector<ScriptCase> cases = {
      {"text joins onto the last line",
       false,
       {{"AddText", "abc"}, {"AddText", "abc"}},
       {1, 1},
       {"abcabc"},
       6},
      {"line feeds", false, {{"AddText", "a\nb"}, {"AddText", "\n"}}, {1, 1}, {"a", "b", ""}, 1},
      {"a lone line feed", false, {{"AddText", "\n"}}, {1}, {"", ""}, 0},
      {"second byte 0x0A", false, {{"AddText", "\x81\nq"}}, {1}, {"\x81\nq"}, 3},
      {"clear then x",
       false,
       {{"AddText", "long line\nz"}, {"Clear", ""}, {"AddText", "x"}},
       {1, 1, 1},
       {"x"},
       1},
      {"no window to make: Open fails, Close answers true",
       false,
       {{"IsOpen", ""}, {"Open", ""}, {"IsOpen", ""}, {"Close", ""}, {"AddText", "kept"}},
       {0, 0, 0, 1, 1},
       {"kept"},
       4},
      {"a window: open, open again, add, close",
       true,
       {{"Open", ""},
        {"IsOpen", ""},
        {"Open", ""},
        {"AddText", "t"},
        {"Clear", ""},
        {"Close", ""},
        {"IsOpen", ""},
        {"Close", ""}},
       {1, 1, 1, 1, 1, 1, 0, 1},
       {""},
       0},
      {"title and folder calls write no result",
       true,
       {{"SetTitle", "T"}, {"SetSaveFolder", "Saves"}, {"Open", ""}},
       {-9, -9, 1},
       {""},
       0},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the viewer of the case before, so log, title and save folder start from their
    // defaults each time.
    ASSERT_TRUE(CreateLogViewer(nullptr));
    std::unique_ptr<RecordingWindowMaker> maker;
    // Constructing the recorder is enough for Open to find a maker. Cases without one check that
    // the log goes on working when no window can be made.
    if (c.windows) maker = std::make_unique<RecordingWindowMaker>();
    VMHarness vm;
    ViewerHost host(vm);
    Program p = Script(c.calls);
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Errors(), kEnd);
    EXPECT_EQ(Results(vm, c.calls.size()), c.results);
    EXPECT_EQ(LogLines(), c.lines);
    EXPECT_EQ(GetLogViewer()->GetLog().GetWidest(), c.widest);
    if (maker != nullptr) {
      // Holds for the case that calls Open twice as well: the second call finds the window there
      // and answers true without making another.
      EXPECT_EQ(maker->events.made, 1);
    }
    // The last case ends with its window open, so it is closed here while the recorder that made
    // it still exists.
    GetLogViewer()->Close();
  }
}

TEST_F(LobrinLogViewerScript, OpenRegistersTheFinalizerEachTimeAndNeedsTheHost) {
  // The three flags say what Open finds: the host's callback list, its main window and an
  // installed maker. `opened` is the answer expected from both calls, `registered` the length of
  // the callback list after them.
  struct OpenCase {
    const char* name;
    bool callbacks;
    bool window;
    bool maker;
    int32_t opened;
    size_t registered;
  };
  const std::vector<OpenCase> cases = {
      {"everything there", true, true, true, 1, 2},
      {"no callback list", false, true, true, 0, 0},
      {"no main window: registered all the same", true, false, true, 0, 2},
      {"no window maker", true, true, false, 0, 2},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CreateLogViewer(nullptr));
    std::unique_ptr<RecordingWindowMaker> maker;
    if (c.maker) maker = std::make_unique<RecordingWindowMaker>();
    VMHarness vm;
    ViewerHost host(vm);
    // Open asks the host while the script runs, so both answers have to be set before Run.
    host.main.answerCallbacks = c.callbacks;
    host.main.answerWindow = c.window;
    Program p = Script({{"Open", ""}, {"Open", ""}});
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("r0"), c.opened);
    EXPECT_EQ(vm.Int("r1"), c.opened);
    EXPECT_EQ(host.main.callbacks.size(), c.registered);
    // The list holds the same finalizer once for each Open, also when Open answered false. Two
    // calls therefore leave two equal pointers, not two objects.
    for (IInterface* callback : host.main.callbacks) {
      EXPECT_EQ(callback, &GetLogViewer()->GetFinalizer());
    }
    GetLogViewer()->Close();
  }
  // Without a registry there is no main system to ask.
  EXPECT_FALSE(GetLogViewer()->Open());
}

TEST_F(LobrinLogViewerScript, TheEndOfARunClosesTheWindowOnceAndWritesItsPlace) {
  RecordingWindowMaker maker;
  // Makes the recorded window report `moveTo` as its place, which gives the position file known
  // contents.
  maker.moved = true;
  maker.moveTo = common::CRect(40, 50, 700, 500);
  VMHarness vm;
  ViewerHost host(vm);
  vm.dir().MakeFolder("Saves");
  Program p = Script({{"SetSaveFolder", "Saves"}, {"Open", ""}, {"Open", ""}});
  ASSERT_TRUE(vm.Run(p));
  // The end of the script alone does not close the window. That happens when the host releases its
  // callbacks.
  ASSERT_TRUE(GetLogViewer()->IsOpen());
  ASSERT_EQ(host.main.callbacks.size(), 2u);
  // The host releases every callback: the first release closes, the second does nothing.
  host.main.ReleaseCallbacks();
  EXPECT_FALSE(GetLogViewer()->IsOpen());
  // Two callbacks were released but the window was destroyed once, because the first release also
  // detaches the finalizer from its viewer, as the next check shows.
  EXPECT_EQ(maker.events.destroyed, 1);
  EXPECT_FALSE(GetLogViewer()->GetFinalizer().HasOwner());
  // The file is 24 bytes: three letters and a zero byte, a 32-bit zero, then the four numbers of
  // the place at 4 bytes each (4 + 4 + 16). The length is passed explicitly because a string built
  // from the pointer alone would stop at the zero after "LBL".
  EXPECT_EQ(vm.dir().ReadFile("Saves/LogViewerWindowPos.sav"),
            std::string(reinterpret_cast<const char*>(
                            testsupport::LeBytes()
                                .Chars("LBL")
                                .U8(0)
                                .U32(0)
                                .I32(40)
                                .I32(50)
                                .I32(700)
                                .I32(500)
                                .bytes.data()),
                        24));
  // The next window opens where the last one was.
  maker.moved = false;
  // With `moved` off, the numbers 40, 50, 700 and 500 come back through the file, found by way of
  // the save folder the viewer still holds.
  ASSERT_TRUE(GetLogViewer()->Open());
  EXPECT_TRUE(SamePlace(maker.events.places.back(), common::CRect(40, 50, 700, 500)));
}

TEST_F(LobrinLogViewerScript, ClosingWritesThePositionFileOnlyWithASaveFolder) {
  RecordingWindowMaker maker;
  {
    // Without a folder nothing is written anywhere.
    VMHarness vm;
    ViewerHost host(vm);
    // The folder exists although the script never names it, so the missing file below can't be put
    // down to a missing folder.
    vm.dir().MakeFolder("Saves");
    Program p = Script({{"Open", ""}, {"Close", ""}});
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("r1"), 1);
    EXPECT_FALSE(filesystem::IsExistFile(vm.dir().engine() + "\\" + kPositionFile));
    EXPECT_FALSE(filesystem::IsExistFile(vm.dir().engine() + "\\Saves\\" + kPositionFile));
  }
  // The title and folder set while the window is open apply from the next creation on.
  VMHarness vm;
  ViewerHost host(vm);
  vm.dir().MakeFolder("Saves");
  // The first window is created with the title "one" and no folder, so its Close writes nothing
  // even though "Saves" has been set by then. The second window takes "two" and "Saves", and its
  // Close writes the file.
  Program p = Script({{"SetTitle", "one"},
                      {"Open", ""},
                      {"SetSaveFolder", "Saves"},
                      {"SetTitle", "two"},
                      {"Close", ""},
                      {"Open", ""},
                      {"Close", ""}});
  // Forgets the window of the block above, whose title would otherwise stand first in the list
  // compared below.
  maker.events = {};
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), kEnd);
  EXPECT_EQ(maker.events.titles, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(vm.dir().ReadFile(std::string("Saves/") + kPositionFile).size(), 24u);
  // A window that refuses to go: Close answers false and it stays open.
  maker.destroyResult = false;
  ASSERT_TRUE(GetLogViewer()->Open());
  // The position is written before the window is asked to go, so a refusal changes only the
  // answer: the window object is kept and IsOpen stays true.
  EXPECT_FALSE(GetLogViewer()->Close());
  EXPECT_TRUE(GetLogViewer()->IsOpen());
  maker.destroyResult = true;
  // Takes the other way out, as if the window had closed by itself: it is dropped without its
  // Destroy being called, so none is left when the recorder goes out of scope.
  GetLogViewer()->GetWindow().Closed();
}

TEST_F(LobrinLogViewerScript, ASaveFolderOutsideTheSaveRootIsRefused) {
  RecordingWindowMaker maker;
  testsupport::TempDir outside;
  struct FolderCase {
    std::string name;
    std::string folder;  // "<root>" stands for the save root
    std::string kept;    // the folder the viewer keeps, "" for none
  };
  const std::vector<FolderCase> cases = {
      {"relative inside", "Saves", "<root>Saves"},
      {"absolute inside", "<root>Saves", "<root>Saves"},
      {"the root itself", "<root>", "<root>"},
      {"relative climbing out", "..\\out", ""},
      {"relative through the folder and out", "Saves\\..\\..\\out", ""},
      {"absolute outside", outside.engine(), ""},
      {"absolute climbing out", "<root>Saves\\..\\..", ""},
      {"another drive", "C:\\Saves", ""},
      {"a leading separator", "\\Saves", ""},
      {"empty", "", ""},
  };
  // Replaces the 6-character marker only at the start of a text and leaves other texts alone, the
  // empty one included. The root is joined directly to what follows, so it has to end in a
  // separator.
  auto withRoot = [](std::string text, const std::string& root) {
    if (text.rfind("<root>", 0) == 0) text = root + text.substr(6);
    return text;
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    VMHarness vm;
    ViewerHost host(vm);
    vm.dir().MakeFolder("Saves");
    // Each case has a harness of its own, so the root is known only here. That is why the table
    // holds a marker in its place.
    const std::string root = vm.host().saveRoot;
    Program p = Script({{"SetSaveFolder", withRoot(c.folder, root)}, {"Open", ""}, {"Close", ""}});
    ASSERT_TRUE(vm.Run(p));
    // One viewer serves all the cases, so an empty `kept` also shows that a refusal clears the
    // folder set before: "..\\out" comes right after a case in which the root itself was accepted.
    EXPECT_EQ(GetLogViewer()->GetSaveFolder(), withRoot(c.kept, root));
    // The file lands in the kept folder and nowhere else.
    EXPECT_EQ(filesystem::IsExistFile(root + "Saves\\" + kPositionFile),
              c.kept == "<root>Saves");
    // The first path would be hit by the absolute folder outside the root, the second by an "out"
    // folder below it.
    EXPECT_FALSE(filesystem::IsExistFile(outside.engine() + "\\" + kPositionFile));
    EXPECT_FALSE(filesystem::IsExistFile(outside.engine() + "\\out\\" + kPositionFile));
  }
}

TEST_F(LobrinLogViewerScript, DispatchRefusesOtherNumbersAndMissingTexts) {
  // Takes the numbers just outside 0 to 6 and one far away. The argument pointer can be null
  // because these calls are refused without reading a text.
  for (int32_t function : {-1, 7, 8, 1000}) {
    uint64_t result = 0xABCD;
    EXPECT_FALSE(LobrinLogViewer_Dispatch(function, nullptr, &result)) << function;
    EXPECT_EQ(result, 0xABCDu);
  }
  // A missing string: nothing changes, AddText still answers true.
  uint64_t args[1] = {0};
  // 7 is no bool value, so it tells a result that was written from one left alone.
  uint64_t result = 7;
  GetLogViewer()->AddText("a");
  EXPECT_TRUE(LobrinLogViewer_Dispatch(4, args, &result));
  EXPECT_EQ(result, 1u);
  result = 7;
  // SetTitle and SetSaveFolder are void: the dispatch answers true for them but must leave
  // `result` as it was, here still 7.
  EXPECT_TRUE(LobrinLogViewer_Dispatch(3, args, &result));
  EXPECT_TRUE(LobrinLogViewer_Dispatch(6, args, &result));
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"a"});
  EXPECT_EQ(GetLogViewer()->GetTitle(), ENGINE_TEXT("ログビューワ"));
  // Without a viewer every number answers false.
  DestroyLogViewer();
  // 2 is IsOpen, a valid number, so the refusal comes from the missing viewer alone. TearDown
  // calls DestroyLogViewer a second time after this, which has to be harmless.
  EXPECT_FALSE(LobrinLogViewer_Dispatch(2, args, &result));
  EXPECT_EQ(result, 7u);
}

TEST_F(LobrinLogViewerScript, CreationMakesAFreshViewer) {
  GetLogViewer()->AddText("old\nlines");
  GetLogViewer()->SetTitle("T");
  // Called while a viewer exists, with text and a title that differ from the defaults, so that
  // anything carried over would show in the checks below.
  ASSERT_TRUE(CreateLogViewer(nullptr));
  EXPECT_EQ(LogLines(), std::vector<std::string>{""});
  EXPECT_EQ(GetLogViewer()->GetTitle(), ENGINE_TEXT("ログビューワ"));
  EXPECT_TRUE(GetLogViewer()->GetSettings().autoScroll);
  EXPECT_EQ(GetLogViewer()->GetSaveFolder(), "");
  // A viewer deleted with its window open takes the window along.
  RecordingWindowMaker maker;
  VMHarness vm;
  // Open needs a host that answers with a callback list and a main window. Without it no window
  // would be made and there would be nothing to take along.
  ViewerHost host(vm);
  ASSERT_TRUE(GetLogViewer()->Open());
  DestroyLogViewer();
  // The window is closed by the destructor of the viewer's window object, not by an explicit
  // Close.
  EXPECT_EQ(maker.events.destroyed, 1);
  EXPECT_EQ(GetLogViewer(), nullptr);
}

}  // namespace
}  // namespace lobrin
