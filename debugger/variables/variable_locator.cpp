/*
 * Turns a page and slot into a list window and rows by questioning the document, keeping no state
 * between calls. A place can match in two ways: it is the page itself, and the slot gives the row,
 * or one of its reference slots holds the page, and that slot's index gives it. Places are tried
 * from the current function outwards, and the first match returns at once.
 */
#include "debugger/variables/variable_locator.h"

#include <vector>

#include "debugger/variables/var_document.h"

namespace xvvariable {

bool SlotTypeHoldsPage(int32_t type) {
  return type == 12 || type == 13 || (type >= 14 && type <= 17) || (type >= 22 && type <= 25) ||
         type == 50 || type == 52 || type == 63;
}

namespace {

// The first variable of a local page whose slot holds `page`; -1 when none does.
int32_t VariableHolding(CVarDocument& document, int32_t localPage, int32_t page) {
  const int32_t count = document.GetFunctionVarCount(localPage);
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = -1, value = 0;
    // The type test keeps plain numbers out: when page 7 is sought, a slot of another type whose
    // value happens to be 7 is no reference to it. A failed lookup skips just this slot.
    if (!document.GetFunctionVarType(localPage, i, type) || !SlotTypeHoldsPage(type)) continue;
    if (document.GetPageValue(localPage, i, value) && value == page) return i;
  }
  return -1;
}

// The first member entry of a struct page whose slot holds `page`; -1 when none does.
int32_t MemberHolding(CVarDocument& document, int32_t structPage, int32_t page) {
  const int32_t count = document.GetMemberCount(structPage);
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = -1, value = 0;
    if (!document.GetMemberType(structPage, i, type) || !SlotTypeHoldsPage(type)) continue;
    if (document.GetPageValue(structPage, i, value) && value == page) return i;
  }
  return -1;
}

}  // namespace

VariableLocation LocateVariable(CVarDocument& document, int32_t page, int32_t slot) {
  const int32_t current = document.GetCurrentLocalPage();
  if (current >= 0) {
    if (page == current) return {LocateTarget::kCurrentFunction, slot, -1};
    const int32_t i = VariableHolding(document, current, page);
    if (i >= 0) return {LocateTarget::kCurrentFunction, i, -1};
  }

  const int32_t rows = document.GetFuncStackRowCount();
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t local = document.GetFuncStackPage(r);
    if (local < 0) continue;
    if (local == page) return {LocateTarget::kFunctionStack, r, slot};
    const int32_t i = VariableHolding(document, local, page);
    if (i >= 0) return {LocateTarget::kFunctionStack, r, i};
  }
  // Object pages wait until the local pages of all rows have failed, so a variable in a later row
  // wins over an object member in the first.
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t object = document.GetLocalObjectPage(document.GetFuncStackPage(r));
    if (object < 0) continue;
    if (object == page) return {LocateTarget::kFrameObject, r, slot};
    const int32_t i = MemberHolding(document, object, page);
    if (i >= 0) return {LocateTarget::kFrameObject, r, i};
  }

  const std::vector<int32_t>& shown = document.GetShownGlobals();
  if (page == document.GetGlobalPage()) {
    // The row is the position in the shown list, not the global's own index: with shown {4, 9,
    // 12}, slot 9 gives row 1. A global that is not shown falls through to the page list.
    for (size_t r = 0; r < shown.size(); ++r) {
      if (shown[r] == slot) return {LocateTarget::kGlobals, static_cast<int32_t>(r), -1};
    }
  } else {
    for (size_t r = 0; r < shown.size(); ++r) {
      int32_t value = 0;
      if (SlotTypeHoldsPage(document.GetGlobalType(shown[r])) &&
          document.GetGlobalValue(shown[r], value) && value == page) {
        return {LocateTarget::kGlobals, static_cast<int32_t>(r), -1};
      }
    }
  }
  return {LocateTarget::kPageList, page, -1};
}

}  // namespace xvvariable
