// The breakpoint list, the condition dialog and the call stack: the list's edge cases as a table
// (two breakpoints on one address, toggling keeps the scroll ranges, the menu below the last row,
// the dialog storing kinds, an over-long double-byte paste), display names over every name form,
// and the call stack of a program stopped three calls deep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/dialog_bp_config.h"
#include "debugger/app/func_stack_wnd.h"
#include "debugger/app/source_wnd.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "platform/menu.h"
#include "tests/support/assembler/program.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

class BreakPointList : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(2);
    SetSourceFileName(0, "main.jaf");
    SetSourceFileName(1, "sub.jaf");
  }
  void TearDown() override {
    SetDialogRunner(nullptr);
    ResetDebuggerState();
  }
  CBPWnd list_;
};

TEST_F(BreakPointList, ToggleHasAndTestBreakInListOrder) {
  list_.ToggleBreakPoint(0, 4, 100);
  list_.ToggleBreakPoint(1, 9, 100);  // same address, later in the list
  list_.ToggleBreakPoint(0, 7, 200);
  ASSERT_EQ(list_.GetCount(), 3);
  EXPECT_TRUE(list_.HasBreakPoint(0, 4));
  EXPECT_TRUE(list_.HasBreakPoint(1, 9));
  EXPECT_FALSE(list_.HasBreakPoint(1, 4));

  struct Case {
    const char* name;
    uint32_t address;
    bool stops;
    int32_t file, line;
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    int32_t file = -5, line = -5;
    EXPECT_EQ(list_.TestBreak(c.address, &file, &line), c.stops);
    if (c.stops) {
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(line, c.line);
    } else {
      EXPECT_EQ(file, -5);
    }
  };
  check({"the first of one address", 100, true, 0, 4});
  check({"another address", 200, true, 0, 7});
  check({"no breakpoint there", 300, false, 0, 0});

  // The first one gets a condition that is false: the later one on the address is not asked.
  list_.SetSelected(0);
  SetDialogRunner([](CDialogBPConfig& d) {
    d.OnCheckClicked();
    d.SetEditText("1 == 2");
    return d.OnOK();
  });
  list_.EditCondition();
  EXPECT_EQ(list_.GetBreakPoint(0).GetConditionKind(), 1);
  EXPECT_EQ(list_.GetBreakPoint(0).GetConditionText(), "1 == 2");
  check({"first has a false condition", 100, false, 0, 0});
  // Disabled, it is passed over and the next one of the address decides.
  ASSERT_TRUE(list_.ToggleSelectedEnabled());
  check({"first disabled", 100, true, 1, 9});
  EXPECT_TRUE(list_.HasBreakPoint(0, 4));  // still there, still marks its line

  // Toggling again removes; the address set follows.
  list_.ToggleBreakPoint(1, 9, 100);
  check({"removed", 100, false, 0, 0});
  list_.DeleteAll();
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_EQ(list_.GetSelected(), -1);
  check({"after delete all", 200, false, 0, 0});
}

TEST_F(BreakPointList, RemovingKeepsTheScrollRangesAndAddingWidensThem) {
  list_.ToggleBreakPoint(0, 4, 100);
  list_.ToggleBreakPoint(1, 99, 104);
  const int32_t widest = list_.GetWidestLabel();
  EXPECT_EQ(widest, int32_t(list_.GetBreakPoint(1).GetDisplayText().size()));
  EXPECT_EQ(list_.HorizontalBar().max, widest - 1);
  EXPECT_EQ(list_.VerticalBar().max, 1);
  list_.SetSelected(1);
  list_.ToggleBreakPoint(1, 99, 104);  // removal
  EXPECT_EQ(list_.GetCount(), 1);
  EXPECT_EQ(list_.GetSelected(), -1);
  EXPECT_EQ(list_.HorizontalBar().max, widest - 1);
  EXPECT_EQ(list_.VerticalBar().max, 1);
  EXPECT_EQ(list_.GetWidestLabel(), widest);
}

