/*
 * Lets a test call engine library functions from script bytecode against a live GUI engine.
 * PartsScript declares globals in its program at once but records calls as steps, which Build
 * replays into main; a library must be declared before a call to it is recorded. PartsHarness
 * stacks the saved library registration, the world, the VM harness and a main system that answers
 * for both, and its destructor takes the engine down before any of them. StartInput and
 * StartEngine are separate calls that add those parts. Load hands the built script to the VM, and
 * Run also executes it.
 */
#include "tests/support/parts_harness.h"

#include <algorithm>
#include <utility>

#include "data/kpa_factory.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "media/input/input_engine.h"
#include "parts/api/parts_api.h"
#include "parts/api/parts_api_table.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_engine.h"
#include "vm/tests/saved_builtin_registration.h"

namespace testsupport {

void DeclarePartsEngine(scriptasm::Program& program) {
  DeclareLibrary(program, "PartsEngine", partsapi::kPartsEngineFunctions);
}

void DeclareLibrary(scriptasm::Program& program, const std::string& name, hll::FunctionRows rows) {
  scriptasm::LibraryBuilder library = program.Library(name);
  for (const hll::FunctionRow& function : rows) {
    const hll::Signature& row = function.signature;
    library.Function(function.name, row.result);
    for (int i = 0; i < row.count; ++i) {
      // Parameters are named by position: a two-parameter row declares a0 and a1.
      library.Param("a" + std::to_string(i), row.parameters[i]);
    }
  }
}

// --- PartsScript ------------------------------------------------------------------------------

PartsScript::PartsScript() {
  DeclarePartsEngine(program_);
  libraries_["PartsEngine"] = partsapi::kPartsEngineFunctions;
}

PartsScript& PartsScript::DeclareLibrary(const std::string& library, hll::FunctionRows rows) {
  // A library keeps its first rows: a second declaration is ignored, even with other rows, so
  // function numbers keep their meaning.
  if (libraries_.count(library) != 0) return *this;
  testsupport::DeclareLibrary(program_, library, rows);
  libraries_[library] = rows;
  return *this;
}

bool PartsScript::Declared(const std::string& name) const {
  return std::find(globals_.begin(), globals_.end(), name) != globals_.end();
}

PartsScript& PartsScript::IntGlobal(const std::string& name, int32_t init) {
  // The first declaration of a name wins, whatever its type: a later one changes neither type nor
  // initial value. StoreFrom relies on this to reuse a global that the test has declared.
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeInt).Init(init);
  return *this;
}

PartsScript& PartsScript::FloatGlobal(const std::string& name, float init) {
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeFloat).Init(init);
  return *this;
}

PartsScript& PartsScript::StringGlobal(const std::string& name, const std::string& init) {
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeString).Init(init);
  return *this;
}

PartsScript& PartsScript::IntArrayGlobal(const std::string& name,
                                         const std::vector<int32_t>& values) {
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeArrayInt, 1);
  if (values.empty()) return *this;
  // Filled before any call: the steps run after these.
  steps_.insert(steps_.begin(), [name, values](scriptasm::FunctionBuilder& f) {
    // Allocates one dimension, then assigns each element; ASSIGN leaves the value on the stack, so
    // POP follows. Since the fills go in at the front, the array declared last is filled first.
    f.PushGlobal(name).Emit("PUSH", int32_t(values.size())).Emit("PUSH", 1).Emit("A_ALLOC");
    for (size_t i = 0; i < values.size(); ++i) {
      f.PushGlobal(name).Emit("REF").Emit("PUSH", int32_t(i)).Emit("PUSH", values[i]);
      f.Emit("ASSIGN").Emit("POP");
    }
  });
  return *this;
}

PartsScript& PartsScript::FloatArrayGlobal(const std::string& name,
                                           const std::vector<float>& values) {
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeArrayFloat, 1);
  if (values.empty()) return *this;
  // Put at the front so that the array is filled even when calls using it were recorded before
  // this declaration.
  steps_.insert(steps_.begin(), [name, values](scriptasm::FunctionBuilder& f) {
    f.PushGlobal(name).Emit("PUSH", int32_t(values.size())).Emit("PUSH", 1).Emit("A_ALLOC");
    for (size_t i = 0; i < values.size(); ++i) {
      f.PushGlobal(name).Emit("REF").Emit("PUSH", int32_t(i)).Emit("F_PUSH", values[i]);
      f.Emit("F_ASSIGN").Emit("POP");
    }
  });
  return *this;
}

