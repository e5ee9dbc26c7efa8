// A GUI component: its view, its place in the tree of parts, its motions, the per-frame update of
// its tree, and the events it passes on.
#include "parts/gui/gui_component.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "image/cg_manager.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/parts_controller.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/z_sort_data.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_parts_view.h"

namespace partsengine {

namespace {

// The loader face of a view: a part view's directly (as MarkSettingsChanged takes it), the cast
// through the view's bases only for the other kinds.
IGUIViewLoader* LoaderOf(CGUIView* view) {
  if (view != nullptr && view->GetViewKind() == kViewParts) {
    return static_cast<CGUIPartsView*>(view);
  }
  return dynamic_cast<IGUIViewLoader*>(view);
}

// Parent numbers and child lists come from saves and scripts: walks up the parent chain stop
// after this many steps; walks down the children visit each component once (a walk's mark) and
// stop at this depth, so a loop in the lists cannot hang, multiply or overflow the stack.
constexpr int32_t kMaxParentSteps = 65536;
constexpr int32_t kMaxTreeDepth = 1024;
// Number of the latest walk, shared by ForEachDescendant and UpdateTree. Each walk takes a new
// number and stamps it on the components it reaches, so marks of earlier walks need no clearing.
uint64_t g_lastWalk = 0;

IPartsComponent* MakeListComponent(int32_t number, CGUIComponentList* list, uint32_t,
                                   IPartsComponent* owner) {
  // Returns a bare new object, so the caller takes charge of it. An owner that is not a
  // CGUIComponent counts as none.
  return new CGUIComponent(number, list, list != nullptr ? list->GetFactory() : nullptr,
                           dynamic_cast<CGUIComponent*>(owner));
}

// The scroll bar or check box behind a link: its component type for state 1 decides.
IGUIScrollState* ScrollStateOf(CGUIComponent* linked) {
  if (linked == nullptr || linked->view() == nullptr) return nullptr;
  const int32_t type = linked->view()->GetComponentType(1);
  // Only the two scroll bar types get through; a view of any other type gives null, and callers
  // fall back to their neutral value.
  if (type != kViewVScrollbar && type != kViewHScrollbar) return nullptr;
  return dynamic_cast<IGUIScrollState*>(linked->view());
}

// A point of the part's own plane on the screen, in pixels.
void ScreenPoint(const CPartsProjection& projection, float& x, float& y) {
  // Both x and y are input and output: the part's own coordinates go in, screen pixels come back
  // in the same variables.
  CPartsProjection::TransformPoint(x, y, projection.worldMatrix, projection,
                                   projection.vanishingPoint[0], projection.vanishingPoint[1]);
}

// Whether the clipper is the component or a control that holds it in its view, directly or
// through other controls: each outlives the component's projection.
bool IsSelfOrOwner(CGUIComponent* component, IClipperComponent* clipper) {
  if (clipper == nullptr) return false;
  // Climbs owner(), the chain of controls that hold this component in their views, and not the
  // parent numbers that the other upward walks follow.
  CGUIComponent* at = component;
  for (int32_t step = 0; at != nullptr && step < kMaxParentSteps; ++step) {
    if (static_cast<IClipperComponent*>(at) == clipper) return true;
    at = at->owner();
  }
  return false;
}

bool IsComponentState(int32_t state) {
  return state >= 0 && state < int32_t(CLLParts::kStateCount);
}

}  // namespace

void CGUIComponent::InstallMaker() {
  SetPartsComponentMaker(&MakeListComponent);
}

CGUIComponent::CGUIComponent(int32_t number, CGUIComponentList* list, CLLPartsFactory* factory,
                             CGUIComponent* owner)
    : number_(number), tree_(this, list, &model_), list_(list), owner_(owner), factory_(factory) {
  // A new component starts as a part view; SetPartsType, GetViewOfKind or a load may swap it
  // later. AdoptRef takes over the reference that comes with new.
  view_ = common::AdoptRef<CGUIView>(new CGUIPartsView(factory_, list_, this));
  zsort_ = std::make_unique<CZSortData>(this);
}

CGUIComponent::~CGUIComponent() {
  zsort_.reset();
  // Must come before the links and the view go: it asks the view whether it has the focus and
  // climbs the parent numbers to find the controller owner.
  ReleaseFocus();
  // Gives back the count that SetAlphaClipper took for this component's clipper.
  if (list_ != nullptr && model_.alphaClipper > 0) {
    auto& entries = list_->GetClipperManager().entries();
    auto found = entries.find(model_.alphaClipper);
    if (found != entries.end()) --found->second;
  }
  // Children left behind move onto the controller owner, and the parent forgets this number;
  // when the whole list goes unheard, nothing can look at those links before every component is
  // gone.
  if (list_ == nullptr || !list_->IsClearingUnheard()) {
    tree_.RemoveAllChildren();
    if (model_.parentNumber > 0) {
      if (CGUIComponent* parent = Find(model_.parentNumber)) parent->model_.RemoveChild(number_);
    }
  }
  view_.reset();
}

// Real numbers start at 1. Zero, negative numbers and a missing list all give null, so callers can
// pass an unset link straight in.
CGUIComponent* CGUIComponent::Find(int32_t number) const {
  if (number < 1 || list_ == nullptr) return nullptr;
  return list_->Get(number);
}

pirrow::CSprite* CGUIComponent::GetFirstEngineSprite() {
  if (view_ == nullptr) return nullptr;
  std::vector<CPartsController*> controllers;
  view_->CollectPartsControllers(controllers);
  std::vector<pirrow::CSprite*> surfaces;
  // Takes the sprite of state 1 from each controller in turn. The list stays empty until a
  // controller yields a surface, so front() belongs to the first one that has any.
  for (CPartsController* controller : controllers) {
    IGUIPartsView* owner = controller != nullptr ? controller->GetOwner() : nullptr;
    CLLParts* parts = owner != nullptr ? owner->GetParts() : nullptr;
    if (parts == nullptr) continue;
    parts->GetSprite(1)->CollectSurfaces(surfaces);
    if (!surfaces.empty()) return surfaces.front();
  }
  return nullptr;
}

void CGUIComponent::AddObserver(IEventObserver* observer) {
  if (observer != nullptr) CEventObserverBase::AddObserver(observer);
}

void CGUIComponent::RemoveObserver(IEventObserver* observer) {
  if (observer != nullptr) CEventObserverBase::RemoveObserver(observer);
}

IPartsComponent* CGUIComponent::GetParentComponent() {
  return Find(model_.parentNumber);
}

void CGUIComponent::SetPosition(float x, float y) {
  model_.posX = x;
  model_.posY = y;
}

void CGUIComponent::MarkSettingsChanged() {
  // Tests the kind instead of calling GetPartsView, which would replace a control's view with a
  // new part view just to mark it.
  if (view_ != nullptr && view_->GetViewKind() == kViewParts) {
    static_cast<CGUIPartsView*>(view_.get())->GetParts()->SetChanged();
  }
}

// On false, totalZ keeps the value the caller put there.
bool CGUIComponent::FindTotalZ(int32_t number, int32_t& totalZ) {
  CGUIComponent* found = Find(number);
  if (found == nullptr) return false;
  totalZ = found->GetTotalZ();
  return true;
}

// ---- view kind and type ----

void CGUIComponent::ReplaceView(CGUIView* view) {
  // The old view goes before the new one is held.
  view_.reset();
  // Takes over the caller's reference. Null is allowed and leaves the component without a view, as
  // loading does until the kind has been read; this is why the other methods test view_.
  view_ = common::AdoptRef(view);
}

void CGUIComponent::InstallFreshPartsView() {
  ReplaceView(MakeGUIView(kViewParts, factory_, list_, this));
}

// Returns the present view if its kind matches, otherwise makes a new one and drops the old, so
// pointers to the earlier view must not be used after this call. The new view is made first: when
// none can be made, the old one stays and null is returned.
CGUIView* CGUIComponent::GetViewOfKind(int32_t kind) {
  if (view_ != nullptr && view_->GetViewKind() == kind) return view_.get();
  CGUIView* made = MakeGUIView(kind, factory_, list_, this);
  if (made == nullptr) return nullptr;
  ReplaceView(made);
  return view_.get();
}

// More than a getter: on a component that shows a control, it throws that control's view away and
// installs a fresh part view. The static cast holds because the kind was either matched or just
// made, and null stays null.
CGUIPartsView* CGUIComponent::GetPartsView() {
  return static_cast<CGUIPartsView*>(GetViewOfKind(kViewParts));
}

// One number covers two ranges. Types below kViewParts name a control and replace the whole view,
// kViewParts itself asks for a part view, and higher types name the sprite that one state of a
// part view shows.
bool CGUIComponent::SetPartsType(int32_t type, int32_t state) {
  if (type < 0) return false;
  if (view_ != nullptr) {
    // A type already in place returns here, so that setting it again does not rebuild the view and
    // lose its contents.
    if (type <= kViewParts && view_->GetViewKind() == type) return true;
    if (type > kViewParts && view_->GetComponentType(state) == type) return true;
  }
  if (type < kViewParts) return GetViewOfKind(type) != nullptr;
  CGUIPartsView* view = GetPartsView();
  if (view == nullptr) return false;
  // A state outside 0..3 gets a part view and no sprite.
  if (type > kViewParts && IsComponentState(state)) {
    view->GetParts()->SetSpriteType(uint32_t(type), uint32_t(state));
  }
  return true;
}

// ---- geometry ----

int32_t CGUIComponent::GetTotalZ() {
  // Adds the component's own Z to that of each ancestor: 10 under a parent of 100 gives 110. The
  // sum is 64 bits wide because up to 65536 values may go into it, and is clamped at the end.
  int64_t total = 0;
  CGUIComponent* at = this;
  for (int32_t step = 0; at != nullptr && step < kMaxParentSteps; ++step) {
    total += at->model_.posZ;
    at = at->Find(at->model_.parentNumber);
  }
  return ClampToInt32(total);
}

int32_t CGUIComponent::GetMaxSubtreeZ() {
  // Starts from the component's own total, so one without children returns just that. Totals
  // already include the ancestors, so they can be compared directly.
  int32_t best = GetTotalZ();
  ForEachDescendant([&](CGUIComponent* c) { best = std::max(best, c->GetTotalZ()); });
  return best;
}

float CGUIComponent::GetEffectiveX() {
  float x = model_.GetPosX();
  // A rate is turned into pixels before the scroll position, itself in pixels, is taken off: 0.5
  // on a screen 1280 wide gives 640, and a scroll position of 30 leaves 610.
  if (model_.coordinatesAsRate != 0) {
    int32_t width = 0, height = 0;
    GetProjectionScreenSize(width, height);
    x *= float(width);
  }
  return x - float(GetScrollLinkValue(model_.scrollXLink));
}

float CGUIComponent::GetEffectiveY() {
  float y = model_.GetPosY();
  if (model_.coordinatesAsRate != 0) {
    int32_t width = 0, height = 0;
    GetProjectionScreenSize(width, height);
    y *= float(height);
  }
  return y - float(GetScrollLinkValue(model_.scrollYLink));
}

// Modes 1 to 9 form a grid read row by row, and the result moves the top left corner so that the
// chosen point lies on the part's position. For 100 by 40, mode 5 has column 1 and row 1 and gives
// -50, -20; mode 9 gives -100, -40. Other modes give 0, 0, the same as mode 1.
void CGUIComponent::OriginOffset(int32_t mode, int32_t width, int32_t height, int32_t& x,
                                 int32_t& y) {
  x = 0;
  y = 0;
  if (mode < 1 || mode > 9) return;
  const int32_t column = (mode - 1) % 3;
  const int32_t row = (mode - 1) / 3;
  // 64 bits: a halved or negated int32 minimum would overflow.
  x = ClampToInt32(column == 0 ? 0 : column == 1 ? -(int64_t(width) / 2) : -int64_t(width));
  y = ClampToInt32(row == 0 ? 0 : row == 1 ? -(int64_t(height) / 2) : -int64_t(height));
}

// Uses the projection stored by the last UpdateTree, so the points follow that frame and not later
// changes to the model. They come as x, y pairs in the order top left, top right, bottom left,
// bottom right, which is not the order around the outline.
void CGUIComponent::ProjectQuad(float (&points)[8], int32_t state) {
  const int32_t width = view_ != nullptr ? view_->GetWidth(state) : 0;
  const int32_t height = view_ != nullptr ? view_->GetHeight(state) : 0;
  int32_t ox = 0, oy = 0;
  OriginOffset(model_.originMode, width, height, ox, oy);
  const float left = float(ox), top = float(oy);
  // The sums are made in 64 bits, since offset plus size could pass the int32 range before
  // becoming a float.
  const float right = float(int64_t(ox) + width), bottom = float(int64_t(oy) + height);
  const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    ScreenPoint(projection_, x, y);
    points[2 * i] = x;
    points[2 * i + 1] = y;
  }
}

