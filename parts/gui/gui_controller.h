// Controllers: one input domain of a scene each. A controller is an owner component whose tree
// holds the controller's parts, a full-screen background component that catches input nothing
// else takes, and the input controller. The stack keeps the controllers (at most 10 000), a
// base controller below them that is never popped, and the scene's component list; as the
// list's component maker it makes every new component a child of the current controller's
// owner. The current controller gets the input; every controller is updated and drawn each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/gui/component_list.h"
#include "parts/gui/gui_input_controller.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CGUIButtonView;
class CGUICheckBoxView;
class CGUIComponent;
class CGUILayoutBoxView;
class CGUIMessageList;
class CGUIPartsView;
class CGUIRadioButtonBoxView;

// The view class of each view kind the typed lookups hand out: one row per kind. A caller of
// CGUIControllerStack::GetTypedView<kind> includes the view's header, which completes the class.
template <int32_t Kind>
struct GUIViewClass;
template <>
struct GUIViewClass<kViewButton> {
  using type = CGUIButtonView;
};
template <>
struct GUIViewClass<kViewCheckBox> {
  using type = CGUICheckBoxView;
};
template <>
struct GUIViewClass<kViewLayoutBox> {
  using type = CGUILayoutBoxView;
};
template <>
struct GUIViewClass<kViewRadioButtonBox> {
  using type = CGUIRadioButtonBoxView;
};
template <>
struct GUIViewClass<kViewParts> {
  using type = CGUIPartsView;
};

class CGUIController {
 public:
  // Both components get a reference and are marked as owned by this controller. The message
  // list (may be null) observes the input controller's events.
  CGUIController(CGUIComponent* background, CGUIComponent* owner, CGUIComponentList* list,
                 CGUIMessageList* messages);
  CGUIController(const CGUIController&) = delete;
  CGUIController& operator=(const CGUIController&) = delete;
  // Removes every component below the owner, then the owner and the background, from the list.
  virtual ~CGUIController();

  void Update(int32_t elapsed, bool skipScaled, bool projectionFlag, bool isCurrent,
              const std::string& backgroundClickSound);
  void UpdateWithMotion(int32_t elapsed, bool skipScaled, int32_t step, bool fastForward,
                        bool projectionFlag, bool isCurrent,
                        const std::string& backgroundClickSound);
  // The first component in draw order whose view has the focus; 0 when none.
  int32_t FindFirstActiveParts();
  // The owner tree updated with elapsed 0 (function 13).
  void UpdateTreeOnly(bool projectionFlag);
  bool LoadInputState(fileimage::CFileImageAnalyser& reader);
  // Ends the input controller's running drag (function 190).
  void EndInputDrag();
  // Values of the components below the owner in pre-order (each child followed by its subtree).
  void CollectDescendantValues(std::vector<int32_t>& out);

  // The owner's number; 0 without an owner.
  int32_t GetID() const;
  CGUIComponent* owner() const { return owner_.get(); }
  CGUIComponent* background() const { return background_.get(); }
  CGUIInputController& input() { return input_; }
  CGUIComponent* focused() const { return focused_; }

 private:
  void Frame(int32_t elapsed, bool skipScaled, const int32_t* step, bool fastForward,
             bool projectionFlag, bool isCurrent, const std::string& backgroundClickSound);
  void GatherSorted();

  common::Ref<CGUIComponent> owner_;
  CGUIComponentList* list_;
  common::Ref<CGUIComponent> background_;
  CGUIInputController input_;
  CGUIComponent* focused_ = nullptr;
  // The focused component's number: a focused part removed between frames is forgotten.
  int32_t focusedNumber_ = 0;
  // Reused every frame.
  std::vector<CZSortData*> sorted_;
};

class CGUIControllerStack final : public IMakeGUIComponent {
 public:
  static constexpr size_t kMaxControllers = 10000;

  // The component list is built with the message list as observer and the factory; the stack
  // becomes its maker and creates the base controller.
  CGUIControllerStack(CGUIMessageList* messages, CLLPartsFactory* factory);
  CGUIControllerStack(const CGUIControllerStack&) = delete;
  CGUIControllerStack& operator=(const CGUIControllerStack&) = delete;
  ~CGUIControllerStack() override;

