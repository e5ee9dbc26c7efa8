// The item table, the XMenu and their exports.
#include "legacy/classicstage/xmenu.h"

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/host_string.h"
#include "legacy/classicstage/replace_strings.h"

namespace classicstage {
namespace {

// Keeps two stores that scripts fill, and exposes them through exported calls that leave the
// stores alone until the module is initialized. Plain menu items go straight into a map by number,
// while XMenu items and the title go through CXMenu, their text coming from TakeMessageText. The
// read-back calls write through the caller's pointers; Put skips a null one and narrows the value
// to 16 bits.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

}  // namespace

MenuItemTable& GetMenuItemTable() {
  return ModuleObject<MenuItemTable>();
}

void CXMenu::Clear() {
  items_.clear();
  title_ = Text932("XMenuタイトル未登録");
}

int32_t CXMenu::Value(int32_t index) const {
  // Uses find because operator[] would add an empty item for an index that was merely asked about.
  const auto it = items_.find(index);
  return it != items_.end() ? it->second.value : 0;
}

std::string CXMenu::Text(int32_t index) const {
  const auto it = items_.find(index);
  return it != items_.end() ? it->second.text : Text932("XMenu未登録");
}

CXMenu& GetXMenu() {
  return ModuleObject<CXMenu>();
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void MenuClear() {
  if (!IsInitialized()) return;
  GetMenuItemTable().clear();
}

CLASSICSTAGE_EXPORT void MenuAdd(IString* text, int32_t number) {
  if (!IsInitialized()) return;
  // Adding a number a second time replaces its text.
  GetMenuItemTable()[number] = TextOf(text);
}

CLASSICSTAGE_EXPORT void XMenuClear() {
  if (!IsInitialized()) return;
  GetXMenu().Clear();
}

CLASSICSTAGE_EXPORT void XMenuRegister(int32_t index, int32_t value) {
  if (!IsInitialized()) return;
  GetXMenu().Register(index, value, TakeMessageText());
}

CLASSICSTAGE_EXPORT void XMenuGetNum(int32_t index, int16_t* out) {
  if (!IsInitialized()) {
    Put(out, 0);
    return;
  }
  const int32_t v = GetXMenu().Value(index);
  // Values up to 65535 keep their low 16 bits, so 40000 is stored as -25536, which is 40000 again
  // when read as unsigned. Anything larger, such as 70000, becomes -1.
  Put(out, v > 65535 ? -1 : v);
}

CLASSICSTAGE_EXPORT void XMenuGetText(int32_t index, IString* s) {
  if (!IsInitialized()) return;
  WriteText(s, GetXMenu().Text(index));
}

CLASSICSTAGE_EXPORT void XMenuTitleRegister() {
  if (!IsInitialized()) return;
  GetXMenu().SetTitle(TakeMessageText());
}

CLASSICSTAGE_EXPORT void XMenuTitleGet(IString* s) {
  if (!IsInitialized()) return;
  WriteText(s, GetXMenu().Title());
}
