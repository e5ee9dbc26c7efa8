// The TextSurfaceManager script library.
#include "image/text_surface_library.h"

#include "foundation/common.h"
#include "image/text_surface_manager.h"
#include "vm/hll.h"

namespace textsurfacemanager_functions {

namespace t = hll::type;

// The functions of TextSurfaceManager, one row each: number, name, result type, parameter types.
#define TEXTSURFACEMANAGER_FUNCTIONS(F)                   \
  F(0, SetFontType, t::kVoid, t::kInt)                    \
  F(1, SetFontSize, t::kVoid, t::kInt)                    \
  F(2, SetFontColor, t::kVoid, t::kInt, t::kInt, t::kInt) \
  F(3, SetFontWeight, t::kVoid, t::kFloat)                \
  F(4, SetEdgeWeight, t::kVoid, t::kFloat)                \
  F(5, SetEdgeColor, t::kVoid, t::kInt, t::kInt, t::kInt) \
  F(6, GetCharWidth, t::kBool, t::kString, t::kRefInt)

// The enumerators and the table rows expand from the same list, so a function's number and its
// signature can't drift apart. A new function needs a row in that list and a case in the dispatch
// switch.
enum Number : int32_t { TEXTSURFACEMANAGER_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {TEXTSURFACEMANAGER_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef TEXTSURFACEMANAGER_FUNCTIONS

}  // namespace textsurfacemanager_functions

namespace {

using textsurface::CTextSurfaceProperty;

// Shared by the font and edge colour setters: arguments 0 to 2 are the colour channels, and the
// fourth component is fixed at 255.
common::Color TextLibraryColor(const uint64_t* args) {
  return common::ClampColor(hll::Int(args, 0), hll::Int(args, 1), hll::Int(args, 2), 255);
}

bool MeasureCharWidth(CTextSurfaceProperty* property, const uint64_t* args) {
  int32_t* width = hll::IntRef(args, 1);
  textsurface::CTextSurfaceManager* manager = textsurface::GetTextSurfaceManager();
  // The width is zeroed here too, so a script that ignores the result doesn't read a stale value.
  if (property == nullptr || manager == nullptr) {
    if (width != nullptr) *width = 0;
    return false;
  }
  IString* text = hll::String(args, 0);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  int32_t measured = 0;
  // A null string is measured as an empty text, whose cell width is 0. For a two-byte character at
  // font size 25 with a larger growth of 2, a GDI face gives 25 + 2 * 2 = 29.
  const bool ok =
      manager->Creater().GetTextWidth(*property, chars != nullptr ? chars : "", measured);
  // Stored even when measuring failed, since GetTextWidth sets its output either way.
  if (width != nullptr) *width = measured;
  return ok;
}

}  // namespace

bool TextSurfaceManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace textsurfacemanager_functions;
  // False means only that the number is not in the table; a known function returns true even if it
  // had nothing to do.
  if (!hll::IsFunction(kTable, function)) return false;
  CTextSurfaceProperty* property = textsurface::GetCurrentProperty();
  // Without a current property the setters do nothing, and the cases below may dereference it
  // unchecked. GetCharWidth passes because it must still write its result and width.
  if (function != kGetCharWidth && property == nullptr) return true;
  switch (Number(function)) {
    case kGetCharWidth:
      hll::SetBool(result, MeasureCharWidth(property, args));
      break;
    case kSetFontType:
      property->FontType = hll::Int(args, 0);
      break;
    case kSetFontSize:
      // Stored as given; kMaxFontSize is applied later, when a surface is made.
      property->FontSize = hll::Int(args, 0);
      break;
    case kSetFontColor:
      property->FontColor = TextLibraryColor(args);
      break;
    case kSetFontWeight:
      property->FontWeight = hll::Float(args, 0);
      break;
    case kSetEdgeWeight:
      property->EdgeWeight = hll::Float(args, 0);
      break;
    case kSetEdgeColor:
      property->EdgeColor = TextLibraryColor(args);
      break;
  }
  return true;
}

namespace textsurface {

bool RegisterTextSurfaceManagerLibrary() {
  return hllbinder::RegisterBuiltinDispatch("TextSurfaceManager", TextSurfaceManager_Dispatch,
                                            textsurfacemanager_functions::kTable);
}

}  // namespace textsurface
