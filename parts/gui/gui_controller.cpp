// Controllers: the input domain's owner and background components, the frame's walk of its parts,
// and the input state it saves and loads.
#include "parts/gui/gui_controller.h"

#include <algorithm>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "parts/core/projection.h"
#include "parts/core/z_sort_data.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_radio_box_view.h"

namespace partsengine {

namespace {

// The state whose string on the background's model holds the background click sound.
constexpr int32_t kClickSoundState = 3;

// The owner's projection: its model's camera with the projection flag.
CPartsProjection OwnerProjection(CGUIComponent* owner, bool projectionFlag) {
  // This is the root projection that UpdateTree passes down from the owner; fields other than the
  // two set here keep the values of a fresh projection.
  CPartsProjection projection;
  projection.camera = owner->model().projection;
  projection.messageWindowShown = projectionFlag;
  return projection;
}

// Marks the component so that IsPartsLocked reports it and OwnsController answers true, which
// keeps AddChild from linking it below another component. MakeController passes null for a number
// below 1, hence the check.
void TakeForController(CGUIComponent* component, CGUIController* controller) {
  if (component == nullptr) return;
  component->SetOwnedByController(true);
  component->SetController(controller);
}

}  // namespace

// ---- controller ----

CGUIController::CGUIController(CGUIComponent* background, CGUIComponent* owner,
                               CGUIComponentList* list, CGUIMessageList* messages)
    : owner_(common::RetainRef(owner)),
      list_(list),
      background_(common::RetainRef(background)),
      input_(background) {
  // The message list is optional; when present it observes what the input reports.
  if (messages != nullptr) input_.subject().AddObserver(messages);
  TakeForController(owner, this);
  TakeForController(background, this);
}

// Takes the owner's descendants out of the list first, then the owner, then the background, and
// only then drops its own references. The numbers are collected up front because the removal
// changes the tree they are read from.
CGUIController::~CGUIController() {
  if (list_ != nullptr) {
    std::vector<int32_t> numbers;
    if (owner_ != nullptr) owner_->CollectDescendantNumbers(numbers);
    list_->RemovePartsList(numbers);
    std::vector<int32_t> own;
    // The list may have been emptied before the controller goes, as CGUIControllerStack::Clear
    // does; a number that no longer has a block is left out.
    if (owner_ != nullptr && list_->FindBlock(owner_->GetPartsNumber()) != nullptr) {
      own.push_back(owner_->GetPartsNumber());
    }
    if (background_ != nullptr && list_->FindBlock(background_->GetPartsNumber()) != nullptr) {
      own.push_back(background_->GetPartsNumber());
    }
    // Each component is removed from its block on its own so the owner goes before the
    // background, as the references were taken.
    for (int32_t number : own) list_->RemovePartsList({number});
  }
  if (owner_ != nullptr) {
    // Someone else may still hold a reference to the component, so its pointer back to this
    // controller is cleared before ours is dropped.
    owner_->SetController(nullptr);
    owner_.reset();
  }
  if (background_ != nullptr) {
    background_->SetController(nullptr);
    background_.reset();
  }
}

// 0 stands for a controller without an owner.
int32_t CGUIController::GetID() const {
  return owner_ ? owner_->GetPartsNumber() : 0;
}

void CGUIController::CollectDescendantValues(std::vector<int32_t>& out) {
  if (owner_ != nullptr) owner_->CollectDescendantModelValues(out);
}

void CGUIController::Update(int32_t elapsed, bool skipScaled, bool projectionFlag, bool isCurrent,
                            const std::string& backgroundClickSound) {
  // The null step makes Frame leave out the motion pass. That differs from a step of 0, with which
  // UpdateMotion still runs on the descendants.
  Frame(elapsed, skipScaled, nullptr, false, projectionFlag, isCurrent, backgroundClickSound);
}

void CGUIController::UpdateWithMotion(int32_t elapsed, bool skipScaled, int32_t step,
                                      bool fastForward, bool projectionFlag, bool isCurrent,
                                      const std::string& backgroundClickSound) {
  Frame(elapsed, skipScaled, &step, fastForward, projectionFlag, isCurrent, backgroundClickSound);
}

// One frame in a fixed order: sorting, input, motions, focus notices, tree update, drawing
// preparation, clearing of the change marks. Input and motions come before UpdateTree so that what
// they change in the models is taken up in the same frame.
void CGUIController::Frame(int32_t elapsed, bool skipScaled, const int32_t* step, bool fastForward,
                           bool projectionFlag, bool isCurrent,
                           const std::string& backgroundClickSound) {
  if (owner_ == nullptr) return;
  // Looks the remembered component up by number and compares pointers without touching it. If it
  // was removed, or another now has its number, it is forgotten, and no unselect notice is sent to
  // it below.
  if (focused_ != nullptr && list_->Get(focusedNumber_) != focused_) focused_ = nullptr;
  GatherSorted();

  // Just the current controller steps its input; the others still run their motions, focus check,
  // tree update and drawing.
  if (isCurrent) {
    if (background_ != nullptr &&
        background_->model().GetStateString(kClickSoundState) != backgroundClickSound) {
      // Set before the input step, so that a click handled in this step already finds the new
      // sound; the comparison above avoids setting an unchanged string each frame.
      background_->model().SetStateString(kClickSoundState, backgroundClickSound);
    }
    input_.Step(elapsed, sorted_);
  }

  if (step != nullptr) {
    std::vector<int32_t> numbers;
    owner_->CollectDescendantNumbers(numbers);
    // Each number is looked up again, so one that no longer names a component is skipped.
    for (int32_t number : numbers) {
      if (CGUIComponent* c = list_->Get(number)) c->UpdateMotion(*step, fastForward);
    }
  }

  // Focus changes are found by comparing with the last frame, whatever caused them. When the focus
  // goes from component 12 to 15, 12 gets its unselect notice and OnFocusLost before 15 gets its
  // select notice and OnFocusGained.
  CGUIComponent* focused = owner_->FindFocusedInTree();
  if (focused != focused_) {
    if (focused_ != nullptr) {
      focused_->subject.NotifyUnselect(focused_);
      if (focused_->view() != nullptr) focused_->view()->OnFocusLost();
    }
    if (focused != nullptr) {
      focused->subject.NotifySelect(focused);
      if (focused->view() != nullptr) focused->view()->OnFocusGained();
    }
    focused_ = focused;
    // Kept beside the pointer for the check at the start of the next frame.
    focusedNumber_ = focused ? focused->GetPartsNumber() : 0;
  }

  owner_->UpdateTree(elapsed, skipScaled, OwnerProjection(owner_.get(), projectionFlag));

  for (CZSortData* entry : sorted_) {
    auto* c = static_cast<CGUIComponent*>(entry->component);
    if (c->model().show != 0 && c->model().alpha != 0 && c->view() != nullptr) {
      c->view()->PrepareDraw();
    }
  }
  // A separate pass, so that no mark is cleared before all shown views have been prepared; hidden
  // and transparent components have theirs cleared as well.
  for (CZSortData* entry : sorted_) {
    auto* c = static_cast<CGUIComponent*>(entry->component);
    if (c->view() != nullptr) c->view()->ClearChanged();
  }
}

void CGUIController::GatherSorted() {
  sorted_.clear();
  if (owner_ == nullptr) return;
  owner_->CollectZSortData(sorted_);
  // The stable sort keeps the order of the tree walk between entries that ZSortBefore does not
  // tell apart.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const CZSortData* a, const CZSortData* b) { return ZSortBefore(*a, *b); });
}

void CGUIController::EndInputDrag() {
  // The tree may have changed since the last frame, so the list is collected anew before the drag
  // ends on it.
  GatherSorted();
  input_.EndDrag(sorted_);
}

// Asks the views now instead of using the focus remembered by Frame, and answers the first focused
// one in sorted order, or 0 when there is none.
int32_t CGUIController::FindFirstActiveParts() {
  if (owner_ == nullptr) return 0;
  GatherSorted();
  for (CZSortData* entry : sorted_) {
    auto* c = static_cast<CGUIComponent*>(entry->component);
    if (c->view() != nullptr && c->view()->HasFocus()) return c->GetPartsNumber();
  }
  return 0;
}

// Passes an elapsed time of 0, so the tree is brought up to date without time going by; input,
// motions and drawing preparation are left out.
void CGUIController::UpdateTreeOnly(bool projectionFlag) {
  if (owner_ != nullptr)
    owner_->UpdateTree(0, false, OwnerProjection(owner_.get(), projectionFlag));
}

bool CGUIController::LoadInputState(fileimage::CFileImageAnalyser& reader) {
  // After a failed read the tree is not relinked.
  if (!input_.LoadState(reader)) return false;
  if (owner_ != nullptr) owner_->tree().RelinkTree();
  return true;
}

// ---- stack ----

CGUIControllerStack::CGUIControllerStack(CGUIMessageList* messages, CLLPartsFactory* factory)
    : list_(messages, factory), messages_(messages) {
  // Set before the base controller is made, because MakeController takes the maker off the list
  // and puts the same one back.
  list_.SetMaker(this);
  // The base controller stands outside stack_, so pushing and popping leave it alone.
  base_ = MakeController(-1, -1);
}

CGUIControllerStack::~CGUIControllerStack() {
  Clear();
}

void CGUIControllerStack::Clear() {
  // With no maker set, emptying the list does not call back into this stack. The list goes before
  // the controllers, whose destructors then find no blocks for their owner and background.
  // Afterwards base_ is null and the stack empty until CurrentOrTop pushes a controller again.
  list_.SetMaker(nullptr);
  list_.Clear();
  base_.reset();
  stack_.clear();
  current_ = nullptr;
  list_.SetMaker(this);
}

void CGUIControllerStack::OnRemoveComponent(CGUIComponent*) {}

// Puts a new component below the owner of the current controller; with an empty stack,
// CurrentOrTop first pushes a controller to take it.
void CGUIControllerStack::OnCreateComponent(CGUIComponent* component) {
  CGUIController* controller = CurrentOrTop();
  if (controller == nullptr || component == nullptr || controller->owner() == nullptr) return;
  CGUIComponent* owner = controller->owner();
  const int32_t number = component->GetPartsNumber();
  // AddChild makes the link but leaves the child list to its caller, so a refused link must leave
  // the list as it is.
  if (!owner->tree().AddChild(number)) return;
  // Removing the number first keeps it from being listed twice and moves it to the end: children
  // 4, 7, 9 become 4, 9, 7 when 7 is added.
  owner->model().RemoveChild(number);
  owner->model().children.push_back(number);
}

std::unique_ptr<CGUIController> CGUIControllerStack::MakeController(int32_t backgroundNumber,
                                                                    int32_t ownerNumber) {
  // Negative numbers: two fresh ones, the first for the owner.
  if (ownerNumber < 0 && backgroundNumber < 0) {
    ownerNumber = list_.GetNumberAllocator().CreateID();
    backgroundNumber = list_.GetNumberAllocator().CreateID();
  }
  IMakeGUIComponent* maker = list_.GetMaker();
  // While the maker is off, the two components made here are not reported to OnCreateComponent.
  // Otherwise they would become children of the current controller's owner, and with an empty
  // stack CurrentOrTop would push yet another controller from inside this call.
  list_.SetMaker(nullptr);
  // Fresh numbers are allocated only when both are negative, so a single number below 1 leaves
  // that component null: background -1 with owner 5 gives a controller without a background.
  CGUIComponent* background = backgroundNumber >= 1 ? list_.GetOrCreate(backgroundNumber) : nullptr;
  CGUIComponent* owner = ownerNumber >= 1 ? list_.GetOrCreate(ownerNumber) : nullptr;
  auto controller = std::make_unique<CGUIController>(background, owner, &list_, messages_);
  list_.SetMaker(maker);
  return controller;
}

void CGUIControllerStack::PushController(int32_t backgroundNumber, int32_t ownerNumber,
                                         int32_t index) {
  // A push onto a full stack does nothing, and the current controller stays.
  if (stack_.size() >= kMaxControllers) return;
  std::unique_ptr<CGUIController> controller = MakeController(backgroundNumber, ownerNumber);
  // Input is already running, so the new controller has to be started to join the others.
  if (inputDepth_ >= 1) controller->input().Start();
  // A negative index means just above the current controller: with the current one at 1 of three,
  // the new one goes to 2 and the old 2 moves to 3. For an empty stack CurrentIndex is -1, which
  // gives 0.
  if (index < 0) index = CurrentIndex() + 1;
  // The new controller becomes current even when it is inserted below others.
  current_ = controller.get();
  if (size_t(index) >= stack_.size()) {
    stack_.push_back(std::move(controller));
  } else {
    stack_.insert(stack_.begin() + index, std::move(controller));
  }
}

void CGUIControllerStack::PopController(std::vector<int32_t>& out, int32_t index) {
  out.clear();
  // The last controller is never popped; the caller then gets an empty list.
  if (stack_.size() <= 1) return;
  if (index < 0) index = CurrentIndex();
  if (size_t(index) >= stack_.size()) index = int32_t(stack_.size()) - 1;
  CGUIController* controller = stack_[size_t(index)].get();
  const bool wasCurrent = controller == current_;
  // Collected before the controller is destroyed, since its destructor removes these components
  // from the list.
  controller->CollectDescendantValues(out);
  std::unique_ptr<CGUIController> taken = std::move(stack_[size_t(index)]);
  stack_.erase(stack_.begin() + index);
  // Destroyed only after its slot has left stack_, so the stack no longer holds it while its
  // components are removed.
  taken.reset();
  if (wasCurrent) {
    // The controller below takes over: after popping 2 it is 1. After popping 0 it is the one that
    // moved down into 0. Popping a controller that was not current leaves current_ unchanged.
    const size_t next = size_t(std::max(index - 1, 0));
    current_ = next < stack_.size() ? stack_[next].get() : nullptr;
  }
}

// Falls back to the top of the stack when none is current, and pushes a controller with fresh
// components when the stack is empty, as after Clear.
CGUIController* CGUIControllerStack::CurrentOrTop() {
  if (current_ != nullptr) return current_;
  if (stack_.empty()) PushController(-1, -1, 0);
  return stack_.empty() ? nullptr : stack_.back().get();
}

int32_t CGUIControllerStack::GetTopController() {
  CGUIController* controller = CurrentOrTop();
  return controller ? controller->GetID() : 0;
}

// Searches the stack alone, so the base controller's ID answers -1, although FindController does
// find it.
int32_t CGUIControllerStack::FindControllerIndex(int32_t id) const {
  for (size_t i = 0; i < stack_.size(); ++i) {
    if (stack_[i]->owner() != nullptr && stack_[i]->GetID() == id) return int32_t(i);
  }
  return -1;
}

int32_t CGUIControllerStack::GetControllerID(int32_t index) const {
  if (stack_.empty()) return -1;
  if (index < 0) index = CurrentIndex();
  // An index past the end means the top: with three controllers, 9 is read as 2.
  if (size_t(index) >= stack_.size()) index = int32_t(stack_.size()) - 1;
  return stack_[size_t(index)]->GetID();
}

CGUIController* CGUIControllerStack::FindController(int32_t id) const {
  if (base_ != nullptr && base_->owner() != nullptr && base_->GetID() == id) return base_.get();
  // Searches from the top down; the test comes before the decrement takes effect in the body, so
  // the unsigned index ends cleanly after 0.
  for (size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i]->owner() != nullptr && stack_[i]->GetID() == id) return stack_[i].get();
  }
  return nullptr;
}

