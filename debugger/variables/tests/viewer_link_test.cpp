// The debugger's source window and the variable viewer together, over a real VM stopped in debug
// mode: a double click on a variable in the source opens the viewer and selects that variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/app/source_wnd.h"
#include "debugger/debug_file.h"
#include "debugger/debug_vm.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/tests/debug_file_fixture.h"
#include "debugger/variables/viewer_app.h"
#include "debugger/variable_resolver.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_harness.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "vm/vm_debug.h"

namespace xvvariable {
namespace {

// Linear scan by exact name; the first match wins. A name that isn't there gives -1, which the
// caller's ASSERT_GE against 0 turns into a failure instead of passing a bad index on.
int32_t GlobalIndex(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t g = 0; g < file->GetGlobalCount(); ++g)
    if (name == file->GetGlobalName(g)) return g;
  return -1;
}

TEST(ViewerLink, DoubleClickInTheSourceSelectsTheVariableInTheViewer) {
  using scriptasm::kTypeInt;
  using scriptasm::kTypeStruct;
  // Declared before the environment override, so it is destroyed after it and the directory exists
  // for as long as the variable points at it.
  testsupport::TempDir settingsDir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", settingsDir.host());
  // The debugger state is shared by the whole process. It is reset here and again at the end, so
  // the paused flag set during the run doesn't reach another test.
  xvanalysis::ResetDebuggerState();
  xvanalysis::InitSourceFileList(1);
  xvanalysis::SetSourceFileName(0, "main.jaf");

  scriptasm::Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("gCount", kTypeInt).Init(3);
  p.Global("gBox", kTypeStruct, "Box");
  // The PumpMessages call is what gives the onPump hook below its turn while main is still
  // running.
  p.Function("main", kTypeInt).Emit("CALLSYS", "system.PumpMessages").Emit("PUSH", 0).Emit("RETURN");
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  xvanalysis::CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  const int32_t box = GlobalIndex(view.GetFile(), "gBox");
  ASSERT_GE(box, 0);

  testsupport::DebugFileDesc desc;
  desc.address_maps = {{0, 4}};
  desc.sources = {{"main.jaf", "gBox;\n"}};
  // The record carries the index just looked up in the VM, so the debug file and the running
  // program mean the same global by gBox.
  desc.var_source_lists = {{testsupport::MakeVarSource(
      "gBox", testsupport::DebugTypeDesc{13, 0, "Box"}, {0, box, -1, 0, 0, 4, 0})}};
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));

  // The viewer made as the engine makes it, bound to the VM's views, with its group file.
  ASSERT_TRUE(CreateApp(nullptr));
  CApp* app = GetApp();
  app->Document().Attach(static_cast<IVMDebug*>(vm.vm().GetInterface(&IID_IVMDebug)),
                         static_cast<IVMDebugPage3*>(vm.vm().GetInterface(&IID_IVMDebugPage3)),
                         static_cast<IVMDebugPlbFile*>(vm.vm().GetInterface(&IID_IVMDebugPlbFile)));
  testsupport::GroupFileDesc groups;
  groups.entries.push_back({"gCount", "a.plx", {}});
  groups.entries.push_back({"gBox", "a.plx", {}});
  const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(groups);
  // Built from the iterator range, so zero bytes in the binary group file don't cut the string
  // short.
  settingsDir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
  app->SetGroupFileName(settingsDir.engine() + "\\code.DebugV");

  // A source window without an opener of its own: the viewer's is used.
  xvanalysis::CSourceWnd wnd;
  // The window is handed the addresses of debug and view; both are declared earlier and so outlive
  // it.
  wnd.SetDebugFile(&debug);
  wnd.SetVM(&view);
  ASSERT_TRUE(wnd.Attach(nullptr, nullptr));
  ASSERT_TRUE(wnd.AddSource(debug.GetSourceFileName(0), debug.GetSourceFileText(0)));
  const HWND hwnd = wnd.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(300, 100));

  bool stopped = false;
  // The checks run inside RunLoaded, so the locals captured by reference are still alive. They are
  // EXPECTs because an ASSERT can't return from a lambda that yields a bool.
  vm.host().onPump = [&]() {
    if (stopped) return true;
    // Set before the click is sent, so a pump nested inside its handling, or any later one,
    // returns at once and doesn't repeat the checks.
    stopped = true;
    xvanalysis::GetDebuggerState().paused = true;
    // No viewer window may exist yet; otherwise the check after the click wouldn't show that the
    // click opened it.
    EXPECT_EQ(app->GetHWND(), nullptr);
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0,
                          platform::MAKELPARAM(wnd.UnderlineX(0) + 4, 2));
    // Opened, the globals tab in front with gBox's row selected, its page in the page view.
    EXPECT_NE(app->GetHWND(), nullptr);
    EXPECT_EQ(app->Tabs().Model().selected, 1);
    // The list holds global indices, while selectedRow is a position in it. With a list of {1, 0}
    // and box 1, for example, the expected row is 0.
    const std::vector<int32_t>& shown = app->Document().GetShownGlobals();
    int32_t row = -1;
    for (size_t r = 0; r < shown.size(); ++r)
      if (shown[r] == box) row = int32_t(r);
    EXPECT_GE(row, 0);
    EXPECT_EQ(app->Globals().selectedRow, row);
    int32_t boxPage = -1;
    // For this struct global the value is a page number, compared below with the newest history
    // entry. The -1 used for an empty history could equal an unset boxPage, so the call's own
    // success is checked too.
    EXPECT_TRUE(app->Document().GetGlobalValue(box, boxPage));
    const auto& history = app->PageView().History();
    EXPECT_EQ(history.empty() ? -1 : history.back().page, boxPage);
    EXPECT_EQ(app->PageView().selectedRow, -1);
    return true;
  };
  vm.RunLoaded();
  // Without this the test would pass with no check run if the pump never came.
  EXPECT_TRUE(stopped);
  wnd.Destroy();
  ReleaseApp();
  frameworktest::DrainQueue();
  xvanalysis::ResetDebuggerState();
}

