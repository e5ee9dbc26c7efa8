// The multi-line text box's view (kind 7): five inner components in a component set, created
// in this order: the box (the background or frame), the text, the caret, the vertical and the
// horizontal scroll bar. The view owns the model and the editing engine; it lays the pieces out
// each frame, keeps the model's text equal to the edit buffer, reports a changed text with
// event 24, scrolls to keep the caret in sight, blinks the caret and highlights the selection
// while it has the focus, and takes typed text from the input-string service.
//
// Model changes rebuild the look at once, or once at the resume while the view is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "parts/gui/gui_control_view.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_multiline_text_edit.h"

namespace partsengine {

class CGUIPartsView;
class CGUIScrollbarView;

// Rectangle of the caret or of the text area, in the coordinates of the owning component.
struct MultiTextPoint {
  int32_t x = 0, y = 0;
};

struct MultiTextRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class CGUIMultiTextBoxView final
    : public CGUIControlView<CGUIMultiTextBoxModel, kViewMultiTextBox> {
 public:
  static constexpr int32_t kDefaultBarThickness = 16;

  CGUIMultiTextBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  int32_t GetWidth(int32_t) override { return model_.width; }
  int32_t GetHeight(int32_t) override { return model_.height; }
  // Gaining the focus restarts the blink and starts collecting typed text; losing it ends the
  // selection, the held modifiers and the collection.
  void OnFocusGained() override;
  void OnFocusLost() override;

  // The look rebuild from the whole model; deferred while held.
  void OnUpdate() override;

  // Key events of the inner components. Each passes the event on first; while the box has the
  // focus and the input method composes, only the release of shift still counts. Presses of the
  // left button on the scroll bars are theirs.
  void OnKeyDown(IEventSender* sender, int32_t key) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyRepeat(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;
  // Three lines per notch (forward scrolls up); sent on with the view as the sender.
  void OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) override;

  // ---- geometry (owner coordinates) ----
  MultiTextRect GetCaretRect() const;
  MultiTextRect GetTextArea() const;
  bool IsCaretVisible(int64_t blinkMs) const;
  // Where the input method's composition window goes for a caret at (x, y) on screen: kept
  // inside the box, left of the vertical bar and a caret height above the horizontal bar.
  MultiTextPoint ClampIMEPosition(int32_t x, int32_t y);
  // Moves the composition window to (x, y) on screen, kept inside the box as above.
  void SetIMEPosition(int32_t x, int32_t y);
  // Gives the composition font the line height and the face of the model's font type.
  void SetIMEFont();
  // The composition window's place of the last focused update.
  MultiTextPoint GetIMEPosition() const { return imePosition_; }
  // Moves the scroll positions by whole pixels so that the caret is inside the text area.
  void ScrollToCaret();

  CMultiLineTextEdit& edit() { return edit_; }
  CGUIComponent* box() const { return box_; }
  CGUIComponent* textPart() const { return text_; }
  CGUIComponent* caret() const { return caret_; }
  CGUIComponent* verticalBarPart() const { return vbar_; }
  CGUIComponent* horizontalBarPart() const { return hbar_; }
  CGUIScrollbarView* VerticalBar() const;
  CGUIScrollbarView* HorizontalBar() const;

 private:
  ~CGUIMultiTextBoxView() override = default;
  // The scroll bars keep their own focus: only the box, the text and the caret count.
  size_t FocusPieceCount() const override { return 3; }
  void UpdateLayout(const CPartsProjection& projection);
  // A text changed from outside (a script, a load) puts the caret at the start of it. Keys run
  // before the frame's layout, so they sync first, or they would edit the old text and write
  // it back over the new one.
  void SyncWithModel();
  void BuildLooks();
  void LayOutScrollBars();
  void PositionCaret();
  void UpdateSelectionHighlight();
  void TakeTypedText();
  bool OwnsTopController() const;
  bool IsFromScrollBar(IEventSender* sender) const;
  // The cursor relative to the text area's top-left corner (scrolling not applied).
  void MousePoint(int32_t& x, int32_t& y) const;
  void ReportTextChange();
  int32_t VerticalBarWidth() const;
  int32_t HorizontalBarHeight() const;
  // The end of a load made with the listener off: listens again, rebuilds twice and gives the
  // scroll bars the saved positions. Answers `loaded`.
  bool FinishLoad(bool loaded) override;

  CGUIComponent* box_ = nullptr;
  CGUIComponent* text_ = nullptr;
  CGUIComponent* caret_ = nullptr;
  CGUIComponent* vbar_ = nullptr;
  CGUIComponent* hbar_ = nullptr;
  CMultiLineTextEdit edit_{model_};
  std::string lastReported_;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  MultiTextPoint imePosition_;
};

}  // namespace partsengine
