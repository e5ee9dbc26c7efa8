// The multi-line text box's view; see the header.
#include "parts/gui/gui_multiline_text_box_view.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "host/input_string.h"
#include "host/window_interfaces.h"
#include "image/cg_manager.h"
#include "media/input/input_engine.h"
#include "parts/core/component_set.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "parts/gui/gui_text_box.h"
#include "parts/gui/gui_text_chars.h"

namespace partsengine {

namespace {

// The input-string service of the game window; null when the main system has none. Only its
// data is touched here: the confirmed text, the collection flag and the composing flag.
tarn::CInputString* MultiTextInputService() {
  // Looked up at each call, so no pointer is kept between frames. Every user in this namespace and
  // TakeTypedText tests the result for null.
  return mainsystem::QueryMain<tarn::CInputString>(IID_IInputString);
}

// True while the input method composes. The desktop's input methods hand no candidate lists
// to programs, so the composing flag is the whole answer here.
bool MultiTextIMEBusy() {
  const tarn::CInputString* input = MultiTextInputService();
  // Without the service nothing can be composing, so the key handlers carry on as usual.
  return input != nullptr && input->composing;
}

// Empties the confirmed text and switches the collection of typed characters on.
void BeginMultiTextInput() {
  if (tarn::CInputString* input = MultiTextInputService()) {
    // Emptied before collection starts, so characters confirmed for an earlier receiver do not
    // land in this box.
    input->text.clear();
    input->accepting = true;
  }
}

// Cancels a composition, switches the collection off and empties the confirmed text.
void EndMultiTextInput() {
  if (tarn::CInputString* input = MultiTextInputService()) {
    // The service is shared through the main system; composition and leftover text are dropped so
    // that the next receiver starts empty.
    input->composing = false;
    input->accepting = false;
    input->text.clear();
  }
}

CGUIPartsView* MultiTextPartsView(CGUIComponent* part) {
  return part != nullptr ? part->GetPartsView() : nullptr;
}

CLLParts* MultiTextParts(CGUIComponent* part) {
  // Null covers both a missing part and a part without a parts view, so callers need a single
  // test.
  CGUIPartsView* view = MultiTextPartsView(part);
  return view != nullptr ? view->GetParts() : nullptr;
}

void PlaceMultiTextPart(CGUIComponent* part, float x, float y) {
  if (part == nullptr) return;
  // Layout runs every frame; comparing first keeps SetPosition for actual moves.
  if (part->GetPositionX() != x || part->GetPositionY() != y) part->SetPosition(x, y);
}

int32_t MultiTextTrunc(double v) {
  // Converting NaN or an out-of-range floating value to an integer is undefined in C++, so NaN
  // becomes 0 and the rest is clamped before the cast. -2.7 gives -2, and 1e12 gives 2147483647.
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

int32_t ClampMultiTextInt(int64_t v) {
  // Callers compute in 64 bits and narrow here, so a sum past the 32-bit range stops at the limit
  // instead of wrapping: 2147483647 + 10 stays 2147483647.
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The scroll position of a bar; 0 without the bar.
int32_t MultiTextBarPosition(CGUIScrollbarView* bar) {
  return bar != nullptr ? bar->model().position : 0;
}

}  // namespace

CGUIMultiTextBoxView::CGUIMultiTextBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                                           CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  // A failed cast leaves the member null. The rest of the view tests these five pointers before
  // use, and new code has to do the same.
  box_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  text_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  caret_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  vbar_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  hbar_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  // Called for the effect on the part, with the result dropped; VerticalBar and HorizontalBar
  // later fetch the view through view() and cast it.
  if (vbar_ != nullptr) vbar_->GetVScrollbarView();
  if (hbar_ != nullptr) hbar_->GetHScrollbarView();
  Attach();
}

CGUIScrollbarView* CGUIMultiTextBoxView::VerticalBar() const {
  // Null when the part is missing or carries another kind of view. Callers then treat the bar as
  // having no thickness and position 0.
  return vbar_ != nullptr ? dynamic_cast<CGUIScrollbarView*>(vbar_->view()) : nullptr;
}

CGUIScrollbarView* CGUIMultiTextBoxView::HorizontalBar() const {
  return hbar_ != nullptr ? dynamic_cast<CGUIScrollbarView*>(hbar_->view()) : nullptr;
}

int32_t CGUIMultiTextBoxView::VerticalBarWidth() const {
  CGUIScrollbarView* bar = VerticalBar();
  // Without a bar the width is 0, which lets the text area reach as far as the right padding.
  return bar != nullptr ? bar->GetWidth(1) : 0;
}

int32_t CGUIMultiTextBoxView::HorizontalBarHeight() const {
  CGUIScrollbarView* bar = HorizontalBar();
  return bar != nullptr ? bar->GetHeight(1) : 0;
}

void CGUIMultiTextBoxView::OnUpdate() {
  // Rebuilds what depends on the model's values: the font of the text part, the box and caret
  // surfaces, and the bars' sizes and ranges. Part positions, the shown text and the highlight are
  // left to UpdateLayout. As the model's listener this also runs when the layout hands back an
  // edited text, which is how the bars learn the new extent.
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  if (CGUIPartsView* textView = MultiTextPartsView(text_)) {
    textView->SetTextProperty(model_.font, 1);
    if (CLLParts* parts = textView->GetParts()) {
      if (auto* sprite = parts->GetSpriteAs<CTextSprite>(1)) {
        sprite->SetShowLineBreaks(true);
        sprite->SetDashJoin(false);
      }
    }
  }
  BuildLooks();
  LayOutScrollBars();
  for (CGUIComponent* part : {box_, caret_, text_}) {
    CGUIPartsView* view = MultiTextPartsView(part);
    // Acts once per created view: the flag is cleared, so later rebuilds skip the part unless it
    // is created anew.
    if (view == nullptr || !view->IsNewlyCreated()) continue;
    view->ClearNewlyCreated();
    if (view->GetParts() != nullptr) view->GetParts()->SetChanged();
  }
  // Renewed on each rebuild, so the box part keeps accepting clicks whatever its model was set to
  // in between.
  if (box_ != nullptr && box_->model().clickable != 1) box_->model().clickable = 1;
}

void CGUIMultiTextBoxView::BuildLooks() {
  const int32_t w = model_.width, h = model_.height;
  // With no area nothing is built, the caret included, and the earlier surfaces stay as they were.
  if (w <= 0 || h <= 0) return;
  if (CLLParts* parts = MultiTextParts(box_)) {
    if (auto* sprite = parts->GetSpriteAs<CConstructionSprite>(1)) {
      // The construction steps are a list that Build carries out; without clearing it, each
      // rebuild would add its steps to the old ones.
      sprite->GetProcessList().Clear();
      // No background CG means the drawn look. The fill goes first because it would cover the
      // frame, then two nested rectangles form a frame two pixels thick: in a 256 by 256 box the
      // inner one starts at (1, 1) and measures 254 by 254.
      if (model_.backgroundCGName.empty()) {
        const MultiTextBoxColor& fill =
            model_.readOnly ? model_.readOnlyBackgroundColor : model_.backgroundColor;
        const MultiTextBoxColor& frame = model_.frameColor;
        sprite->AddCreateSurface(w, h);
        sprite->AddFill(w, h, fill.r, fill.g, fill.b);
        sprite->AddDrawRect(1, 1, w - 2, h - 2, frame.r, frame.g, frame.b);
        sprite->AddDrawRect(0, 0, w, h, frame.r, frame.g, frame.b);
      } else {
        const char* name = model_.backgroundCGName.c_str();
        const int32_t cw = cgmanager::GetCGWidth(name);
        const int32_t ch = cgmanager::GetCGHeight(name);
        // The surface takes the larger of box and CG on each axis: a 200 by 100 box with a 256 by
        // 80 CG gets 256 by 100. A CG that reports no size is not copied, and the surface keeps
        // the box's size.
        sprite->AddCreateSurface(std::max(w, cw), std::max(h, ch));
        if (cw > 0 && ch > 0) sprite->AddCopyCG(model_.backgroundCGName, cw, ch, cw, ch);
      }
      sprite->Build();
    }
  }
  if (CLLParts* parts = MultiTextParts(caret_)) {
    if (auto* sprite = parts->GetSpriteAs<CConstructionSprite>(1)) {
      const int32_t lineHeight = edit_.GetLineHeight();
      sprite->GetProcessList().Clear();
      // One pixel wide, matching the width GetCaretRect gives, and a full line high. PositionCaret
      // later shortens the shown part without rebuilding this surface.
      sprite->AddCreateSurface(1, lineHeight);
      sprite->AddFillWithAlpha(1, lineHeight, 0, 0, 0, 255);
      sprite->Build();
    }
  }
}

void CGUIMultiTextBoxView::LayOutScrollBars() {
  // Measured with the same width function that GetCaretRect uses, so the scroll range and the
  // caret position agree on where the text ends.
  const TextBlockSize extent =
      MeasureTextBlock(model_.font, model_.text, edit_.GetCharWidthFunction());
  CGUIScrollbarView* vertical = VerticalBar();
  CGUIScrollbarView* horizontal = HorizontalBar();
  if (vertical != nullptr) vertical->model().SetCGName(model_.verticalBarCGName);
  if (horizontal != nullptr) horizontal->model().SetCGName(model_.horizontalBarCGName);
  const std::string& track = ENGINE_TEXT("／背景");
  // A bar is as thick as its track CG: the width counts for the vertical bar, the height for the
  // horizontal one. Without a usable CG the default thickness applies.
  int32_t vThick = cgmanager::GetCGWidth((model_.verticalBarCGName + track).c_str());
  int32_t hThick = cgmanager::GetCGHeight((model_.horizontalBarCGName + track).c_str());
  if (vThick <= 0) vThick = kDefaultBarThickness;
  if (hThick <= 0) hThick = kDefaultBarThickness;
  const int64_t w = model_.width, h = model_.height;
  if (vertical != nullptr) {
    CGUIScrollbarModel& m = vertical->model();
    // Each bar is shortened by the other's thickness, which leaves the corner free. With height
    // 256, bars 16 thick and padding 3, the vertical bar is 240 long and displays 256 - 3 - 3 - 16
    // = 234 pixels of the text.
    m.SetSize(ClampMultiTextInt(h - hThick), vThick);
    m.SetPrevButtonSize(vThick);
    m.SetNextButtonSize(vThick);
    m.SetTotal(ClampMultiTextInt(extent.height));
    m.SetDisplay(ClampMultiTextInt(h - model_.paddingTop - model_.paddingBottom - hThick));
  }
  if (horizontal != nullptr) {
    CGUIScrollbarModel& m = horizontal->model();
    // The length comes first for this bar too, so the width goes where the vertical bar passes its
    // height.
    m.SetSize(ClampMultiTextInt(w - vThick), hThick);
    m.SetPrevButtonSize(hThick);
    m.SetNextButtonSize(hThick);
    m.SetTotal(ClampMultiTextInt(extent.width));
    m.SetDisplay(ClampMultiTextInt(w - model_.paddingLeft - model_.paddingRight - vThick));
  }
}

bool CGUIMultiTextBoxView::FinishLoad(bool loaded) {
  // The rebuilds give the bars their totals and display sizes before the saved positions go in.
  // The positions must reach the bars here, because a shown layout copies the bars' positions back
  // into the model and would overwrite the loaded ones. The load result is passed on unchanged,
  // and a failed load still gets its looks built.
  model_.SetListener(this);
  OnUpdate();
  OnUpdate();
  // The scroll bars take the saved positions; the caret goes to the start at the next layout.
  if (CGUIScrollbarView* bar = VerticalBar()) bar->model().SetValue(model_.scrollPosition[0]);
  if (CGUIScrollbarView* bar = HorizontalBar()) bar->model().SetValue(model_.scrollPosition[1]);
  return loaded;
}

void CGUIMultiTextBoxView::OnFocusGained() {
  // The blink starts over and text collection begins empty, so nothing typed before the focus
  // arrived is inserted.
  edit_.ResetBlink();
  BeginMultiTextInput();
}

void CGUIMultiTextBoxView::OnFocusLost() {
  // The edit state learns of the loss first, then the shared input service is switched off so that
  // it stops gathering characters for this box.
  edit_.OnFocusLost();
  EndMultiTextInput();
}

bool CGUIMultiTextBoxView::OwnsTopController() const {
  // Focus alone is not enough: the caret, typed text and input method position are handled when
  // this holds as well. A missing component, owner, engine or top controller counts as no.
  if (component_ == nullptr) return false;
  CGUIComponent* owner = component_->FindControllerOwner();
  CGUIEngine* engine = CGUIEngine::Get();
  if (owner == nullptr || engine == nullptr) return false;
  // The controller itself is compared, not its number: the sub scene hands out the same
  // numbers as the main scene, so a box of the sub scene would otherwise pass.
  CGUIControllerStack& stack = engine->GetMainScene().controllers();
  const CGUIController* top = stack.FindController(stack.GetTopController());
  return top != nullptr && top->owner() == owner;
}

MultiTextRect CGUIMultiTextBoxView::GetCaretRect() const {
  // The caret lies at origin + padding - scroll position + its offset in the text, in the
  // component's own coordinates and not clipped. With origin 0, padding 3, scroll 40 and offset
  // 100 the left edge is 63 and the right edge 64.
  const CaretOffset offset =
      MeasureCaret(model_.font, edit_.GetTextBeforeCaret(), edit_.GetCharWidthFunction());
  const int64_t vpos = MultiTextBarPosition(VerticalBar());
  const int64_t hpos = MultiTextBarPosition(HorizontalBar());
  MultiTextRect r;
  r.left = float(int64_t(model_.paddingLeft) - hpos + offset.x + originX_);
  r.top = float(int64_t(model_.paddingTop) - vpos + offset.y + originY_);
  r.right = r.left + 1.0f;
  r.bottom = r.top + float(edit_.GetLineHeight());
  return r;
}

MultiTextRect CGUIMultiTextBoxView::GetTextArea() const {
  MultiTextRect r;
  // The box part already stands at the origin offset, so this area and GetCaretRect share one
  // coordinate system; it relies on UpdateLayout having placed the box. A width of 256 with
  // padding 3 and a 16 pixel bar gives 3 to 237.
  const float bx = box_ != nullptr ? box_->GetPositionX() : 0.0f;
  const float by = box_ != nullptr ? box_->GetPositionY() : 0.0f;
  r.left = bx + float(model_.paddingLeft);
  r.top = by + float(model_.paddingTop);
  r.right = r.left + float(int64_t(model_.width) - model_.paddingLeft - model_.paddingRight -
                           VerticalBarWidth());
  r.bottom = r.top + float(int64_t(model_.height) - model_.paddingTop - model_.paddingBottom -
                           HorizontalBarHeight());
  return r;
}

bool CGUIMultiTextBoxView::IsCaretVisible(int64_t blinkMs) const {
  const MultiTextRect caret = GetCaretRect();
  // Sideways, a caret that just touches an edge still counts as inside, so one at the end of a
  // full line stays visible. Vertically, touching is not enough, since no row of the caret would
  // lie in the area.
  const MultiTextRect area = GetTextArea();
  if (caret.left > area.right || area.left > caret.right || caret.top >= area.bottom ||
      area.top >= caret.bottom)
    return false;
  // A cycle lasts 1000 ms, with the first half shown: 499 is visible, 500 is hidden and 1000 is
  // visible again.
  return blinkMs % 1000 < 500;
}

void CGUIMultiTextBoxView::ScrollToCaret() {
  CGUIScrollbarView* vertical = VerticalBar();
  CGUIScrollbarView* horizontal = HorizontalBar();
  // Both bars are needed, since either axis may have to move.
  if (edit_.GetLineHeight() < 2 || vertical == nullptr || horizontal == nullptr) return;
  const MultiTextRect caret = GetCaretRect();
  const MultiTextRect area = GetTextArea();
  CGUIScrollbarModel& h = horizontal->model();
  CGUIScrollbarModel& v = vertical->model();
  // Moves by just the distance the caret sticks out. With the area starting at 3 and the caret at
  // -17, the position drops by 20. If the area is too narrow for both edges, the left one wins.
  if (area.left > caret.left) {
    h.SetValue(ClampMultiTextInt(int64_t(h.position) - MultiTextTrunc(area.left - caret.left)));
  } else if (caret.right > area.right) {
    h.SetValue(ClampMultiTextInt(int64_t(h.position) + MultiTextTrunc(caret.right - area.right)));
  }
  // The vertical axis is handled independently in the same way, with the top edge winning for a
  // line taller than the area.
  if (area.top > caret.top) {
    v.SetValue(ClampMultiTextInt(int64_t(v.position) - MultiTextTrunc(area.top - caret.top)));
  } else if (caret.bottom > area.bottom) {
    v.SetValue(ClampMultiTextInt(int64_t(v.position) + MultiTextTrunc(caret.bottom - area.bottom)));
  }
}

void CGUIMultiTextBoxView::PositionCaret() {
  if (caret_ == nullptr) return;
  const MultiTextRect caret = GetCaretRect();
  const MultiTextRect area = GetTextArea();
  const float lineHeight = float(edit_.GetLineHeight());
  // The parts of the caret above and below the area are cut off. With an area from 3 to 237 and a
  // line height of 20, a caret at -5 loses 8 rows, is placed at 3 and shows 12.
  const float clipTop = std::max(area.top - caret.top, 0.0f);
  const float clipBottom = std::max(caret.top + lineHeight - area.bottom, 0.0f);
  PlaceMultiTextPart(caret_, caret.left, caret.top + clipTop);
  CLLParts* parts = MultiTextParts(caret_);
  if (parts == nullptr) return;
  auto* sprite = parts->GetSpriteAs<CConstructionSprite>(1);
  const int32_t shown = edit_.GetLineHeight() - MultiTextTrunc(double(clipTop) + clipBottom);
  // Rows are taken from the top of the surface whichever end is cut, which works because the caret
  // has one colour. A negative count, as for a caret well outside, leaves the surface area alone;
  // IsCaretVisible keeps such a caret hidden.
  if (sprite != nullptr && shown >= 0) sprite->SetSurfaceArea(0, 0, 1, shown);
}

void CGUIMultiTextBoxView::UpdateSelectionHighlight() {
  CLLParts* parts = MultiTextParts(text_);
  auto* sprite = parts != nullptr ? parts->GetSpriteAs<CTextSprite>(1) : nullptr;
  if (sprite == nullptr) return;
  const int32_t anchor = edit_.GetAnchor();
  // An anchor of -1 means no selection. A box without focus shows none either, though its anchor
  // is left untouched.
  if (anchor == -1 || !HasFocus()) {
    sprite->ClearHighlights();
    return;
  }
  const int32_t caret = edit_.GetCaretIndex();
  // The caret index of the last highlight is remembered, so a caret that has not moved skips the
  // work.
  if (caret == edit_.GetLastHighlightCaret()) return;
  // An anchor left beyond a text shortened from outside highlights only up to the text's end.
  const int32_t count = CountChars(edit_.GetFullText());
  const int32_t lo = std::min(std::min(anchor, caret), count);
  const int32_t hi = std::min(std::max(anchor, caret), count);
  // With anchor 7, caret 2 and a text of 5 characters, the range runs from 2 to 5 and 3 characters
  // are marked. Equal ends mean nothing is selected.
  if (lo != hi) {
    const MultiTextBoxColor& c = model_.selectionColor;
    sprite->SetHighlight(lo, hi - lo, c.r, c.g, c.b);
  } else {
    sprite->ClearHighlights();
  }
  edit_.SetLastHighlightCaret(caret);
}

void CGUIMultiTextBoxView::TakeTypedText() {
  tarn::CInputString* input = MultiTextInputService();
  if (input == nullptr) return;
  if (!model_.readOnly && !input->text.empty()) edit_.InsertText(input->text);
  // Emptied for a read-only box as well, so that characters typed meanwhile do not appear once the
  // box becomes writable.
  input->text.clear();
}

void CGUIMultiTextBoxView::ReportTextChange() {
  const std::string full = edit_.GetFullText();
  if (full == lastReported_) return;
  // Stored before the notification, so a receiver that leads back here does not get the same text
  // reported twice.
  lastReported_ = full;
  subject.NotifyTextChange(this);
}

void CGUIMultiTextBoxView::SyncWithModel() {
  // The model wins here: a text set from outside replaces the edited one before the next key or
  // layout works on it. The opposite direction is taken at the end of UpdateLayout.
  if (edit_.GetFullText() != model_.text) edit_.ResetToText(model_.text);
}

void CGUIMultiTextBoxView::UpdateLayout(const CPartsProjection& projection) {
  // Hidden first on every pass; the focus branch below shows it again, so each other path leaves
  // it hidden.
  if (caret_ != nullptr) caret_->model().show = 0;
  // A hidden box skips placing and typing but still reports a text that changed.
  if (!projection.show) {
    ReportTextChange();
    return;
  }
  SyncWithModel();
  if (component_ != nullptr) {
    // The offset from the origin mode and box size has to be known first, as the part positions,
    // caret rectangle and mouse conversion all build on it.
    CGUIComponent::OriginOffset(component_->model().originMode, model_.width, model_.height,
                                originX_, originY_);
    const CGUIModel& owner = component_->model();
    // The parts are separate components, so the owner's drawing and input settings are copied down
    // to make them behave as one. Of the state sounds, those at indices 2 and 3 are handed on.
    for (CGUIComponent* part : {box_, text_, caret_, vbar_, hbar_}) {
      if (part == nullptr) continue;
      CGUIModel& mine = part->model();
      if (mine.mipmap != owner.mipmap) mine.mipmap = owner.mipmap;
      if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
      for (int32_t s = 2; s <= 3; ++s) {
        const std::string sound = component_->GetStateString(s);
        if (part->GetStateString(s) != sound) mine.SetStateString(s, sound);
      }
      if (mine.passCursor != owner.passCursor) mine.passCursor = owner.passCursor;
      if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
    }
  }
  const float ax = float(originX_), ay = float(originY_);
  PlaceMultiTextPart(box_, ax, ay);
  PlaceMultiTextPart(text_, ax + float(model_.paddingLeft), ay + float(model_.paddingTop));
  // The bar is set against the right edge: origin -128, width 256 and a 16 pixel bar give 112. The
  // horizontal bar is set against the bottom edge likewise.
  PlaceMultiTextPart(vbar_, float(int64_t(originX_) + model_.width - VerticalBarWidth()), ay);
  PlaceMultiTextPart(hbar_, ax, float(int64_t(originY_) + model_.height - HorizontalBarHeight()));
  if (HasFocus() && OwnsTopController()) {
    PositionCaret();
    if (caret_ != nullptr && IsCaretVisible(edit_.GetBlinkMs())) caret_->model().show = 1;
    SetIMEFont();
    // Typed text is taken before scrolling because inserting it can move the caret. The bar
    // positions are read further down, so the shown area already follows that scroll.
    TakeTypedText();
    if (edit_.TakeFollowCaret()) ScrollToCaret();
  }
  const std::string full = edit_.GetFullText();
  CLLParts* parts = MultiTextParts(text_);
  auto* sprite = parts != nullptr ? parts->GetSpriteAs<CTextSprite>(1) : nullptr;
  // Set when it differs, so an unchanged text costs a comparison. The highlight comes afterwards
  // because its indices refer to this text.
  if (sprite != nullptr && sprite->GetText() != full) sprite->SetText(full);
  UpdateSelectionHighlight();
  const int32_t vpos = MultiTextBarPosition(VerticalBar());
  const int32_t hpos = MultiTextBarPosition(HorizontalBar());
  if (sprite != nullptr) {
    const int64_t w =
        int64_t(model_.width) - model_.paddingLeft - model_.paddingRight - VerticalBarWidth();
    const int64_t h =
        int64_t(model_.height) - model_.paddingTop - model_.paddingBottom - HorizontalBarHeight();
    // Scrolling shifts the window into the text surface while the part itself stays put. The
    // window has the size of the text area, which keeps text out of the padding and from under the
    // bars.
    sprite->SetSurfaceArea(hpos, vpos, ClampMultiTextInt(w), ClampMultiTextInt(h));
  }
  // The edited text returns to the model, which notifies on a difference and so has the bars
  // remeasured. The positions below are stored directly, since a scroll needs no rebuild.
  model_.SetText(full);
  model_.scrollPosition[0] = vpos;
  model_.scrollPosition[1] = hpos;
  ReportTextChange();
}

void CGUIMultiTextBoxView::Update(int32_t elapsed, bool skipScaled,
                                  const CPartsProjection& projection) {
  // The time advances before the layout because the caret's visibility is decided there.
  edit_.AdvanceBlink(elapsed);
  UpdateLayout(projection);
  for (CGUIComponent* part : {box_, text_, caret_, vbar_, hbar_}) {
    // Runs after the layout, so the parts are projected from their new positions.
    if (part != nullptr) part->UpdateTree(elapsed, skipScaled, projection);
  }
  if (caret_ != nullptr && HasFocus() && OwnsTopController()) {
    // The projected origin of the caret is read after its tree update; earlier it would still be
    // that of the previous frame.
    SetIMEPosition(MultiTextTrunc(caret_->GetProjectedOriginX()),
                   MultiTextTrunc(caret_->GetProjectedOriginY()));
  }
  set_->UpdateMouse();
  SendFirstUpdateOnce();
}

MultiTextPoint CGUIMultiTextBoxView::ClampIMEPosition(int32_t x, int32_t y) {
  int64_t ox = originX_, oy = originY_;
  if (component_ != nullptr) {
    ox += MultiTextTrunc(component_->GetProjectedOriginX());
    oy += MultiTextTrunc(component_->GetProjectedOriginY());
  }
  CGUIPartsView* caretView = MultiTextPartsView(caret_);
  const int64_t caretHeight = caretView != nullptr ? caretView->GetHeight(1) : 0;
  // Limits are in projected coordinates. For a 256 pixel wide box at 100 with a 16 pixel bar, x
  // stays within 100 to 340. The lower limit is applied last, so it wins when the box is too
  // small.
  const int64_t px = std::max(ox, std::min<int64_t>(x, ox + model_.width - VerticalBarWidth()));
  const int64_t py =
      std::max(oy, std::min<int64_t>(y, oy + model_.height - caretHeight - HorizontalBarHeight()));
  return {ClampMultiTextInt(px), ClampMultiTextInt(py)};
}

void CGUIMultiTextBoxView::SetIMEPosition(int32_t x, int32_t y) {
  imePosition_ = ClampIMEPosition(x, y);
  SetIMECompositionPosition(imePosition_.x, imePosition_.y);
}

void CGUIMultiTextBoxView::SetIMEFont() {
  // The composition uses the line height and face of the box's font, so that text being composed
  // matches the text around it.
  SetIMECompositionFont(edit_.GetLineHeight(), TextBoxIMEFaceName(model_.font.type));
}

bool CGUIMultiTextBoxView::IsFromScrollBar(IEventSender* sender) const {
  if (sender == nullptr) return false;
  for (CGUIComponent* bar : {vbar_, hbar_}) {
    if (bar == nullptr) continue;
    // An event can name either the bar's component or its view as the sender, so both are
    // compared. Mouse keys from a bar are filtered with this; otherwise working the bar would also
    // act on the text.
    if (sender == static_cast<IEventSender*>(bar)) return true;
    if (bar->view() != nullptr && sender == dynamic_cast<IEventSender*>(bar->view())) return true;
  }
  return false;
}

void CGUIMultiTextBoxView::MousePoint(int32_t& x, int32_t& y) const {
  int32_t cx = 0, cy = 0;
  // If the position cannot be read, the point (0, 0) is used.
  if (!quade::GetMousePos(&cx, &cy)) cx = cy = 0;
  int64_t left = originX_, top = originY_;
  if (component_ != nullptr) {
    left += MultiTextTrunc(component_->GetProjectedOriginX());
    top += MultiTextTrunc(component_->GetProjectedOriginY());
  }
  // The result is relative to the padded text corner without the scroll positions, which the key
  // handlers pass separately. Cursor 150, projected origin 40, offset -10 and padding 3 give 117.
  x = ClampMultiTextInt(int64_t(cx) - left - model_.paddingLeft);
  y = ClampMultiTextInt(int64_t(cy) - top - model_.paddingTop);
}

void CGUIMultiTextBoxView::OnKeyDown(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyDown(sender, key);
  // While a composition runs in the focused box, keys belong to the input method; handling them
  // here as well would edit the text twice.
  if (HasFocus() && MultiTextIMEBusy()) return;
  SyncWithModel();
  if (key == kMultiTextKeyMouse && IsFromScrollBar(sender)) return;
  int32_t x = 0, y = 0;
  if (key == kMultiTextKeyMouse) MousePoint(x, y);
  const int32_t hpos = MultiTextBarPosition(HorizontalBar());
  const int32_t vpos = MultiTextBarPosition(VerticalBar());
  // The scroll positions go along so that the edit state can turn a visible point into a place in
  // the text. When it answers true, text collection starts afresh.
  if (edit_.OnKeyDown(key, x, y, hpos, vpos)) BeginMultiTextInput();
}

void CGUIMultiTextBoxView::OnKeyHeld(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyHeld(sender, key);
  // The same gates as for a key press apply: composition first, then the model's text, then the
  // bars.
  if (HasFocus() && MultiTextIMEBusy()) return;
  SyncWithModel();
  if (key == kMultiTextKeyMouse && IsFromScrollBar(sender)) return;
  int32_t x = 0, y = 0;
  if (key == kMultiTextKeyMouse) MousePoint(x, y);
  const int32_t hpos = MultiTextBarPosition(HorizontalBar());
  const int32_t vpos = MultiTextBarPosition(VerticalBar());
  edit_.OnKeyHeld(key, x, y, hpos, vpos);
}

void CGUIMultiTextBoxView::OnKeyRepeat(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyRepeat(sender, key);
  if (HasFocus() && MultiTextIMEBusy()) return;
  SyncWithModel();
  if (key == kMultiTextKeyMouse && IsFromScrollBar(sender)) return;
  // Repeats carry no mouse point. When the edit state answers true, the view scrolls at once
  // instead of waiting for the next layout.
  if (edit_.OnKeyRepeat(key)) ScrollToCaret();
}

void CGUIMultiTextBoxView::OnKeyUp(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyUp(sender, key);
  // The release of Shift gets through even during a composition, so the edit state still learns
  // that the key is up.
  if (HasFocus() && MultiTextIMEBusy() && key != kMultiTextKeyShift) return;
  SyncWithModel();
  if (key == kMultiTextKeyMouse && IsFromScrollBar(sender)) return;
  edit_.OnKeyUp(key);
}

void CGUIMultiTextBoxView::OnMouseWheel(IEventSender*, int32_t forward, int32_t backward) {
  if (CGUIScrollbarView* vertical = VerticalBar()) {
    CGUIScrollbarModel& m = vertical->model();
    // One wheel step moves three lines: with a line height of 20, one step backward adds 60 and
    // one forward subtracts 60. Equal counts cancel out.
    const int64_t step = int64_t(3) * edit_.GetLineHeight() * (int64_t(backward) - forward);
    m.SetValue(ClampMultiTextInt(int64_t(m.position) + step));
  }
  // Passed on to observers even when there is no vertical bar to move.
  subject.NotifyMouseWheel(forward, backward, this);
}

}  // namespace partsengine