// Here x and y are results only; what the caller passes in is overwritten. The point is the top
// left corner for the given state, seen through the caller's projection instead of the stored one.
void CGUIComponent::ProjectPoint(float& x, float& y, const CPartsProjection& projection,
                                 int32_t state) {
  const int32_t width = view_ != nullptr ? view_->GetWidth(state) : 0;
  const int32_t height = view_ != nullptr ? view_->GetHeight(state) : 0;
  int32_t ox = 0, oy = 0;
  OriginOffset(model_.originMode, width, height, ox, oy);
  x = float(ox);
  y = float(oy);
  ScreenPoint(projection, x, y);
}

// Projects 0, 0, the point the part is placed by, and not its top left corner: with origin mode 5
// this is the centre.
float CGUIComponent::GetProjectedOriginX() {
  float x = 0, y = 0;
  ScreenPoint(projection_, x, y);
  return x;
}

float CGUIComponent::GetProjectedOriginY() {
  float x = 0, y = 0;
  ScreenPoint(projection_, x, y);
  return y;
}

// ---- links ----

void CGUIComponent::SetOnCursorShowLink(int32_t number) {
  // The level restarts from 0 even when the same number is set again, so the part fades in anew.
  // If the number leads to no component, the next update lifts it to 1.
  model_.onCursorShowLink = number;
  model_.cursorLinkLevel = 0;
}

