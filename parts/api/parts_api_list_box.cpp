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
  if (number < 1) return nullptr;
  return static_cast<CGUIListBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewListBox));
}

CGUIListBoxModel* ListBoxModel(int32_t number) {
  CGUIListBoxView* view = ListBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

void SetListBoxSize(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    m->SetSize(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void SetListBoxRowHeight(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->SetLineHeight(ArgInt(args, 1));
}

void GetListBoxRowHeight(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->lineHeight : 0);
}

void SetListBoxMargin(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    m->SetMargin(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void GetListBoxMarginX(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->marginX : 0);
}

void GetListBoxMarginY(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->marginY : 0);
}

void SetListBoxCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->SetCGName(name);
}

void GetListBoxCG(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->cgName);
  }
}

void SetListBoxScrollPos(uint64_t* args, uint64_t*) {
  if (CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) v->SetScrollPosition(ArgInt(args, 1));
}

void GetListBoxScrollPos(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->scrollPosition : 0);
}

void AddListBoxItem(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->AddItem(text);
}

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
  ResultInt(result, m != nullptr ? m->GetItemCount() : 0);
}

void GetListBoxItem(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 2, m->GetItem(ArgInt(args, 1)));
  }
}

void RemoveListBoxItem(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->RemoveItem(ArgInt(args, 1));
}

void ClearListBoxItem(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->ClearItems();
}

void GetListBoxCursorIndex(uint64_t* args, uint64_t* result) {
  const CGUIListBoxView* v = ListBoxView(ArgInt(args, 0));
  ResultInt(result, v != nullptr ? v->GetHoveredIndex() : -1);
}

void GetListBoxCursorItem(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) {
    WriteRefString(args, 1, v->GetHoveredItem());
  }
}

void SetListBoxFont(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
  }
}

void GetListBoxFont(uint64_t* args, uint64_t*) {
  if (const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) {
    WriteFontRefs(args, 1, m->charProperty);
  }
}

void SetListBoxSelectIndex(uint64_t* args, uint64_t*) {
  if (CGUIListBoxView* v = ListBoxView(ArgInt(args, 0))) v->SelectByScript(ArgInt(args, 1));
}

void GetListBoxSelectIndex(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->selectedIndex : 0);
}

void SetListBoxCharSpace(uint64_t* args, uint64_t*) {
  if (CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0))) m->SetCharSpace(ArgInt(args, 1));
}

void GetListBoxCharSpace(uint64_t* args, uint64_t* result) {
  const CGUIListBoxModel* m = ListBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charSpace : 0);
}

}  // namespace list_box_family

void AddListBoxFunctions(FunctionTable& table) {
  using namespace list_box_family;
  table.Set(316, SetListBoxSize);
  table.Set(317, SetListBoxRowHeight);
  table.Set(318, GetListBoxRowHeight);
  table.Set(319, SetListBoxMargin);
  table.Set(320, GetListBoxMarginX);
  table.Set(321, GetListBoxMarginY);
  table.Set(322, SetListBoxCG);
  table.Set(323, GetListBoxCG);
  table.Set(324, SetListBoxScrollPos);
  table.Set(325, GetListBoxScrollPos);
  table.Set(326, AddListBoxItem);
  table.Set(327, InsertListBoxItem);
  table.Set(328, SetListBoxItem);
  table.Set(329, GetListBoxItemCount);
  table.Set(330, GetListBoxItem);
  table.Set(331, RemoveListBoxItem);
  table.Set(332, ClearListBoxItem);
  table.Set(333, GetListBoxCursorIndex);
  table.Set(334, GetListBoxCursorItem);
  table.Set(335, SetListBoxFont);
  table.Set(336, GetListBoxFont);
  table.Set(337, SetListBoxSelectIndex);
  table.Set(338, GetListBoxSelectIndex);
  table.Set(339, SetListBoxCharSpace);
  table.Set(340, GetListBoxCharSpace);
}

}  // namespace partsapi
