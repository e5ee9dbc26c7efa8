// The view of a plain part: feeding the component's model to its low-level part, the construction
// steps it adds, drawing, hit test and record.
#include "parts/gui/gui_parts_view.h"

#include "foundation/ex_reader_wrapper.h"

#include "parts/core/cg_sprite.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/parts_controller.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/core/text_decoration.h"
#include "parts/core/text_sprite.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/gui/gui_component.h"

namespace partsengine {

namespace {

// States 0..3 are the part's slots; scripts pass others unchecked.
bool IsViewSlot(int32_t state) {
  // Must pass before a state is cast to unsigned, where a negative value would become a huge
  // index.
  return state >= 0 && state < int32_t(CLLParts::kStateCount);
}

}  // namespace

// A missing component gives the part number 0, and a missing factory gives null services. The view
// observes its own controller, and the component observes the view, so the part and controller are
// built before the component is attached.
CGUIPartsView::CGUIPartsView(CLLPartsFactory* factory, CGUIComponentList* list,
                             CGUIComponent* component)
    : list_(list), component_(component) {
  const int32_t number = component != nullptr ? component->GetPartsNumber() : 0;
  parts_ = common::AdoptRef(
      new CLLParts(number, factory != nullptr ? factory->GetSoundManager() : nullptr,
                   factory != nullptr ? factory->GetFlatEngine() : nullptr,
                   factory != nullptr ? factory->GetSurfaceMaker() : nullptr));
  controller_ = std::make_unique<CPartsController>(this);
  controller_->GetSubject().AddObserver(this);
  if (component != nullptr) AddObserver(component);
}

CGUIPartsView::~CGUIPartsView() {
  // The controller goes first: it was built on this view and may still need the part while it is
  // taken down.
  controller_.reset();
  parts_.reset();
}

IPartsComponent* CGUIPartsView::GetComponent() {
  return component_;
}

// A state outside the slots answers 0 instead of reaching the part.
int32_t CGUIPartsView::GetComponentType(int32_t state) {
  if (!IsViewSlot(state)) return 0;
  return int32_t(parts_->GetSprite(uint32_t(state))->GetType());
}

CSprite* CGUIPartsView::GetStateSprite(int32_t state) {
  return IsViewSlot(state) ? parts_->GetSprite(uint32_t(state)) : nullptr;
}

// The state is settled before the clocks advance, so a sprite rewound by SetState starts this
// frame with one step, and drawing comes last to show the result. Without a component the clocks
// still run but nothing is drawn.
void CGUIPartsView::Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) {
  CGUIModel* model = component_ != nullptr ? &component_->model() : nullptr;
  if (model != nullptr) {
    // A part that is not clickable and whose parent is found takes its state from the component
    // each frame; SetState ignores the call when the state is the one already shown.
    if (model->clickable == 0 && component_->Find(model->parentNumber) != nullptr) {
      SetState(component_->GetDisplayState());
    }
    // GetState reads this flag back: under a state lock it answers the current state without
    // falling back to another.
    parts_->SetClipAllowed(model->stateLock == 0);
    // Slot 0 gets no sound, and a list shorter than four entries ends the loop early.
    for (uint32_t state = 1; state <= 3 && state < model->stateSounds.size(); ++state) {
      parts_->SetSoundName(model->stateSounds[state], state);
    }
  }
  // Clocks run in 32 bits and wrap; unsigned arithmetic gets there without overflow.
  uint32_t step = uint32_t(elapsed);
  // An elapsed time of 16 at a skip rate of 4 becomes a step of 64.
  if (skipScaled && model != nullptr) step *= uint32_t(model->skipRate);
  // Slots that are not shown advance as well, so their sprites keep time until a state change
  // brings them up.
  for (uint32_t state = 0; state < CLLParts::kStateCount; ++state) {
    parts_->GetSprite(state)->AdvanceTime(int32_t(step));
  }
  if (component_ != nullptr) parts_->Draw(*component_, projection);
}

