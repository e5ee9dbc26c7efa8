// The CGManager script library.
#include "image/cg_manager_library.h"

#include "foundation/common.h"
#include "image/cg_manager.h"
#include "vm/hll.h"

namespace cgmanager_functions {

namespace t = hll::type;

// The functions of CGManager, one row each: number, name, result type, parameter types.
#define CGMANAGER_FUNCTIONS(F)        \
  F(0, ExistCG, t::kBool, t::kString) \
  F(1, GetCGInfo, t::kBool, t::kString, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt)

// Lets scripts ask whether a picture exists and what its size and format are. One row list yields
// the function numbers, the signature table and so the cases of the dispatcher, which keeps them
// in step; registration hands the table and the dispatcher over together.
enum Number : int32_t { CGMANAGER_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {CGMANAGER_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef CGMANAGER_FUNCTIONS

}  // namespace cgmanager_functions

namespace {

// A missing string object or text becomes an empty string, so the lookups get a valid pointer. The
// characters still belong to the script's string.
const char* CgLibraryText(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool CGManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace cgmanager_functions;
  // The enum's fixed underlying type makes the cast valid for any number; unknown ones match no
  // case and reach the final return.
  switch (Number(function)) {
    case kExistCG:
      hll::SetBool(result, cgmanager::ExistCG(CgLibraryText(args, 0)));
      // True means the function number was known; the answer itself is in result.
      return true;
    case kGetCGInfo:
      hll::SetBool(result, cgmanager::GetCGInfo(CgLibraryText(args, 0), hll::IntRef(args, 1),
                                                hll::IntRef(args, 2), hll::IntRef(args, 3),
                                                hll::IntRef(args, 4), hll::IntRef(args, 5)));
      return true;
  }
  return false;
}

namespace cgmanager {

bool RegisterCGManagerLibrary() {
  return hllbinder::RegisterBuiltinDispatch("CGManager", CGManager_Dispatch,
                                            cgmanager_functions::kTable);
}

}  // namespace cgmanager