// Only the code name varies between cases. The pointer is kept, not copied, so the string must
// outlive the stub; null stands for an ini without a script name.
class StubIni : public ITarnIni {
 public:
  explicit StubIni(const char* code) : code_(code) {}
  int32_t GetIniFileVersion() override { return 1; }
  const char* GetGameName() override { return "game"; }
  const char* GetRegName() override { return "reg"; }
  const char* GetCodeName() override { return code_; }
  const char* GetDLLFolder() override { return "DLL"; }
  const char* GetLoadDLL(int32_t) override { return nullptr; }
  const char* GetSaveFolder() override { return "SaveData"; }

 private:
  const char* code_;
};

// A main system answering the start ini and the VM (either may be missing).
class IniAndVMMainSystem : public IMainSystem {
 public:
  IniAndVMMainSystem(ITarnIni* ini, brelvm::IVM* vm) : ini_(ini), vm_(vm) {}
  // A service set to null gives the same answer as an unknown id. The result is untyped, so the
  // caller must cast it to exactly the interface it asked for.
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ITarnIni)) return ini_;
    if (IsEqualInterfaceID(*id, brelvm::IID_IVM)) return vm_;
    return nullptr;
  }

 private:
  ITarnIni* ini_;
  brelvm::IVM* vm_;
};

TEST(ViewerInitialize, GroupFileNameFromTheIniAndTheVMInDebugModeOnly) {
  {
    CApp* alone = new CApp();  // no registry at all
    EXPECT_FALSE(alone->Initialize());
    alone->Release();
  }
  // The result and the group file name are checked separately, because the name is expected to be
  // set even where Initialize returns false for want of a debug-mode VM.
  struct InitCase {
    const char* what;
    bool ini;
    const char* code;
    bool vm, debug;
    bool result;
    const char* groupFile;
  };
  // Success needs the ini, the VM and debug mode together. The first row has a debug-mode VM but
  // no ini, and expects failure with an empty name. Otherwise the script's extension is replaced,
  // so story.plb gives story.DebugV.
  const InitCase cases[] = {
      {"no start ini", false, nullptr, true, true, false, ""},
      {"the script's name", true, "story.plb", false, false, false, "story.DebugV"},
      {"no script name: the default", true, nullptr, false, false, false, "code.DebugV"},
      {"a path keeps its folders", true, "dir\\main.plb", false, false, false, "dir\\main.DebugV"},
      {"a VM not in debug mode", true, "story.plb", true, false, false, "story.DebugV"},
      {"a VM in debug mode", true, "story.plb", true, true, true, "story.DebugV"},
  };
  for (const InitCase& c : cases) {
    scriptasm::Program p;
    p.Global("gCount", scriptasm::kTypeInt);
    p.Function("main", scriptasm::kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    brelvm::testing::VMHarness vm;
    vm.host().debugMode = c.debug;
    ASSERT_TRUE(vm.Load(p)) << c.what;
    StubIni ini(c.code);
    // The VM is loaded in every case; c.vm only decides whether the main system hands it out.
    IniAndVMMainSystem main(c.ini ? &ini : nullptr, c.vm ? &vm.vm() : nullptr);
    ASSERT_TRUE(mainsystem::CreateRegistry());
    // The entry points at a local of this iteration, so the registry has to be destroyed before
    // the loop body ends.
    mainsystem::RegisterEntry() = &main;
    CApp* app = new CApp();
    // EXPECT rather than ASSERT from here on, so a failing case still reaches Release and
    // DestroyRegistry and the next one starts with a new registry.
    EXPECT_EQ(app->Initialize(), c.result) << c.what;
    EXPECT_EQ(app->GroupFileName(), c.groupFile) << c.what;
    EXPECT_EQ(app->Release(), 0) << c.what;
    mainsystem::DestroyRegistry();
  }
}

}  // namespace
}  // namespace xvvariable
