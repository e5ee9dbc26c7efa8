// The interfaces through which native code (script libraries, components, debuggers) reaches the
// script's values: arrays, structs, the globals, the function list, the message table and the
// per-step trace hook. Libraries program against exactly these slots, so their order, argument
// and result types and failure values must not change.
//
// None of them is reference counted: a caller never frees what it is given. A page wrapper is
// valid while the page that was handed out stays alive.
#pragma once

#include <cstdint>

#include "foundation/common.h"
#include "foundation/interface.h"

class IVMStruct;

// An array page seen from a library. Index checks show "データー範囲外のアクセス【IVMArray】" and
// give the failure value (0, null, false); type mismatches fail silently.
class IVMArray {
 public:
  // 10 int, 11 float, 12 string, 13 struct, 47 bool, 63 delegate; the array's own type code for
  // an array of sub-arrays; -1 otherwise.
  virtual int32_t GetElementType() = 0;
  // The struct type's name for an array of structs, else null.
  virtual const char* GetStructName() = 0;
  virtual uint32_t GetNumof() = 0;  // 0 while not allocated
  virtual int32_t GetRank() = 0;
  // Raw pointers into the element buffer: valid until the array is resized or freed.
  virtual int32_t* GetIntPtr(int32_t index) = 0;  // int and bool arrays
  virtual float* GetFloatPtr(int32_t index) = 0;
  virtual IString* GetString(int32_t index) = 0;
  virtual IVMStruct* GetStruct(int32_t index) = 0;
  virtual IVMArray* GetSubArray(int32_t index) = 0;
  virtual bool SetInt(int32_t index, int32_t value) = 0;
  virtual bool SetFloat(int32_t index, float value) = 0;
  virtual bool SetString(int32_t index, const char* text) = 0;
  // sizes[0] is the outermost dimension; at most 4 sizes. A count below 1 frees the array.
  virtual bool Alloc(const int32_t* sizes, int32_t count) = 0;
  // Resizes the top level to sizes[count - 1].
  virtual bool Realloc(const int32_t* sizes, int32_t count) = 0;
  virtual bool Free() = 0;
  virtual ~IVMArray() = default;
};

// A struct page seen from a library. Member checks show "データ範囲外のアクセス【 IVMStruct 】".
class IVMStruct {
 public:
  virtual const char* GetName() = 0;
  virtual uint32_t GetNumof() = 0;
  virtual int32_t GetType(int32_t index) = 0;      // -1 after a failed member check
  virtual int32_t* GetIntPtr(int32_t index) = 0;   // int and bool members
  virtual float* GetFloatPtr(int32_t index) = 0;
  virtual IString* GetString(int32_t index) = 0;
  virtual IVMStruct* GetStruct(int32_t index) = 0;
  virtual IVMArray* GetArray(int32_t index) = 0;
  virtual bool SetInt(int32_t index, int32_t value) = 0;
  virtual bool SetFloat(int32_t index, float value) = 0;
  virtual bool SetString(int32_t index, const char* text) = 0;
  virtual ~IVMStruct() = default;
};

// The global page seen from native code.
class IVMGlobal {
 public:
  virtual const char* GetName(int32_t index) = 0;
  virtual uint32_t GetNumof() = 0;
  virtual int32_t GetType(int32_t index) = 0;  // -1 out of range, no notice
  // By type: int/float/bool the address of the global's 32-bit slot; string an IString*;
  // struct an IVMStruct*; arrays an IVMArray*; null for everything else and on failure.
  virtual void* Get(int32_t index) = 0;
  // String globals: `value` is the new text. Struct and array globals refuse. Others: `value`
  // points to the 32-bit value to store.
  virtual bool Set(int32_t index, const void* value) = 0;
  virtual ~IVMGlobal() = default;
};

class IVMFuncList {
 public:
  virtual int32_t GetNumof() = 0;
  virtual const char* GetName(uint32_t index) = 0;  // null past the end
  // The function number for that exact name (the highest one for a shared name), or -1.
  virtual int32_t FindByName(const char* name) = 0;
  virtual ~IVMFuncList() = default;
};

class IVMGameMsg {
 public:
  virtual int32_t GetNumof() = 0;  // number of message texts of the script
  virtual ~IVMGameMsg() = default;
};

// Called by the VM's debugger loop once per step with the code offset of the next instruction.
class IVMTraceCallback {
 public:
  virtual void OnTrace(uint32_t codeOffset) = 0;
  virtual ~IVMTraceCallback() = default;
};

class IVMSetTraceCallback {
 public:
  // Null installs the VM's own do-nothing callback again. A non-null callback stays owned by the
  // caller, who keeps it alive while installed; in debug mode a running VM then enters its
  // debugger loop.
  virtual void SetTraceCallback(IVMTraceCallback* callback) = 0;
  virtual ~IVMSetTraceCallback() = default;
};

namespace brelvm {
class CTraceAddressSet;
}  // namespace brelvm

// Narrows the calls of the installed trace callback: with a set given, the debug loop calls the
// callback only before an instruction whose code offset is in the set (a callback that would do
// nothing elsewhere, as a debugger running to its breakpoints, then costs one bit test per
// instruction); null calls it at every one again. The set stays owned by the caller, who keeps it
// alive while given and may change its contents at any time. The set is for the callback named
// with it and is ignored while another one is installed; installing a callback (or null) drops it.
class IVMTraceFilter {
 public:
  virtual void SetTraceFilter(IVMTraceCallback* callback, const brelvm::CTraceAddressSet* onlyAt) = 0;
  virtual ~IVMTraceFilter() = default;
};

constexpr InterfaceID IID_IVMGlobal = MakeInterfaceID("10829C73-33E3-423B-BFBB-1592D483D9F4");
constexpr InterfaceID IID_IVMFuncList = MakeInterfaceID("AE3FF233-3402-4D32-9FD3-6B13A5D46EE5");
constexpr InterfaceID IID_IVMGameMsg = MakeInterfaceID("87BCFA9C-1BD0-4D1C-B07A-F0F2954CAB81");
constexpr InterfaceID IID_IVMSetTraceCallback =
    MakeInterfaceID("C9EB442C-0BBD-4431-BCAE-9C5423A66D61");
constexpr InterfaceID IID_IVMTraceFilter = MakeInterfaceID("3F6A1D84-5C2B-4E97-B0D3-8A4E62F1C975");