void CGUIPartsView::ClearChanged() {
  parts_->ClearChanged();
}

// The flag is set before the observers hear of it, so one that sets the same focus again returns
// at once. Repeated calls with the same value notify nobody.
void CGUIPartsView::SetFocus(bool focus) {
  if (focus == focus_) return;
  focus_ = focus;
  if (focus) {
    controller_->GetSubject().NotifySelect(this);
  } else {
    controller_->GetSubject().NotifyUnselect(this);
  }
}

// A sprite without a surface has no size to report, so it answers 0, as a state outside the slots
// does.
int32_t CGUIPartsView::GetWidth(int32_t state) {
  if (!IsViewSlot(state)) return 0;
  CSprite* sprite = parts_->GetSprite(uint32_t(state));
  return sprite->HasSurface() ? sprite->GetWidth() : 0;
}

int32_t CGUIPartsView::GetHeight(int32_t state) {
  if (!IsViewSlot(state)) return 0;
  CSprite* sprite = parts_->GetSprite(uint32_t(state));
  return sprite->HasSurface() ? sprite->GetHeight() : 0;
}

// A locked component keeps its state. The time reset setting is read for the state asked for,
// while the sprite rewound is the one ResolveState picks: if 3 resolves to 2, the setting of 3
// decides whether sprite 2 restarts.
void CGUIPartsView::SetState(int32_t state) {
  if (component_ != nullptr && component_->model().stateLock != 0) return;
  if (!IsViewSlot(state)) return;
  const bool restart = component_ != nullptr && component_->model().GetTimeReset(state) == 1;
  const int32_t shown = parts_->ResolveState(state);
  // Leaving here keeps a call repeated every frame from restarting the animation or marking the
  // part as changed.
  if (shown == parts_->GetCurrentState()) return;
  if (restart) parts_->GetSprite(uint32_t(shown))->ResetTime();
  parts_->SetCurrentState(shown);
  parts_->SetChanged();
}

// Names the state whose sprite can stand in when the current one has no surface: 3 tries 2 and
// then 1, the others go straight to 1. State 1 is the last resort and is answered without a check
// of its surface.
int32_t CGUIPartsView::GetState() {
  const int32_t current = parts_->GetCurrentState();
  if (!parts_->IsClipAllowed() || !IsViewSlot(current)) return current;
  if (parts_->GetSprite(uint32_t(current))->HasSurface()) return current;
  if (current != 3) return 1;
  return parts_->GetSprite(2)->HasSurface() ? 2 : 1;
}

// Appends without clearing, so one list can gather the controllers of several views.
void CGUIPartsView::CollectPartsControllers(std::vector<CPartsController*>& controllers) {
  controllers.push_back(controller_.get());
}

// Queues the sprites of states 1 to 3; slot 0 is left out, as it is for the sounds.
void CGUIPartsView::PrepareDraw() {
  for (uint32_t state = 1; state <= 3; ++state) parts_->GetSprite(state)->QueuePrepare();
}

// A point must hit the alpha clipper, if there is one, before the part itself is asked. The
// clipper is asked through its own view, so a clipper that is clipped in turn is checked the same
// way.
bool CGUIPartsView::HitTest(int32_t x, int32_t y, int32_t state) {
  if (component_ == nullptr) return false;
  const CPartsProjection& projection = component_->GetCurrentProjection();
  if (IClipperComponent* clipper = projection.GetAlphaClipper()) {
    auto* clip = dynamic_cast<CGUIComponent*>(clipper);
    // A component that is its own clipper would call this method without end, so it is skipped; so
    // are clippers that are not GUI components or have no view.
    if (clip != nullptr && clip != component_ && clip->view() != nullptr) {
      // The clipper's setting is forced to 1 for this one test, so that its pixels decide, and
      // then put back, because the reference changes the model itself.
      uint8_t& decide = clip->model().pixelDecide;
      const uint8_t saved = decide;
      decide = 1;
      const bool hit = clip->view()->HitTest(x, y, 1);
      decide = saved;
      if (!hit) return false;
    }
  }
  return parts_->HitTest(x, y, state, projection, component_->model().pixelDecide != 0);
}

