// The DLLs a game lists in its start ini: loaded at every component initialisation, handed the
// component supplier when they ask for it, and the engine's format constants (foundation/
// format_constants.h) when they export "<name>SetFormatConstants" ("PicPluginSetFormatConstants"
// for the entry "PicPlugin.dll"), freed again before the components are destroyed.
//
// A DLL is a shared object: the entry "Foo.dll" (or "Foo") is the file "libFoo.so" or "Foo.so"
// in the folder it is looked for in; an entry ending in ".so" is taken as written. File names
// are matched ignoring ASCII case when the exact name is missing.
#pragma once

#include <string>
#include <vector>

class IComponentSupplier;

namespace tarn {

// Loads a shared object named by an engine path ("DLL\Foo.dll"): the first candidate file that
// loads wins. Null when none does.
void* LoadEngineModule(const std::string& enginePath);
// Host files tried for an engine path, in order (not checked for existence).
std::vector<std::string> ModuleCandidates(const std::string& enginePath);
void* FindModuleExport(void* module, const char* name);
void FreeModule(void* module);

class CLoadDLL {
 public:
  CLoadDLL() = default;
  virtual ~CLoadDLL() { FreeAll(); }
  CLoadDLL(const CLoadDLL&) = delete;
  CLoadDLL& operator=(const CLoadDLL&) = delete;

  // `entries` is the start ini's load list, `dllFolder` the game folder followed by the ini's DLL
  // folder, `overrideFolder` the command line's D option (may be empty; tried first). Duplicate
  // names get a notice each and are loaded anyway; the first entry that loads from nowhere gets
  // its notice and ends the load with false, leaving the earlier ones loaded.
  bool LoadAll(const std::vector<std::string>& entries, const std::string& overrideFolder,
               const std::string& dllFolder, IComponentSupplier* supplier);
  // Frees the loaded modules in reverse list order and empties the list.
  void FreeAll();

  // One slot per entry of the last LoadAll, null where nothing was loaded.
  const std::vector<void*>& Modules() const { return modules_; }

 private:
  std::vector<void*> modules_;
};

}  // namespace tarn
