// The contract every view of a GUI component keeps: the view kinds and component type codes, the
// 22 view operations, the model-to-view notice IUpdateEvent, the notice a component list sends
// when it creates or removes a component, and the hold flags that the control views share.
//
// A view turns its component's model (and a control's own model) into low-level parts and
// sprites. It is an observer of the parts controllers of the parts it shows and a subject that
// its component observes, so an event travels upwards: parts controller, view, component, the
// component's observers. A view overrides only the events it handles itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/interface.h"
#include "parts/core/gui_seam.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
class CGUIComponentList;
class CLLPartsFactory;
class CPartsController;
class CPartsProjection;

// View kinds (0..10) and component types (0..22). A control reports its kind for every state; a
// part view reports kind 10 and, per state, the sprite type of that state (11..22).
enum GUIViewKind : int32_t {
  kViewButton = 0,
  kViewCheckBox = 1,
  kViewVScrollbar = 2,
  kViewHScrollbar = 3,
  kViewTextBox = 4,
  kViewListBox = 5,
  kViewComboBox = 6,
  kViewMultiTextBox = 7,
  kViewLayoutBox = 8,
  kViewRadioButtonBox = 9,
  kViewParts = 10,
};
inline constexpr int32_t kViewKindCount = 11;
inline constexpr int32_t kLastComponentType = 22;

using NumberToNameFunction = std::function<std::string(int32_t)>;

// The model of a control tells its view, after an effective change, to rebuild from the model.
class IUpdateEvent {
 public:
  virtual void OnUpdate() = 0;

 protected:
  ~IUpdateEvent() = default;
};

// Told by a component block right after it created a component and just before it removes one.
class IMakeGUIComponent {
 public:
  virtual void OnRemoveComponent(CGUIComponent* component) = 0;
  virtual void OnCreateComponent(CGUIComponent* component) = 0;
  virtual ~IMakeGUIComponent() = default;
};

class CGUIView : public IInterface, public IGUIView {
 public:
  // The component type of a state: a control's kind, a part view's sprite type (0 for a state
  // outside 0..3).
  virtual int32_t GetComponentType(int32_t state) = 0;
  virtual int32_t GetViewKind() = 0;
  // Per frame: apply the models, advance sprite time, place and queue the sprites.
  virtual void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) = 0;
  virtual void ClearChanged() = 0;
  virtual bool HasFocus() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SuspendUpdate() = 0;
  virtual void ResumeUpdate() = 0;
  virtual int32_t GetWidth(int32_t state) = 0;
  virtual int32_t GetHeight(int32_t state) = 0;
  virtual void SetState(int32_t state) = 0;
  virtual int32_t GetState() = 0;
  virtual void OnFocusGained() = 0;
  virtual void OnFocusLost() = 0;
  virtual void CollectPartsControllers(std::vector<CPartsController*>& controllers) = 0;
  virtual void PrepareDraw() = 0;
  // HitTest (x, y, state) is the seam's.
  virtual bool IsCursorOn() = 0;
  virtual bool Save(fileimage::CFileImageMaker& writer) = 0;
  virtual bool DumpText(const std::string& indent, std::string& out,
                        const NumberToNameFunction& numberToName) = 0;

  // What the parts core asks of a view.
  int32_t GetStateSpriteType(int32_t state) override { return GetComponentType(state); }
  void Select(bool selected) override { SetFocus(selected); }
  // A view that shows no part of its own has no state sprite.
  CSprite* GetStateSprite(int32_t) override { return nullptr; }

  ~CGUIView() override = default;
};

// The hold and pending flags of a control view. While held, a model change only marks the view
// pending; the resume rebuilds once when something changed in between.
class CGUIUpdateHold {
 public:
  // A suspend starts a fresh batch; one while already held keeps the changes pending, so that
  // they are not lost until the next change.
  void Suspend() {
    if (!held_) pending_ = false;
    held_ = true;
  }
  // Called by the view's OnUpdate: true when the rebuild is to run now.
  bool Admit() {
    if (!held_) return true;
    pending_ = true;
    return false;
  }
  // Clears the hold; rebuilds through the listener (null: nothing) when a change came in between.
  void Resume(IUpdateEvent* listener) {
    held_ = false;
    if (!pending_) return;
    pending_ = false;
    if (listener != nullptr) listener->OnUpdate();
  }
  bool IsHeld() const { return held_; }
  bool IsPending() const { return pending_; }

 private:
  bool held_ = false;
  bool pending_ = false;
};

// The loaders of a view's own record and definition tree, which the component calls after turning
// its view into the kind the record names. Not operations of CGUIView.
class IGUIViewLoader {
 public:
  virtual bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader,
                          bool keepRelations) = 0;
  virtual bool LoadTree(int32_t partsVersion, IEXTreeReader* node,
                        const std::function<int32_t(const std::string&)>& nameToNumber) = 0;

 protected:
  ~IGUIViewLoader() = default;
};

// What a component reads of a scroll bar view it is linked to (position for the scroll links,
// rate for the alpha link) and of a check box view (whether it is on).
class IGUIScrollState {
 public:
  virtual int32_t GetScrollPosition() = 0;
  virtual float GetScrollRate() = 0;

 protected:
  ~IGUIScrollState() = default;
};

class IGUICheckState {
 public:
  virtual bool IsChecked() = 0;

 protected:
  ~IGUICheckState() = default;
};

// Makes the view of one kind for a component, holding one reference; null when it cannot.
using GUIViewMaker = CGUIView* (*)(CLLPartsFactory* factory, CGUIComponentList* list,
                                   CGUIComponent* component);
// Installs the maker of a control kind (0..9) and returns the previous one; kind 10 (the part
// view) is built in and cannot be replaced. A kind without a maker is refused like a bad kind.
GUIViewMaker RegisterViewKind(int32_t kind, GUIViewMaker maker);
bool IsViewKindBuilt(int32_t kind);
// A new view of the kind, or null for a kind outside 0..10 or one without a maker.
CGUIView* MakeGUIView(int32_t kind, CLLPartsFactory* factory, CGUIComponentList* list,
                      CGUIComponent* component);

}  // namespace partsengine
