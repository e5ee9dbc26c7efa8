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
#include "tests/support/fake_main_system.h"
#include "vm/pellix_vm.h"
#include "vm/resume_save.h"

namespace {

using namespace brelvm;
using brelvm::testing::FakeMainSystem;
using scriptasm::GlobalSlot;

const char* const kKey = "key";
const char* const kSeedName = "<memory>seed";
const char* const kInputName = "<memory>fuzz";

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
    made->gameFolder = engine + "\\";
    made->saveRoot = made->gameFolder;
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