void CGUIComponent::SetAlphaClipper(int32_t number) {
  if (number == model_.alphaClipper) return;
  if (list_ != nullptr) {
    // The manager keeps a count for each clipper number. The old clipper loses one and the new one
    // gains one, so the clipper number must be changed through here for the destructor's decrement
    // to match.
    auto& entries = list_->GetClipperManager().entries();
    if (model_.alphaClipper > 0) {
      auto found = entries.find(model_.alphaClipper);
      if (found != entries.end()) --found->second;
    }
    if (number > 0) ++entries[number];
  }
  model_.alphaClipper = number;
}

int32_t CGUIComponent::GetScrollLinkValue(int32_t number) {
  // No link, a number without a component and a component that is not a scroll bar all give 0,
  // which leaves the position as it is.
  if (number == 0) return 0;
  IGUIScrollState* scroll = ScrollStateOf(Find(number));
  return scroll != nullptr ? scroll->GetScrollPosition() : 0;
}

float CGUIComponent::GetScrollAlphaFactor(int32_t number) {
  // Serves as a multiplier on the alpha, so the answer without a usable scroll bar is 1 and not 0.
  if (number == 0) return 1.0f;
  IGUIScrollState* scroll = ScrollStateOf(Find(number));
  return scroll != nullptr ? scroll->GetScrollRate() : 1.0f;
}

