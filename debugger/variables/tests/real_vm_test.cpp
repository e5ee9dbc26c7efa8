// The variable document over the real VM: an assembled program run in debug mode stops inside
// its third frame (it pumps messages there), and the document reads the live heap: globals of
// every kind in several groups, a struct, arrays of rank 1 and 2, a delegate, the function stack,
// and a reference check that agrees with the VM's own counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/variables/var_document.h"
#include "debugger/variables/var_list_windows.h"
#include "platform/window.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_debug.h"

namespace xvvariable {
namespace {

using brelvm::testing::VMHarness;
using scriptasm::Program;

Program MakeHeapProgram() {
  Program p;
  p.Struct("Point").Member("x", scriptasm::kTypeInt).Member("name", scriptasm::kTypeString);
  p.Global("gInt", scriptasm::kTypeInt).Init(-5);
  p.Global("gFloat", scriptasm::kTypeFloat).Init(1.5f);
  p.Global("gBool", scriptasm::kTypeBool).Init(2);
  p.Global("gStr", scriptasm::kTypeString).Init("hello");
  p.Global("gPt", scriptasm::kTypeStruct, "Point");
  p.Global("gArr", scriptasm::kTypeArrayInt, 1);
  p.Global("gGrid", scriptasm::kTypeArrayInt, 2);
  p.Global("gPts", scriptasm::kTypeArrayStruct, "Point", 1);
  p.DelegateType("Handler", scriptasm::kTypeVoid).Arg("count", scriptasm::kTypeInt);
  p.Global("gDel", scriptasm::kTypeDelegate, "Handler");
  p.Global("gHidden", scriptasm::kTypeInt).Init(9);
  auto& inner = p.Function("inner", scriptasm::kTypeVoid).Arg("depth", scriptasm::kTypeInt);
  inner.Local("text", scriptasm::kTypeString);
  inner.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  auto& outer = p.Function("outer", scriptasm::kTypeVoid).Arg("count", scriptasm::kTypeInt);
  outer.Emit("PUSH", 2).Emit("CALLFUNC", "inner").Emit("RETURN");
  auto& main = p.Function("main", scriptasm::kTypeInt);
  main.PushGlobal("gArr").Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
  main.PushGlobal("gGrid").Emit("PUSH", 2).Emit("PUSH", 3).Emit("PUSH", 2).Emit("A_ALLOC");
  main.PushGlobal("gPts").Emit("PUSH", 2).Emit("PUSH", 1).Emit("A_ALLOC");
  main.PushGlobal("gDel").Emit("REF").Emit("PUSH", -1);
  main.Emit("PUSH", scriptasm::FunctionNumber("outer")).Emit("DG_ADD");
  main.Emit("PUSH", 7).Emit("CALLFUNC", "outer").Emit("PUSH", 0).Emit("RETURN");
  return p;
}

struct Seen {
  bool stopped = false;
  std::vector<std::string> stack;
  std::string current;
  std::vector<std::string> globalRows;
  std::vector<std::string> localRows;
  bool checked = false;
  std::string report;
  std::vector<std::string> pageTexts;
  std::string delegateText;
  int32_t gridWidth = -1, gridRowWidth = -1;
  std::string gridElementType;
};

TEST(VarDocumentRealVM, ReadsTheLiveHeapInsideTheThirdFrame) {
  VMHarness vm;
  vm.host().debugMode = true;
  testsupport::GroupFileDesc groups;
  for (const char* name : {"gInt", "gFloat", "gBool", "gStr"}) {
    groups.entries.push_back({name, "src\\basic\\a.plx", {}});
  }
  for (const char* name : {"gPt", "gArr", "gGrid", "gPts", "gDel"}) {
    groups.entries.push_back({name, "src\\heap\\b.plx", {}});
  }
  const std::vector<uint8_t> group_bytes = testsupport::WriteGroupFile(groups);
  vm.dir().WriteFile("code.DebugV", std::string(group_bytes.begin(), group_bytes.end()));

  Program program = MakeHeapProgram();
  ASSERT_TRUE(vm.Load(program));
  auto* run = static_cast<IVMDebug*>(vm.vm().GetInterface(&IID_IVMDebug));
  auto* pages = static_cast<IVMDebugPage3*>(vm.vm().GetInterface(&IID_IVMDebugPage3));
  auto* file = static_cast<IVMDebugPlbFile*>(vm.vm().GetInterface(&IID_IVMDebugPlbFile));
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(file, nullptr);

  CVarDocument doc;
  doc.Attach(run, pages, file);
  ASSERT_TRUE(doc.Open(vm.dir().engine() + "\\code.DebugV"));

  Seen seen;
  vm.host().onPump = [&]() {
    if (seen.stopped) return true;
    seen.stopped = true;
    for (int32_t r = 0; r < doc.GetFuncStackRowCount(); ++r) {
      std::string name;
      EXPECT_TRUE(doc.GetFuncStackName(r, name));
      seen.stack.push_back(name);
    }
    doc.GetCurrentFunctionName(seen.current);
    for (int32_t g : doc.GetShownGlobals()) {
      std::string name, type, value;
      doc.GetGlobalName(g, name);
      int32_t slot = 0;
      EXPECT_TRUE(doc.GetGlobalValue(g, slot)) << name;
      doc.GetTypeText(file->GetGlobalType(g), slot, type);
      doc.GetValueText(file->GetGlobalType(g), slot, value);
      seen.globalRows.push_back(name + " " + type + " " + value);
    }
    for (int32_t v = 0; v < doc.GetLocalCount(); ++v) {
      std::string name, type, value;
      doc.GetLocalName(v, name);
      doc.GetLocalTypeText(v, type);
      doc.GetLocalValueText(v, value);
      seen.localRows.push_back(name + " " + type + " " + value);
    }
    for (int32_t p = 0; p < doc.GetNumofPage(); ++p) {
      std::string text;
      doc.GetPageText(p, text);
      seen.pageTexts.push_back(text);
    }
    int32_t slot = -1;
    doc.GetGlobalValue(8, slot);  // gDel
    doc.GetDelegateText(slot, 0, seen.delegateText);
    int32_t grid = -1, row = -1;
    doc.GetGlobalValue(6, grid);
    doc.GetPageValue(grid, 0, row);
    seen.gridWidth = doc.GetArrayValueWidth(grid);
    seen.gridRowWidth = doc.GetArrayValueWidth(row);
    int32_t row_type = 0;
    doc.GetArrayElementType(row, row_type);
    doc.GetTypeText(14, row, seen.gridElementType);
    seen.checked = doc.CheckPageReferences(seen.report);
    return true;
  };
  vm.RunLoaded();
  ASSERT_TRUE(seen.stopped);

  EXPECT_EQ(seen.stack, (std::vector<std::string>{"main", "outer", "inner"}));
  EXPECT_EQ(seen.current, "inner");
  ASSERT_EQ(seen.globalRows.size(), 9u);  // gHidden is not in the group file
  EXPECT_EQ(seen.globalRows[0], "gInt int -5");
  EXPECT_EQ(seen.globalRows[1], "gFloat float 1.50000");
  EXPECT_EQ(seen.globalRows[2], "gBool bool true");
  EXPECT_EQ(seen.globalRows[3], "gStr string \"hello\"");
  EXPECT_EQ(seen.globalRows[4].substr(0, 10), "gPt Point ");
  EXPECT_EQ(seen.globalRows[5].substr(0, 15), "gArr array@int ");
  EXPECT_EQ(seen.globalRows[6].substr(0, 18), "gGrid array@int@2 ");
  EXPECT_EQ(seen.globalRows[7].substr(0, 17), "gPts array@Point ");
  EXPECT_EQ(seen.globalRows[8].substr(0, 14), "gDel delegate ");
  EXPECT_EQ(seen.delegateText, "    -1 <outer> (0)");
  EXPECT_EQ(seen.gridWidth, 9);     // two sub-array page numbers: "<      n>"
  EXPECT_EQ(seen.gridRowWidth, 1);  // three zeros
  EXPECT_EQ(seen.gridElementType, "array@int");
  ASSERT_EQ(seen.localRows.size(), 2u);
  EXPECT_EQ(seen.localRows[0], "depth int 2");
  EXPECT_EQ(seen.localRows[1], "text string \"\"");
  EXPECT_TRUE(seen.checked) << seen.report;
  EXPECT_EQ(seen.report, "");
  ASSERT_FALSE(seen.pageTexts.empty());
  EXPECT_NE(std::find(seen.pageTexts.begin(), seen.pageTexts.end(), "outer()"),
            seen.pageTexts.end());
  EXPECT_NE(
      std::find(seen.pageTexts.begin(), seen.pageTexts.end(), ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ")),
      seen.pageTexts.end());

  // Groups: basic and heap after the two built-in ones; hiding heap leaves the four basic ones.
  ASSERT_EQ(doc.GetNumofGroup(), 4);
  EXPECT_EQ(doc.GetGroupName(3), "heap");
  doc.SetGroupShown(3, 0);
  doc.SetFilter(nullptr);
  EXPECT_EQ(doc.GetShownGlobals(), (std::vector<int32_t>{0, 1, 2, 3}));
  // With a filter, name order: gArr, gBool, gDel, gFloat, gGrid, ... less the hidden group.
  doc.SetGroupShown(3, 1);
  doc.SetFilter("g");
  EXPECT_EQ(doc.GetShownGlobals(), (std::vector<int32_t>{5, 2, 8, 1, 6, 0, 4, 7, 3}));
}

// A main system that answers only the VM, registered in the process-wide registry.
class VMOnlyMainSystem : public IMainSystem {
 public:
  explicit VMOnlyMainSystem(brelvm::IVM* vm) : vm_(vm) {}
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, brelvm::IID_IVM) ? vm_ : nullptr;
  }

