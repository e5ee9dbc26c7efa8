// The listed DLLs.
#include "host/load_dll.h"

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/format_constants.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "host/component_supplier.h"
#include "platform/host_path.h"
#include "platform/known_folders.h"
#include "platform/shared_library.h"

namespace tarn {

namespace {

// The entry point a DLL exports to be handed the supplier; its result is not used.
using SetComponentSupplierFunction = void (*)(IComponentSupplier*);
// The entry point a DLL exports to be handed the format constants (the table and its size).
using SetFormatConstantsFunction = bool (*)(const void*, size_t);

bool HasFolderPart(const std::string& entry) {
  return !common::GetFolder(entry).empty() || entry.find(':') != std::string::npos;
}

// The shared-object file names an entry's file name stands for.
std::vector<std::string> FileNames(const std::string& fileName) {
  const std::string extension = common::GetExtension(fileName);
  if (extension == "so") return {fileName};
  const std::string stem = extension == "dll" ? common::RemoveExtension(fileName) : fileName;
  return {"lib" + stem + ".so", stem + ".so"};
}

// The entry alone, as the system would look for it: a path is taken as it is; a bare name is
// looked for beside the program, then in the system's library path, then in the current folder.
void* LoadBySearchOrder(const std::string& entry) {
  if (HasFolderPart(entry)) return LoadEngineModule(entry);
  const std::vector<std::string> names = FileNames(entry);
  std::string programFolder = platform::ExecutablePath();
  programFolder.erase(programFolder.find_last_of('/') + 1);
  for (const std::string& name : names) {
    if (void* module = platform::OpenModule(programFolder + name)) return module;
  }
  for (const std::string& name : names) {
    if (void* module = platform::OpenModule(name)) return module;
  }
  return LoadEngineModule(entry);
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& enginePath) {
  const std::string folder = common::GetFolder(enginePath);
  std::vector<std::string> out;
  for (const std::string& name : FileNames(common::GetFileName(enginePath))) {
    std::string host = platform::ResolveHostPath(folder + name);
    // A bare relative name would be looked for in the library path: keep it in the current folder.
    if (!host.empty() && host.find('/') == std::string::npos) host = "./" + host;
    out.push_back(host);
  }
  return out;
}

void* LoadEngineModule(const std::string& enginePath) {
  for (const std::string& candidate : ModuleCandidates(enginePath)) {
    if (void* module = platform::OpenModule(candidate)) return module;
  }
  return nullptr;
}

void* FindModuleExport(void* module, const char* name) {
  if (name == nullptr) return nullptr;
  return platform::FindExport(module, name);
}

void FreeModule(void* module) {
  platform::CloseModule(module);
}

bool CLoadDLL::LoadAll(const std::vector<std::string>& entries, const std::string& overrideFolder,
                       const std::string& dllFolder, IComponentSupplier* supplier) {
  if (entries.empty()) return true;

  // Names without folder and extension, compared exactly: one notice per equal pair.
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = common::RemoveExtension(common::GetFileName(entries[i]));
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (name == common::RemoveExtension(common::GetFileName(entries[j]))) {
        usernotice::ShowError(
            FormatToString(ENGINE_TEXT("DLL【 %s 】は重複してロードされています"), entries[i]));
      }
    }
  }

  modules_.assign(entries.size(), nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    void* module = nullptr;
    if (!overrideFolder.empty())
      module = LoadEngineModule(common::AddSeparator(overrideFolder) + entry);
    if (module == nullptr) module = LoadEngineModule(common::AddSeparator(dllFolder) + entry);
    if (module == nullptr) module = LoadBySearchOrder(entry);
    if (module == nullptr) {
      usernotice::ShowError(
          FormatToString(ENGINE_TEXT("DLL【 %s 】の読み込みに失敗しました"), entry));
      return false;
    }
    modules_[i] = module;
    if (auto set = reinterpret_cast<SetComponentSupplierFunction>(
            FindModuleExport(module, "SetComponentSupplier"))) {
      set(supplier);
    }
    // A module that reads data made with the format constants takes the engine's table by an
    // export named after it ("PicPlugin" -> "PicPluginSetFormatConstants").
    const std::string setter =
        common::RemoveExtension(common::GetFileName(entry)) + "SetFormatConstants";
    if (auto set = reinterpret_cast<SetFormatConstantsFunction>(
            FindModuleExport(module, setter.c_str()))) {
      set(&formatconst::Get(), sizeof(formatconst::FormatConstants));
    }
  }
  return true;
}

void CLoadDLL::FreeAll() {
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) FreeModule(*it);
  modules_.clear();
}

}  // namespace tarn
