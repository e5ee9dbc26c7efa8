// The debugger plug-ins.
#include "host/debug_plugins.h"

#include <filesystem>
#include <iterator>
#include <map>

#include "foundation/engine_log.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "host/load_dll.h"
#include "host/log_stand_in.h"
#include "host/output_log_library.h"
#include "media/sound/sound_engine_library.h"
#include "parts/api/parts_api_debug.h"

namespace tarn {

namespace {

// The plug-in library's exports.
using CreatePluginFunction = IPellixDebugPlugin* (*)(const char* path);
using RegisterFuncFunction = bool (*)(const char* name, void* address);
using UnregisterAllFunction = void (*)();

// Load uses this one path both to probe for the file and to load it, so the "not installed" test
// and the real load can't disagree about what they look for.
constexpr const char* kLibraryPath = "Xv\\XvCommon.dll";

// Turns a function pointer of whatever signature into the untyped address the callback table
// stores. The template deduces the signature, so callbacks with different parameters fit one
// column; the library receives only name and address, and the signature is not passed on.
template <typename Result, typename... Parameters>
void* Address(Result (*function)(Parameters...)) {
  // Casting a function pointer to void* is only conditionally supported by C++; POSIX platforms,
  // where dlsym depends on it, allow it.
  return reinterpret_cast<void*>(function);
}

// The order of the rows is the order in which Load registers them. A row with a null address still
// belongs in the table, because Load is the one that skips it.
std::vector<DebugPluginCallback> MakeCallbacks() {
  // The view size comes from the SystemService library (not built yet: no address). The 79 Parts_
  // rows take their addresses by name from the parts engine's query table. The log folder and the
  // Sound_ rows (the sound engine's channel list) are answered.
  std::vector<DebugPluginCallback> table = {
      {"System_GetViewWidth", nullptr},
      {"System_GetViewHeight", nullptr},
      {"Log_GetSaveFolderName", Address(Log_GetSaveFolderName)},
  };
  for (const char* name : {"Parts_UpdatePartsNumberList",
                           "Parts_GetNumofParts",
                           "Parts_GetPartsNumber",
                           "Parts_GetNumofSprite",
                           "Parts_GetSpriteNumber",
                           "Parts_GetSpriteSurface",
                           "Parts_GetSpriteX",
                           "Parts_GetSpriteY",
                           "Parts_GetSpriteZ",
                           "Parts_GetSpriteWidth",
                           "Parts_GetSpriteHeight",
                           "Parts_GetSpriteAlpha",
                           "Parts_GetSpriteFilterType",
                           "Parts_IsSpriteShow",
                           "Parts_ExistsSpriteAMap",
                           "Parts_IsExist",
                           "Parts_GetControllerID",
                           "Parts_GetControllerLength",
                           "Parts_GetComponentType",
                           "Parts_GetComponentPosX",
                           "Parts_GetComponentPosY",
                           "Parts_GetComponentPosZ",
                           "Parts_GetComponentOriginPosMode",
                           "Parts_GetPartsWidth",
                           "Parts_GetPartsHeight",
                           "Parts_IsComponentShow",
                           "Parts_IsComponentMessageWindowShowLink",
                           "Parts_GetComponentAlpha",
                           "Parts_GetComponentAddColorR",
                           "Parts_GetComponentAddColorG",
                           "Parts_GetComponentAddColorB",
                           "Parts_GetComponentMulColorR",
                           "Parts_GetComponentMulColorG",
                           "Parts_GetComponentMulColorB",
                           "Parts_GetComponentDrawFilter",
                           "Parts_GetComponentMagX",
                           "Parts_GetComponentMagY",
                           "Parts_GetComponentRotateX",
                           "Parts_GetComponentRotateY",
                           "Parts_GetComponentRotateZ",
                           "Parts_GetComponentAlphaClipper",
                           "Parts_GetOnCursorShowLinkPartsNumber",
                           "Parts_GetComponentSpeedupRateByMessageSkip",
                           "Parts_NumofChild",
                           "Parts_GetChild",
                           "Parts_GetPartsPassCursor",
                           "Parts_GetPartsClickable",
                           "Parts_GetSoundName",
                           "Parts_IsPartsPixelDecide",
                           "Parts_GetPartsCGName",
                           "Parts_GetPartsCGDeform",
                           "Parts_NumofLoopCGCGList",
                           "Parts_GetLoopCGCGName",
                           "Parts_GetLoopCGTimeParCG",
                           "Parts_GetPartsDecoratedText",
                           "Parts_GetPartsDecoratedTextFont",
                           "Parts_GetPartsFont",
                           "Parts_GetTextCharSpace",
                           "Parts_GetTextLineSpace",
                           "Parts_GetHGaugeCG",
                           "Parts_GetHGaugeNumerator",
                           "Parts_GetHGaugeDenominator",
                           "Parts_GetVGaugeCG",
                           "Parts_GetVGaugeNumerator",
                           "Parts_GetVGaugeDenominator",
                           "Parts_GetNumeralCGName",
                           "Parts_GetNumeralCGNumberWidth",
                           "Parts_GetNumeralNumber",
                           "Parts_IsNumeralShowComma",
                           "Parts_GetNumeralSpace",
                           "Parts_GetNumeralCGType",
                           "Parts_GetPartsCGDetectionCGName",
                           "Parts_GetPartsFlatName",
                           "Parts_IsPartsFlatEnd",
                           "Parts_IsPartsFlatStop",
                           "Parts_GetPartsFlatCurrentFrameNumber",
                           "Parts_GetPartsFlatEndFrame",
                           "Parts_GetPartsConstructionProcessCount",
                           "Parts_GetPartsConstructionProcess"}) {
    // The name serves both as the key of the lookup and as the name registered with the library.
    // Storing the bare pointer is fine because it points to a string literal, which outlives the
    // table.
    table.push_back({name, partsapi::FindPartsDebugQuery(name)});
  }
  // The sound engine's channel list, after the rows above.
  const DebugPluginCallback sound[] = {
      {"Sound_UpdateList", Address(vosk::Sound_UpdateList)},
      {"Sound_GetNumofSound", Address(vosk::Sound_GetNumofSound)},
      {"Sound_IsLowLevel", Address(vosk::Sound_IsLowLevel)},
      {"Sound_GetID", Address(vosk::Sound_GetID)},
      {"Sound_GetSoundName", Address(vosk::Sound_GetSoundName)},
      {"Sound_GetGroup", Address(vosk::Sound_GetGroup)},
      {"Sound_IsPlay", Address(vosk::Sound_IsPlay)},
      {"Sound_GetVolume", Address(vosk::Sound_GetVolume)},
      {"Sound_GetPlayPos", Address(vosk::Sound_GetPlayPos)},
      {"Sound_GetLength", Address(vosk::Sound_GetLength)},
      {"Sound_GetParentGroup", Address(vosk::Sound_GetParentGroup)},
  };
  table.insert(table.end(), std::begin(sound), std::end(sound));
  return table;
}

}  // namespace

// The table is built on the first call and kept for the rest of the run, so the parts queries are
// looked up once. Later calls return the same vector.
const std::vector<DebugPluginCallback>& DebugPluginCallbacks() {
  static const std::vector<DebugPluginCallback> table = MakeCallbacks();
  return table;
}

// The order is: clear the old state, probe for the library, load it, fill the slots, then register
// the callbacks. The plug-ins are therefore initialized before the library knows any callback.
bool CDebugPlugin::Load() {
  Unload();
  // All ten slots exist from here on, so a slot number handed out by TakeSlot is a valid index.
  // Unload empties the slots but leaves count_ alone, which is why the count restarts here.
  plugins_.assign(kSlotCount, nullptr);
  count_ = 0;

  // The plug-in library comes from outside the engine and is usually not installed: without it
  // the engine does without its plug-ins and says nothing. A library that is there but cannot be
  // loaded is reported.
  bool present = false;
  for (const std::string& candidate : ModuleCandidates(kLibraryPath)) {
    std::error_code error;
    // Once one candidate is found the rest are not probed. The error_code overload keeps a file
    // system error from throwing; such a candidate counts as absent.
    present = present || std::filesystem::exists(candidate, error);
  }
  if (!present) {
    // The engine's own two tools do not need the library: they are listed all the same, each
    // one the source answers.
    for (const char* name : {"XvAnalysis", "XvVariable"}) AddAnsweredBuiltin(name);
    // False here means only that there is no library; built-in plug-ins may already sit in their
    // slots. IsLibraryLoaded tells the two apart.
    return false;
  }
  library_ = LoadEngineModule(kLibraryPath);
  if (library_ == nullptr) {
    return usernotice::ShowError(ENGINE_TEXT("XvCommon.dllの読み込みに失敗しました"));
  }
  // The export is looked up before a slot is taken, so a library without it fails with no plug-in
  // added. The library itself stays loaded until Unload.
  void* createPlugin = FindModuleExport(library_, "CreatePlugin");
  if (createPlugin == nullptr) {
    return usernotice::ShowError(
        ENGINE_TEXT("XvCommon.dll内にCreatePlugin関数が見つかりませんでした"));
  }
  // The calls run in this order and each takes the next slot: XvAnalysis gets 0, XvVariable 1, and
  // the three outside plug-ins below get 2, 3 and 4. The menu order follows from it.
  if (!AddBuiltin("XvAnalysis") || !AddBuiltin("XvVariable")) return false;
  for (const char* name : {"ZuVorAvaziv", "ZuRuzud", "DiVirer"}) {
    if (!AddOutside(name, createPlugin)) return false;
  }

  auto registerFunc =
      reinterpret_cast<RegisterFuncFunction>(FindModuleExport(library_, "RegisterFunc"));
  if (registerFunc == nullptr) {
    return usernotice::ShowError(
        ENGINE_TEXT("XvCommon.dll内にRegisterFunc関数が見つかりませんでした"));
  }
  for (const DebugPluginCallback& callback : DebugPluginCallbacks()) {
    if (callback.address == nullptr) continue;
    // The first refused callback ends the load. Those registered before it stay known to the
    // library until Unload calls UnregisterAll.
    if (!registerFunc(callback.name, callback.address)) {
      return usernotice::ShowError(FormatToString(
          ENGINE_TEXT("XvCommon.dllに対する【%s】関数登録に失敗しました"), callback.name));
    }
  }
  return true;
}

// Also run by Load and by the destructor, so it must cope with nothing being loaded: empty slots
// are skipped and a null library_ ends it early. Plug-ins go first, because objects made by the
// library's CreatePlugin must be closed and released while the library is still in memory.
void CDebugPlugin::Unload() {
  for (common::Ref<IPellixDebugPlugin>& plugin : plugins_) {
    if (plugin == nullptr) continue;
    plugin->Close();
    plugin.reset();
  }
  if (library_ == nullptr) return;
  auto unregisterAll =
      reinterpret_cast<UnregisterAllFunction>(FindModuleExport(library_, "UnregisterAll"));
  // A missing export is only reported; the library is freed either way.
  if (unregisterAll == nullptr) {
    usernotice::ShowError(ENGINE_TEXT("XvCommon.dll内にUnregisterAll関数が見つかりませんでした"));
  } else {
    unregisterAll();
  }
  FreeModule(library_);
  library_ = nullptr;
}

// Hands out slots in rising order and never takes one back, so a plug-in that fails after this
// call leaves its slot empty. With count_ at 9 the caller gets slot 9 and count_ becomes 10; the
// next call is refused with 10 in the notice.
bool CDebugPlugin::TakeSlot(int& slot) {
  if (count_ >= kSlotCount) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("%d個以上のデバッグプラグインＤＬＬは読み込めません"), count_));
  }
  slot = count_++;
  return true;
}