 private:
  brelvm::IVM* vm_;
};

TEST(VarDocumentRealVM, InitializeFindsTheViewsOnlyInDebugMode) {
  {
    CVarDocument without_registry;
    EXPECT_FALSE(without_registry.Initialize());
  }
  for (bool debug : {false, true}) {
    VMHarness vm;
    vm.host().debugMode = debug;
    Program program = MakeHeapProgram();
    ASSERT_TRUE(vm.Load(program));
    VMOnlyMainSystem main(&vm.vm());
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &main;
    CVarDocument doc;
    EXPECT_EQ(doc.Initialize(), debug);
    if (debug) {
      EXPECT_EQ(doc.GetGlobalCount(), 10);
    }
    mainsystem::DestroyRegistry();
  }
}

// An opcode no instruction has: the VM stops there with its one error, the heap as it stands
// (the VM's own tests stop the same way).
constexpr uint16_t kStopInstruction = 43;

// Edits through the globals window while the script is paused in its pump: the int and the
// string reach the VM, the resumed script reads both, changes the string, saves the group and
// loads it again; the texts come back whole and the heap's counts still agree (leaks and bad
// accesses would stop the run under AddressSanitizer).
TEST(VarDocumentRealVM, EditsReachTheRunningScriptAndSurviveAGroupSave) {
  VMHarness vm;
  vm.host().debugMode = true;
  testsupport::GroupFileDesc groups;
  for (const char* name : {"gInt", "gStr", "gFlag"}) {
    groups.entries.push_back({name, "src\\basic\\a.plx", {}});
  }
  const std::vector<uint8_t> group_bytes = testsupport::WriteGroupFile(groups);
  vm.dir().WriteFile("code.DebugV", std::string(group_bytes.begin(), group_bytes.end()));

  Program p;
  p.ObjectGroup("grp");
  p.Global("gInt", scriptasm::kTypeInt).Init(7).Group(0);
  p.Global("gStr", scriptasm::kTypeString).Init("abc").Group(0);
  p.Global("gFlag", scriptasm::kTypeBool).Init(0).Group(0);
  p.Global("gSeen", scriptasm::kTypeInt);
  p.Global("gSaved", scriptasm::kTypeInt);
  p.Global("gLoaded", scriptasm::kTypeInt);
  p.Global("count", scriptasm::kTypeInt);
  auto& f = p.Function("main", scriptasm::kTypeVoid);
  f.Emit("CALLSYS", "system.PumpMessages");
  f.PushGlobal("gSeen").PushGlobal("gInt").Emit("REF").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("gStr").Emit("REF").Emit("S_PUSH", "!").Emit("S_PLUSA2").Emit("S_POP");
  const auto group = [&](const char* result, const char* call) {
    f.PushGlobal(result).Emit("S_PUSH", "key").Emit("S_PUSH", "edit.sav").Emit("S_PUSH", "grp");
    f.PushGlobal("count").Emit("CALLSYS", call).Emit("ASSIGN").Emit("POP");
  };
  group("gSaved", "system.GroupSave");
  f.PushGlobal("gStr").Emit("REF").Emit("S_PUSH", "overwritten").Emit("S_ASSIGN").Emit("S_POP");
  f.PushGlobal("gInt").Emit("PUSH", 0).Emit("ASSIGN").Emit("POP");
  group("gLoaded", "system.GroupLoad");
  // Stops here, so the heap is seen as main left it.
  f.EmitRaw(kStopInstruction);
  f.Emit("RETURN");
  ASSERT_TRUE(vm.Load(p));

  CVarDocument doc;
  doc.Attach(static_cast<IVMDebug*>(vm.vm().GetInterface(&IID_IVMDebug)),
             static_cast<IVMDebugPage3*>(vm.vm().GetInterface(&IID_IVMDebugPage3)),
             static_cast<IVMDebugPlbFile*>(vm.vm().GetInterface(&IID_IVMDebugPlbFile)));
  auto* write = static_cast<IVMDebugWrite*>(vm.vm().GetInterface(&IID_IVMDebugWrite));
  ASSERT_NE(write, nullptr);
  doc.AttachWriter(write);
  ASSERT_TRUE(doc.Open(vm.dir().engine() + "\\code.DebugV"));
  CGlobalVarWnd globals;
  globals.document = &doc;

  std::vector<std::string> inputs = {"12abc", "a much longer text than before", "5"};
  size_t next = 0;
  CInputDlg::SetOpenHook([&](CInputDlg& dialog, HWND hwnd) {
    for (size_t i = 0; i < dialog.editText.size(); ++i) {
      platform::PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_BACK, 0);
    }
    for (char c : inputs[next]) platform::PostMessage(hwnd, platform::WM_CHAR, uint8_t(c), 0);
    platform::PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_RETURN, 0);
    ++next;
  });
  bool edited = false;
  std::string report;
  bool agreed = false;
  vm.host().onPump = [&]() {
    if (edited) return true;
    edited = true;
    EXPECT_TRUE(globals.EditValue(nullptr, 0));
    EXPECT_TRUE(globals.EditValue(nullptr, 1));
    EXPECT_TRUE(globals.EditValue(nullptr, 2));
    agreed = doc.CheckPageReferences(report);
    return true;
  };
  vm.RunLoaded();
  CInputDlg::SetOpenHook(nullptr);
  frameworktest::DrainQueue();

  ASSERT_TRUE(edited);
  EXPECT_EQ(next, 3u);
  EXPECT_TRUE(agreed) << report;
  ASSERT_EQ(vm.Errors().size(), 1u);  // only the stop
  EXPECT_NE(vm.Errors()[0].find("43"), std::string::npos);
  EXPECT_EQ(vm.Int("gSeen"), 12);  // what the resumed script read
  EXPECT_EQ(vm.Int("gSaved"), 1);
  EXPECT_EQ(vm.Int("gLoaded"), 1);
  EXPECT_EQ(vm.Int("gInt"), 12);   // from the save
  EXPECT_EQ(vm.String("gStr"), "a much longer text than before!");
  EXPECT_EQ(vm.Int("gFlag"), 5);   // a bool takes any integer
  std::string after;
  EXPECT_TRUE(doc.CheckPageReferences(after)) << after;
}

}  // namespace
}  // namespace xvvariable
