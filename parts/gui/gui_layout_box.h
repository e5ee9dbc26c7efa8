// The layout box: a control that draws nothing and, every frame, places the children of its own
// component in columns (vertical), rows (horizontal) or leaves them where they are and shifts the
// whole group by the box's origin mode (free). Its width and height are the extent of the placed
// content.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CGUILayoutBoxModel {
 public:
  enum LayoutType : int32_t { kFree = 0, kVertical = 1, kHorizontal = 2 };

  virtual ~CGUILayoutBoxModel() = default;

  // Record: type, wrap flag, wrap size, rate flag, alignment, padding top/bottom/left/right.
  // Before format version 4 the wrap size is an integer and the rate flag is absent. False at the
  // first short read, keeping what was read before.
  bool Save(fileimage::CFileImageMaker& writer) const;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool DumpText(const std::string& indent, std::string& out) const;

  // Setters store and tell the update target only when a value differs.
  void SetLayoutType(int32_t type);
  void SetWrap(bool allowed, float size);
  void SetWrapSizeAsRate(bool asRate);
  void SetAlignment(int32_t alignment);
  void SetPadding(int32_t top, int32_t bottom, int32_t left, int32_t right);

  int32_t layoutType = kVertical;
  bool wrapAllowed = false;
  float wrapSize = 200.0f;
  bool wrapSizeAsRate = false;
  int32_t alignment = 1;
  int32_t padding[4] = {0, 0, 0, 0};  // top, bottom, left, right
  IUpdateEvent* updateTarget = nullptr;

 private:
  void Notify() {
    if (updateTarget != nullptr) updateTarget->OnUpdate();
  }
};

class CGUILayoutBoxView final : public common::RefCounted<CGUIView>,
                                public CEventObserverBase,
                                public IUpdateEvent,
                                public IGUIViewLoader {
 public:
  CGUILayoutBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  int32_t GetComponentType(int32_t) override { return kViewLayoutBox; }
  int32_t GetViewKind() override { return kViewLayoutBox; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  void ClearChanged() override {}
  bool HasFocus() override { return false; }
  void SetFocus(bool) override {}
  void SuspendUpdate() override { hold_.Suspend(); }
  void ResumeUpdate() override { hold_.Resume(model_.updateTarget); }
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;
  void SetState(int32_t) override {}
  int32_t GetState() override { return 1; }
  void OnFocusGained() override {}
  void OnFocusLost() override {}
  void CollectPartsControllers(std::vector<CPartsController*>&) override {}
  void PrepareDraw() override {}
  bool HitTest(int32_t, int32_t, int32_t) override { return false; }
  bool IsCursorOn() override { return false; }
  bool Save(fileimage::CFileImageMaker& writer) override { return model_.Save(writer); }
  bool DumpText(const std::string& indent, std::string& out, const NumberToNameFunction&) override {
    return model_.DumpText(indent, out);
  }

  // Model changes take effect at the next frame.
  void OnUpdate() override {}

  // The target is detached while loading and comes back whatever the result.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override {
    return Load(version, reader);
  }
  bool LoadTree(int32_t, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    return LoadFromTree(node);
  }

  // The alignment actually used: a stacking layout starts at an edge, so alignments that centre
  // along the stacking axis (or along the wrap axis when wrapping) fall back to 1.
  int32_t GetEffectiveAlignment() const;

  CGUILayoutBoxModel& model() { return model_; }

 private:
  ~CGUILayoutBoxView() override = default;

  struct ContentSize {
    float width = 0;
    float height = 0;
  };
  ContentSize ComputeContentSize(bool messageWindowShown);
  int32_t WrapLimit() const;
  bool ChildCounts(CGUIComponent* child, bool messageWindowShown) const;
  void PlaceStacked(bool vertical, bool messageWindowShown);
  void PlaceFree();

  CGUILayoutBoxModel model_;
  CGUIComponent* component_;
  CGUIUpdateHold hold_;
};

}  // namespace partsengine