bool CGUIPartsView::IsCursorOn() {
  return controller_->IsTracking();
}

bool CGUIPartsView::Save(fileimage::CFileImageMaker& writer) {
  return parts_->Save(writer);
}

bool CGUIPartsView::DumpText(const std::string& indent, std::string& out,
                             const NumberToNameFunction&) {
  return parts_->DumpText(indent, out);
}

// The record goes straight to the low-level part; the flag at the end is not used here.
bool CGUIPartsView::LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) {
  return parts_->Load(version, reader);
}

// Wraps the raw node for the part's loader. The function that maps names to numbers is not used
// here.
bool CGUIPartsView::LoadTree(int32_t partsVersion, IEXTreeReader* node,
                             const std::function<int32_t(const std::string&)>&) {
  return parts_->LoadFromTree(partsVersion, common::CEXTreeReader(node));
}

std::string CGUIPartsView::GetCGName(int32_t state) {
  if (!IsViewSlot(state)) return {};
  CCGSprite* sprite = parts_->GetSpriteAs<CCGSprite>(uint32_t(state));
  return sprite != nullptr ? sprite->GetCGName() : std::string();
}

// False means that the state is outside the slots or that no text sprite was found there; nothing
// has changed in that case.
bool CGUIPartsView::SetTextHighlight(int32_t first, int32_t count, int32_t r, int32_t g, int32_t b,
                                     int32_t state) {
  if (!IsViewSlot(state)) return false;
  CTextSprite* sprite = parts_->GetSpriteAs<CTextSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  sprite->SetHighlight(first, count, r, g, b);
  return true;
}

bool CGUIPartsView::SetTextProperty(const CCharSpriteProperty& property, int32_t state) {
  if (!IsViewSlot(state)) return false;
  CTextSprite* sprite = parts_->GetSpriteAs<CTextSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  // An equal font is not set again, which spares the sprite a needless change. The answer is true
  // either way, since the sprite has the wanted font.
  if (!sprite->GetFontProperty().Equals(property)) sprite->SetFontProperty(property);
  return true;
}

// On false the caller's property keeps its old content, so the answer must be checked before it is
// used.
bool CGUIPartsView::GetTextProperty(CCharSpriteProperty& property, int32_t state) {
  if (!IsViewSlot(state)) return false;
  CTextSprite* sprite = parts_->GetSpriteAs<CTextSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  property = sprite->GetFontProperty();
  return true;
}

// The second property is the font of the ruby text; it follows the same rules as SetTextProperty.
bool CGUIPartsView::SetTextSecondProperty(const CCharSpriteProperty& property, int32_t state) {
  if (!IsViewSlot(state)) return false;
  CTextSprite* sprite = parts_->GetSpriteAs<CTextSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  if (!sprite->GetRubyFontProperty().Equals(property)) sprite->SetRubyFontProperty(property);
  return true;
}

bool CGUIPartsView::GetTextSecondProperty(CCharSpriteProperty& property, int32_t state) {
  if (!IsViewSlot(state)) return false;
  CTextSprite* sprite = parts_->GetSpriteAs<CTextSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  property = sprite->GetRubyFontProperty();
  return true;
}

std::string CGUIPartsView::GetHGaugeCGName(int32_t state) {
  if (!IsViewSlot(state)) return {};
  CHGaugeSprite* sprite = parts_->GetSpriteAs<CHGaugeSprite>(uint32_t(state));
  return sprite != nullptr ? sprite->GetCGName() : std::string();
}

// The part hands out a plain sprite pointer, so the type is checked before the static cast, which
// does no check itself. The other flat methods come through here and get the slot check and the
// null answer from it.
CFlatSprite* CGUIPartsView::GetFlatSprite(int32_t state) {
  if (!IsViewSlot(state)) return nullptr;
  CSprite* sprite = parts_->GetFlatSprite(uint32_t(state));
  return sprite != nullptr && sprite->GetType() == kSpriteFlat ? static_cast<CFlatSprite*>(sprite)
                                                               : nullptr;
}

