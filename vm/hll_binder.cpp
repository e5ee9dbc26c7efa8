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

// Registered dispatch functions, by position in kBuiltins.
std::array<HLLDispatchFunction, kBuiltinLibraryCount>& Registered() {
  static std::array<HLLDispatchFunction, kBuiltinLibraryCount> table{};
  return table;
}

int FindBuiltin(const std::string& name) {
  for (size_t i = 0; i < kBuiltins.size(); ++i) {
    if (name == kBuiltins[i].name) return int(i);
  }
  return -1;
}

}  // namespace

bool RegisterBuiltinDispatch(const std::string& name, HLLDispatchFunction fn) {
  const int index = FindBuiltin(name);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return false;
  Registered()[size_t(index)] = fn;
  return true;
}

bool IsBuiltinLibrary(const std::string& name) {
  return FindBuiltin(name) >= 0;
}

HLLDispatchFunction CHLLBinder::GetBuiltinDispatch() const {
  const int index = FindBuiltin(name_);
  if (index < 0 || !kBuiltins[size_t(index)].hasDispatch) return nullptr;
  return Registered()[size_t(index)];
}

}  // namespace hllbinder

namespace brelvm {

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
      library->dispatch = binder.GetBuiltinDispatch();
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
  if (missing.empty()) return true;
  usernotice::ShowError(
      FormatToString(ENGINE_TEXT("以下のHLL関数アドレス取得に失敗しました\n\n%s"), missing));
  return false;
}

}  // namespace brelvm
