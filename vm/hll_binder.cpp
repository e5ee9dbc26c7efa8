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
  hll::FunctionRows functions;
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
                             hll::FunctionRows functions) {
  const int index = FindBuiltin(name);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return false;
  // Binding finds a function's row by its number: row i must be function number i.
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i].number != int32_t(i)) return false;
  }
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

hll::FunctionRows CHLLBinder::GetBuiltinFunctions() const {
  const int index = FindBuiltin(name_);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return {};
  return Registered()[size_t(index)].functions;
}

}  // namespace hllbinder

namespace brelvm {

namespace {

// How a value of a type reaches a library: types of one class travel through the same slot
// contents (the 32 bits of an int or a bool; a float's bit pattern; an IString; a pointer to a
// variable's 32-bit cell; an IVMArray, whatever its elements; an IVMStruct; a delegate), so a
// library reads a slot of its row's class safely whichever type of that class the script
// declared. A result is a class of its own when void.
enum class StorageClass {
  kNone,
  kValue,
  kFloat,
  kString,
  kScalarReference,
  kArray,
  kStruct,
  kDelegate,
  kOther
};

StorageClass ClassOf(int32_t type) {
  switch (type) {
    case kTypeVoid:
      return StorageClass::kNone;
    case kTypeInt:
    case kTypeBool:
      return StorageClass::kValue;
    case kTypeFloat:
      return StorageClass::kFloat;
    case kTypeString:
    case kTypeRefString:
      return StorageClass::kString;
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool:
      return StorageClass::kScalarReference;
    case kTypeArrayInt:
    case kTypeArrayFloat:
    case kTypeArrayString:
    case kTypeArrayStruct:
    case kTypeArrayBool:
    case kTypeArrayDelegate:
    case kTypeRefArrayInt:
    case kTypeRefArrayFloat:
    case kTypeRefArrayString:
    case kTypeRefArrayStruct:
    case kTypeRefArrayBool:
    case kTypeRefArrayDelegate:
      return StorageClass::kArray;
    case kTypeStruct:
    case kTypeRefStruct:
      return StorageClass::kStruct;
    case kTypeDelegate:
    case kTypeRefDelegate:
      return StorageClass::kDelegate;
    default:
      return StorageClass::kOther;
  }
}

// True when the library can take the function as declared: a number it does not have is refused
// by the dispatch function itself, so any declaration of it binds.
bool SameStorage(const LibraryFunctionRecord& declared, const hll::FunctionRow& row) {
  if (!row.IsFunction()) return true;
  const hll::Signature& registered = row.signature;
  if (ClassOf(declared.returnType) != ClassOf(registered.result)) return false;
  if (declared.argumentTypes.size() != registered.count) return false;
  for (size_t i = 0; i < declared.argumentTypes.size(); ++i) {
    if (ClassOf(declared.argumentTypes[i]) != ClassOf(registered.parameters[i])) return false;
  }
  return true;
}

// Marks every declared function of a built-in library that the library's table cannot take
// (or that is past the table): a dispatch function reads its slots by the classes its rows name,
// so such a function's calls fail at the call, and nothing else of the script is affected.
void MarkRefusedFunctions(LibraryRecord& library, hll::FunctionRows table) {
  for (size_t f = 0; f < library.functions.size(); ++f) {
    LibraryFunctionRecord& function = library.functions[f];
    function.refused = f >= table.size() || !SameStorage(function, table[f]);
  }
}

}  // namespace

bool BindHLLLibraries(CPlbFile& plb) {
  const int32_t count = plb.GetLibraryCount();
  if (count <= 0) return true;
  std::string missing;
  for (int32_t i = 0; i < count; ++i) {
    LibraryRecord* library = plb.GetLibrary(i);
    if (library == nullptr) continue;
    hllbinder::CHLLBinder binder(library->name);
    if (hllbinder::IsBuiltinLibrary(library->name)) {
      // Built-in names never look for a shared object; their functions keep no native entry.
      // A name without a dispatch function (or whose subsystem has not registered) has no table:
      // its calls fail before any library code reads an argument, so nothing is compared.
      library->dispatch = binder.GetBuiltinDispatch();
      if (library->dispatch != nullptr) {
        MarkRefusedFunctions(*library, binder.GetBuiltinFunctions());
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
  return missing.empty();
}

}  // namespace brelvm
