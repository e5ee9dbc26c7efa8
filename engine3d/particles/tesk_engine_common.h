// What every family of TeskEngine functions shares: the table the families fill, the slot
// readers and result writers, and the engine and instance lookups.
//
// A family is one source file defining `void AddXxxFunctions(FunctionTable& table)`, which sets
// the entries of its numbers, plus one line in tesk_engine_families.def. Each entry is a plain
// function over the argument and result slots of the call:
//
//   void IsInstanceShow(uint64_t* args, uint64_t* result) {
//     teskengine::CSceneInstance* instance = InstanceAt(args, 0, 1);
//     ResultBool(result, instance != nullptr && instance->visible);
//   }
//
// A family keeps its entries in a namespace of its own (teskapi::xxx_family): the library builds
// in unity batches, where file-local names of two families would meet.
//
// A number whose entry is empty answers false to the VM, as a number above 331 does; every filled
// number answers true after its entry ran, whatever the entry found. A missing engine, instance or
// sub-object and an index out of range give the row's failure value with no side effect and no
// message; ref cells are written only on success.
//
// Slot rules (the VM's binding guarantees each slot holds the kind its row declares):
// - int, float: as the VM wrote them; bool: any non-zero word is true.
// - string (in): the text is copied out of the IString at once and the interface never kept; a
//   null interface makes the function fail (ArgString answers false).
// - string (out): written through the IString only on success, never through a null interface.
// - ref int / ref float: the address of the variable's 32-bit cell (null possible: not written).
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/particles/tesk_engine_table.h"
#include "vm/hll.h"

namespace teskengine {
class CApp;
class COrvelEngine;
class CSceneInstance;
}  // namespace teskengine

namespace teskapi {

using TeskFunction = hll::LibraryFunction;
using FunctionTable = hll::FunctionTable<kTeskEngineFunctionCount>;

// --- Slot readers ---------------------------------------------------------------------------
inline int32_t ArgInt(const uint64_t* args, int i) {
  return hll::Int(args, i);
}
inline float ArgFloat(const uint64_t* args, int i) {
  return hll::Float(args, i);
}
inline bool ArgBool(const uint64_t* args, int i) {
  return hll::Bool(args, i);
}
// Copies the text of the string slot into `out`; false, with `out` untouched, for a null
// interface. A null text reads as the empty string.
inline bool ArgString(const uint64_t* args, int i, std::string& out) {
  return hll::StringText(args, i, out);
}
inline int32_t* ArgIntRef(const uint64_t* args, int i) {
  return hll::IntRef(args, i);
}
inline float* ArgFloatRef(const uint64_t* args, int i) {
  return hll::FloatRef(args, i);
}

// --- Writers ----------------------------------------------------------------------------------
// Stores the text through the string slot; nothing for a null interface.
inline void WriteString(const uint64_t* args, int i, const std::string& text) {
  hll::StoreStringText(args, i, text);
}
inline void WriteRefInt(int32_t* cell, int32_t value) {
  if (cell != nullptr) *cell = value;
}
inline void WriteRefFloat(float* cell, float value) {
  if (cell != nullptr) *cell = value;
}
inline void ResultInt(uint64_t* result, int32_t value) {
  hll::SetInt(result, value);
}
inline void ResultFloat(uint64_t* result, float value) {
  hll::SetFloat(result, value);
}
inline void ResultBool(uint64_t* result, bool value) {
  hll::SetBool(result, value);
}

// --- Lookups ----------------------------------------------------------------------------------
// The application object; null before the 3D engine starts.
teskengine::CApp* App();
// The engine whose index is in slot `engineSlot`; null when the index is negative, past the slot
// table or names a free slot.
teskengine::COrvelEngine* EngineAt(const uint64_t* args, int engineSlot);
// The instance numbered in slot `instanceSlot` of that engine; null for a missing engine, a
// number outside the instance list or a deleted instance.
teskengine::CSceneInstance* InstanceAt(const uint64_t* args, int engineSlot, int instanceSlot);

}  // namespace teskapi
