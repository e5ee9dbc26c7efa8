// The one-line text box (view kind 4): its model (size, font, read-only flag, text with its
// character limit, the four colours of the default look, CG name, character spacing and input
// state) and its view, which keeps the text split at the caret, blinks the caret, highlights the
// selection, scrolls the text sideways to keep the caret in sight, edits with the mouse and the
// editing keys, exchanges text with the clipboard and takes typed text from the game window's
// input-string service while it has the focus.
//
// Texts are engine bytes: a byte 0x81..0xFE and the byte after it are one character, any other
// byte is one, and a lead byte that ends the text is one character.
//
// Record (little-endian): the text box caption prefix (its limit the maximum character count), CG
// name (NUL-terminated), i32 character spacing, u8 input state (version 5 on).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "parts/core/events.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/gui_caption_model.h"
#include "parts/gui/gui_control_view.h"

namespace partsengine {

class CGUIPartsView;

class CGUITextBoxModel final : public CGUITextBoxCaptionModel {
 public:
  static constexpr int32_t kDefaultMaxLength = 2000;

  CGUITextBoxModel();

  // Setters store and tell the listener only when the value differs.
  // The text is cut to the maximum character count before it is compared and stored.
  void SetText(const std::string& text);
  // The background CG name.
  void SetExternalFont(const std::string& name);
  // Also cuts the text to the new limit (a limit below 1 empties it).
  void SetMaxLength(int32_t count);
  void SetBackgroundColor(TextBoxColor color) { SetColor(backgroundColor, color); }
  void SetReadOnlyBackgroundColor(TextBoxColor color) { SetColor(readOnlyBackgroundColor, color); }
  void SetFrameColor(TextBoxColor color) { SetColor(frameColor, color); }
  void SetSelectionColor(TextBoxColor color) { SetColor(selectionColor, color); }
  void SetCharSpace(int32_t space);

  void Save(fileimage::CFileImageMaker& writer) const;
  // The record above; false at the first short read, keeping what was read before it. Colours
  // are clamped to 0..255; before version 5 the input state keeps its value.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  // The definition keys; a missing key reads as 0 or empty. Always true.
  bool LoadFromTree(IEXTreeReader* node);
  // Seventeen lines "indent + label = value\r\n".
  void DumpText(const std::string& indent, std::string& out) const;

  // Inner margin, half on each side; fixed.
  int32_t margin = 6;
  int32_t maxLength = kDefaultMaxLength;
  std::string cgName;
  // Stored, saved and reported; the text is drawn and measured without it.
  int32_t charSpace = 0;
  // Whether the input method is opened when the box gains the focus.
  bool inputState = true;
};

// ---- the input-string service of the game window (nothing when the main system has none) ----

// Gives the composition font the size and face name (weight 0).
void SetIMECompositionFont(int32_t size, const std::string& faceName);
// The confirmed text typed so far; empty without the service.
std::string GetIMEResultText();
// True while the input method shows a candidate list or composes.
bool IsIMEBusy();
void OpenTextBoxIME();
void CloseTextBoxIME();
// Empties the confirmed text and switches the collection of typed characters on.
void BeginTextBoxInput();
// Switches the collection off and empties the confirmed text.
void EndTextBoxInput();
void ClearIMEResultText();
// Moves the composition window to a point of the view.
void SetIMECompositionPosition(int32_t x, int32_t y);

// Clipboard text made fit for one line: bytes 0x80 and above and printable ASCII stay, TAB and
// line feed become a space, every other control byte and DEL go.
std::string CleanTextBoxPaste(const std::string& text);

// The face name handed to the input method for a font type.
std::string TextBoxIMEFaceName(int32_t fontType);

class CGUITextBoxView final : public CGUIControlView<CGUITextBoxModel, kViewTextBox> {
 public:
  // Width of one character in a font; 0 when it cannot be measured.
  using CharWidthFunction =
      std::function<int32_t(const CCharSpriteProperty& font, const std::string& character)>;

  CGUITextBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  // The background's picture size (0 before the first build).
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;
  // The box shows no cursor-on state.
  int32_t GetState() override { return 1; }
  void OnFocusGained() override;
  void OnFocusLost() override;

  // Rebuilds the background and caret pictures from the model; deferred while held.
  void OnUpdate() override;

  void OnKeyDown(IEventSender* sender, int32_t key) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyRepeat(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;

  // ---- editing (character indexes) ----
  // Removes the characters between a and b (nothing when a = b or either is past the end), puts
  // the caret at the smaller one, writes the model's text and clears the selection.
  void DeleteRange(int32_t a, int32_t b);
  // Replaces the selection by the text, cut to what the character limit leaves room for.
  void InsertText(const std::string& text);
  // The text before the caret becomes the model's text and all of it is selected.
  void CommitInput();
  // Script operation: false closes, true opens the input method (on an empty box after emptying
  // the input text and switching the collection on); stores the input state without a notify.
  void SetInputState(bool state);

  const std::string& textBeforeCaret() const { return before_; }
  const std::string& textAfterCaret() const { return after_; }
  int32_t GetCaretIndex() const;
  // -1 without a selection.
  int32_t GetAnchor() const { return anchor_; }
  // Places caret and anchor (character indexes, kept inside the text; anchor -1: none).
  void SetCaretAndAnchor(int32_t caret, int32_t anchor);
  int32_t GetScroll() const { return scroll_; }
  int32_t GetBlinkTimer() const { return blink_; }
  // The font the text is drawn, measured and composed with.
  CCharSpriteProperty GetDrawingFont();
  // Width of a text in the drawing font, character by character.
  int32_t MeasureText(const std::string& text);
  // Replaces the character measurement (tests); null restores the text service's.
  void SetCharWidthFunction(CharWidthFunction fn);

  CGUIComponent* background() const { return background_; }
  CGUIComponent* textPart() const { return textPart_; }
  CGUIComponent* caret() const { return caret_; }

 private:
  ~CGUITextBoxView() override = default;
  CGUIPartsView* ViewOf(CGUIComponent* c) const;
  // The edit buffer follows the model when the text was changed from outside (caret at start).
  void SyncBufferWithModel();
  bool HasSelection() const;
  std::string SelectedText() const;
  void ClearSelection();
  void PlaceCaretAtPixel(int32_t x);
  int32_t CursorTextX();
  void ScrollToCaret(int32_t caretX);
  bool OwnsTopController();
  void TakeTypedText();
  void CopySelection();
  void Paste();
  int32_t CharWidth(const CCharSpriteProperty& font, const std::string& ch);

  CGUIComponent* background_ = nullptr;
  CGUIComponent* textPart_ = nullptr;
  CGUIComponent* caret_ = nullptr;
  bool shiftHeld_ = false;
  bool controlHeld_ = false;
  int32_t anchor_ = -1;
  int32_t highlightIndex_ = -1;
  int32_t blink_ = 0;
  std::string before_;
  std::string after_;
  std::string notified_;
  int32_t scroll_ = 0;
  bool enterDown_ = false;
  bool enterReleased_ = false;
  int32_t originX_ = 0;
  CharWidthFunction charWidth_;
  // Character widths of the drawing font, by the character's bytes.
  CCharSpriteProperty cachedFont_;
  std::unordered_map<uint32_t, int32_t> widthCache_;
};

}  // namespace partsengine
