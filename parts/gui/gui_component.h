// A GUI component: one numbered part of a scene. It bundles the model (common properties and
// motions), exactly one view, its place in the parent/child tree (by parts numbers kept in the
// models), the projection that places it on screen, five links through which other components
// change its display, and its record, definition-tree load and dump. Parents, children and
// linked components are found by number through the component list and never created by those
// lookups; a number that names no component counts as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/recycled_memory.h"
#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/core/gui_seam.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_model.h"
#include "parts/gui/gui_view.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIController;
class CGUIPartsView;
class CZSortData;

class CGUIComponentTreeUnit {
 public:
  CGUIComponentTreeUnit(CGUIComponent* component, CGUIComponentList* list, CGUIModel* model)
      : component_(component), list_(list), model_(model) {}
  virtual ~CGUIComponentTreeUnit() = default;
  CGUIComponentTreeUnit(const CGUIComponentTreeUnit&) = delete;
  CGUIComponentTreeUnit& operator=(const CGUIComponentTreeUnit&) = delete;

  // Makes the numbered component (created on demand) a child; the caller puts the number into
  // the child list. False for a number below 1 (with the VM's error box), for a component that
  // owns a controller and for a link that would close a cycle.
  bool AddChild(int32_t number);
  // True, with an error notice giving the path, when linking the child below this component
  // would close a cycle.
  bool CheckCycle(CGUIComponent* child);
  void RemoveChild(int32_t number);
  void RemoveAllChildren();
  void CollectChildren(std::vector<CGUIComponent*>& out);
  void RelinkTree();
  void DetachToControllerOwner();

 private:
  CGUIComponent* component_;
  CGUIComponentList* list_;
  CGUIModel* model_;
};