PartsScript& PartsScript::StringArrayGlobal(const std::string& name,
                                            const std::vector<std::string>& values) {
  if (Declared(name)) return *this;
  globals_.push_back(name);
  program_.Global(name, scriptasm::kTypeArrayString, 1);
  if (values.empty()) return *this;
  steps_.insert(steps_.begin(), [name, values](scriptasm::FunctionBuilder& f) {
    f.PushGlobal(name).Emit("PUSH", int32_t(values.size())).Emit("PUSH", 1).Emit("A_ALLOC");
    for (size_t i = 0; i < values.size(); ++i) {
      // The element's string page, then the new text.
      f.PushGlobal(name).Emit("REF").Emit("PUSH", int32_t(i)).Emit("REF");
      f.Emit("S_PUSH", values[i]).Emit("S_ASSIGN").Emit("S_POP");
    }
  });
  return *this;
}

void PartsScript::Push(scriptasm::FunctionBuilder& f, const std::vector<PartsArg>& args) const {
  for (const PartsArg& arg : args) {
    switch (arg.kind) {
      case PartsArg::Kind::kInt:
        f.Emit("PUSH", arg.number);
        break;
      case PartsArg::Kind::kFloat:
        f.Emit("F_PUSH", arg.real);
        break;
      case PartsArg::Kind::kText:
        f.Emit("S_PUSH", arg.text);
        break;
      case PartsArg::Kind::kValue:
        // PushGlobal leaves the variable's page and slot; REF replaces the pair with the value
        // held there.
        f.PushGlobal(arg.text).Emit("REF");
        break;
      case PartsArg::Kind::kCell:
        // The page and slot stay unresolved, so the callee can write to the variable.
        f.PushGlobal(arg.text);
        break;
      case PartsArg::Kind::kCounted:
        // The page number is needed twice: SP_INC uses up the copy to raise the page's reference
        // count, and the original stays as the argument.
        f.PushGlobal(arg.text).Emit("REF").Emit("DUP").Emit("SP_INC");
        break;
    }
  }
}

PartsScript& PartsScript::Store(const std::string& into, int32_t number,
                                const std::vector<PartsArg>& args) {
  return StoreFrom("PartsEngine", into, number, args);
}

PartsScript& PartsScript::Call(int32_t number, const std::vector<PartsArg>& args) {
  return CallFrom("PartsEngine", number, args);
}

PartsScript& PartsScript::StoreFrom(const std::string& library, const std::string& into,
                                    int32_t number, const std::vector<PartsArg>& args) {
  // The lookup throws std::out_of_range for a library that was not declared; number is the row's
  // index and must lie within the table.
  const hll::FunctionRow& row = libraries_.at(library)[size_t(number)];
  const int32_t type = row.signature.result;
  if (type == scriptasm::kTypeFloat) {
    FloatGlobal(into);
  } else {
    IntGlobal(into);
  }
  const std::string name = row.name;
  // The step runs only in Build and calls Push through this, so the script object must still be at
  // the same address then.
  steps_.push_back([this, library, into, name, args, type](scriptasm::FunctionBuilder& f) {
    // The destination goes below the arguments, because the assignment after the call takes page,
    // slot and result in that order.
    f.PushGlobal(into);
    Push(f, args);
    f.Emit("CALLHLL", library, name);
    f.Emit(type == scriptasm::kTypeFloat ? "F_ASSIGN" : "ASSIGN").Emit("POP");
  });
  return *this;
}

PartsScript& PartsScript::CallFrom(const std::string& library, int32_t number,
                                   const std::vector<PartsArg>& args) {
  const hll::FunctionRow& row = libraries_.at(library)[size_t(number)];
  const bool hasResult = row.signature.result != scriptasm::kTypeVoid;
  const std::string name = row.name;
  steps_.push_back([this, library, name, args, hasResult](scriptasm::FunctionBuilder& f) {
    Push(f, args);
    f.Emit("CALLHLL", library, name);
    // An unused result would stay on the stack and pile up under later calls.
    if (hasResult) f.Emit("POP");
  });
  return *this;
}

PartsScript& PartsScript::Code(std::function<void(scriptasm::FunctionBuilder&)> step) {
  steps_.push_back(std::move(step));
  return *this;
}

scriptasm::Program& PartsScript::Build() {
  // main is written once: steps added after the first Build do not reach the program, and loading
  // the script again reuses it.
  if (built_) return program_;
  built_ = true;
  scriptasm::FunctionBuilder& f = program_.Function("main", scriptasm::kTypeInt);
  for (const auto& step : steps_) step(f);
  f.Emit("PUSH", 0).Emit("RETURN");
  return program_;
}

// --- PartsHarness -----------------------------------------------------------------------------