bool CGUIComponent::IsCheckBoxLinkOn() {
  CGUIComponent* linked = Find(model_.checkBoxShowLink);
  // A link that is unset, or that does not lead to a check box, counts as on; only a real check
  // box that is not checked hides the part.
  if (linked == nullptr || linked->view_ == nullptr) return true;
  if (linked->view_->GetComponentType(1) != kViewCheckBox) return true;
  auto* check = dynamic_cast<IGUICheckState*>(linked->view_.get());
  return check == nullptr || check->IsChecked();
}

bool CGUIComponent::IsClipperInTree() {
  if (list_ == nullptr) return false;
  const auto& entries = list_->GetClipperManager().entries();
  bool found = false;
  ForEachDescendant([&](CGUIComponent* c) {
    // Tests whether the number has an entry at all, not what its count is.
    if (c->number_ > 0 && entries.count(c->number_) != 0) found = true;
  });
  return found || (number_ > 0 && entries.count(number_) != 0);
}

void CGUIComponent::UpdateCursorLinkLevel(int32_t elapsed, bool skipScaled) {
  CGUIComponent* linked = Find(model_.onCursorShowLink);
  if (linked == nullptr) {
    // Without a linked component the level is 1, so the alpha that UpdateTree multiplies by it
    // stays unchanged.
    model_.cursorLinkLevel = 1.0f;
    return;
  }
  // The level moves by the share of the fade time that has passed: a quarter of kOnCursorFadeTime
  // adds 0.25 while the cursor is on the linked component and takes off 0.25 otherwise. The clamp
  // stops 0.9 at 1 instead of 1.15.
  float step = float(elapsed);
  if (skipScaled) step *= float(model_.skipRate);
  step /= float(kOnCursorFadeTime);
  const bool on = linked->view_ != nullptr && linked->view_->IsCursorOn();
  float level = model_.cursorLinkLevel + (on ? step : -step);
  model_.cursorLinkLevel = std::clamp(level, 0.0f, 1.0f);
}

