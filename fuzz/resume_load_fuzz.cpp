// Feeds arbitrary bytes to the resume-save loader (the bytes inside the container, handed over as
// a "<memory>" save file), against a VM with a loaded script: globals of several kinds, a struct
// with a text and an array member, and a function with locals that is inside a call when the
// seed saves are taken. A load that succeeds must leave a state that saves again; after it, the
// next input gets a fresh VM.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "tests/support/assembler/program.h"
#include "vm/pellix_vm.h"
#include "vm/resume_save.h"

namespace {

using namespace brelvm;
using scriptasm::GlobalSlot;

const char* const kKey = "key";
const char* const kSeedName = "<memory>seed";
const char* const kInputName = "<memory>fuzz";

// What the VM asks of the main system: a start ini naming "code.plb", folders in the scratch
// folder, and a message pump that ends the run after the main function returns.
class FakeMainSystem : public IMainSystem,
                       public IInitMainSystem,
                       public IWinMsg,
                       public IShutdown,
                       public IReset,
                       public IDorvPath,
                       public ITimer,
                       public IDebugMode,
                       public IDebugFile,
                       public IGameVersion {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IWinMsg)) return static_cast<IWinMsg*>(this);
    if (IsEqualInterfaceID(*id, IID_IShutdown)) return static_cast<IShutdown*>(this);
    if (IsEqualInterfaceID(*id, IID_IReset)) return static_cast<IReset*>(this);
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    if (IsEqualInterfaceID(*id, IID_ITarnIni) || IsEqualInterfaceID(*id, IID_ITarnIni2)) {
      return static_cast<ITarnIni*>(&ini);
    }
    if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(this);
    if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
    if (IsEqualInterfaceID(*id, IID_IDebugFile)) return static_cast<IDebugFile*>(this);
    if (IsEqualInterfaceID(*id, IID_IGameVersion)) return static_cast<IGameVersion*>(this);
    return nullptr;
  }
  bool InitSubsystems() override { return true; }
  bool PumpMessages() override { return false; }
  void Shutdown() override {}
  void Reset() override {}
  bool IsResetRequested() override { return false; }
  const char* GetGameFolder() override { return folder.c_str(); }
  const char* GetSecondFolder() override { return folder.c_str(); }
  const char* GetSaveRoot() override { return folder.c_str(); }
  uint32_t GetTime() override { return 0; }
  bool IsDebugMode() override { return false; }
  void GetSourcePosition(int32_t* file_index, int32_t* line, uint32_t) override {
    if (file_index != nullptr) *file_index = -1;
    if (line != nullptr) *line = -1;
  }
  bool GetCodeAddress(int32_t, int32_t, uint32_t*) override { return false; }
  int32_t GetNumofStruct() override { return 0; }
  IDebugFileStruct* FindStruct(const char*) override { return nullptr; }
  IDebugFileStruct* GetStruct(int32_t) override { return nullptr; }
  int32_t GetNumofFunction() override { return 0; }
  IDebugFileFunction* FindFunction(const char*) override { return nullptr; }
  IDebugFileFunction* GetFunction(int32_t) override { return nullptr; }
  int32_t GetNumofSourceFile() override { return 0; }
  const char* GetSourceFileName(int32_t) override { return nullptr; }
  IMemory* GetSourceFileText(int32_t) override { return nullptr; }
  int32_t GetNumofVarSourceList() override { return 0; }
  int32_t GetNumofVarSource(int32_t) override { return 0; }
  IDebugFileVarSource* GetVarSource(int32_t, int32_t) override { return nullptr; }
  int32_t GetNumofConstVariable() override { return 0; }
  IDebugFileConstVariable* FindConstVariable(const char*) override { return nullptr; }
  IDebugFileConstVariable* GetConstVariable(int32_t) override { return nullptr; }
  int32_t SetGameVersion(int32_t version) override { return gameVersion = version; }
  int32_t GetGameVersion() override { return gameVersion; }

  startup::CIniFile ini;
  std::string folder;
  int32_t gameVersion = 0;
};