bool CGUIControllerStack::IsPartsLocked(int32_t number) {
  CGUIComponent* component = list_.Get(number);
  // A number that names no component counts as not locked, and asking does not create one.
  if (component == nullptr || !component->IsOwnedByController()) return false;
  DebugOutput(FormatToString(
      ENGINE_TEXT(
          "パーツアクセスをブロックしました【%d】\n  このパーツはシステムでロックしています\n")
          .c_str(),
      number));
  return true;
}

CGUIView* CGUIControllerStack::GetViewOfKind(int32_t number, int32_t kind) {
  // Creates the component when the number is free; a number below 1 gives null.
  CGUIComponent* component = number >= 1 ? list_.GetOrCreate(number) : nullptr;
  return component != nullptr ? component->GetViewOfKind(kind) : nullptr;
}

CGUIButtonView* CGUIControllerStack::GetButtonView(int32_t number) {
  return GetTypedView<kViewButton>(number);
}
CGUICheckBoxView* CGUIControllerStack::GetCheckBoxView(int32_t number) {
  return GetTypedView<kViewCheckBox>(number);
}
CGUILayoutBoxView* CGUIControllerStack::GetLayoutBoxView(int32_t number) {
  return GetTypedView<kViewLayoutBox>(number);
}
CGUIRadioButtonBoxView* CGUIControllerStack::GetRadioButtonBoxView(int32_t number) {
  return GetTypedView<kViewRadioButtonBox>(number);
}
CGUIPartsView* CGUIControllerStack::GetPartsView(int32_t number) {
  return GetTypedView<kViewParts>(number);
}

