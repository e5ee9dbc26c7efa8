// The editing engine of the multi-line text box: the text split at the caret, the selection
// anchor, the held modifier flags, the blink timer, and the operations that place and move the
// caret, delete, insert, copy, cut and paste, and answer the box's key events. Every change of
// the text ends in the model's SetText; the view (which owns this editor) draws the result and
// scrolls to the caret when asked.
//
// Character indexes count characters of the engine text (see gui_text_chars.h); the line moves
// Up and Down keep the caret's byte column, not its pixel position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "parts/gui/gui_button.h"

namespace partsengine {

class CGUIMultiTextBoxModel;

// Virtual-key codes the editor answers.
enum MultiTextKey : int32_t {
  kMultiTextKeyMouse = 1,
  kMultiTextKeyBackspace = 8,
  kMultiTextKeyEnter = 13,
  kMultiTextKeyShift = 16,
  kMultiTextKeyControl = 17,
  kMultiTextKeyEnd = 35,
  kMultiTextKeyHome = 36,
  kMultiTextKeyLeft = 37,
  kMultiTextKeyUp = 38,
  kMultiTextKeyRight = 39,
  kMultiTextKeyDown = 40,
  kMultiTextKeyDelete = 46,
  kMultiTextKeyA = 65,
  kMultiTextKeyC = 67,
  kMultiTextKeyV = 86,
  kMultiTextKeyX = 88,
};

// Clipboard forms: every line feed not already after a carriage return gets one before it.
std::string ToClipboardText(const std::string& text);
// From the clipboard: a tab becomes a blank, a line feed stays, other bytes below 0x20 (the
// carriage return among them) and 0x7F are dropped, every other byte stays.
std::string FromClipboardText(const std::string& text);

// Size of a text laid out in lines at the font's line height: (0, 0) for an empty text; else
// the widest line's summed character widths and one line height per line.
struct TextBlockSize {
  int64_t width = 0;
  int64_t height = 0;
};
TextBlockSize MeasureTextBlock(const CCharSpriteProperty& font, const std::string& text,
                               const CharWidthFunction& charWidth);

// The caret's offset inside the laid-out text before it: x over the last line, y one line
// height per line feed. A lead byte without its second byte ends the walk.
struct CaretOffset {
  int64_t x = 0;
  int64_t y = 0;
};
CaretOffset MeasureCaret(const CCharSpriteProperty& font, const std::string& textBeforeCaret,
                         const CharWidthFunction& charWidth);

class CMultiLineTextEdit {
 public:
  // The model is the one the view embeds; its text, read-only flag and limit are used.
  explicit CMultiLineTextEdit(CGUIMultiTextBoxModel& model);

  // The clipboard defaults to the parts core's clipboard helpers; tests may put their own.
  void SetClipboard(std::function<void(const std::string&)> copy,
                    std::function<std::string()> paste);
  // Widths of characters; defaults to the text service in the model's font.
  void SetCharWidthFunction(CharWidthFunction charWidth) { charWidth_ = std::move(charWidth); }
  const CharWidthFunction& GetCharWidthFunction() const { return charWidth_; }

  // ---- the edit buffer ----
  std::string GetFullText() const { return before_ + after_; }
  const std::string& GetTextBeforeCaret() const { return before_; }
  const std::string& GetTextAfterCaret() const { return after_; }
  int32_t GetCaretIndex() const;
  int32_t GetAnchor() const { return anchor_; }
  // Puts the whole text after the caret (the caret at the start), leaving the anchor.
  void ResetToText(const std::string& text);
  // Splits the text after `caret` characters (clamped to the text) and sets the anchor (-1: no
  // selection; kept as given otherwise).
  void SetState(const std::string& text, int32_t caret, int32_t anchor);
  void ClearSelection();

  // ---- editing (each ends in the model's SetText) ----
  // Deletes the characters between a and b (either order); nothing when they are equal, either
  // is negative or either is beyond the text. The selection always ends.
  void DeleteRange(int32_t a, int32_t b);
  // The characters between a and b; empty when equal or either is out of the text.
  std::string GetRangeText(int32_t a, int32_t b) const;
  // Replaces the selection, then inserts at the caret no more characters than the limit leaves.
  void InsertText(const std::string& text);
  void CopySelection();
  void CutSelection();
  void PasteText();

  // ---- caret moves (the full text stays the same) ----
  void MoveLeft();
  void MoveRight();
  void MoveToLineStart();
  void MoveToLineEnd();
  void MoveToTextStart();
  void MoveToTextEnd();
  void MoveCaretUp();
  void MoveCaretDown();
  // Places the caret at (x, y), pixels from the text area's top-left corner with the scroll
  // positions not yet applied.
  void PlaceCaretAt(int32_t x, int32_t y, int32_t horizontalScroll, int32_t verticalScroll);

  // ---- key events ----
  // Mouse press without shift: places the caret and starts a selection there. True when the
  // view must open the input method.
  bool OnKeyDown(int32_t key, int32_t x, int32_t y, int32_t horizontalScroll,
                 int32_t verticalScroll);
  void OnKeyHeld(int32_t key, int32_t x, int32_t y, int32_t horizontalScroll,
                 int32_t verticalScroll);
  // True when the view should scroll to the caret afterwards.
  bool OnKeyRepeat(int32_t key);
  void OnKeyUp(int32_t key);
  // The focus left the box: no selection, no modifiers held.
  void OnFocusLost();

  // ---- view state ----
  bool IsShiftHeld() const { return shiftHeld_; }
  bool IsControlHeld() const { return controlHeld_; }
  // Returns the follow-caret flag and clears it.
  bool TakeFollowCaret();
  bool GetFollowCaret() const { return followCaret_; }
  int64_t GetBlinkMs() const { return blinkMs_; }
  void AdvanceBlink(int64_t elapsedMs) { blinkMs_ += elapsedMs; }
  void ResetBlink() { blinkMs_ = 0; }
  int32_t GetLastHighlightCaret() const { return lastHighlightCaret_; }
  void SetLastHighlightCaret(int32_t index) { lastHighlightCaret_ = index; }
  int32_t GetLineHeight() const;

 private:
  void CommitText();

  CGUIMultiTextBoxModel& model_;
  std::string before_;
  std::string after_;
  int32_t anchor_ = -1;
  int32_t lastHighlightCaret_ = -1;
  bool shiftHeld_ = false;
  bool controlHeld_ = false;
  bool followCaret_ = false;
  int64_t blinkMs_ = 0;
  CharWidthFunction charWidth_;
  std::function<void(const std::string&)> copy_;
  std::function<std::string()> paste_;
};

}  // namespace partsengine