// ---- focus ----

CGUIComponent* CGUIComponent::FindControllerOwner() {
  // Starts with the component itself, so one that has a controller is its own answer; otherwise
  // the nearest ancestor with one is returned.
  CGUIComponent* at = this;
  for (int32_t step = 0; at != nullptr && step < kMaxParentSteps; ++step) {
    if (at->controller_ != nullptr) return at;
    at = at->Find(at->model_.parentNumber);
  }
  return nullptr;
}

void CGUIComponent::ReleaseFocus() {
  // Does nothing without the focus, or when no controller owner stands above the component.
  if (view_ == nullptr || !view_->HasFocus() || FindControllerOwner() == nullptr) return;
  // The flags are cleared first, so observers told of the unselect already find the focus gone;
  // the view's own handler runs after them.
  ResetView();
  subject.NotifyUnselect(this);
  view_->OnFocusLost();
}

// Only clears the focus flags of this component and its descendants. Nobody is notified, which is
// left to the caller.
void CGUIComponent::ResetView() {
  if (view_ != nullptr) view_->SetFocus(false);
  ForEachDescendant([](CGUIComponent* c) {
    if (c->view_ != nullptr) c->view_->SetFocus(false);
  });
}

CGUIComponent* CGUIComponent::FindFocusedInTree() {
  if (view_ != nullptr && view_->HasFocus()) return this;
  CGUIComponent* focused = nullptr;
  ForEachDescendant([&](CGUIComponent* c) {
    // The walk cannot be stopped early, so the null test is what keeps the first focused
    // descendant instead of the last.
    if (focused == nullptr && c->view_ != nullptr && c->view_->HasFocus()) focused = c;
  });
  return focused;
}

int32_t CGUIComponent::GetDisplayState() {
  // Beneath a parent that shows a part, the child follows the parent's state; beneath a control or
  // without a parent it uses its own. With no view at all the answer is state 1.
  CGUIComponent* parent = Find(model_.parentNumber);
  if (parent != nullptr && parent->view_ != nullptr &&
      parent->view_->GetComponentType(1) >= kViewParts) {
    return parent->view_->GetState();
  }
  return view_ != nullptr ? view_->GetState() : 1;
}

// ---- motions ----

void CGUIComponent::AddAlphaMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                                   const std::string& curve) {
  model_.AddAlphaMotion(from, to, begin, end, curve);
}

void CGUIComponent::AddNumeralMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                                     const std::string& curve) {
  model_.AddNumeralMotion(from, to, begin, end, curve);
}

bool CGUIComponent::AddCGMotion(const std::string& format, int32_t first, int32_t count,
                                int32_t begin, int32_t end, const std::string& curve) {
  // The motion goes into the model before the names are checked and stays there when the result is
  // false. The result only says whether the CGs exist; a count of 0 or less gives true.
  model_.AddCGMotion(format, first, count, begin, end, curve);
  // The count comes from scripts. Names that differ per index run out at the first missing CG;
  // a format that ignores the index gives one name, checked once.
  std::string previous;
  for (int64_t i = 0; i < int64_t(count); ++i) {
    // Computed in 64 bits, because first plus i may pass INT32_MAX; the loop ends there instead of
    // wrapping to negative indexes.
    const int64_t index = int64_t(first) + i;
    if (index > INT32_MAX) break;
    std::string name = FormatNameWithInt(format, int32_t(index));
    if (i > 0 && name == previous) break;
    if (!cgmanager::ExistCG(name.c_str())) return false;
    previous = std::move(name);
  }
  return true;
}

void CGUIComponent::FinishMotion() {
  // Passes the whole end time as the elapsed time, without skip scaling, so the last values reach
  // the sprites through the normal path.
  UpdateMotion(model_.motionEndTime, false);
}