class CGUIComponent final : public CEventObserverBase,
                            public common::RefCounted<IPartsComponent>,
                            public memory::RecycledMemory {
 public:
  static constexpr int32_t kOnCursorFadeTime = 100;

  CGUIComponent(int32_t number, CGUIComponentList* list, CLLPartsFactory* factory,
                CGUIComponent* owner);

  // Installs the maker through which the parts core's blocks create components.
  static void InstallMaker();

  // ---- the parts core's seam ----
  pirrow::CSprite* GetFirstEngineSprite() override;
  void AddObserver(IEventObserver* observer) override;
  void RemoveObserver(IEventObserver* observer) override;
  int32_t GetPartsValue() override { return model_.partsValue; }
  bool OwnsController() override { return controller_ != nullptr; }
  void BeginMotion() override { model_.BeginMotion(); }
  void EndMotion() override { model_.EndMotion(); }
  // Run over whole blocks: finishes the motion.
  void UpdateMotion() override { FinishMotion(); }
  // Run over whole blocks by the motion push and pop.
  void SetTextureFilterFlags(bool push) override { model_.PushMotion(push); }
  uint8_t GetMipmapFlag() override { return model_.mipmap; }
  IEventSender* GetEventSender() override { return this; }
  int32_t GetPartsNumber() override { return number_; }
  IPartsComponent* GetParentComponent() override;
  bool IsClickable() override { return model_.clickable != 0; }
  bool IsDraggable() override { return model_.drag != 0; }
  int32_t GetSwipeMode() override { return model_.swipe; }
  float GetPositionX() override { return model_.posX; }
  float GetPositionY() override { return model_.posY; }
  void SetPosition(float x, float y) override;
  // Marks the view to be prepared again before the next draw: for a part view its low-level
  // part's changed flag, which the controller clears after each frame. Control views rebuild
  // from their own models and keep no such mark.
  void MarkSettingsChanged() override;
  IGUIView* GetView() override { return view_.get(); }
  int32_t GetZ() override { return model_.posZ; }
  int32_t GetParentPartsNumber() override { return model_.parentNumber; }
  bool FindTotalZ(int32_t number, int32_t& totalZ) override;
  const CPartsProjection& GetCurrentProjection() override { return projection_; }
  const math::Matrix& GetWorldMatrix() override { return projection_.worldMatrix; }

  // ---- view kind and type ----
  // Type 0..10 a view kind, 11..22 a sprite type of the state, above 22 an empty CG sprite.
  // False, keeping the view, for a type below 0 or a control kind without a view yet.
  bool SetPartsType(int32_t type, int32_t state);
  CGUIView* GetViewOfKind(int32_t kind);
  CGUIView* GetButtonView() { return GetViewOfKind(kViewButton); }
  CGUIView* GetCheckBoxView() { return GetViewOfKind(kViewCheckBox); }
  CGUIView* GetVScrollbarView() { return GetViewOfKind(kViewVScrollbar); }
  CGUIView* GetHScrollbarView() { return GetViewOfKind(kViewHScrollbar); }
  CGUIView* GetTextBoxView() { return GetViewOfKind(kViewTextBox); }
  CGUIView* GetListBoxView() { return GetViewOfKind(kViewListBox); }
  CGUIView* GetComboBoxView() { return GetViewOfKind(kViewComboBox); }
  CGUIView* GetMultiTextBoxView() { return GetViewOfKind(kViewMultiTextBox); }
  CGUIView* GetLayoutBoxView() { return GetViewOfKind(kViewLayoutBox); }
  CGUIView* GetRadioButtonBoxView() { return GetViewOfKind(kViewRadioButtonBox); }
  CGUIPartsView* GetPartsView();
  CGUIView* view() const { return view_.get(); }

  // ---- geometry ----
  int32_t GetTotalZ();
  int32_t GetMaxSubtreeZ();
  float GetEffectiveX();
  float GetEffectiveY();
  // Offsets of the origin mode for a state's view size (halving truncates toward zero).
  static void OriginOffset(int32_t mode, int32_t width, int32_t height, int32_t& x, int32_t& y);
  // Top-left, top-right, bottom-left, bottom-right, each x then y.
  void ProjectQuad(float (&points)[8], int32_t state);
  void ProjectPoint(float& x, float& y, const CPartsProjection& projection, int32_t state);
  float GetProjectedOriginX();
  float GetProjectedOriginY();

  // ---- links and focus ----
  void SetOnCursorShowLink(int32_t number);
  void SetScrollXLink(int32_t number) { model_.scrollXLink = number; }
  void SetScrollYLink(int32_t number) { model_.scrollYLink = number; }
  void SetScrollAlphaLink(int32_t number) { model_.scrollAlphaLink = number; }
  void SetCheckBoxLink(int32_t number) { model_.checkBoxShowLink = number; }
  void SetAlphaClipper(int32_t number);
  int32_t GetScrollLinkValue(int32_t number);
  float GetScrollAlphaFactor(int32_t number);
  bool IsCheckBoxLinkOn();
  bool IsClipperInTree();
  void UpdateCursorLinkLevel(int32_t elapsed, bool skipScaled);
  CGUIComponent* FindControllerOwner();
  void ReleaseFocus();
  void ResetView();
  CGUIComponent* FindFocusedInTree();
  int32_t GetDisplayState();

  // ---- motions ----
  void AddAlphaMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                      const std::string& curve);
  void AddNumeralMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                        const std::string& curve);
  // False at the first frame name that is not a CG; the motion stays added.
  bool AddCGMotion(const std::string& format, int32_t first, int32_t count, int32_t begin,
                   int32_t end, const std::string& curve);
  void FinishMotion();
  void UpdateMotion(int32_t elapsed, bool skipScaled);

  // ---- collections ----
  void CollectDescendantNumbers(std::vector<int32_t>& out);
  void CollectDescendantModelValues(std::vector<int32_t>& out);
  void CollectZSortData(std::vector<CZSortData*>& out);
  void CollectSpriteNumbers(std::vector<int32_t>& out, int32_t state);
  int32_t GetChildIndex(int32_t number) const;
  std::string GetStateString(int32_t state) const { return model_.GetStateString(state); }

  // ---- per frame, record, tree, dump ----
  void UpdateTree(int32_t elapsed, bool skipScaled, const CPartsProjection& parent);
  // On failure the component keeps a fresh part view. viewAsMade: the component's view is still
  // the part view its constructor made, untouched; a record of a part view then reads into it
  // instead of a new one made in its place (a scene load makes every component afresh).
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader, bool keepRelations,
            bool viewAsMade = false);
  bool Save(fileimage::CFileImageMaker& writer);
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node, const NameToNumber& nameToNumber);
  bool DumpText(const std::string& indent, std::string& out, const NumberToName& numberToName);

  CGUIModel& model() { return model_; }
  const CGUIModel& model() const { return model_; }
  CGUIComponentTreeUnit& tree() { return tree_; }
  CGUIComponentList* list() const { return list_; }
  CGUIComponent* owner() const { return owner_; }
  CGUIController* controller() const { return controller_; }
  void SetController(CGUIController* controller) { controller_ = controller; }
  bool IsOwnedByController() const { return ownedByController_; }
  void SetOwnedByController(bool owned) { ownedByController_ = owned; }
  void SetLayoutOffset(float x, float y) {
    layoutOffsetX_ = x;
    layoutOffsetY_ = y;
  }
  float layoutOffsetX() const { return layoutOffsetX_; }
  float layoutOffsetY() const { return layoutOffsetY_; }
  // The component of a number in this component's list, never created; null below 1.
  CGUIComponent* Find(int32_t number) const;

 private:
  ~CGUIComponent() override;
  void ReplaceView(CGUIView* view);
  void InstallFreshPartsView();
  template <class F>
  void ForEachDescendant(F&& f);

  int32_t number_;
  CGUIComponentTreeUnit tree_;
  common::Ref<CGUIView> view_;
  CGUIComponentList* list_;
  CGUIComponent* owner_;
  CLLPartsFactory* factory_;
  CGUIModel model_;
  bool ownedByController_ = false;
  CGUIController* controller_ = nullptr;
  float layoutOffsetX_ = 0;
  float layoutOffsetY_ = 0;
  std::unique_ptr<CZSortData> zsort_;
  CPartsProjection projection_;
  // The last walk down a tree that reached this component.
  uint64_t walkMark_ = 0;
};

}  // namespace partsengine
