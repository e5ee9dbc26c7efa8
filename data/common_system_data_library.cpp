// The CommonSystemData script library.
#include "data/common_system_data_library.h"

#include <string>

#include "data/common_system_data.h"
#include "foundation/common.h"
#include "vm/hll.h"

namespace commonsystemdata_functions {

namespace t = hll::type;

// The functions of CommonSystemData, one row each: number, name, result type, parameter types.
#define COMMONSYSTEMDATA_FUNCTIONS(F)                  \
  F(0, SetFileName, t::kVoid, t::kString)              \
  F(1, Load, t::kBool)                                 \
  F(2, SetInt, t::kBool, t::kString, t::kInt)          \
  F(3, SetFloat, t::kBool, t::kString, t::kFloat)      \
  F(4, SetString, t::kBool, t::kString, t::kString)    \
  F(5, SetBool, t::kBool, t::kString, t::kBool)        \
  F(6, GetInt, t::kBool, t::kString, t::kRefInt)       \
  F(7, GetFloat, t::kBool, t::kString, t::kRefFloat)   \
  F(8, GetString, t::kBool, t::kString, t::kRefString) \
  F(9, GetBool, t::kBool, t::kString, t::kRefBool)

// Turns numbered script calls into calls on the process's store. One macro list expands into both
// these numbers and the rows of kTable, so the dispatcher's cases and the registered signatures
// share one numbering. For each call the dispatcher checks the number, fetches the store, reads
// the arguments by position and puts the answer in the result slot.
enum Number : int32_t { COMMONSYSTEMDATA_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {COMMONSYSTEMDATA_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef COMMONSYSTEMDATA_FUNCTIONS

}  // namespace commonsystemdata_functions

namespace {

// A null string object and a null text both become "", which the Set and Get calls treat as a name
// like any other.
std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool CommonSystemData_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace commonsystemdata_functions;
  // Has to come before any argument is read; the switch below has no default and relies on it.
  if (!hll::IsFunction(kTable, function)) return false;
  commonsystemdata::CCommonSystemData* store = commonsystemdata::GetCommonSystemData();
  if (store == nullptr) {
    if (function != kSetFileName) hll::SetBool(result, false);
    return true;
  }
  // Load takes no parameters, so slot 0 must not be read for it; every other function has a string
  // there.
  const std::string name = function == kLoad ? std::string() : TextOf(args, 0);
  switch (Number(function)) {
    case kSetFileName:
      // The script's function is void, so the refusal of a name is dropped here. A Load after it
      // gives true without reading a file.
      store->SetFileName(name);
      break;
    case kLoad:
      hll::SetBool(result, store->Load());
      break;
    case kSetInt:
      hll::SetBool(result, store->SetInt(name, hll::Int(args, 1)));
      break;
    case kSetFloat:
      hll::SetBool(result, store->SetFloat(name, hll::Float(args, 1)));
      break;
    case kSetString:
      hll::SetBool(result, store->SetString(name, TextOf(args, 1)));
      break;
    case kSetBool:
      hll::SetBool(result, store->SetBool(name, hll::Bool(args, 1)));
      break;
    case kGetInt: {
      int32_t value = 0;
      int32_t* out = hll::IntRef(args, 1);
      // Read into a local first, so the script's variable keeps its value when the name is missing
      // or of another kind. A null reference still reports whether the name was found.
      const bool found = store->GetInt(name, value);
      if (found && out != nullptr) *out = value;
      hll::SetBool(result, found);
      break;
    }
    case kGetFloat: {
      float value = 0.0f;
      float* out = hll::FloatRef(args, 1);
      const bool found = store->GetFloat(name, value);
      if (found && out != nullptr) *out = value;
      hll::SetBool(result, found);
      break;
    }
    case kGetString: {
      std::string value;
      IString* out = hll::String(args, 1);
      const bool found = store->GetString(name, value);
      if (found && out != nullptr) out->Set(value.c_str());
      hll::SetBool(result, found);
      break;
    }
    case kGetBool: {
      bool value = false;
      // The script's bool is reached through an int32_t pointer, so the store's bool is widened to
      // a full 1 or 0.
      int32_t* out = hll::BoolRef(args, 1);
      const bool found = store->GetBool(name, value);
      if (found && out != nullptr) *out = value ? 1 : 0;
      hll::SetBool(result, found);
      break;
    }
  }
  return true;
}

namespace commonsystemdata {

bool RegisterCommonSystemDataLibrary() {
  // The dispatcher checks numbers against this same table, so a row added to the list is
  // registered and accepted at once, but does nothing until the switch has a case for it.
  return hllbinder::RegisterBuiltinDispatch("CommonSystemData", CommonSystemData_Dispatch,
                                            commonsystemdata_functions::kTable);
}

}  // namespace commonsystemdata