// The slot is taken before the name and the object are checked, so each failure here still uses
// one up.
bool CDebugPlugin::AddBuiltin(const std::string& name) {
  int slot = 0;
  if (!TakeSlot(slot)) return false;
  if (name != "XvAnalysis" && name != "XvVariable") {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("【 %s 】不明なデバッグプラグインです"), name));
  }
  // The source keeps its own reference; the slot takes one of its own.
  auto plugin = common::RetainRef(builtinSource_ ? builtinSource_(name) : nullptr);
  if (plugin == nullptr) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("【 %s 】のCreatePlugin関数が失敗しました"), name));
  }
  // The plug-in is stored before it is initialized. If Initialize fails it stays in the slot, and
  // Unload closes it like the others.
  plugins_[size_t(slot)] = std::move(plugin);
  return InitializeSlot(slot, name);
}

// Unlike AddBuiltin, this asks the source first and takes a slot only for an answer, without a
// notice for a missing one. If only XvVariable is answered, it gets slot 0 and the menu has no
// gap.
void CDebugPlugin::AddAnsweredBuiltin(const std::string& name) {
  auto plugin = common::RetainRef(builtinSource_ ? builtinSource_(name) : nullptr);
  if (plugin == nullptr) return;
  int slot = 0;
  if (!TakeSlot(slot)) return;
  plugins_[size_t(slot)] = std::move(plugin);
  // The result is dropped on purpose of the loop in Load: a failed initialization shows its
  // notice, and the next built-in is still tried.
  InitializeSlot(slot, name);
}