  void OnRemoveComponent(CGUIComponent* component) override;
  void OnCreateComponent(CGUIComponent* component) override;

  // Refused silently at 10 000 controllers. Both numbers negative: two fresh numbers, the first
  // for the owner; otherwise a number below 1 gives no component. index < 0: right after the
  // current one; at or past the end: appended. The new controller becomes current.
  void PushController(int32_t backgroundNumber, int32_t ownerNumber, int32_t index);
  // Collects the popped controller's descendant values into out (emptied first). Nothing on a
  // stack of one controller or none. index < 0: the current one.
  void PopController(std::vector<int32_t>& out, int32_t index);
  int32_t GetTopController();
  int32_t FindControllerIndex(int32_t id) const;
  int32_t GetControllerID(int32_t index) const;
  CGUIController* FindController(int32_t id) const;
  // True, with the blocked-access text sent to the tool channel, the debugger output and the
  // engine log, for a component owned by a controller.
  bool IsPartsLocked(int32_t number);
  int32_t CurrentIndex() const;
  // The current controller, else the top one (a default controller pushed on an empty stack).
  CGUIController* CurrentOrTop();

  // ---- typed lookups: the script library reaches every control through these ----
  // The component of that number (made for a new number) with its view of the kind; a view of
  // another kind is replaced by a new view of that kind with a default model, so using a number
  // as a control turns the part into that control. Null for a number below 1.
  CGUIView* GetViewOfKind(int32_t number, int32_t kind);
  template <int32_t Kind>
  typename GUIViewClass<Kind>::type* GetTypedView(int32_t number) {
    return static_cast<typename GUIViewClass<Kind>::type*>(GetViewOfKind(number, Kind));
  }
  CGUIButtonView* GetButtonView(int32_t number);
  CGUICheckBoxView* GetCheckBoxView(int32_t number);
  CGUILayoutBoxView* GetLayoutBoxView(int32_t number);
  CGUIRadioButtonBoxView* GetRadioButtonBoxView(int32_t number);
  CGUIPartsView* GetPartsView(int32_t number);

  void Update(int32_t elapsed, bool skipScaled, bool projectionFlag);
  void UpdateWithMotion(int32_t elapsed, bool skipScaled, int32_t step, bool fastForward,
                        bool projectionFlag);
  void ResetInputStates();
  void ClearInputStates();
  // Input start and stop with their nesting depth.
  void StartInput();
  void StopInput();
  // Every stacked owner tree, then the base one, updated with elapsed 0.
  void UpdateTrees(bool projectionFlag);
  // Empties the list, then deletes the base and every stacked controller.
  void Clear();

  CGUIComponentList& list() { return list_; }
  CGUIController* base() const { return base_.get(); }
  void SetBase(std::unique_ptr<CGUIController> base) { base_ = std::move(base); }
  CGUIController* current() const { return current_; }
  void SetCurrent(CGUIController* controller) { current_ = controller; }
  size_t size() const { return stack_.size(); }
  CGUIController* at(size_t index) const { return stack_[index].get(); }
  std::vector<std::unique_ptr<CGUIController>>& stack() { return stack_; }
  std::string& backgroundClickSound() { return backgroundClickSound_; }
  int32_t inputDepth() const { return inputDepth_; }
  void SetInputDepth(int32_t depth) { inputDepth_ = depth; }
  CGUIMessageList* messages() const { return messages_; }
  // A controller over the two numbers (both negative: fresh ones, the first for the owner); the
  // maker is detached meanwhile.
  std::unique_ptr<CGUIController> MakeController(int32_t backgroundNumber, int32_t ownerNumber);

 private:
  CGUIComponentList list_;
  std::unique_ptr<CGUIController> base_;
  std::vector<std::unique_ptr<CGUIController>> stack_;
  CGUIController* current_ = nullptr;
  std::string backgroundClickSound_;
  int32_t inputDepth_ = 0;
  CGUIMessageList* messages_;
};

}  // namespace partsengine
