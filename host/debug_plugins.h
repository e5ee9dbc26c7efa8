// The debugger plug-ins of a debug-mode run: the outside plug-in library "Xv\XvCommon.dll" (a
// shared object, see load_dll.h for how DLL names map to files) with the plug-ins it creates, and
// the two plug-ins built into the engine (the script debugger and the variable viewer). They get
// their own entries in the game window's plug-in menu, and the main system asks them for the
// interfaces nothing else answers. The plug-in library is not part of this engine; when it is
// not there the run goes on without its plug-ins, and the two built-in ones are listed alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/debug_plugin.h"
#include "foundation/interface.h"
#include "foundation/ref.h"

namespace tarn {

// One query callback handed to the plug-in library by name. A null address belongs to a
// subsystem not built yet; such a row is not registered.
struct DebugPluginCallback {
  const char* name;
  void* address;
};
const std::vector<DebugPluginCallback>& DebugPluginCallbacks();

// The built-in plug-ins by name ("XvAnalysis", "XvVariable"), entered by the creators of the
// debugger and variable viewer components and removed (null) by their teardown; the objects are
// borrowed. The main system's plug-in loader takes its built-ins from here.
void SetBuiltinDebugPlugin(const std::string& name, IPellixDebugPlugin* plugin);
IPellixDebugPlugin* FindBuiltinDebugPlugin(const std::string& name);

class CDebugPlugin {
 public:
  static constexpr int kSlotCount = 10;
  // The plug-in menu's commands, one per slot.
  static constexpr int kFirstMenuCommand = 40120;

  // Where the built-in plug-ins come from: the object for "XvAnalysis" or "XvVariable" (borrowed;
  // the loader adds its own reference), null when it does not exist.
  using BuiltinSource = std::function<IPellixDebugPlugin*(const std::string& name)>;

  CDebugPlugin() = default;
  virtual ~CDebugPlugin() { Unload(); }
  CDebugPlugin(const CDebugPlugin&) = delete;
  CDebugPlugin& operator=(const CDebugPlugin&) = delete;

  // Loads the library, adds the five plug-ins (stopping at the first that fails) and registers
  // the callbacks. Each failure shows its notice and gives false; what was added stays until
  // Unload. Without the library (not installed: no notice, false) the two built-in plug-ins
  // are added all the same, each one the built-in source answers.
  bool Load();
  // Closes and releases every plug-in, lets the library forget the callbacks and frees it.
  void Unload();

  // One text per used slot, in slot order (an empty text for a slot whose plug-in failed).
  std::vector<std::string> GetMenuNames() const;
  // The plug-in in a slot (0 to 9), or null.
  IPellixDebugPlugin* GetPlugin(int index) const;
  // Shows the plug-in of a slot; false when the slot is empty.
  bool Open(int index);

  // Asks each plug-in in load order; the first non-null answer wins. When none answers the log
  // output ID, the engine log's stand-in answers it (while PLAYHOST_LOG is set).
  void* QueryInterface(const InterfaceID* id) const;

  bool IsLibraryLoaded() const { return library_ != nullptr; }
  void SetBuiltinSource(BuiltinSource source) { builtinSource_ = std::move(source); }

 private:
  bool TakeSlot(int& slot);
  bool AddBuiltin(const std::string& name);
  void AddAnsweredBuiltin(const std::string& name);
  bool AddOutside(const std::string& name, void* createPlugin);
  bool InitializeSlot(int slot, const std::string& name);

  std::vector<common::Ref<IPellixDebugPlugin>> plugins_;
  int32_t count_ = 0;  // slots used so far, failed attempts included
  void* library_ = nullptr;
  BuiltinSource builtinSource_;
};

}  // namespace tarn
