// The radio button box's view: its members, keeping their check states exclusive, and its record.
#include "parts/gui/gui_radio_box_view.h"

#include "parts/gui/component_list.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"

namespace partsengine {

CGUIRadioButtonBoxView::CGUIRadioButtonBoxView(CLLPartsFactory*, CGUIComponentList* list,
                                               CGUIComponent* component)
    : component_(component), list_(list) {
  // The loop mutes the whole table first and the next line then opens slots 0, 25 and 27, so the
  // order matters. Slot 25 carries the members' check changes.
  for (int32_t e = 0; e < kEventCount; ++e) subject.muted[e] = true;
  subject.muted[0] = subject.muted[25] = subject.muted[27] = false;
  model_.SetListener(this);
  if (component != nullptr) AddObserver(component);
}

// The members are unlinked while the model still reports here. The clear calls OnUpdate once,
// which then walks an empty list and links nothing again.
CGUIRadioButtonBoxView::~CGUIRadioButtonBoxView() {
  RemoveAllMembers();
  model_.SetListener(nullptr);
}

// The model keeps plain numbers, and a number can outlive its component or come to name another
// kind of control. The check box is therefore looked up afresh at each use instead of being held
// as a pointer.
CGUICheckBoxView* CGUIRadioButtonBoxView::MemberCheckBox(int32_t number) const {
  if (number <= 0 || list_ == nullptr || !list_->Exists(number)) return nullptr;
  CGUIComponent* member = list_->Get(number);
  if (member == nullptr || member->view() == nullptr) return nullptr;
  if (member->view()->GetComponentType(1) != kViewCheckBox) return nullptr;
  return dynamic_cast<CGUICheckBoxView*>(member->view());
}

void CGUIRadioButtonBoxView::AddMember(int32_t number) {
  if (component_ != nullptr && number == component_->GetPartsNumber()) return;
  CGUICheckBoxView* box = MemberCheckBox(number);
  if (box == nullptr) return;
  // A newcomer is unchecked before this view observes it; once linked, OnCheckChange would answer
  // the uncheck by checking it again.
  if (box->IsChecked() && AnyMemberChecked()) box->SetChecked(false);
  box->AddCheckObserver(this);
  // The model calls back into OnUpdate, which links the listed boxes again, this one included. A
  // number already listed is removed first, so OnUpdate then runs twice.
  model_.AddMember(number);
}

void CGUIRadioButtonBoxView::RemoveMember(int32_t number) {
  if (CGUICheckBoxView* box = MemberCheckBox(number)) box->RemoveCheckObserver(this);
  model_.RemoveMember(number);
}

void CGUIRadioButtonBoxView::RemoveAllMembers() {
  // Unlinking comes before the clear, because the numbers are the only way back to the boxes.
  for (int32_t number : model_.GetMembers()) {
    if (CGUICheckBoxView* box = MemberCheckBox(number)) box->RemoveCheckObserver(this);
  }
  model_.ClearMembers();
}

bool CGUIRadioButtonBoxView::AnyMemberChecked() {
  for (int32_t number : model_.GetMembers()) {
    CGUICheckBoxView* box = MemberCheckBox(number);
    if (box != nullptr && box->IsChecked()) return true;
  }
  return false;
}

void CGUIRadioButtonBoxView::OnUpdate() {
  for (int32_t number : model_.GetMembers()) {
    if (CGUICheckBoxView* box = MemberCheckBox(number)) box->AddCheckObserver(this);
  }
}

void CGUIRadioButtonBoxView::OnCheckChange(IEventSender* sender, int32_t) {
  if (!reactToChecks_) return;
  auto* changed = dynamic_cast<CGUICheckBoxView*>(sender);
  if (changed == nullptr) return;
  // The SetChecked calls below can come back here through the members' observers. With members 3,
  // 5 and 8, checking 5 unchecks 3 and 8; without the flag the nested call for 3 would check it
  // again.
  reactToChecks_ = false;
  if (!changed->IsChecked()) {
    changed->SetChecked(true);
  } else {
    // A copy: a member's observers may edit the list while it is walked.
    const std::vector<int32_t> members = model_.GetMembers();
    for (int32_t number : members) {
      CGUICheckBoxView* box = MemberCheckBox(number);
      if (box != nullptr && box != changed) box->SetChecked(false);
    }
  }
  reactToChecks_ = true;
}

bool CGUIRadioButtonBoxView::Save(fileimage::CFileImageMaker& writer) {
  model_.Save(writer);
  return true;
}

bool CGUIRadioButtonBoxView::DumpText(const std::string& indent, std::string& out,
                                      const NumberToNameFunction& numberToName) {
  model_.DumpText(indent, out, numberToName);
  return true;
}

bool CGUIRadioButtonBoxView::Load(fileimage::CFileImageAnalyser& reader, bool keepRelations) {
  // With the listener detached, the model's separate edits stay silent, and one OnUpdate
  // afterwards links whatever the list ends up holding.
  model_.SetListener(nullptr);
  const bool ok = model_.Load(reader);
  // Only a complete load is emptied; after a failed one the members read so far stay and are
  // linked below.
  if (ok && keepRelations) model_.ClearMembers();
  model_.SetListener(this);
  OnUpdate();
  return ok;
}

bool CGUIRadioButtonBoxView::LoadFromTree(
    int32_t version, IEXTreeReader* node,
    const std::function<int32_t(const std::string&)>& nameToNumber) {
  model_.SetListener(nullptr);
  // The model adds the numbers without the checks of this view's AddMember, so a number that names
  // no check box can enter the list. MemberCheckBox skips it at each lookup.
  const bool ok = model_.LoadFromTree(version, node, nameToNumber);
  model_.SetListener(this);
  OnUpdate();
  return ok;
}

// A member whose component did not exist yet when the box was loaded was skipped by that OnUpdate;
// this later pass links it. A null component or another kind of view is left alone.
void RelinkRadioButtonBox(CGUIComponent* component) {
  if (component == nullptr) return;
  if (auto* box = dynamic_cast<CGUIRadioButtonBoxView*>(component->view())) box->OnUpdate();
}

}  // namespace partsengine