// main fills the globals and calls inner(41) twice; inner saves into `file` (after a first save
// the second one carries comments written in between) and returns its argument.
scriptasm::Program FuzzProgram() {
  scriptasm::Program p;
  p.Struct("P").Member("x", kTypeInt).Member("n", kTypeString).Member("v", kTypeArrayInt, 1);
  p.Global("counter", kTypeInt).Init(10);
  p.Global("s", kTypeString);
  p.Global("p", kTypeStruct, "P");
  p.Global("arr", kTypeArrayInt, 2);
  p.Global("names", kTypeArrayString, 1);
  p.Global("result", kTypeInt);
  p.Global("saved", kTypeInt);
  auto& inner = p.Function("inner", kTypeInt).Arg("x", kTypeInt).Local("l", kTypeInt);
  inner.Local("t", kTypeString);
  inner.PushLocal("l").PushLocal("x").Emit("REF").Emit("ASSIGN").Emit("POP");
  inner.PushLocal("t").Emit("REF").Emit("S_PUSH", "local text").Emit("S_ASSIGN").Emit("S_POP");
  inner.PushGlobal("result");
  inner.Emit("S_PUSH", kKey).Emit("S_PUSH", kSeedName);
  inner.Emit("PUSHGLOBALPAGE").Emit("PUSH", GlobalSlot("saved"));
  inner.Emit("CALLSYS", "system.ResumeSave").Emit("ASSIGN").Emit("POP");
  inner.PushLocal("l").Emit("REF").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("s").Emit("REF").Emit("S_PUSH", "text").Emit("S_ASSIGN").Emit("S_POP");
  f.Emit("PUSHGLOBALPAGE").Emit("PUSH", GlobalSlot("arr"));
  f.Emit("PUSH", 2).Emit("PUSH", 3).Emit("PUSH", 2).Emit("A_ALLOC");
  f.Emit("PUSHGLOBALPAGE").Emit("PUSH", GlobalSlot("names"));
  f.Emit("PUSH", 2).Emit("PUSH", 1).Emit("A_ALLOC");
  f.PushGlobal("counter").Emit("PUSH", 41).Emit("CALLFUNC", "inner").Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  p.Function("message", kTypeVoid)
      .Arg("number", kTypeInt)
      .Arg("count", kTypeInt)
      .Arg("text", kTypeString)
      .Emit("RETURN");
  return p;
}

FakeMainSystem& Host() {
  static FakeMainSystem* host = [] {
    auto* made = new FakeMainSystem;
    const std::string scratch = fuzzsupport::ScratchFolder();
    const std::string engine = platform::HostToEnginePath(scratch);
    made->folder = engine + "\\";
    made->ini.codeName = "code.plb";
    made->ini.saveFolder = "SaveData";
    made->ini.gameName = "ResumeFuzz";
    scriptasm::Program program = FuzzProgram();
    const std::vector<uint8_t> bytes = program.FileBytes();
    if (!fuzzsupport::WriteScratchFile(scratch + "/code.plb", bytes.data(), bytes.size())) {
      __builtin_trap();
    }
    filesystem::SetBaseFolderPath(engine);
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = made;
    return made;
  }();
  return *host;
}

std::unique_ptr<CPellixVM> NewVM() {
  auto vm = std::make_unique<CPellixVM>();
  if (!vm->Init(&Host(), &Host())) __builtin_trap();
  return vm;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  Host();
  // The seeds: the save the script takes, and the same with two comments.
  std::unique_ptr<CPellixVM> vm = NewVM();
  vm->Run();
  CResumeManager& store = vm->ResumeStore();
  std::vector<std::vector<uint8_t>> seeds(2);
  if (!store.ReadSaveFile("", kSeedName, seeds[0], false)) __builtin_trap();
  CResume resume;
  if (!resume.WriteComments("", kSeedName, kKey, {"first", ""}, store)) __builtin_trap();
  if (!store.ReadSaveFile("", kSeedName, seeds[1], false)) __builtin_trap();
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<CPellixVM> vm = NewVM();
  CResumeManager& store = vm->ResumeStore();
  if (!store.WriteSaveFile("", kInputName, std::vector<uint8_t>(data, data + size), false)) {
    __builtin_trap();
  }
  CResume resume;
  std::vector<std::string> comments;
  resume.ReadComments("", kInputName, kKey, comments, store);
  if (resume.Read("", kInputName, *vm, kKey, store)) {
    vm->Pages().RebuildFreeList();
    CResume again;
    if (!again.Write("", "<memory>again", *vm, kKey, store)) __builtin_trap();
    vm = NewVM();
  }
  return 0;
}
