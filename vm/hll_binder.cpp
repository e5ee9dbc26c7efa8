// The built-in library list and its registration table, and the binding of the script's
// declared libraries: built-in names take their registered dispatch function, other names are
// bound export by export to a shared object that is already loaded under the library's name.
#include <array>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "platform/shared_library.h"
#include "vm/hll.h"
#include "vm/hll_binding.h"
#include "vm/plb_file.h"

namespace hllbinder {
namespace {

struct BuiltinEntry {
  const char* name;
  bool hasDispatch;
};

// The 38 built-in names; the first 28 have a dispatch function, which their subsystem installs
// through RegisterBuiltinDispatch. The order carries no meaning.
constexpr std::array<BuiltinEntry, kBuiltinLibraryCount> kBuiltins = {{
    {"Math", true},
    {"GlimberModelEngine", true},
    {"FileOperation", true},
    {"QuadeInputEngine", true},
    {"BruskADVEngine", true},
    {"VSFile", true},
    {"SystemService", true},
    {"PassRegister", true},
    {"CommonSystemData", true},
    {"InputString", true},
    {"OutputLog", true},
    {"MsgSkip", true},
    {"VoskSoundEngine", true},
    {"LobrinLogViewer", true},
    {"PirrowSpriteEngine", true},
    {"PartsEngine", true},
    {"KPAFactory", true},
    {"MainEXFile", true},
    {"InstallInfo", true},
    {"FileDialog", true},
    {"TeskEngine", true},
    {"HTTPDownloader", true},
    {"Clipboard", true},
    {"BrelVM", true},
    {"TextFile", true},
    {"CGManager", true},
    {"ADVEngine", true},
    {"TextSurfaceManager", true},
    {"MainSystem", false},
    {"CanvasMaker", false},
    {"Graph", false},
    {"ImageReader", false},
    {"DecodeOGG", false},
    {"EncodeCG", false},
    {"DrawPluginManager", false},
    {"ViewTransition", false},
    {"KPALoader", false},
    {"DecodeWVF", false},
}};

constexpr int CountWithDispatch() {
  int n = 0;
  for (const BuiltinEntry& entry : kBuiltins) n += entry.hasDispatch ? 1 : 0;
  return n;
}
static_assert(CountWithDispatch() == kBuiltinDispatchCount);

struct Registration {
  HLLDispatchFunction dispatch = nullptr;
  hll::SignatureTable functions;
};

// Registered dispatch functions and their function tables, by position in kBuiltins.
std::array<Registration, kBuiltinLibraryCount>& Registered() {
  static std::array<Registration, kBuiltinLibraryCount> table{};
  return table;
}

int FindBuiltin(const std::string& name) {
  for (size_t i = 0; i < kBuiltins.size(); ++i) {
    if (name == kBuiltins[i].name) return int(i);
  }
  return -1;
}

}  // namespace

bool RegisterBuiltinDispatch(const std::string& name, HLLDispatchFunction fn,
                             hll::SignatureTable functions) {
  const int index = FindBuiltin(name);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return false;
  Registered()[size_t(index)] = fn != nullptr ? Registration{fn, functions} : Registration{};
  return true;
}

bool IsBuiltinLibrary(const std::string& name) {
  return FindBuiltin(name) >= 0;
}

const char* BuiltinLibraryName(int index) {
  if (index < 0 || index >= kBuiltinLibraryCount) return nullptr;
  return kBuiltins[size_t(index)].name;
}

HLLDispatchFunction CHLLBinder::GetBuiltinDispatch() const {
  const int index = FindBuiltin(name_);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return nullptr;
  return Registered()[size_t(index)].dispatch;
}

hll::SignatureTable CHLLBinder::GetBuiltinSignatures() const {
  const int index = FindBuiltin(name_);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return {};
  return Registered()[size_t(index)].functions;
}

}  // namespace hllbinder

namespace brelvm {

namespace {

// An int and a bool travel in the same 32-bit slot, as a value or through a reference to the
// variable's 32-bit slot, so a script may declare either where the library's row names the
// other: the library reads and writes the same bytes. Every other kind must match exactly.
int32_t SlotKind(int32_t type) {
  if (type == brelvm::kTypeBool) return brelvm::kTypeInt;
  if (type == brelvm::kTypeRefBool) return brelvm::kTypeRefInt;
  return type;
}

bool SameSignature(const LibraryFunctionRecord& declared, const hll::Signature& registered) {
  if (registered.result == hll::Signature::kNoFunction) return true;
  if (SlotKind(declared.returnType) != SlotKind(registered.result)) return false;
  if (declared.argumentTypes.size() != registered.count) return false;
  for (size_t i = 0; i < declared.argumentTypes.size(); ++i) {
    if (SlotKind(declared.argumentTypes[i]) != SlotKind(registered.parameters[i])) return false;
  }
  return true;
}

// Holds every declared function of a built-in library against the library's registered table:
// a dispatch function reads its slots by the kinds its table names, so a declaration that
// differs (an int where a string pointer is read, a missing slot, an int written through as a
// reference), or a function number the library does not have, could never be called safely.
// Each such function adds a line "library.function()" to `mismatched`.
void CheckBuiltinDeclarations(const LibraryRecord& library, hll::SignatureTable table,
                              std::string& mismatched) {
  for (size_t f = 0; f < library.functions.size(); ++f) {
    const LibraryFunctionRecord& function = library.functions[f];
    if (f >= table.size() || !SameSignature(function, table[f])) {
      mismatched += FormatToString("%s.%s()\n", library.name, function.name);
    }
  }
}

}  // namespace

bool BindHLLLibraries(CPlbFile& plb) {
  const int32_t count = plb.GetLibraryCount();
  if (count <= 0) return true;
  std::string missing;
  std::string mismatched;
  for (int32_t i = 0; i < count; ++i) {
    LibraryRecord* library = plb.GetLibrary(i);
    if (library == nullptr) continue;
    hllbinder::CHLLBinder binder(library->name);
    if (hllbinder::IsBuiltinLibrary(library->name)) {
      // Built-in names never look for a shared object; their functions keep no native entry.
      // A name without a dispatch function (or whose subsystem has not registered) has no table:
      // its calls fail before any library code reads an argument, so nothing is checked.
      library->dispatch = binder.GetBuiltinDispatch();
      if (library->dispatch != nullptr) {
        CheckBuiltinDeclarations(*library, binder.GetBuiltinSignatures(), mismatched);
      }
      continue;
    }
    void* module = platform::FindLoadedModule(library->name);
    if (module == nullptr) {
      missing += FormatToString("%s\n", library->name);
      continue;
    }
    for (LibraryFunctionRecord& function : library->functions) {
      function.entry = platform::FindExport(module, function.name);
      if (function.entry == nullptr) {
        missing += FormatToString("%s.%s()\n", library->name, function.name);
      }
    }
  }
  if (!missing.empty()) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("以下のHLL関数アドレス取得に失敗しました\n\n%s"), missing));
  }
  if (!mismatched.empty()) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("以下のHLL関数の宣言が一致しません\n\n%s"), mismatched));
  }
  return missing.empty() && mismatched.empty();
}

}  // namespace brelvm