// The world's interfaces first, then the VM harness's; ISetCallback keeps the engine's finalizer.
class PartsHarness::MainSystem final : public IMainSystem, public ISetCallback {
 public:
  MainSystem(PartsMainSystem* world, brelvm::testing::FakeMainSystem* vm)
      : world_(world), vm_(vm) {}
  void* QueryInterface(const InterfaceID* id) override {
    // Asked before the world and the VM, so that the engine's finalizer lands here, where the
    // destructor can find it.
    if (IsEqualInterfaceID(*id, IID_ISetCallback)) return static_cast<ISetCallback*>(this);
    // The world wins where both have an answer; the VM harness fills only the gaps.
    if (void* answer = world_->QueryInterface(id)) return answer;
    return vm_->QueryInterface(id);
  }
  void SetCallback(IInterface* callback) override { finalizer = callback; }

  IInterface* finalizer = nullptr;

 private:
  PartsMainSystem* world_;
  brelvm::testing::FakeMainSystem* vm_;
};

struct PartsHarness::SavedLibrary {
  brelvm::testing::SavedBuiltinRegistration saved{"PartsEngine"};
};

PartsHarness::PartsHarness() {
  // Taken before the next line registers the library, so that it holds the state from before this
  // harness.
  saved_ = std::make_unique<SavedLibrary>();
  partsapi::RegisterPartsEngineLibrary();
  world_ = std::make_unique<PartsWorld>();
  const std::string worldFolder = filesystem::GetBaseFolderPath();
  // The VM harness makes a registry of its own: the combined main system goes into it, and the
  // world's folder stays the base folder (the script file is written there too).
  vm_ = std::make_unique<brelvm::testing::VMHarness>();
  filesystem::SetBaseFolderPath(worldFolder);
  main_ = std::make_unique<MainSystem>(&world_->host(), &vm_->host());
  mainsystem::RegisterEntry() = main_.get();
}

PartsHarness::~PartsHarness() {
  // engine_ is set once the engine exists, even if Initialize then fails, so the finalizer may
  // still be null. When there is one, it is released before the engine is destroyed.
  if (engine_) {
    if (main_->finalizer != nullptr) main_->finalizer->Release();
    partsengine::DestroyPartsEngine();
  }
  // The hook sees the engine gone but the factory, input, VM and world still standing.
  if (afterEngine) afterEngine();
  if (ownFactory_) kpafactory::DestroyKPAFactory();
  if (input_ != nullptr) {
    input_.reset();
    quade::DestroyInputEngine();
    partsengine::SetProjectionScreenSize(savedScreenWidth_, savedScreenHeight_);
  }
  // The VM goes first (its registry and folder with it), then the world's components.
  vm_.reset();
  main_.reset();
  world_.reset();
  saved_.reset();
}

bool PartsHarness::StartInput() {
  if (input_ != nullptr) return true;
  if (!quade::CreateInputEngine()) return false;
  partsengine::GetProjectionScreenSize(savedScreenWidth_, savedScreenHeight_);
  partsengine::SetProjectionScreenSize(world_->host().screenWidth, world_->host().screenHeight);
  input_ = std::make_unique<quade::CInputTestHook>();
  input_->SetActive(true);
  input_->MoveCursor(0, 0);
  return true;
}

bool PartsHarness::StartEngine() {
  // The flat and activity engines open their archives through the archive factory: the world
  // makes one with its CG manager, the harness otherwise.
  if (kpafactory::GetKPAFactory() == nullptr) {
    if (!kpafactory::CreateKPAFactory()) return false;
    ownFactory_ = true;
  }
  if (!partsengine::CreatePartsEngine() || partsengine::CGUIEngine::Get() == nullptr) return false;
  // Set before Initialize so that a failure there still gets the engine destroyed.
  engine_ = true;
  // The engine hands its finalizer to the main system in front; a component the world started
  // (the sound run) may stand in front of the harness's, so the harness's answers meanwhile.
  IMainSystem*& entry = mainsystem::RegisterEntry();
  IMainSystem* const front = entry;
  entry = main_.get();
  const bool initialized = partsengine::CGUIEngine::Get()->Initialize();
  mainsystem::RegisterEntry() = front;
  return initialized;
}

partsengine::CGUIEngine& PartsHarness::engine() {
  return *partsengine::CGUIEngine::Get();
}

bool PartsHarness::Load(PartsScript& script) {
  scriptasm::Program& program = script.Build();
  // On a second load the program already has the function, so it is not added twice.
  if (program.FindFunction("message") == nullptr) {
    brelvm::testing::VMHarness::AddMessageFunction(program);
  }
  const std::vector<uint8_t> bytes = program.FileBytes();
  world_->dir().WriteFile("code.plb", std::string(bytes.begin(), bytes.end()));
  return vm_->LoadBytes(bytes);
}

bool PartsHarness::Run(PartsScript& script) {
  if (!Load(script)) return false;
  vm_->RunLoaded();
  // Tells that the script loaded and was run, not that the run ended well.
  return true;
}

}  // namespace testsupport
