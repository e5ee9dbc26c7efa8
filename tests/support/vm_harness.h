// The VM test harness: runs an assembled script program in a real CPellixVM behind a fake main
// system, and lets the test read the globals and the notices afterwards.
//
//   scriptasm::Program p;
//   p.Global("result", kTypeInt);
//   p.Function("main", kTypeInt)
//       .PushGlobal("result").Emit("PUSH", 6).Emit("PUSH", 7).Emit("MUL").Emit("ASSIGN")
//       .Emit("POP").Emit("PUSH", 0).Emit("RETURN");
//   brelvm::testing::VMHarness vm;
//   ASSERT_TRUE(vm.Run(p));                       // Init, then Run until the run has ended
//   EXPECT_EQ(vm.Int("result"), 42);
//   EXPECT_EQ(vm.Errors(), Lines({"main関数の処理が終わりました"}));  // the end of every program
//
// - The harness adds the function "message" (void, int, int, string) that every script must
//   define, unless the program has one.
// - The fake main system answers every interface the VM asks for: a start ini (code name
//   "code.plb", save folder "SaveData"), paths with a temporary save root, a debug-information
//   file and a game version that accept, a timer, shutdown and reset that count their calls,
//   debug mode off unless set, and a message pump that answers false (so the stopped loop after
//   the main function's RETURN ends the run at once). `host().missing` refuses chosen IDs.
// - The script file is written as "code.plb" into a temporary game folder, which becomes the
//   base folder for the test's lifetime.
// - Notices are captured from construction until the first call of Notices() or Errors().
//   Errors() gives the VM error texts (UTF-8, line breaks restored, the call-stack part cut off).
// - Globals are read from the global page as it was created by Init, so they stay readable after
//   the main function's RETURN has given the page up.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "tests/support/assembler/program.h"
#include "tests/support/fake_main_system.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "vm/pellix_vm.h"

namespace brelvm::testing {

class VMHarness {
 public:
  VMHarness() {
    host_.gameFolder = dir_.engine() + "\\";
    host_.saveRoot = dir_.engine() + "\\";
    previousBase_ = filesystem::GetBaseFolderPath();
    filesystem::SetBaseFolderPath(dir_.engine());
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = &host_;
  }
  ~VMHarness() {
    vm_.reset();
    mainsystem::DestroyRegistry();
    filesystem::SetBaseFolderPath(previousBase_);
  }
  VMHarness(const VMHarness&) = delete;
  VMHarness& operator=(const VMHarness&) = delete;

  FakeMainSystem& host() { return host_; }
  testsupport::TempDir& dir() { return dir_; }
  CPellixVM& vm() { return *vm_; }

  // Adds "message" when missing, writes the script file and runs Init. With debug mode on, the
  // fake debug file reports the program's function count.
  bool Load(scriptasm::Program& program) {
    if (program.FindFunction("message") == nullptr) AddMessageFunction(program);
    return LoadBytes(program.FileBytes());
  }
  // The script file exactly as given.
  bool LoadBytes(const std::vector<uint8_t>& bytes) {
    dir_.WriteFile("code.plb", std::string(bytes.begin(), bytes.end()));
    if (host_.debugMode && host_.debugFunctionCount == 0) {
      host_.debugFunctionCount = CountFunctions(bytes);
    }
    vm_ = std::make_unique<CPellixVM>();
    const bool ok = vm_->Init(&host_, initializerMissing_ ? nullptr : &host_);
    globalPage_ = vm_->GlobalPageNumber();
    return ok;
  }
  // Runs until the run state is ended.
  void RunLoaded() { vm_->Run(); }
  // Load, then Run; false when Init failed (then nothing ran).
  bool Run(scriptasm::Program& program) {
    if (!Load(program)) return false;
    RunLoaded();
    return true;
  }
  void SetInitializerMissing(bool missing) { initializerMissing_ = missing; }

  // The main function "main" computes, stores into globals and returns: the usual shape.
  static void AddMessageFunction(scriptasm::Program& program) {
    program.Function("message", kTypeVoid)
        .Arg("number", kTypeInt)
        .Arg("count", kTypeInt)
        .Arg("text", kTypeString)
        .Emit("RETURN");
  }