TEST_F(BreakPointList, DialogKindsAsATable) {
  struct Case {
    const char* name;
    bool click;  // turn the box (on from the start) off
    std::string text;
    uint32_t radio;
    bool ok;
    int32_t kind;
    std::string stored;
  } cases[] = {
      {"box on, true radio", false, "a > 1", CDialogBPConfig::kTrueRadioId, true, 1, "a > 1"},
      {"box on, changed radio", false, "a", CDialogBPConfig::kChangedRadioId, true, 2, "a"},
      {"box on, empty text stores no condition", false, "", CDialogBPConfig::kTrueRadioId, true,
       0, ""},
      {"box turned off", true, "", 0, true, 0, "a"},
      {"cancel changes nothing", false, "b", CDialogBPConfig::kTrueRadioId, false, 2, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list_.DeleteAll();
    list_.ToggleBreakPoint(0, 1, 8);
    list_.SetSelected(0);
    // A start: kind 2 with "a".
    SetDialogRunner([](CDialogBPConfig& d) {
      EXPECT_FALSE(d.checked);
      d.OnCheckClicked();
      d.SetEditText("a");
      d.SelectRadio(CDialogBPConfig::kChangedRadioId);
      return d.OnOK();
    });
    list_.EditCondition();
    ASSERT_EQ(list_.GetBreakPoint(0).GetConditionKind(), 2);
    SetDialogRunner([&](CDialogBPConfig& d) {
      EXPECT_TRUE(d.checked);
      EXPECT_EQ(d.radio, CDialogBPConfig::kChangedRadioId);
      EXPECT_EQ(d.editText, "a");
      if (c.click) d.OnCheckClicked();
      if (d.controlsEnabled) {
        d.SetEditText(c.text);
        d.SelectRadio(c.radio);
      }
      return c.ok ? d.OnOK() : d.OnCancel();
    });
    list_.EditCondition();
    EXPECT_EQ(list_.GetBreakPoint(0).GetConditionKind(), c.kind);
    EXPECT_EQ(list_.GetBreakPoint(0).GetConditionText(), c.stored);
  }
  // Without a selection the dialog never runs.
  bool ran = false;
  SetDialogRunner([&](CDialogBPConfig& d) {
    ran = true;
    return d.OnOK();
  });
  list_.SetSelected(-1);
  list_.EditCondition();
  list_.SetSelected(5);
  list_.EditCondition();
  EXPECT_FALSE(ran);
  // Headless without a runner the dialog ends as cancelled.
  SetDialogRunner(nullptr);
  CDialogBPConfig d;
  d.kind = 1;
  d.text = "x";
  EXPECT_EQ(RunDialogBPConfig(d), 0);
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(d.text, "");
}

TEST(DialogBPConfig, AnOverLongPasteIsCutAtACharacterBoundary) {
  CDialogBPConfig d;
  d.OnInitDialog();
  d.SetEditText("ignored while the box is off");
  EXPECT_EQ(d.editText, "");
  d.OnCheckClicked();
  // One single byte then double-byte characters: the limit falls inside the last one.
  std::string text = "a";
  while (text.size() < CDialogBPConfig::kMaxText + 4) text += "\x82\xA0";
  d.SetEditText(text);
  EXPECT_EQ(d.editText.size(), CDialogBPConfig::kMaxText);
  EXPECT_EQ(uint8_t(d.editText.back()), 0xA0);
  // Single bytes up to one short of the limit, then a character that would straddle it.
  d.SetEditText(std::string(CDialogBPConfig::kMaxText - 1, 'x') + "\x82\xA0");
  EXPECT_EQ(d.editText.size(), CDialogBPConfig::kMaxText - 1);
  EXPECT_EQ(d.editText.back(), 'x');
  EXPECT_EQ(CutAtCharacter(std::string("ab\x82", 3), 8), std::string("ab\x82", 3));
  EXPECT_EQ(CutAtCharacter("\x82\xA0" "b", 1), "");
  EXPECT_EQ(CutAtCharacter("abc", 2), "ab");
}

TEST_F(BreakPointList, ContextMenuItemsBySelection) {
  auto ids = [](bool selected) {
    std::vector<uint32_t> out;
    for (const auto& item : CBPWnd::MenuItems(selected)) out.push_back(item.first);
    return out;
  };
  EXPECT_EQ(ids(true), (std::vector<uint32_t>{42014, 42015, 0, 42016, 42012}));
  EXPECT_EQ(ids(false), (std::vector<uint32_t>{42012}));
  EXPECT_STREQ(CBPWnd::MenuItems(false)[0].second, "全削除(&A)");
  EXPECT_STREQ(CBPWnd::MenuItems(true)[1].second, "条件の設定...(&C)");

  // A right click on the window below the last row offers only "delete all".
  ASSERT_TRUE(list_.Attach(nullptr, nullptr));
  const HWND hwnd = list_.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(200, 170));
  list_.ToggleBreakPoint(0, 1, 8);
  list_.ToggleBreakPoint(0, 2, 12);
  const int32_t row = list_.RowHeight();
  platform::SendMessage(hwnd, platform::WM_RBUTTONUP, 0, platform::MAKELPARAM(10, 2 * row + 3));
  EXPECT_EQ(list_.GetSelected(), -1);
  ASSERT_NE(list_.PopupMenu(), nullptr);
  EXPECT_EQ(platform::GetMenuItemCount(list_.PopupMenu()), 1);
  EXPECT_TRUE(platform::IsMenuOverlayOpen(hwnd));
  EXPECT_FALSE(platform::ChooseMenuCommand(hwnd, 42016));
  EXPECT_TRUE(platform::ChooseMenuCommand(hwnd, 42012));
  // On the second row: the breakpoint's commands, while the VM runs too.
  platform::SendMessage(hwnd, platform::WM_RBUTTONUP, 0, platform::MAKELPARAM(10, row + 3));
  EXPECT_EQ(list_.GetSelected(), 1);
  EXPECT_EQ(platform::GetMenuItemCount(list_.PopupMenu()), 5);
  // A left click selects only while paused.
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(10, 3));
  EXPECT_EQ(list_.GetSelected(), 1);
  GetDebuggerState().paused = true;
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(10, 3));
  EXPECT_EQ(list_.GetSelected(), 0);
  // The selected row draws in the selection colours.
  frameworktest::RecordingCanvas canvas;
  list_.Paint(canvas);
  ASSERT_FALSE(canvas.texts.empty());
  EXPECT_EQ(canvas.texts[0].colour, CBPWnd::kSelectionText);
  EXPECT_EQ(canvas.fills[0].colour, CBPWnd::kSelectionBackground);
  frameworktest::DrainQueue();
  list_.Destroy();
}