void CGUIComponent::UpdateMotion(int32_t elapsed, bool skipScaled) {
  // The model moves first, because motionTime is read below to look up the values for the sprites.
  model_.UpdateMotion(elapsed, skipScaled);
  CGUIModelMotions* lists = model_.FindMotions();
  if (lists == nullptr) return;
  const bool cgFrames = !lists->cgFrameList.Empty();
  // A gauge needs both lists; a numerator without a denominator leaves the sprite alone.
  const bool hGauge = !lists->hGaugeNumeratorList.Empty() && !lists->hGaugeDenominatorList.Empty();
  const bool vGauge = !lists->vGaugeNumeratorList.Empty() && !lists->vGaugeDenominatorList.Empty();
  const bool numeral = !lists->numeralList.Empty();
  // Must return before GetPartsView, which would replace a control's view even though there is
  // nothing to show in a sprite.
  if (!cgFrames && !hGauge && !vGauge && !numeral) return;
  CGUIPartsView* view = GetPartsView();
  if (view == nullptr) return;
  const int32_t state = view->GetState();
  // Only the sprite of the current state is driven, and the state is checked because it serves as
  // an index below.
  if (!IsComponentState(state)) return;
  CLLParts* parts = view->GetParts();
  const int32_t t = model_.motionTime;
  std::string name;
  if (model_.GetMotionCGName(name)) {
    if (CCGSprite* cg = parts->GetSpriteAs<CCGSprite>(uint32_t(state))) cg->SetCG(name, 0);
  }
  auto applyGauge = [&](CGaugeSprite* gauge, CMotionDataList<float>& numerator,
                        CMotionDataList<float>& denominator) {
    if (gauge == nullptr) return;
    const float n = numerator.GetFloat(t);
    const float d = denominator.GetFloat(t);
    // Sets the rate only when one of the values differs, so a gauge at rest is not touched each
    // frame.
    if (n != gauge->GetNumerator() || d != gauge->GetDenominator()) gauge->SetRate(n, d);
  };
  if (hGauge) {
    applyGauge(parts->GetSpriteAs<CHGaugeSprite>(uint32_t(state)), lists->hGaugeNumeratorList,
               lists->hGaugeDenominatorList);
  }
  if (vGauge) {
    applyGauge(parts->GetSpriteAs<CVGaugeSprite>(uint32_t(state)), lists->vGaugeNumeratorList,
               lists->vGaugeDenominatorList);
  }
  if (numeral) {
    if (CNumeralSprite* sprite = parts->GetSpriteAs<CNumeralSprite>(uint32_t(state))) {
      sprite->SetNumber(lists->numeralList.GetInt(t));
    }
  }
}

// ---- collections ----

template <class F>
void CGUIComponent::ForEachDescendant(F&& f) {
  // Pre-order; the child lists are copied per level so that f may change them.
  struct Walker {
    F& f;
    uint64_t walk;
    void Walk(CGUIComponent* at, int32_t depth) {
      // The start has depth 0, and components at kMaxTreeDepth are still visited although their
      // children are not.
      if (depth >= kMaxTreeDepth) return;
      const std::vector<int32_t> children = at->model_.children;
      for (int32_t number : children) {
        CGUIComponent* child = at->Find(number);
        // Skips numbers that no longer lead to a component, and components this walk has already
        // reached, such as a number listed twice.
        if (child == nullptr || child->walkMark_ == walk) continue;
        // Marked before f and before going deeper, so a child list that leads back here finds the
        // mark and stops.
        child->walkMark_ = walk;
        f(child);
        Walk(child, depth + 1);
      }
    }
  };
  const uint64_t walk = ++g_lastWalk;
  // The start is marked as well: a loop in the lists never hands it to f as its own descendant.
  walkMark_ = walk;
  Walker{f, walk}.Walk(this, 0);
}

void CGUIComponent::CollectDescendantNumbers(std::vector<int32_t>& out) {
  // Parents come before their children, and the component's own number is left out.
  ForEachDescendant([&](CGUIComponent* c) { out.push_back(c->number_); });
}

void CGUIComponent::CollectDescendantModelValues(std::vector<int32_t>& out) {
  // Walks in the same order as CollectDescendantNumbers, so on an unchanged tree the entries of
  // both lists match by position.
  ForEachDescendant([&](CGUIComponent* c) { out.push_back(c->model_.partsValue); });
}

void CGUIComponent::CollectZSortData(std::vector<CZSortData*>& out) {
  // The component's own data is refreshed but not added; out receives the descendants alone. The
  // pointers belong to their components and are good only while those exist.
  zsort_->Update();
  ForEachDescendant([&](CGUIComponent* c) {
    c->zsort_->Update();
    out.push_back(c->zsort_.get());
  });
}