int32_t CGUIControllerStack::CurrentIndex() const {
  for (size_t i = 0; i < stack_.size(); ++i) {
    if (stack_[i].get() == current_) return int32_t(i);
  }
  // When current_ is not in the stack this is the top index, and -1 for an empty stack, which
  // callers must expect.
  return int32_t(stack_.size()) - 1;
}

void CGUIControllerStack::Update(int32_t elapsed, bool skipScaled, bool projectionFlag) {
  // Fixed before the loop, so that at most one controller steps its input this frame even if an
  // update changes which one is current.
  CGUIController* frameCurrent = CurrentOrTop();
  for (size_t i = 0; i < stack_.size(); ++i) {
    CGUIController* c = stack_[i].get();
    c->Update(elapsed, skipScaled, projectionFlag, c == frameCurrent, backgroundClickSound_);
  }
  if (base_ != nullptr) {
    base_->Update(elapsed, skipScaled, projectionFlag, base_.get() == frameCurrent,
                  backgroundClickSound_);
  }
}

void CGUIControllerStack::UpdateWithMotion(int32_t elapsed, bool skipScaled, int32_t step,
                                           bool fastForward, bool projectionFlag) {
  CGUIController* frameCurrent = CurrentOrTop();
  for (size_t i = 0; i < stack_.size(); ++i) {
    CGUIController* c = stack_[i].get();
    c->UpdateWithMotion(elapsed, skipScaled, step, fastForward, projectionFlag, c == frameCurrent,
                        backgroundClickSound_);
  }
  if (base_ != nullptr) {
    base_->UpdateWithMotion(elapsed, skipScaled, step, fastForward, projectionFlag,
                            base_.get() == frameCurrent, backgroundClickSound_);
  }
}

