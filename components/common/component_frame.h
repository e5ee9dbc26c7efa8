// What every component shared object builds in: its one export CreateInterface over a table of
// IDs, the AddRef/Release of the static objects it hands out, the binding of another component
// that is already loaded, and its message box.
//
// A component never loads a library: it finds a module that its host has loaded, by the Windows
// file name the user gives ("Graph.dll"), and takes that module's CreateInterface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "components/common/component_id.h"

// The one export of a component: visible, unmangled, and never letting an exception out.
#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace componentcommon {

// The C signature of every component's CreateInterface.
using CreateInterfaceFunction = void* (*)(const ComponentId* id);

// One row of a CreateInterface table: an ID and what it gives (a static object's interface, or a
// new object made per call). `answer` returns null when it cannot give one.
struct InterfaceRow {
  ComponentId id;
  void* (*answer)();
};

// The answer of the first row whose ID equals *id; null for an unknown ID or a null pointer.
void* AnswerInterface(const ComponentId* id, const InterfaceRow* rows, size_t count) noexcept;

template <size_t N>
void* AnswerInterface(const ComponentId* id, const InterfaceRow (&rows)[N]) noexcept {
  return AnswerInterface(id, rows, N);
}

// AddRef and Release of an object that lives as long as its shared object: 1 and 0, changing
// nothing, so a user may call them in any balance. They fill the two first slots of every
// interface the object derives from.
template <class... Interfaces>
class StaticObject : public Interfaces... {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
};

// A component found among the loaded modules: the module (not owned: it stays loaded as long as
// its host keeps it) and its CreateInterface export (null when it has none).
struct BoundComponent {
  void* module = nullptr;
  CreateInterfaceFunction createInterface = nullptr;
};

// Finds the loaded module of a Windows module name ("Graph.dll" or "Graph": the extension is
// dropped; the shared object is "libGraph.so" or "Graph.so") and its CreateInterface. Both null
// when the module is not loaded.
BoundComponent BindLoadedComponent(const char* windowsModuleName) noexcept;

// The component's message box: topmost, without owner, captioned with the component's Windows
// file name ("Graph.dll"); `format` and the texts it formats are code page 932 bytes, formatted
// into a 1024-byte buffer (a longer text is cut).
void ShowComponentError(const char* caption, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

// The size of the buffer ShowComponentError formats its text into, the ending NUL included.
constexpr size_t kMessageBufferSize = 1024;

// A text written in UTF-8 in the source as the code page 932 bytes a message is made of.
std::string Cp932Text(const char* utf8);

}  // namespace componentcommon