  // --- Globals (by name) ---------------------------------------------------------------------
  int32_t GlobalIndex(const std::string& name) const {
    const auto& globals = vm_->Plb().GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      if (globals[i].name == name) return int32_t(i);
    }
    return -1;
  }
  // The raw slot word; 0xDEADBEEF when the global or the page is missing.
  uint32_t Word(const std::string& name, int32_t extra = 0) const {
    const CPage* page = vm_->Pages().GetPage(globalPage_);
    const int32_t index = GlobalIndex(name);
    uint32_t value = 0xDEADBEEFu;
    if (page == nullptr || index < 0 || !page->GetSlot(index + extra, value)) return 0xDEADBEEFu;
    return value;
  }
  int32_t Int(const std::string& name) const { return int32_t(Word(name)); }
  float Float(const std::string& name) const {
    const uint32_t word = Word(name);
    float f;
    std::memcpy(&f, &word, 4);
    return f;
  }
  // The text of string page `number` (engine bytes); "<no string>" when it is no string page.
  std::string PageText(int32_t number) const {
    const CPage* page = vm_->Pages().GetPage(number);
    if (page == nullptr || page->kind != kPageString) return "<no string>";
    std::string text;
    page->CopyTextTo(text);
    return text;
  }
  // The text of a string global.
  std::string String(const std::string& name) const { return PageText(int32_t(Word(name))); }
  // The elements of a one-dimensional int (or bool) array global.
  std::vector<int32_t> IntArray(const std::string& name) const {
    std::vector<int32_t> out;
    const CPage* page = vm_->Pages().GetPage(int32_t(Word(name)));
    if (page == nullptr || page->kind != kPageArray) return out;
    for (uint32_t i = 0; i < page->GetSlotCount(); ++i) out.push_back(int32_t(page->Slots()[i]));
    return out;
  }
  // The texts of a one-dimensional string array global.
  std::vector<std::string> StringArray(const std::string& name) const {
    std::vector<std::string> out;
    for (int32_t page : IntArray(name)) out.push_back(PageText(page));
    return out;
  }
  int32_t GlobalPage() const { return globalPage_; }

  // --- Notices -------------------------------------------------------------------------------
  // Every notice line as the sink writes it (UTF-8, line breaks shown as the two characters \n,
  // backslashes as \\).
  const std::vector<std::string>& Notices() { return capture_.Notices(); }
  // The VM error texts: UTF-8 with real line breaks, without the call-stack part.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    const std::string marker = "\n\n" + common::TextToUtf8(ENGINE_TEXT("関数呼び出しスタック"));
    for (const std::string& line : Notices()) {
      std::string text = testsupport::DecodeNoticeText(line);
      const size_t cut = text.find(marker);
      if (cut != std::string::npos) text.resize(cut);
      out.push_back(text);
    }
    return out;
  }
  // The call-stack part of the n-th notice (the names after the marker), for debug-mode tests.
  std::vector<std::string> CallStackOf(size_t n) {
    std::vector<std::string> names;
    const std::vector<std::string>& lines = Notices();
    if (n >= lines.size()) return names;
    const std::string marker = common::TextToUtf8(ENGINE_TEXT("関数呼び出しスタック")) + ":";
    const std::string text = testsupport::DecodeNoticeText(lines[n]);
    const size_t at = text.find(marker);
    if (at == std::string::npos) return names;
    std::string rest = text.substr(at + marker.size());
    size_t pos = 0;
    while ((pos = rest.find('\n')) != std::string::npos) {
      if (pos > 0) names.push_back(rest.substr(0, pos));
      rest.erase(0, pos + 1);
    }
    if (!rest.empty()) names.push_back(rest);
    return names;
  }

 private:
  static int32_t CountFunctions(const std::vector<uint8_t>& bytes) {
    CPlbFile plb;
    if (!plb.ParseImage(bytes.data(), bytes.size(), "count")) return 0;
    return plb.GetFunctionCount();
  }

  testsupport::NoticeCapture capture_;
  testsupport::TempDir dir_;
  FakeMainSystem host_;
  std::string previousBase_;
  std::unique_ptr<CPellixVM> vm_;
  int32_t globalPage_ = -1;
  bool initializerMissing_ = false;
};

}  // namespace brelvm::testing