void CGUIComponent::CollectSpriteNumbers(std::vector<int32_t>& out, int32_t state) {
  if (view_ == nullptr) return;
  auto add = [&](CLLParts* parts, int32_t s) {
    const int32_t number = parts->GetSprite(uint32_t(s))->GetSurfaceNumber();
    // A negative number stands for a sprite without a surface and is left out, so the result may
    // be shorter than the number of sprites.
    if (number >= 0) out.push_back(number);
  };
  // For a part view only the requested state is collected. For a control the state argument is
  // ignored, and states 1 to 3 of each inner part are taken.
  if (view_->GetViewKind() == kViewParts) {
    if (IsComponentState(state)) add(static_cast<CGUIPartsView*>(view_.get())->GetParts(), state);
    return;
  }
  std::vector<CPartsController*> controllers;
  view_->CollectPartsControllers(controllers);
  for (CPartsController* controller : controllers) {
    IGUIPartsView* owner = controller != nullptr ? controller->GetOwner() : nullptr;
    CLLParts* parts = owner != nullptr ? owner->GetParts() : nullptr;
    if (parts == nullptr) continue;
    for (int32_t s = 1; s <= 3; ++s) add(parts, s);
  }
}

int32_t CGUIComponent::GetChildIndex(int32_t number) const {
  const auto& children = model_.children;
  const auto found = std::find(children.begin(), children.end(), number);
  // Gives the first position if a number is listed more than once, and -1 if it is absent.
  return found == children.end() ? -1 : int32_t(found - children.begin());
}

// ---- per frame ----

void CGUIComponent::UpdateTree(int32_t elapsed, bool skipScaled, const CPartsProjection& parent) {
  // Runs depth first: a component computes its projection from its parent's, updates its view with
  // it, and then hands it to its children. A parent must therefore be finished before its children
  // start.
  struct Walker {
    static void Run(CGUIComponent* c, int32_t elapsed, bool skip, const CPartsProjection& parent,
                    int32_t depth, uint64_t walk) {
      c->walkMark_ = walk;
      // Comes before the alpha below, which uses the level, so the fade shows in the same frame.
      c->UpdateCursorLinkLevel(elapsed, skip);
      CGUIComponent* clipper =
          c->model_.alphaClipper != 0 ? c->Find(c->model_.alphaClipper) : nullptr;
      // The projection holds a reference on its clipper: a part never clips itself, or it
      // would keep itself alive.
      if (clipper == c) clipper = nullptr;
      const CGUIModel& m = c->model_;
      PartValues values;
      // All three conditions must hold: the part's own flag, a shown message window if it is
      // linked to one, and a checked box if it is linked to one.
      values.show = m.show != 0 && (m.messageWindowShowLink == 0 || parent.messageWindowShown) &&
                    c->IsCheckBoxLinkOn();
      // An alpha of 200 with a scroll factor of 0.5 and a cursor level of 0.5 gives 200 * 0.25 =
      // 50.
      values.alpha = SaturateToInt(
          float(m.alpha) * (c->GetScrollAlphaFactor(m.scrollAlphaLink) * m.cursorLinkLevel));
      // The layout offset is added on top of the model's position and never written back to it.
      values.posX = c->GetEffectiveX() + c->layoutOffsetX_;
      values.posY = c->GetEffectiveY() + c->layoutOffsetY_;
      values.originPosMode = m.originMode;
      values.addR = m.addColor[0];
      values.addG = m.addColor[1];
      values.addB = m.addColor[2];
      values.mulR = m.mulColor[0];
      values.mulG = m.mulColor[1];
      values.mulB = m.mulColor[2];
      values.drawFilter = m.drawFilter;
      values.textureFiltering = m.textureFiltering;
      values.magX = m.magX;
      values.magY = m.magY;
      values.rotX = m.rotX;
      values.rotY = m.rotY;
      values.rotZ = m.rotZ;
      values.alphaClipper = clipper;
      // In place: the projection keeps its storage from frame to frame.
      c->projection_.Assign(parent);
      // Must follow Assign, which fills the projection with the parent's values; this step then
      // adds the part's own.
      c->projection_.ApplyPart(values);
      // A clipper inherited from an ancestor can be the part itself (its own child clips the
      // parent) or the control whose view holds it: counted, it would keep itself alive.
      if (IsSelfOrOwner(c, c->projection_.GetAlphaClipper())) {
        c->projection_.HoldClipperWithoutCount();
      }
      if (c->view_ != nullptr) c->view_->Update(elapsed, skip, c->projection_);
      if (depth + 1 >= kMaxTreeDepth) return;
      // By index: an update may change the list, and a copy per part would cost a frame dear.
      for (size_t i = 0; i < m.children.size(); ++i) {
        // The size and the entry are read afresh on each pass, so a list that shrinks during an
        // update is not read past its end.
        CGUIComponent* child = c->Find(m.children[i]);
        // A component listed under two parents is updated once, by the parent reached first; this
        // also ends loops.
        if (child != nullptr && child->walkMark_ != walk) {
          Run(child, elapsed, skip, c->projection_, depth + 1, walk);
        }
      }
    }
  };
  Walker::Run(this, elapsed, skipScaled, parent, 0, ++g_lastWalk);
}

