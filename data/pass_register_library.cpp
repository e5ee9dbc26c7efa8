// The PassRegister script library.
#include "data/pass_register_library.h"

#include <string>

#include "data/pass_register.h"
#include "foundation/common.h"
#include "vm/hll.h"

namespace {

std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

bool Call(int32_t function, passregister::CPassRegister& reg, const uint64_t* args) {
  switch (function) {
    case 0:
      return reg.SetFileName(TextOf(args, 1));
    case 1:
      return reg.AddNumber(hll::Int(args, 1));
    case 2:
      return reg.AddString(TextOf(args, 1));
    case 3:
      return reg.RemoveNumber(hll::Int(args, 1));
    case 4:
      return reg.RemoveString(TextOf(args, 1));
    case 5:
      return reg.Clear();
    case 6:
      return reg.HasNumber(hll::Int(args, 1));
    case 7:
      return reg.HasString(TextOf(args, 1));
  }
  return false;
}

}  // namespace

bool PassRegister_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  if (uint32_t(function) > 7) return false;
  passregister::CManager* manager = passregister::GetManager();
  passregister::CPassRegister* reg =
      manager != nullptr ? manager->GetRegister(hll::Int(args, 0)) : nullptr;
  hll::SetBool(result, reg != nullptr && Call(function, *reg, args));
  return true;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kPassRegisterFunctions[] = {
    /* 0 SetFileName  */ {t::kBool, {t::kInt, t::kString}},
    /* 1 AddNumber    */ {t::kBool, {t::kInt, t::kInt}},
    /* 2 AddString    */ {t::kBool, {t::kInt, t::kString}},
    /* 3 RemoveNumber */ {t::kBool, {t::kInt, t::kInt}},
    /* 4 RemoveString */ {t::kBool, {t::kInt, t::kString}},
    /* 5 Clear        */ {t::kBool, {t::kInt}},
    /* 6 ExistsNumber */ {t::kBool, {t::kInt, t::kInt}},
    /* 7 ExistsString */ {t::kBool, {t::kInt, t::kString}},
};

}  // namespace

namespace passregister {

bool RegisterPassRegisterLibrary() {
  return hllbinder::RegisterBuiltinDispatch("PassRegister", PassRegister_Dispatch,
                                            kPassRegisterFunctions);
}

}  // namespace passregister