namespace {
// A function-local static is constructed on first use, so the table is ready whichever caller
// comes first.
std::map<std::string, IPellixDebugPlugin*>& BuiltinTable() {
  static std::map<std::string, IPellixDebugPlugin*> table;
  return table;
}
}  // namespace

void SetBuiltinDebugPlugin(const std::string& name, IPellixDebugPlugin* plugin) {
  if (plugin == nullptr) {
    BuiltinTable().erase(name);
  } else {
    // Replaces an earlier entry of the same name. The pointer is borrowed, so the owner must pass
    // null for the name before the object dies.
    BuiltinTable()[name] = plugin;
  }
}

// Uses find because operator[] would insert a null entry for an unknown name.
IPellixDebugPlugin* FindBuiltinDebugPlugin(const std::string& name) {
  const auto it = BuiltinTable().find(name);
  return it == BuiltinTable().end() ? nullptr : it->second;
}

bool CDebugPlugin::AddOutside(const std::string& name, void* createPlugin) {
  int slot = 0;
  if (!TakeSlot(slot)) return false;
  const std::string path = "Xv\\" + name + ".dll";
  // CreatePlugin's result already carries a reference for the caller, so it is adopted; a built-in
  // is only borrowed and needs RetainRef instead.
  auto plugin =
      common::AdoptRef(reinterpret_cast<CreatePluginFunction>(createPlugin)(path.c_str()));
  if (plugin == nullptr) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("【 %s 】のCreatePlugin関数が失敗しました"), name));
  }
  plugins_[size_t(slot)] = std::move(plugin);
  return InitializeSlot(slot, name);
}