// ---- record, tree, dump ----

bool CGUIComponent::Save(fileimage::CFileImageMaker& writer) {
  // The order is model, view kind, view record, and Load reads it back the same way. A false
  // result may leave part of the record in the writer.
  if (!model_.Save(writer) || view_ == nullptr) return false;
  writer.WriteInt(view_->GetViewKind());
  return view_->Save(writer);
}

bool CGUIComponent::Load(int32_t version, fileimage::CFileImageAnalyser& reader, bool keepRelations,
                         bool viewAsMade) {
  // A view as made is what a new one of its kind would be; another kind replaces it below.
  if (!viewAsMade) ReplaceView(nullptr);
  // Kept aside because loading the model replaces it; with keepRelations it is put back below.
  const int32_t parent = model_.parentNumber;
  // Starts out of range, so a kind that was never read cannot pass for a real one. The range test
  // guards the choice of view against a damaged record.
  int32_t kind = -1;
  bool ok =
      model_.Load(version, reader) && reader.ReadInt(kind) && kind >= 0 && kind < kViewKindCount;
  CGUIView* view = ok ? GetViewOfKind(kind) : nullptr;
  IGUIViewLoader* loader = LoaderOf(view);
  ok = loader != nullptr && loader->LoadRecord(version, reader, keepRelations);
  // The component stays where it is in the tree: the parent from before the load returns, and the
  // child numbers from the record are dropped.
  if (ok && keepRelations) {
    model_.parentNumber = parent;
    model_.children.clear();
  }
  // A failed load ends with an empty part view, so the component is not left without one. The
  // model keeps whatever had been read by then.
  if (!ok) InstallFreshPartsView();
  return ok;
}

bool CGUIComponent::LoadFromTree(int32_t partsVersion, IEXTreeReader* node,
                                 const NameToNumber& nameToNumber) {
  // Unlike Load, this always starts without a view, so nothing of the earlier one carries over.
  ReplaceView(nullptr);
  // An empty nameToNumber is refused before the model is touched, since links in the tree are
  // given by name.
  bool ok = static_cast<bool>(nameToNumber) && model_.LoadFromTree(0, node, nameToNumber);
  if (ok) {
    const common::CEXTreeReader tree(node);
    const common::CEXTreeReader detail(tree.GetSubTree(ENGINE_TEXT("種類別情報")));
    const int32_t kind = detail.GetInt(ENGINE_TEXT("パーツタイプ"));
    // The kind is checked before a view is made; any other value leaves the loader null and ends
    // in the fresh part view below.
    CGUIView* view = kind >= 0 && kind < kViewKindCount ? GetViewOfKind(kind) : nullptr;
    IGUIViewLoader* loader = LoaderOf(view);
    ok = loader != nullptr && loader->LoadTree(partsVersion, detail.Get(), nameToNumber);
  }
  if (!ok) InstallFreshPartsView();
  return ok;
}

bool CGUIComponent::DumpText(const std::string& indent, std::string& out,
                             const NumberToName& numberToName) {
  // Refuses before anything is appended, so out is unchanged when the name lookup or the view is
  // missing.
  if (!numberToName || view_ == nullptr) return false;
  if (!model_.DumpText(indent, out, numberToName)) return false;
  // This heading and the key below it must stay the same as the texts LoadFromTree looks up.
  out += indent + ENGINE_TEXT("種類別情報") + "\r\n";
  out += indent + "*\t" + ENGINE_TEXT("パーツタイプ") +
         FormatToString(" = %d", view_->GetViewKind()) + "\r\n";
  // The view's lines go one level deeper, beside the kind, because LoadFromTree hands the loader
  // that same subtree.
  return view_->DumpText(indent + "*\t", out, numberToName);
}

}  // namespace partsengine