std::string CGUIPartsView::GetFlatName(int32_t state) {
  CFlatSprite* sprite = GetFlatSprite(state);
  return sprite != nullptr ? sprite->GetFlatName() : std::string();
}

bool CGUIPartsView::RewindFlat(int32_t state) {
  CFlatSprite* sprite = GetFlatSprite(state);
  if (sprite == nullptr) return false;
  sprite->ResetTime();
  return true;
}

// Needs both the root layer view and the data; if either is missing, nothing moves and the answer
// is false. A timeline whose EndFrame is 120 sets frame 120, and data without a timeline sets -1.
bool CGUIPartsView::SeekFlatToEnd(int32_t state) {
  CFlatSprite* sprite = GetFlatSprite(state);
  if (sprite == nullptr) return false;
  CFlatLayerView* root = sprite->View().GetRootLayerView();
  const CFlatData* data = sprite->View().GetData();
  if (root == nullptr || data == nullptr) return false;
  root->SetFrame(data->TimeLine != nullptr ? data->TimeLine->EndFrame : -1);
  return true;
}

std::string CGUIPartsView::GetFlatSoundPair(const std::string& name, int32_t state) {
  CFlatSprite* sprite = GetFlatSprite(state);
  return sprite != nullptr ? sprite->GetSoundPair(name) : std::string();
}

std::string CGUIPartsView::GetFlatDataName(int32_t state) {
  CFlatSprite* sprite = GetFlatSprite(state);
  return sprite != nullptr ? sprite->GetDataName() : std::string();
}

bool CGUIPartsView::SetNumeralParams(int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t state) {
  if (!IsViewSlot(state)) return false;
  CNumeralSprite* sprite = parts_->GetSpriteAs<CNumeralSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  sprite->SetSurfaceArea(x, y, width, height);
  return true;
}

// The reference to an array of eight makes the compiler refuse any other size. On false the array
// is left as it was.
bool CGUIPartsView::GetDetectionRect(int32_t (&corners)[8], int32_t state) {
  if (!IsViewSlot(state)) return false;
  auto* sprite = parts_->GetSpriteAs<CRectangleDetectionSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  sprite->GetQuad(corners);
  return true;
}

// Empties the list of steps; the construction sprite itself stays in its slot and can take new
// steps.
bool CGUIPartsView::ClearConstruction(int32_t state) {
  if (!IsViewSlot(state)) return false;
  auto* sprite = parts_->GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  sprite->GetProcessList().Clear();
  return true;
}

// Works on state 1, which is a fixed slot, so no range check is needed. The answer is false
// without a construction sprite there or when the sprite refuses the step.
bool CGUIPartsView::AddConstructionFill(int32_t width, int32_t height, int32_t r, int32_t g,
                                        int32_t b) {
  auto* sprite = parts_->GetSpriteAs<CConstructionSprite>(1);
  return sprite != nullptr && sprite->AddFill(width, height, r, g, b);
}

bool CGUIPartsView::GetConstructionProcess(int32_t index, CConstructionProcess& step,
                                           int32_t state) {
  if (!IsViewSlot(state)) return false;
  auto* sprite = parts_->GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return false;
  const CConstructionProcessList& steps = sprite->GetProcessList();
  // Scripts pass the index unchecked: outside the list nothing is copied.
  if (index < 0 || size_t(index) >= steps.GetCount()) return false;
  // Copies the step, so later changes to the list do not reach the caller's object.
  step = steps.Get(size_t(index));
  return true;
}

void CGUIPartsView::PlayOnCursorSound() {
  controller_->PlayOnCursorSound();
}

void CGUIPartsView::PlayKeyDownSound() {
  controller_->PlayKeyDownSound();
}

}  // namespace partsengine
