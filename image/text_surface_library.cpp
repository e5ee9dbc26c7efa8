// The TextSurfaceManager script library.
#include "image/text_surface_library.h"

#include "foundation/common.h"
#include "image/text_surface_manager.h"
#include "vm/hll.h"

namespace {

using textsurface::CTextSurfaceProperty;

common::Color TextLibraryColor(const uint64_t* args) {
  return common::ClampColor(hll::Int(args, 0), hll::Int(args, 1), hll::Int(args, 2), 255);
}

bool MeasureCharWidth(CTextSurfaceProperty* property, const uint64_t* args) {
  int32_t* width = hll::IntRef(args, 1);
  textsurface::CTextSurfaceManager* manager = textsurface::GetTextSurfaceManager();
  if (property == nullptr || manager == nullptr) {
    if (width != nullptr) *width = 0;
    return false;
  }
  IString* text = hll::String(args, 0);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  int32_t measured = 0;
  const bool ok =
      manager->Creater().GetTextWidth(*property, chars != nullptr ? chars : "", measured);
  if (width != nullptr) *width = measured;
  return ok;
}

}  // namespace

bool TextSurfaceManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  if (uint32_t(function) > 6) return false;
  CTextSurfaceProperty* property = textsurface::GetCurrentProperty();
  if (function == 6) {
    hll::SetBool(result, MeasureCharWidth(property, args));
    return true;
  }
  if (property == nullptr) return true;
  switch (function) {
    case 0:
      property->FontType = hll::Int(args, 0);
      break;
    case 1:
      property->FontSize = hll::Int(args, 0);
      break;
    case 2:
      property->FontColor = TextLibraryColor(args);
      break;
    case 3:
      property->FontWeight = hll::Float(args, 0);
      break;
    case 4:
      property->EdgeWeight = hll::Float(args, 0);
      break;
    case 5:
      property->EdgeColor = TextLibraryColor(args);
      break;
  }
  return true;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kTextSurfaceManagerFunctions[] = {
    /* 0 SetFontType   */ {t::kVoid, {t::kInt}},
    /* 1 SetFontSize   */ {t::kVoid, {t::kInt}},
    /* 2 SetFontColor  */ {t::kVoid, {t::kInt, t::kInt, t::kInt}},
    /* 3 SetFontWeight */ {t::kVoid, {t::kFloat}},
    /* 4 SetEdgeWeight */ {t::kVoid, {t::kFloat}},
    /* 5 SetEdgeColor  */ {t::kVoid, {t::kInt, t::kInt, t::kInt}},
    /* 6 GetCharWidth  */ {t::kBool, {t::kString, t::kRefInt}},
};

}  // namespace

namespace textsurface {

bool RegisterTextSurfaceManagerLibrary() {
  return hllbinder::RegisterBuiltinDispatch("TextSurfaceManager", TextSurfaceManager_Dispatch,
                                            kTextSurfaceManagerFunctions);
}

}  // namespace textsurface
