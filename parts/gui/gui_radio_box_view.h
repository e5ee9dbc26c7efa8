// The radio button box's view: it draws nothing and keeps its member check boxes exclusive by
// listening to their check changes. A member that is checked unchecks the others; a member the
// user unchecks is checked again. Members are parts numbers of the same component list; numbers
// that name nothing, and former members that have since become another control, are skipped and
// never turned back into check boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/gui/gui_radio_box.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CGUICheckBoxView;
class CGUIComponent;

class CGUIRadioButtonBoxView final : public common::RefCounted<CGUIView>,
                                     public CEventObserverBase,
                                     public IUpdateEvent,
                                     public IGUIViewLoader {
 public:
  CGUIRadioButtonBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                         CGUIComponent* component);

  int32_t GetComponentType(int32_t) override { return kViewRadioButtonBox; }
  int32_t GetViewKind() override { return kViewRadioButtonBox; }
  void Update(int32_t, bool, const CPartsProjection&) override { SendFirstUpdateOnce(); }
  void ClearChanged() override {}
  bool HasFocus() override { return false; }
  void SetFocus(bool) override {}
  // The member links follow every change at once; the hold only keeps its flag.
  void SuspendUpdate() override { held_ = true; }
  void ResumeUpdate() override { held_ = false; }
  int32_t GetWidth(int32_t) override { return 0; }
  int32_t GetHeight(int32_t) override { return 0; }
  void SetState(int32_t) override {}
  int32_t GetState() override { return 1; }
  void OnFocusGained() override {}
  void OnFocusLost() override {}
  void CollectPartsControllers(std::vector<CPartsController*>&) override {}
  void PrepareDraw() override {}
  bool HitTest(int32_t, int32_t, int32_t) override { return false; }
  bool IsCursorOn() override { return false; }
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool DumpText(const std::string& indent, std::string& out,
                const NumberToNameFunction& numberToName) override;

  // Refuses the box's own number, a number without a component or view, and a component that
  // is not a check box now. A checked newcomer to a group that already has a checked member is
  // unchecked. Adding a member again moves it to the end.
  void AddMember(int32_t number);
  void RemoveMember(int32_t number);
  void RemoveAllMembers();
  bool AnyMemberChecked();

  // Links every existing member's check box to this view; never unlinks.
  void OnUpdate() override;
  // A member's check change (event 25 on its check-observer list).
  void OnCheckChange(IEventSender* sender, int32_t checked) override;

  // With keepRelations the loaded list is emptied (the activity loader adds the members again
  // by name). A failed load still re-attaches the view.
  bool Load(fileimage::CFileImageAnalyser& reader, bool keepRelations);
  bool LoadFromTree(int32_t version, IEXTreeReader* node,
                    const std::function<int32_t(const std::string&)>& nameToNumber);
  bool LoadRecord(int32_t, fileimage::CFileImageAnalyser& reader, bool keepRelations) override {
    return Load(reader, keepRelations);
  }
  bool LoadTree(int32_t version, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>& nameToNumber) override {
    return LoadFromTree(version, node, nameToNumber);
  }

  CGUIRadioButtonBoxModel& model() { return model_; }
  bool IsHeld() const { return held_; }

 private:
  ~CGUIRadioButtonBoxView() override;
  // The check box view of an existing member, or null; never converts the member's view.
  CGUICheckBoxView* MemberCheckBox(int32_t number) const;

  CGUIRadioButtonBoxModel model_;
  CGUIComponent* component_;
  CGUIComponentList* list_;
  bool reactToChecks_ = true;
  bool held_ = false;
};

// Re-links the members of a radio button box after its list was loaded.
void RelinkRadioButtonBox(CGUIComponent* component);

}  // namespace partsengine
