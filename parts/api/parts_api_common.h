// What every family of PartsEngine functions shares: the table the families fill, the slot
// readers and result writers, the engine getter, the part lookup and the existence test.
//
// A family is one source file defining `void AddXxxFunctions(FunctionTable& table)`, which sets
// the entries of its numbers, plus one line in parts_api_families.def. Each entry is a plain
// function over the argument and result slots of the call:
//
//   void GetPartsValue(uint64_t* args, uint64_t* result) {
//     hll::SetInt(result, Engine().GetMainScene().GetPartsValue(ArgInt(args, 0)));
//   }
//   void AddMessageFunctions(FunctionTable& table) { table.Set(kGetPartsValue, GetPartsValue); }
//
// A family keeps its entries in a namespace of its own (partsapi::xxx_family): the library builds
// in unity batches, where file-local names of two families would meet.
//
// The dispatch calls an entry only while the GUI engine exists, so an entry may use Engine()
// without a test. A number whose entry is empty answers false to the VM, as a number above 557
// does; every filled number answers true after its entry ran, whatever the entry found.
//
// Slot rules (the VM's binding guarantees each slot holds the kind its row declares):
// - int, float: as the VM wrote them; bool: any non-zero word is true, passed on as 0/1.
// - string: the text is copied out of the IString at once and the interface never kept; a null
//   interface makes the function do nothing (ArgString answers false).
// - ref string: written only when the function has a result, never through a null interface.
// - ref int / ref float / ref bool: the address of the variable's 32-bit cell (null possible).
// - ref array of int: filled by FillIntArray (an empty list leaves the array as it was).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/api/parts_api_table.h"
#include "vm/hll.h"

class IVMArray;

namespace partsengine {
class CGUIComponent;
class CGUIEngine;
class CGUIScene;
}  // namespace partsengine

namespace partsapi {

using PartsFunction = hll::LibraryFunction;
using FunctionTable = hll::FunctionTable<kPartsEngineFunctionCount>;

// --- Slot readers ---------------------------------------------------------------------------
inline int32_t ArgInt(const uint64_t* args, int i) {
  return hll::Int(args, i);
}
inline float ArgFloat(const uint64_t* args, int i) {
  return hll::Float(args, i);
}
// Normalised: any non-zero word is true.
inline bool ArgBool(const uint64_t* args, int i) {
  return hll::Bool(args, i);
}
// Copies the text of the string slot into `out`; false, with `out` untouched, for a null
// interface (the caller then does nothing). A null text reads as the empty string.
inline bool ArgString(const uint64_t* args, int i, std::string& out) {
  return hll::StringText(args, i, out);
}
// The cells of ref int, ref float and ref bool parameters; null when the VM handed none.
inline int32_t* ArgIntRef(const uint64_t* args, int i) {
  return hll::IntRef(args, i);
}
inline float* ArgFloatRef(const uint64_t* args, int i) {
  return hll::FloatRef(args, i);
}
inline int32_t* ArgBoolRef(const uint64_t* args, int i) {
  return hll::BoolRef(args, i);
}
inline IVMArray* ArgArray(const uint64_t* args, int i) {
  return hll::Array(args, i);
}

// --- Writers ----------------------------------------------------------------------------------
// Writes the text into the ref string slot; nothing for a null interface.
void WriteRefString(const uint64_t* args, int i, const std::string& text);
// Writes through a ref cell; nothing for a null cell. A bool cell gets 0 or 1.
inline void WriteRefInt(int32_t* cell, int32_t value) {
  if (cell != nullptr) *cell = value;
}
inline void WriteRefFloat(float* cell, float value) {
  if (cell != nullptr) *cell = value;
}
inline void WriteRefBool(int32_t* cell, bool value) {
  if (cell != nullptr) *cell = value ? 1 : 0;
}
// The list rule of ref int arrays: an empty list leaves the array as it was and succeeds;
// otherwise the array is allocated to the list's length (false when it refuses, or for a null
// array) and the numbers copied in order.
bool FillIntArray(IVMArray* array, const std::vector<int32_t>& values);
// Result slot writers (a bool result is written as 0 or 1).
inline void ResultInt(uint64_t* result, int32_t value) {
  hll::SetInt(result, value);
}
inline void ResultFloat(uint64_t* result, float value) {
  hll::SetFloat(result, value);
}
inline void ResultBool(uint64_t* result, bool value) {
  hll::SetBool(result, value);
}

// --- Engine and parts -------------------------------------------------------------------------
// The GUI engine; only valid inside an entry (the dispatch refuses every call without one).
partsengine::CGUIEngine& Engine();
// The main scene of the engine, where every part lookup happens.
partsengine::CGUIScene& MainScene();
// The part lookup: the component of part `number`, made with default values on first use; null
// for a number below 1 (the function then gives its neutral result).
partsengine::CGUIComponent* LookupPart(int32_t number);
// The existence test: whether part `number` exists; never makes one.
bool PartExists(int32_t number);
// The system lock: true, after the lock line is written, for a part that owns a controller.
bool IsLockedBySystem(int32_t number);

}  // namespace partsapi
