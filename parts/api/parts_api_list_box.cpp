// PartsEngine functions 316 to 340: the list box's size, row height, margin, CG, scroll
// position, items, hovered item, font, selection and character spacing. Each function looks the
// part up as a list box (a part of another kind becomes a list box with a default model); a
// number below 1 gives the neutral result (-1 for the hovered index) and changes nothing.
#include <string>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace list_box_family {

using partsengine::CGUIListBoxModel;
using partsengine::CGUIListBoxView;

// The list box view of part `number`; null for a number below 1.
CGUIListBoxView* ListBoxView(int32_t number) {
  // Stops before the controllers are asked, so an invalid number can neither create nor convert a
  // part.
  if (number < 1) return nullptr;
  // The cast is unchecked and relies on kViewListBox being the kind requested; the constant and
  // the target class must change together. A null view stays null through the cast.
  return static_cast<CGUIListBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewListBox));
}

// Also serves as the lookup that ControlEntries is built on in AddListBoxFunctions, so its
// signature has to suit that template. The pointer refers to the view's own model.
CGUIListBoxModel* ListBoxModel(int32_t number) {
  CGUIListBoxView* view = ListBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

void SetListBoxScrollPos(uint64_t* args, uint64_t*) {
  // Scrolling goes through the view, while the matching getter reads scrollPosition straight from
  // the model.
  if (CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) v->SetScrollPosition(ArgInt(args, 1));
}

void AddListBoxItem(uint64_t* args, uint64_t*) {
  std::string text;
  // The text is read before the lookup on purpose: the lookup can turn another kind of part into a
  // list box, and an unreadable text should not cause that.
  if (!ArgString(args, 1, text)) return;
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->AddItem(text);
}

// The index sits in slot 1, which moves the text to slot 2; AddListBoxItem has its text in slot 1.
void InsertListBoxItem(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 2, text)) return;
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->InsertItem(ArgInt(args, 1), text);
}

void SetListBoxItem(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 2, text)) return;
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->SetItem(ArgInt(args, 1), text);
}

void GetListBoxItemCount(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  // An empty list and an invalid number both give 0.
  ResultInt(result, m != nullptr ? m->GetItemCount() : 0);
}

void GetListBoxItem(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    // The index is passed on unchecked, so GetItem decides what an index outside the list gives.
    // The out-string is in slot 2 and stays untouched without a model.
    WriteRefString(args, 2, m->GetItem(ArgInt(args, 1)));
  }
}

void RemoveListBoxItem(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->RemoveItem(ArgInt(args, 1));
}

void ClearListBoxItem(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->ClearItems();
}

// Asks the view, because hovering is not read from the model. Even this query can convert a part
// of another kind through the lookup.
void GetListBoxCursorIndex(uint64_t* args, uint64_t* result) {
  const CGUIListBoxView* v = ListBoxView(ArgInt(args, 0));
  ResultInt(result, v != nullptr ? v->GetHoveredIndex() : -1);
}

void GetListBoxCursorItem(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) {
    WriteRefString(args, 1, v->GetHoveredItem());
  }
}

void SetListBoxSelectIndex(uint64_t* args, uint64_t*) {
  // The selection is changed through the view, but kGetListBoxSelectIndex reads the model's
  // selectedIndex.
  if (CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) v->SelectByScript(ArgInt(args, 1));
}

}  // namespace list_box_family

// Plain properties use the ControlEntries templates with a pointer to a model member; the handlers
// written above cover item texts, hovering and calls that must pass through the view.
void AddListBoxFunctions(FunctionTable& table) {
  using namespace list_box_family;
  using E = ControlEntries<ListBoxModel>;
  using M = CGUIListBoxModel;
  table.Set(kSetListBoxSize, E::Set<&M::SetSize>);
  table.Set(kSetListBoxRowHeight, E::Set<&M::SetLineHeight>);
  table.Set(kGetListBoxRowHeight, E::Get<&M::lineHeight>);
  table.Set(kSetListBoxMargin, E::Set<&M::SetMargin>);
  table.Set(kGetListBoxMarginX, E::Get<&M::marginX>);
  table.Set(kGetListBoxMarginY, E::Get<&M::marginY>);
  table.Set(kSetListBoxCG, E::SetName<&M::SetCGName>);
  table.Set(kGetListBoxCG, E::GetName<&M::cgName>);
  table.Set(kSetListBoxScrollPos, SetListBoxScrollPos);
  table.Set(kGetListBoxScrollPos, E::Get<&M::scrollPosition>);
  table.Set(kAddListBoxItem, AddListBoxItem);
  table.Set(kInsertListBoxItem, InsertListBoxItem);
  table.Set(kSetListBoxItem, SetListBoxItem);
  table.Set(kGetListBoxItemCount, GetListBoxItemCount);
  table.Set(kGetListBoxItem, GetListBoxItem);
  table.Set(kRemoveListBoxItem, RemoveListBoxItem);
  table.Set(kClearListBoxItem, ClearListBoxItem);
  table.Set(kGetListBoxCursorIndex, GetListBoxCursorIndex);
  table.Set(kGetListBoxCursorItem, GetListBoxCursorItem);
  table.Set(kSetListBoxFont, E::SetFont);
  // GetFont needs the member to read from, whereas SetFont is given none.
  table.Set(kGetListBoxFont, E::GetFont<&M::charProperty>);
  table.Set(kSetListBoxSelectIndex, SetListBoxSelectIndex);
  table.Set(kGetListBoxSelectIndex, E::Get<&M::selectedIndex>);
  table.Set(kSetListBoxCharSpace, E::Set<&M::SetCharSpace>);
  table.Set(kGetListBoxCharSpace, E::Get<&M::charSpace>);
}

}  // namespace partsapi
