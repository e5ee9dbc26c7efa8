// The PassRegister script library.
#include "data/pass_register_library.h"

#include <string>

#include "data/pass_register.h"
#include "foundation/common.h"
#include "vm/hll.h"

namespace passregister_functions {

namespace t = hll::type;

// The functions of PassRegister, one row each: number, name, result type, parameter types.
#define PASSREGISTER_FUNCTIONS(F)                   \
  F(0, SetFileName, t::kBool, t::kInt, t::kString)  \
  F(1, AddNumber, t::kBool, t::kInt, t::kInt)       \
  F(2, AddString, t::kBool, t::kInt, t::kString)    \
  F(3, RemoveNumber, t::kBool, t::kInt, t::kInt)    \
  F(4, RemoveString, t::kBool, t::kInt, t::kString) \
  F(5, Clear, t::kBool, t::kInt)                    \
  F(6, ExistsNumber, t::kBool, t::kInt, t::kInt)    \
  F(7, ExistsString, t::kBool, t::kInt, t::kString)

enum Number : int32_t { PASSREGISTER_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {PASSREGISTER_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef PASSREGISTER_FUNCTIONS

}  // namespace passregister_functions

namespace {

std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

bool Call(int32_t function, passregister::CPassRegister& reg, const uint64_t* args) {
  using namespace passregister_functions;
  switch (Number(function)) {
    case kSetFileName:
      return reg.SetFileName(TextOf(args, 1));
    case kAddNumber:
      return reg.AddNumber(hll::Int(args, 1));
    case kAddString:
      return reg.AddString(TextOf(args, 1));
    case kRemoveNumber:
      return reg.RemoveNumber(hll::Int(args, 1));
    case kRemoveString:
      return reg.RemoveString(TextOf(args, 1));
    case kClear:
      return reg.Clear();
    case kExistsNumber:
      return reg.HasNumber(hll::Int(args, 1));
    case kExistsString:
      return reg.HasString(TextOf(args, 1));
  }
  return false;
}

}  // namespace

bool PassRegister_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace passregister_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  passregister::CManager* manager = passregister::GetManager();
  passregister::CPassRegister* reg =
      manager != nullptr ? manager->GetRegister(hll::Int(args, 0)) : nullptr;
  hll::SetBool(result, reg != nullptr && Call(function, *reg, args));
  return true;
}

namespace passregister {

bool RegisterPassRegisterLibrary() {
  return hllbinder::RegisterBuiltinDispatch("PassRegister", PassRegister_Dispatch,
                                            passregister_functions::kTable);
}

}  // namespace passregister
