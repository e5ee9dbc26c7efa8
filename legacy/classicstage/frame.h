// What holds ClassicStage together: the host's interfaces, Init, the module objects and their
// teardown at unload, the components it binds among those its host has loaded, the stopwatch of
// every timed operation, and the two ways it tells the user of an error.
#pragma once

#include <cstdint>
#include <string>

#include "components/common/component_id.h"
#include "foundation/format_constants.h"
#include "legacy/classicstage/host_interfaces.h"

// An export of the library: visible, unmangled, C calling convention.
#define CLASSICSTAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace classicstage {

// The host's interfaces as Init asked for them (null where the host gave none), and the six
// sub-interfaces of its loader container.
struct HostInterfaces {
  IHostTrace* trace = nullptr;
  IHostMainSurface* mainSurface = nullptr;
  IHostKeyInput* keyInput = nullptr;
  IHostTimer* timer = nullptr;
  IHostMessageText* messageText = nullptr;
  IHostFileAccess* fileAccess = nullptr;
  IHostSystem* system = nullptr;
  IHostScreenUpdate* screenUpdate = nullptr;
  IHostSoundChannels* soundChannels = nullptr;
  IHostMainWindow* mainWindow = nullptr;
  IHostLoaders* loaders = nullptr;
  IHostWaveLoader* waveLoader = nullptr;
  void* loaderParts[kLoaderCount] = {};
};

const HostInterfaces& Host();
IHostObject* HostObject();

// The host's CG loader (sub-interface 1 of its loaders), or null.
IHostCGLoader* HostCGLoader();

// The pointer from the host's key input into x and y (left as they are without it); true when
// it is inside the screen.
bool GetPointer(int32_t* x, int32_t* y);

// True once Init has run: before it every export does nothing and gives its neutral result.
namespace detail {
extern bool g_initialized;
}
inline bool IsInitialized() {
  return detail::g_initialized;
}

// Init of the library, in its eight steps.
void Initialize(IHostObject* host);

// The module objects: ModuleObject<T>() makes its object on first use; at unload, after the
// teardown has released what they hold, they are destroyed in the reverse order of their making
// (and a later use makes a new one).
namespace detail {
void RegisterModuleObject(void* object, void (*destroy)(void*), void** slot);
}
template <class T>
T* MakeModuleObject(T** slot);
template <class T>
T& ModuleObject() {
  static T* object = nullptr;
  if (object == nullptr) [[unlikely]] return *MakeModuleObject(&object);
  return *object;
}
// Out of the way of every use after the first.
template <class T>
[[gnu::noinline, gnu::cold]] T* MakeModuleObject(T** slot) {
  *slot = new T();
  detail::RegisterModuleObject(
      *slot, [](void* p) { delete static_cast<T*>(p); }, reinterpret_cast<void**>(slot));
  return *slot;
}

// The unload: the teardown in its order, then the module objects destroyed. Run when the library
// is unloaded (or the process ends); the library is as before Init afterwards.
void Unload();

// A component found among the modules the host has loaded: the library keeps a reference to the
// module until it has released the component's interface, so no unload order can leave the
// interface pointing into an unmapped object.
class CComponentBinding {
 public:
  CComponentBinding() = default;
  CComponentBinding(const CComponentBinding&) = delete;
  CComponentBinding& operator=(const CComponentBinding&) = delete;
  ~CComponentBinding();

  // Finds the loaded module of a Windows file name ("Graph.dll"), takes its export and calls it
  // with the ID. The interface, or null when the module is not loaded, lacks the export, or
  // answers null (then nothing is kept). T is the interface the ID gives.
  template <class T>
  T* Bind(const char* windowsFileName, const char* exportName, const ComponentId& id) {
    void* answer = BindModule(windowsFileName, exportName, id);
    if (answer != nullptr) release_ = [](void* p) { static_cast<T*>(p)->Release(); };
    return static_cast<T*>(answer);
  }
  void* Interface() const { return interface_; }
  // Calls the interface's Release and lets the module go.
  void Release();

 private:
  void* BindModule(const char* windowsFileName, const char* exportName, const ComponentId& id);

  void* module_ = nullptr;
  void* interface_ = nullptr;
  void (*release_)(void*) = nullptr;
};

// Shows a message composed by its caller (code page 932) through the host's trace: abort ends
// the process with exit code -1, retry and ignore pause the trace debugger when there is one.
void ShowErrorDialog(const std::string& message);
// The error dialog over a printf-style message of at most 4095 bytes: Stop ends the process with
// exit code -1, Retry pauses the trace debugger (offered only when there is one), Continue (the
// default) returns.
void ShowFormattedError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text written in UTF-8 in the source as the code page 932 bytes of the library's messages.
std::string Text932(const char* utf8);

// The format constants of the data the library reads (the XXI byte map of the replace strings
// and of PicPlugin's tables): the defaults until the host engine hands others over with
// ClassicStageSetFormatConstants. They are kept across Init and unload.
const formatconst::FormatConstants& LibraryFormatConstants();
// False (nothing changed) for a size other than the table's or a byte map that cannot be undone.
bool SetLibraryFormatConstants(const void* constants, size_t size);

// The millisecond stopwatch of every timed operation, over the host's clock.
class CStopwatch {
 public:
  CStopwatch();
  virtual ~CStopwatch() = default;
  CStopwatch(const CStopwatch&) = default;
  CStopwatch& operator=(const CStopwatch&) = default;
  virtual void Restart();
  // now - start, in unsigned 32-bit arithmetic.
  virtual uint32_t Elapsed();
  // Elapsed answers value at once.
  void SetElapsed(uint32_t value);

  // The host clock (0 without one).
  static uint32_t Now();

 private:
  uint32_t start_ = 0;
};

}  // namespace classicstage
