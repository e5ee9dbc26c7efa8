// Reading a script variable's value out of the stopped VM's pages into a CTokenResult: one slot by
// its type code, strings, structs and arrays (read to a nesting depth of kMaxValueDepth), counts of
// 12-byte entries, and a global by its index.
//
// Every read goes through the VM's bounded debug interfaces: a page must exist, and a slot index
// must lie below the page's byte size divided by 4 (for a two-slot reference, the second slot as
// well). A string page is read up to its first zero byte or its end, whichever comes first.
// Nothing here writes VM memory. Each loader returns whether a value was obtained and sets the
// value's valid flag from it; a failed read leaves the value fields empty and the type code as set.
#pragma once

#include <cstdint>

#include "debugger/debug_vm.h"
#include "debugger/token_result.h"

class IMemory;

namespace xvanalysis {

// A struct or array at this depth (the value itself is depth 0) is not read and stays not valid.
constexpr int32_t kMaxValueDepth = 4;

// The 32-bit slot `index` of `page`; false when the page or the slot does not exist.
bool ReadPageSlot(IVMDebugPage3* pages, int32_t page, int32_t index, uint32_t& out);

// By `value.typeCode`, the slot `index` of `page`.
bool LoadSlot(CTokenResult& value, int32_t page, int32_t index, IVMDebugPlbFile* file,
              IVMDebugPage3* pages, int32_t depth);
bool LoadString(CTokenResult& value, IMemory* memory);
bool LoadEntryCount(CTokenResult& value, IMemory* memory);
bool LoadStruct(CTokenResult& value, IVMDebugPlbFile* file, IVMDebugPage3* pages, int32_t page,
                int32_t depth);
// `value.typeCode` is the array's type and `value.typeDetail` its rank below its own.
bool LoadArray(CTokenResult& value, IVMDebugPlbFile* file, IVMDebugPage3* pages, int32_t page,
               int32_t depth);
// By `value.typeCode`, the global `index`.
bool LoadGlobal(CTokenResult& value, int32_t index, const CDebugVM& vm);

}  // namespace xvanalysis
