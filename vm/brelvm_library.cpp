// CreateVM, the "BrelVM" script library and the by-name access to globals. See
// vm/brelvm_library.h.
#include "vm/brelvm_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/interface_registry.h"
#include "vm/hll.h"
#include "vm/host_interfaces.h"
#include "vm/pellix_vm.h"
#include "vm/vm_interfaces.h"

namespace brelvm_functions {

namespace t = hll::type;

// The functions of BrelVM, one row each: number, name, result type, parameter types.
#define BRELVM_FUNCTIONS(F)                               \
  F(0, GetFunctionNameList, t::kBool, t::kRefArrayString) \
  F(1, StartCallProfile, t::kBool)                        \
  F(2, StopCallProfile, t::kBool)                         \
  F(3, GetLivePageCount, t::kInt)                         \
  F(4, GetHeapByteSize, t::kInt)

enum Number : int32_t { BRELVM_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {BRELVM_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef BRELVM_FUNCTIONS

}  // namespace brelvm_functions

namespace brelvm {

namespace {

CPellixVM* g_vm = nullptr;

// Function names for a script's list: every non-empty name that is no method name, in
// function-number order.
std::vector<const std::string*> ListedFunctionNames(const CPlbFile& plb) {
  std::vector<const std::string*> names;
  const int32_t count = plb.GetFunctionCount();
  for (int32_t i = 0; i < count; ++i) {
    const CFunction* function = plb.GetFunction(i);
    if (function == nullptr || function->name.empty() || function->IsMethodName()) continue;
    names.push_back(&function->name);
  }
  return names;
}

bool GetFunctionNameList(IVMArray* array) {
  CPellixVM* vm = g_vm;
  if (vm == nullptr || array == nullptr) return false;
  const std::vector<const std::string*> names = ListedFunctionNames(vm->Plb());
  if (names.empty()) return array->Free();
  const int32_t size = int32_t(names.size());
  if (!array->Alloc(&size, 1)) return false;
  for (int32_t i = 0; i < size; ++i) {
    IString* text = array->GetString(i);
    if (text == nullptr) return false;
    text->Set(names[size_t(i)]->c_str());
  }
  return true;
}

int32_t LivePageCount(const CPageManager& pages) {
  int32_t live = 0;
  const int32_t count = pages.GetPageCount();
  for (int32_t i = 0; i < count; ++i) {
    if (pages.GetPage(i) != nullptr) ++live;
  }
  return live;
}

// The global interface for the by-name functions: registered main system, debug mode on, a VM
// and its global page.
IVMGlobal* GlobalsForNativeCode() {
  auto* debug = mainsystem::QueryMain<IDebugMode>(IID_IDebugMode);
  if (debug == nullptr || !debug->IsDebugMode() || g_vm == nullptr) return nullptr;
  return static_cast<IVMGlobal*>(g_vm->GetInterface(&IID_IVMGlobal));
}

int32_t FindIn(IVMGlobal* globals, const char* name) {
  if (globals == nullptr || name == nullptr) return -1;
  // Only indexes that have both a slot and a name are asked, so no range notice can appear.
  int64_t count = globals->GetNumof();
  if (g_vm != nullptr) count = std::min<int64_t>(count, int64_t(g_vm->Plb().GetGlobals().size()));
  for (int32_t i = 0; i < int32_t(count); ++i) {
    const char* candidate = globals->GetName(i);
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return i;
  }
  return -1;
}

// The value of a global of exactly `type` (the slot address or the wrapper), or null.
void* ValueOf(const char* name, int32_t type) {
  IVMGlobal* globals = GlobalsForNativeCode();
  const int32_t index = FindIn(globals, name);
  if (index < 0 || globals->GetType(index) != type) return nullptr;
  return globals->Get(index);
}

}  // namespace

IVM* GetVM() {
  return g_vm;
}

CPellixVM* GetPellixVM() {
  return g_vm;
}

void SetVM(CPellixVM* vm) {
  g_vm = vm;
}

void ReleaseVM() {
  CPellixVM* vm = g_vm;
  g_vm = nullptr;
  if (vm != nullptr) vm->Release();
}

bool CreateVM(void* /*instance_handle*/) {
  ReleaseVM();
  RegisterBrelVMLibrary();
  g_vm = new (std::nothrow) CPellixVM();
  return g_vm != nullptr;
}

bool RegisterBrelVMLibrary() {
  return hllbinder::RegisterBuiltinDispatch("BrelVM", BrelVM_Dispatch, brelvm_functions::kTable);
}

bool BrelVM_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace brelvm_functions;
  CPellixVM* vm = g_vm;
  switch (Number(function)) {
    case kGetFunctionNameList:
      hll::SetBool(result, GetFunctionNameList(hll::Array(args, 0)));
      return true;
    case kStartCallProfile:
      hll::SetBool(result, vm != nullptr && vm->StartProfiling(false));
      return true;
    case kStopCallProfile:
      hll::SetBool(result, vm != nullptr && vm->StopProfiling());
      return true;
    case kGetLivePageCount:
      hll::SetInt(result, vm != nullptr ? LivePageCount(vm->Pages()) : 0);
      return true;
    case kGetHeapByteSize:
      // A heap past the int range reads as the largest int rather than a wrapped number.
      hll::SetInt(result, vm != nullptr ? int32_t(std::min<uint64_t>(vm->Pages().GetHeapSize(),
                                                                     uint64_t(INT32_MAX)))
                                        : 0);
      return true;
  }
  return false;  // a number the table does not have
}

int32_t FindGlobalVariable(const char* name) {
  return FindIn(GlobalsForNativeCode(), name);
}

int32_t GetGlobalVariableType(const char* name) {
  IVMGlobal* globals = GlobalsForNativeCode();
  return globals != nullptr ? globals->GetType(FindIn(globals, name)) : -1;
}

bool GetGlobalInt(const char* name, int32_t& out) {
  const auto* slot = static_cast<const int32_t*>(ValueOf(name, kTypeInt));
  if (slot == nullptr) return false;
  out = *slot;
  return true;
}

bool GetGlobalFloat(const char* name, float& out) {
  const auto* slot = static_cast<const float*>(ValueOf(name, kTypeFloat));
  if (slot == nullptr) return false;
  out = *slot;
  return true;
}

bool GetGlobalBool(const char* name, bool& out) {
  const auto* slot = static_cast<const uint32_t*>(ValueOf(name, kTypeBool));
  if (slot == nullptr) return false;
  out = (*slot & 0xFFu) != 0;
  return true;
}

bool GetGlobalString(const char* name, IString* out) {
  if (out == nullptr) return false;
  auto* text = static_cast<IString*>(ValueOf(name, kTypeString));
  if (text == nullptr) return false;
  const char* value = text->GetText();
  out->Set(value != nullptr ? value : "");
  return true;
}

}  // namespace brelvm
