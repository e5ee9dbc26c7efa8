// Where the variable viewer shows a variable the source-level debugger points at (a page and a
// slot of it): which list window, which row of it, and which row of the page view that row opens.
#pragma once

#include <cstdint>

namespace xvvariable {

class CVarDocument;

// The list window a variable is found in.
enum class LocateTarget : int32_t {
  kFrameObject = -1,  // the function stack, showing the call's object page
  kPageList = 0,
  kGlobals = 1,
  kCurrentFunction = 2,
  kFunctionStack = 3,
};

struct VariableLocation {
  LocateTarget target = LocateTarget::kPageList;
  int32_t tabRow = 0;
  int32_t viewRow = -1;  // -1: no row of the page view
};

// Whether a slot of this declared type refers to a page (strings, structs, arrays, delegates and
// the other reference types).
bool SlotTypeHoldsPage(int32_t type);

// Tries the current function's local page and variables, each call of the function stack and its
// variables, each call's object page and its members, the global page and the shown globals, in
// that order; the first match wins. Without one the page list's row of the page.
VariableLocation LocateVariable(CVarDocument& document, int32_t page, int32_t slot);

}  // namespace xvvariable