TEST(FuncStackInfo, DisplayNamesOverTheNameForms) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"main", "main"},
      {"Box@Peek", "Box::Peek"},
      {"Box@0", "Box::Box"},
      {"Box@1", "Box::~Box"},
      {"Box@2", "Box::!Box"},
      {"Box@0rest", "Box::Box"},
      {"A@B@C", "A::B::C"},
      {"A@B@0", "A::B::A::B"},  // a constructor repeats everything before its "::"
      {"Box@", "Box::"},
      {"@x", "::x"},
      {"\x82\x40" "a", "\x82\x40" "a"},         // a second byte 0x40 is no at sign
      {"\x82\xA0@\x82\xA2", "\x82\xA0::\x82\xA2"},  // the character after "@" copied as usual
      {std::string("a\x82", 2), std::string("a\x82", 2)},  // a lead byte at the end
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CFuncStackInfo::MakeDisplayName(c.name), c.shown);
  }
}

TEST(FuncStackInfo, UnboundOrShallowStacksAreEmpty) {
  CFuncStackInfo info;
  info.Update();
  EXPECT_TRUE(info.Names().empty());
  EXPECT_FALSE(info.Bind(static_cast<brelvm::IVM*>(nullptr)));
  CFuncStackWnd wnd;
  wnd.SetStack(info);
  EXPECT_EQ(wnd.GetLineCount(), 0);
}

TEST(FuncStackInfo, ThreeDeepStackOfTheStoppedProgram) {
  using scriptasm::kTypeInt;
  using scriptasm::kTypeStruct;
  using scriptasm::kTypeVoid;
  scriptasm::Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("gBox", kTypeStruct, "Box");
  auto& inner = p.Function("inner", kTypeVoid);
  inner.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  auto& peek = p.Function("Box@Peek", kTypeVoid);
  peek.Emit("CALLFUNC", "inner").Emit("RETURN");
  auto& main = p.Function("main", kTypeInt);
  main.PushGlobal("gBox").Emit("REF").Emit("CALLMETHOD", "Box@Peek").Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  CFuncStackInfo info;
  ASSERT_TRUE(info.Bind(&vm.vm()));
  std::vector<std::string> names, shown;
  CFuncStackWnd wnd;
  bool stopped = false;
  vm.host().onPump = [&]() {
    if (!stopped) {
      info.Update();
      names = info.Names();
      shown = info.DisplayNames();
      wnd.SetStack(info);
    }
    stopped = true;
    return true;
  };
  vm.RunLoaded();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(names, (std::vector<std::string>{"main", "Box@Peek", "inner"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"main", "Box::Peek", "inner"}));
  // After the run only the root entry is left: nothing to list.
  info.Update();
  EXPECT_TRUE(info.Names().empty());

  // The window's rows: script name and display name, outermost first.
  ASSERT_EQ(wnd.GetLineCount(), 3);
  EXPECT_EQ(wnd.Rows()[1], (std::pair<std::string, std::string>{"Box@Peek", "Box::Peek"}));
  frameworktest::RecordingCanvas canvas;
  EXPECT_EQ(wnd.DrawLine(canvas, 1, 4, 17), 9);
  std::string drawn;
  for (const auto& t : canvas.texts) drawn += t.text;
  EXPECT_EQ(drawn, "Box::Peek");
  EXPECT_EQ(wnd.DrawLine(canvas, 3, 4, 0), 0);
  wnd.SetStack(info);  // the empty snapshot after the run
  EXPECT_TRUE(wnd.Rows().empty());
}

}  // namespace
}  // namespace xvanalysis
