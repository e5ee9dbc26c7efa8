// The view of a plain part: one low-level part whose four state slots hold sprites of any kind.
// It feeds the component's model to the part every frame, draws the current state's sprite with
// the component's projection, answers hit tests (through the alpha clipper when there is one),
// holds the focus in place of its parts controller, and offers the typed sprite operations of
// the script library. Every typed operation answers its neutral value and changes nothing for a
// state outside 0..3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/recycled_memory.h"
#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CFlatSprite;

class CCharSpriteProperty;
class CConstructionProcess;
class CLLParts;

class CGUIPartsView final : public common::RefCounted<CGUIView>,
                            public CEventObserverBase,
                            public IGUIPartsView,
                            public IGUIViewLoader,
                            public memory::RecycledMemory {
 public:
  CGUIPartsView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  int32_t GetComponentType(int32_t state) override;
  CSprite* GetStateSprite(int32_t state) override;
  int32_t GetViewKind() override { return kViewParts; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  void ClearChanged() override;
  bool HasFocus() override { return focus_; }
  void SetFocus(bool focus) override;
  void SuspendUpdate() override {}
  void ResumeUpdate() override {}
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;
  void SetState(int32_t state) override;
  int32_t GetState() override;
  void OnFocusGained() override {}
  void OnFocusLost() override {}
  void CollectPartsControllers(std::vector<CPartsController*>& controllers) override;
  void PrepareDraw() override;
  bool HitTest(int32_t x, int32_t y, int32_t state) override;
  bool IsCursorOn() override;
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool DumpText(const std::string& indent, std::string& out,
                const NumberToNameFunction& numberToName) override;

  // The low-level part's record and definition tree.
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override;
  bool LoadTree(int32_t partsVersion, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override;

  // IGUIPartsView: the parts controller's way in.
  IPartsComponent* GetComponent() override;
  CLLParts* GetParts() override { return parts_.get(); }
  void SetState(uint32_t state) override { SetState(int32_t(state > 4 ? 4 : state)); }

  CPartsController* GetController() const { return controller_.get(); }
  bool IsNewlyCreated() const { return newlyCreated_; }
  void ClearNewlyCreated() { newlyCreated_ = false; }

  // ---- typed operations (the state comes last) ----
  std::string GetCGName(int32_t state);
  bool SetTextHighlight(int32_t first, int32_t count, int32_t r, int32_t g, int32_t b,
                        int32_t state);
  bool SetTextProperty(const CCharSpriteProperty& property, int32_t state);
  bool GetTextProperty(CCharSpriteProperty& property, int32_t state);
  bool SetTextSecondProperty(const CCharSpriteProperty& property, int32_t state);
  bool GetTextSecondProperty(CCharSpriteProperty& property, int32_t state);
  std::string GetHGaugeCGName(int32_t state);
  // The numeral sprite's surface area; marks the sprite changed only when it differs.
  bool SetNumeralParams(int32_t x, int32_t y, int32_t width, int32_t height, int32_t state);
  // The eight corner coordinates of the rectangle detection sprite; false (outputs untouched)
  // for a state outside 0..3.
  bool GetDetectionRect(int32_t (&corners)[8], int32_t state);
  // Construction steps. The fill goes to state 1.
  bool ClearConstruction(int32_t state);
  bool AddConstructionFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
  // Copies the step at the index; false, copying nothing, for an index outside the list.
  bool GetConstructionProcess(int32_t index, CConstructionProcess& step, int32_t state);
  void PlayOnCursorSound();
  void PlayKeyDownSound();
  // The flat sprite of the state (made when the state holds another kind); null for a state
  // outside 0..3 or when flats are not built in.
  CFlatSprite* GetFlatSprite(int32_t state);
  std::string GetFlatName(int32_t state);
  // Rewinds the state's flat to its start, rebuilding its layers; the stop flag is left alone.
  bool RewindFlat(int32_t state);
  // Sets the flat to the main time line's end frame (-1 without a time line); false without a
  // loaded flat.
  bool SeekFlatToEnd(int32_t state);
  std::string GetFlatSoundPair(const std::string& name, int32_t state);
  std::string GetFlatDataName(int32_t state);

 private:
  ~CGUIPartsView() override;
  void ForgetComponent();

  bool newlyCreated_ = true;
  bool focus_ = false;
  common::Ref<CLLParts> parts_;
  std::unique_ptr<CPartsController> controller_;
  CGUIComponentList* list_;
  CGUIComponent* component_;
};

}  // namespace partsengine
