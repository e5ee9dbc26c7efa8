// The CommonSystemData script library.
#include "data/common_system_data_library.h"

#include <string>

#include "data/common_system_data.h"
#include "foundation/common.h"
#include "vm/hll.h"

namespace {

std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool CommonSystemData_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  if (function < 0 || function > 9) return false;
  commonsystemdata::CCommonSystemData* store = commonsystemdata::GetCommonSystemData();
  if (store == nullptr) {
    if (function != 0) hll::SetBool(result, false);
    return true;
  }
  const std::string name = function == 1 ? std::string() : TextOf(args, 0);
  switch (function) {
    case 0:
      store->SetFileName(name);
      break;
    case 1:
      hll::SetBool(result, store->Load());
      break;
    case 2:
      hll::SetBool(result, store->SetInt(name, hll::Int(args, 1)));
      break;
    case 3:
      hll::SetBool(result, store->SetFloat(name, hll::Float(args, 1)));
      break;
    case 4:
      hll::SetBool(result, store->SetString(name, TextOf(args, 1)));
      break;
    case 5:
      hll::SetBool(result, store->SetBool(name, hll::Bool(args, 1)));
      break;
    case 6: {
      int32_t value = 0;
      int32_t* out = hll::IntRef(args, 1);
      const bool found = store->GetInt(name, value);
      if (found && out != nullptr) *out = value;
      hll::SetBool(result, found);
      break;
    }
    case 7: {
      float value = 0.0f;
      float* out = hll::FloatRef(args, 1);
      const bool found = store->GetFloat(name, value);
      if (found && out != nullptr) *out = value;
      hll::SetBool(result, found);
      break;
    }
    case 8: {
      std::string value;
      IString* out = hll::String(args, 1);
      const bool found = store->GetString(name, value);
      if (found && out != nullptr) out->Set(value.c_str());
      hll::SetBool(result, found);
      break;
    }
    case 9: {
      bool value = false;
      int32_t* out = hll::BoolRef(args, 1);
      const bool found = store->GetBool(name, value);
      if (found && out != nullptr) *out = value ? 1 : 0;
      hll::SetBool(result, found);
      break;
    }
  }
  return true;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kCommonSystemDataFunctions[] = {
    /* 0 SetFileName */ {t::kVoid, {t::kString}},
    /* 1 Load        */ {t::kBool, {}},
    /* 2 SetInt      */ {t::kBool, {t::kString, t::kInt}},
    /* 3 SetFloat    */ {t::kBool, {t::kString, t::kFloat}},
    /* 4 SetString   */ {t::kBool, {t::kString, t::kString}},
    /* 5 SetBool     */ {t::kBool, {t::kString, t::kBool}},
    /* 6 GetInt      */ {t::kBool, {t::kString, t::kRefInt}},
    /* 7 GetFloat    */ {t::kBool, {t::kString, t::kRefFloat}},
    /* 8 GetString   */ {t::kBool, {t::kString, t::kRefString}},
    /* 9 GetBool     */ {t::kBool, {t::kString, t::kRefBool}},
};

}  // namespace

namespace commonsystemdata {

bool RegisterCommonSystemDataLibrary() {
  return hllbinder::RegisterBuiltinDispatch("CommonSystemData", CommonSystemData_Dispatch,
                                            kCommonSystemDataFunctions);
}

}  // namespace commonsystemdata
