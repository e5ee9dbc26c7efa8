// The CGManager script library.
#include "image/cg_manager_library.h"

#include "foundation/common.h"
#include "image/cg_manager.h"
#include "vm/hll.h"

namespace {

const char* CgLibraryText(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool CGManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  switch (function) {
    case 0:
      hll::SetBool(result, cgmanager::ExistCG(CgLibraryText(args, 0)));
      return true;
    case 1:
      hll::SetBool(result, cgmanager::GetCGInfo(CgLibraryText(args, 0), hll::IntRef(args, 1),
                                                hll::IntRef(args, 2), hll::IntRef(args, 3),
                                                hll::IntRef(args, 4), hll::IntRef(args, 5)));
      return true;
  }
  return false;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kCGManagerFunctions[] = {
    /* 0 ExistCG   */ {t::kBool, {t::kString}},
    /* 1 GetCGInfo */
    {t::kBool, {t::kString, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt}},
};

}  // namespace

namespace cgmanager {

bool RegisterCGManagerLibrary() {
  return hllbinder::RegisterBuiltinDispatch("CGManager", CGManager_Dispatch, kCGManagerFunctions);
}

}  // namespace cgmanager