// The slot must already hold a plug-in, as it is used without a null check.
bool CDebugPlugin::InitializeSlot(int slot, const std::string& name) {
  if (plugins_[size_t(slot)]->Initialize()) return true;
  return usernotice::ShowError(FormatToString(ENGINE_TEXT("【 %s 】の初期化に失敗しました"), name));
}

// The position in the result equals the slot number, which is what GetPlugin and Open expect. An
// empty slot must therefore add an empty text; leaving it out would shift the later entries.
std::vector<std::string> CDebugPlugin::GetMenuNames() const {
  std::vector<std::string> names;
  for (int32_t i = 0; i < count_ && size_t(i) < plugins_.size(); ++i) {
    IPellixDebugPlugin* plugin = plugins_[size_t(i)].get();
    const char* name = plugin ? plugin->GetMenuName(0) : nullptr;
    names.emplace_back(name ? name : "");
  }
  return names;
}

// Before the first Load there are no slots, so each index gives null. The pointer is borrowed and
// lasts only while the slot keeps its plug-in.
IPellixDebugPlugin* CDebugPlugin::GetPlugin(int index) const {
  if (index < 0 || size_t(index) >= plugins_.size()) return nullptr;
  return plugins_[size_t(index)].get();
}

bool CDebugPlugin::Open(int index) {
  IPellixDebugPlugin* plugin = GetPlugin(index);
  if (plugin == nullptr) return false;
  plugin->Open();
  return true;
}

void* CDebugPlugin::QueryInterface(const InterfaceID* id) const {
  if (id == nullptr) return nullptr;
  for (const common::Ref<IPellixDebugPlugin>& plugin : plugins_) {
    if (plugin == nullptr) continue;
    if (void* answer = plugin->QueryInterface(id)) return answer;
  }
  if (IsEqualInterfaceID(*id, IID_ILogOutput)) return GetLogStandIn();
  return nullptr;
}

}  // namespace tarn