void CGUIControllerStack::ResetInputStates() {
  if (base_ != nullptr) base_->input().Start();
  for (auto& c : stack_) c->input().Start();
}

void CGUIControllerStack::ClearInputStates() {
  for (auto& c : stack_) c->input().Stop();
  if (base_ != nullptr) base_->input().Stop();
}

// Starts nest. The first one starts all inputs; a further one stops and starts them again, so each
// level begins with a freshly started input, and raises the depth from 1 to 2.
void CGUIControllerStack::StartInput() {
  if (inputDepth_ >= 1) ClearInputStates();
  ResetInputStates();
  ++inputDepth_;
}

void CGUIControllerStack::StopInput() {
  ClearInputStates();
  // Ending an inner level restarts the inputs for the level around it: depth 2 stops, starts and
  // becomes 1, while depth 1 just stops and becomes 0. An extra stop leaves the depth at 0.
  if (inputDepth_ > 1) ResetInputStates();
  inputDepth_ = std::max(inputDepth_ - 1, 0);
}

// Covers all controllers, current or not, with the base last as in Update.
void CGUIControllerStack::UpdateTrees(bool projectionFlag) {
  for (auto& c : stack_) c->UpdateTreeOnly(projectionFlag);
  if (base_ != nullptr) base_->UpdateTreeOnly(projectionFlag);
}

}  // namespace partsengine
