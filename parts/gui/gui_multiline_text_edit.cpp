// The multi-line text box's editing engine; see the header.
#include "parts/gui/gui_multiline_text_edit.h"

#include <algorithm>

#include "parts/core/parts_utilities.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_text_chars.h"

namespace partsengine {

namespace {

// pos must lie inside the text. A lead byte takes the byte after it as its partner without looking
// at that byte's value; as the last byte of the text it counts as one byte, so a walk built on
// this cannot run past the end.
size_t EditCharBytesAt(const std::string& text, size_t pos) {
  if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

// The caret walks over a lead byte that ends the text as over one character (as CountChars
// counts it): the shared pops would lose it (first) or refuse it (last), which either drops a
// byte from the box or leaves the caret unable to move back over it.
std::string TakeFirstEditChar(std::string& text) {
  if (text.empty()) return {};
  const size_t length = EditCharBytesAt(text, 0);
  std::string taken = text.substr(0, length);
  text.erase(0, length);
  return taken;
}

// Pops from a copy so that the text is still whole when PopLastChar answers nothing. An empty
// answer for a non-empty text means a lone lead byte at the end, which is then cut off by hand.
std::string TakeLastEditChar(std::string& text) {
  std::string copy = text;
  std::string taken = PopLastChar(copy);
  if (taken.empty() && !text.empty()) {
    taken = text.substr(text.size() - 1);  // the dangling lead byte
    copy = text.substr(0, text.size() - 1);
  }
  text = std::move(copy);
  return taken;
}

// Without a width function every character counts as zero pixels wide, so measuring and caret
// placement still run.
int32_t EditCharWidthOf(const CharWidthFunction& charWidth, const CCharSpriteProperty& font,
                        const std::string& character) {
  return charWidth ? charWidth(font, character) : 0;
}

}  // namespace

// Turns "a\nb" into "a\r\nb" and leaves "a\r\nb" as it is, because the byte before each line feed
// is checked first.
std::string ToClipboardText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string FromClipboardText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // As a signed char, a byte of 0x80 or more would be negative and fail the 0x20 test below,
    // which would drop the bytes of two-byte characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      out += ' ';
    } else if (byte == '\n' || (byte >= 0x20 && byte != 0x7F)) {
      out += c;
    }
  }
  return out;
}

// A line feed adds a line even when nothing follows it. At a line height of 20 and 10 pixels per
// character, "ab\nc" measures 20 by 40, and so does "ab\n".
TextBlockSize MeasureTextBlock(const CCharSpriteProperty& font, const std::string& text,
                               const CharWidthFunction& charWidth) {
  TextBlockSize size;
  if (text.empty()) return size;
  const int64_t lineHeight = font.ComputeMetric();
  size.height = lineHeight;
  int64_t lineWidth = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = EditCharBytesAt(text, pos);
    if (text[pos] == '\n') {
      size.height += lineHeight;
      lineWidth = 0;
    } else {
      lineWidth += EditCharWidthOf(charWidth, font, text.substr(pos, length));
      size.width = std::max(size.width, lineWidth);
    }
    pos += length;
  }
  return size;
}

CaretOffset MeasureCaret(const CCharSpriteProperty& font, const std::string& textBeforeCaret,
                         const CharWidthFunction& charWidth) {
  CaretOffset offset;
  const int64_t lineHeight = font.ComputeMetric();
  const std::string& text = textBeforeCaret;
  for (size_t pos = 0; pos < text.size();) {
    // Half a character has no width yet, so the caret stays in front of it. MeasureTextBlock
    // differs here: it measures such a byte as a character of its own.
    if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 >= text.size()) break;
    const size_t length = EditCharBytesAt(text, pos);
    if (text[pos] == '\n') {
      offset.x = 0;
      offset.y += lineHeight;
    } else {
      offset.x += EditCharWidthOf(charWidth, font, text.substr(pos, length));
    }
    pos += length;
  }
  return offset;
}

// Keeps a reference to the model, which must therefore outlive the editor. The width and clipboard
// functions start with working defaults and can be replaced later.
CMultiLineTextEdit::CMultiLineTextEdit(CGUIMultiTextBoxModel& model)
    : model_(model),
      charWidth_(&MeasureCharWithTextService),
      copy_(&CopyTextToClipboard),
      paste_(&PasteTextFromClipboard) {}

void CMultiLineTextEdit::SetClipboard(std::function<void(const std::string&)> copy,
                                      std::function<std::string()> paste) {
  copy_ = std::move(copy);
  paste_ = std::move(paste);
}

// The index is not stored but counted from the text before the caret, so it cannot disagree with
// the split; each call walks that text.
int32_t CMultiLineTextEdit::GetCaretIndex() const {
  return CountChars(before_);
}

int32_t CMultiLineTextEdit::GetLineHeight() const {
  return model_.font.ComputeMetric();
}

// Does not write to the model, so a text that came from the model can be put here without being
// sent back.
void CMultiLineTextEdit::ResetToText(const std::string& text) {
  before_.clear();
  after_ = text;
}

void CMultiLineTextEdit::SetState(const std::string& text, int32_t caret, int32_t anchor) {
  const size_t split = ByteLengthOfChars(text, caret);
  before_ = text.substr(0, split);
  after_ = text.substr(split);
  // Every negative anchor becomes -1, the one value the other methods test for. An anchor beyond
  // the text is kept; DeleteRange and GetRangeText check the range themselves.
  anchor_ = anchor < 0 ? -1 : anchor;
}

// Both values go to -1 together; no caret index is negative, so the remembered highlight caret
// matches no real position afterwards.
void CMultiLineTextEdit::ClearSelection() {
  anchor_ = -1;
  lastHighlightCaret_ = -1;
}

// Reading clears the flag, so one request leads to one scroll.
bool CMultiLineTextEdit::TakeFollowCaret() {
  const bool follow = followCaret_;
  followCaret_ = false;
  return follow;
}

// The single place in the editor that hands the buffer to the model; whatever changes before_ or
// after_ so that the full text differs must end here.
void CMultiLineTextEdit::CommitText() {
  model_.SetText(before_ + after_);
}

// The caret ends at the lower index whichever side it was on: for "abcde", the range 4 to 1 leaves
// "a" before the caret and "e" after it. A refused range leaves the split alone, but the commit
// and the end of the selection still happen.
void CMultiLineTextEdit::DeleteRange(int32_t a, int32_t b) {
  const std::string full = before_ + after_;
  const int32_t count = CountChars(full);
  if (a != b && a >= 0 && b >= 0 && a <= count && b <= count) {
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    before_ = full.substr(0, ByteLengthOfChars(full, lo));
    after_ = full.substr(ByteLengthOfChars(full, hi));
  }
  CommitText();
  ClearSelection();
}

std::string CMultiLineTextEdit::GetRangeText(int32_t a, int32_t b) const {
  const std::string full = before_ + after_;
  const int32_t count = CountChars(full);
  if (a == b || a < 0 || b < 0 || a > count || b > count) return {};
  const size_t lo = ByteLengthOfChars(full, std::min(a, b));
  const size_t hi = ByteLengthOfChars(full, std::max(a, b));
  return full.substr(lo, hi - lo);
}

void CMultiLineTextEdit::InsertText(const std::string& text) {
  // The selection goes first so that the characters it frees count as room under the limit. This
  // commits once by itself, so replacing a selection sets the model's text twice.
  if (anchor_ != -1) {
    const int32_t caret = GetCaretIndex();
    DeleteRange(std::min(anchor_, caret), std::max(anchor_, caret));
  }
  // Works on a copy that may be shortened. The check below asks both whether the last character is
  // a single byte and whether it is a lead byte, since the second byte of a whole character can
  // have a lead byte's value.
  std::string insert = text;
  // A lead byte at the end of the inserted text would pair with the first byte after the caret.
  if (!insert.empty() && ByteLengthOfChars(insert, CountChars(insert) - 1) == insert.size() - 1 &&
      IsLeadByte(static_cast<unsigned char>(insert.back())))
    insert.pop_back();
  const int32_t current = CountChars(before_ + after_);
  // Counts the joined text rather than adding up the pieces, because bytes can pair across a seam.
  // With a limit of 10 and 8 characters present, an insert of 5 is cut to 2; a text already over
  // the limit leaves no room and the insert becomes empty.
  if (int64_t(CountChars(before_ + insert + after_)) > model_.charLimit) {
    const int64_t room = int64_t(model_.charLimit) - current;
    TruncateToCharCount(insert, room < 1 ? 0 : static_cast<int>(room));
  }
  // Appending to the part before the caret puts the caret behind the inserted text.
  before_ += insert;
  followCaret_ = true;
  CommitText();
}

void CMultiLineTextEdit::CopySelection() {
  if (anchor_ == -1) return;
  // An empty function object would throw when called, so a missing clipboard function turns the
  // copy into nothing.
  if (copy_) copy_(ToClipboardText(GetRangeText(anchor_, GetCaretIndex())));
}

void CMultiLineTextEdit::CutSelection() {
  if (anchor_ == -1) return;
  // Must come before the deletion, which removes the characters and resets the anchor that
  // CopySelection reads.
  CopySelection();
  const int32_t caret = GetCaretIndex();
  DeleteRange(std::min(anchor_, caret), std::max(anchor_, caret));
}

// Going through InsertText makes a paste replace the selection and obey the character limit like
// typed text.
void CMultiLineTextEdit::PasteText() {
  InsertText(FromClipboardText(paste_ ? paste_() : std::string()));
}

// Caret moves shift whole characters across the split. The joined text stays equal, so no commit
// is needed.
void CMultiLineTextEdit::MoveLeft() {
  if (before_.empty()) return;
  after_.insert(0, TakeLastEditChar(before_));
}

void CMultiLineTextEdit::MoveRight() {
  if (after_.empty()) return;
  before_ += TakeFirstEditChar(after_);
}

void CMultiLineTextEdit::MoveToLineStart() {
  if (before_.empty() || before_.back() == '\n') return;
  const size_t lineFeed = before_.rfind('\n');
  // With "ab\ncd" before the caret the line feed is at 2, so the line starts at 3 and "cd" moves
  // behind the caret.
  const size_t start = lineFeed == std::string::npos ? 0 : lineFeed + 1;
  after_.insert(0, before_.substr(start));
  before_.resize(start);
}

// Stops in front of the line feed, so the caret stays on its own line.
void CMultiLineTextEdit::MoveToLineEnd() {
  if (after_.empty() || after_.front() == '\n') return;
  const size_t lineFeed = after_.find('\n');
  const size_t end = lineFeed == std::string::npos ? after_.size() : lineFeed;
  before_ += after_.substr(0, end);
  after_.erase(0, end);
}

void CMultiLineTextEdit::MoveToTextStart() {
  after_.insert(0, before_);
  before_.clear();
}

void CMultiLineTextEdit::MoveToTextEnd() {
  before_ += after_;
  after_.clear();
}

namespace {

// Moves a split point that falls between the two bytes of a character one byte on, walking
// the split's line from its start.
size_t EditFixLineSplit(const std::string& full, size_t split) {
  // Searches from the byte before the split, since a line feed at the split itself ends this line
  // rather than starting it. A split of 0 is handled apart because 0 - 1 would wrap and search the
  // whole text.
  const size_t lineFeed = split == 0 ? std::string::npos : full.rfind('\n', split - 1);
  size_t pos = lineFeed == std::string::npos ? 0 : lineFeed + 1;
  while (pos < split) pos += EditCharBytesAt(full, pos);
  // The walk starts at a sure character boundary and overshoots by one exactly when the split lay
  // inside a two-byte character.
  return pos == split + 1 ? split + 1 : split;
}

}  // namespace

// p is the line feed that ends the line above, p0 the one before that line or -1 if it is the
// first. With "abcd\nef" before the caret, n is 7, p 4 and the column 3, so the target is byte 2,
// behind "ab". On the first line nothing moves.
void CMultiLineTextEdit::MoveCaretUp() {
  const size_t p = before_.rfind('\n');
  if (p == std::string::npos) return;
  const std::string full = before_ + after_;
  const int64_t n = static_cast<int64_t>(before_.size());
  const size_t above = p == 0 ? std::string::npos : before_.rfind('\n', p - 1);
  const int64_t p0 = above == std::string::npos ? -1 : static_cast<int64_t>(above);
  const int64_t column = n - static_cast<int64_t>(p);
  // A line above that is too short for the column puts the caret at its end, in front of its line
  // feed.
  const int64_t target = int64_t(p) - p0 <= column ? int64_t(p) : p0 + column;
  const size_t split = EditFixLineSplit(full, static_cast<size_t>(target));
  before_ = full.substr(0, split);
  after_ = full.substr(split);
}

// q ends the caret's line and r the next one. In "abcd\nefgh" with the caret at byte 2, p is -1,
// the column 3, q 4 and r 9, so the target is byte 7, behind "ef". On the last line nothing moves.
void CMultiLineTextEdit::MoveCaretDown() {
  const std::string full = before_ + after_;
  const size_t n = before_.size();
  const size_t q = full.find('\n', n);
  if (q == std::string::npos) return;
  const size_t last = before_.rfind('\n');
  const int64_t p = last == std::string::npos ? -1 : static_cast<int64_t>(last);
  const int64_t column = int64_t(n) - p;
  const size_t next = full.find('\n', q + 1);
  const int64_t r = next == std::string::npos ? int64_t(full.size()) : int64_t(next);
  const int64_t target = r - int64_t(q) <= column ? r : int64_t(q) + column;
  const size_t split = EditFixLineSplit(full, static_cast<size_t>(target));
  before_ = full.substr(0, split);
  after_ = full.substr(split);
}

// Takes characters off the text one by one until the point is reached. At a line height of 20 and
// no scrolling, the first line accepts y up to 25 and the second up to 45. With characters 10
// wide, x = 12 fails against 5, then passes against 15, so the caret lands after the first
// character. If the text runs out, the caret stays at its end.
void CMultiLineTextEdit::PlaceCaretAt(int32_t x, int32_t y, int32_t horizontalScroll,
                                      int32_t verticalScroll) {
  std::string text = before_ + after_;
  before_.clear();
  after_.clear();
  const int64_t lineHeight = GetLineHeight();
  const int64_t quarter = lineHeight / 4;
  int64_t lineLimit = lineHeight - int64_t(verticalScroll) + quarter;
  int64_t left = -int64_t(horizontalScroll);
  while (!text.empty()) {
    if (x <= left + quarter && y <= lineLimit) {
      after_ = std::move(text);
      return;
    }
    std::string c = TakeFirstEditChar(text);
    // The point is right of this line's last character, so the line feed is put back and the caret
    // stays at the end of the line.
    if (c == "\n" && y <= lineLimit) {
      after_ = c + text;
      return;
    }
    before_ += c;
    if (c == "\n") {
      lineLimit += lineHeight;
      left = -int64_t(horizontalScroll);
    } else {
      left += EditCharWidthOf(charWidth_, model_.font, c);
    }
  }
}

bool CMultiLineTextEdit::OnKeyDown(int32_t key, int32_t x, int32_t y, int32_t horizontalScroll,
                                   int32_t verticalScroll) {
  // With shift held the old anchor must survive, so that the held event's caret placement extends
  // the selection instead of starting a new one.
  if (key != kMultiTextKeyMouse || shiftHeld_) return false;
  PlaceCaretAt(x, y, horizontalScroll, verticalScroll);
  anchor_ = GetCaretIndex();
  return true;
}

void CMultiLineTextEdit::OnKeyHeld(int32_t key, int32_t x, int32_t y, int32_t horizontalScroll,
                                   int32_t verticalScroll) {
  switch (key) {
    case kMultiTextKeyMouse:
      // Runs again while the button is down; the anchor set by the press stays, so dragging
      // stretches the selection.
      PlaceCaretAt(x, y, horizontalScroll, verticalScroll);
      followCaret_ = true;
      break;
    case kMultiTextKeyShift:
      // Held events repeat, so the anchor is set just once; setting it again would drag it along
      // with the caret.
      if (anchor_ == -1) anchor_ = GetCaretIndex();
      shiftHeld_ = true;
      break;
    case kMultiTextKeyControl:
      controlHeld_ = true;
      break;
    case kMultiTextKeyLeft:
    case kMultiTextKeyRight:
    case kMultiTextKeyBackspace:
    case kMultiTextKeyUp:
    case kMultiTextKeyDown:
    case kMultiTextKeyDelete:
    case kMultiTextKeyEnter:
    case kMultiTextKeyHome:
    case kMultiTextKeyEnd:
      // The work of these keys is done in OnKeyRepeat; here they restart the blink and ask for a
      // scroll to the caret.
      blinkMs_ = 0;
      followCaret_ = true;
      break;
    default:
      break;
  }
}

// InsertText and DeleteRange do not look at the read-only flag, so each editing key must test it
// here. Moving, copying and selecting everything stay allowed.
bool CMultiLineTextEdit::OnKeyRepeat(int32_t key) {
  const bool readOnly = model_.readOnly;
  // A caret move ends the selection unless shift extends it.
  auto afterMove = [this] {
    if (!shiftHeld_) ClearSelection();
  };
  switch (key) {
    case kMultiTextKeyLeft:
      if (!before_.empty()) {
        MoveLeft();
        afterMove();
      }
      break;
    case kMultiTextKeyRight:
      if (!after_.empty()) {
        MoveRight();
        afterMove();
      }
      break;
    case kMultiTextKeyUp:
      if (!before_.empty()) {
        MoveCaretUp();
        afterMove();
      }
      break;
    case kMultiTextKeyDown:
      if (!after_.empty()) {
        MoveCaretDown();
        afterMove();
      }
      break;
    case kMultiTextKeyHome:
      if (!before_.empty()) {
        if (controlHeld_)
          MoveToTextStart();
        else
          MoveToLineStart();
        afterMove();
      }
      break;
    case kMultiTextKeyEnd:
      if (!after_.empty()) {
        if (controlHeld_)
          MoveToTextEnd();
        else
          MoveToLineEnd();
        afterMove();
      }
      break;
    case kMultiTextKeyBackspace:
      if (!readOnly) {
        const int32_t caret = GetCaretIndex();
        if (anchor_ != -1) {
          DeleteRange(anchor_, caret);
        } else {
          std::string copy = before_;
          // The character is popped from a copy because DeleteRange needs the buffer whole. A
          // caret at 3 gives the range 3 to 2; at the start of the text both ends are 0 and
          // nothing is deleted.
          DeleteRange(caret, caret - CountChars(TakeLastEditChar(copy)));
        }
      }
      break;
    case kMultiTextKeyDelete:
      if (!readOnly) {
        const int32_t caret = GetCaretIndex();
        if (anchor_ != -1) {
          DeleteRange(anchor_, caret);
        } else {
          std::string copy = after_;
          DeleteRange(caret, caret + CountChars(TakeFirstEditChar(copy)));
        }
      }
      break;
    case kMultiTextKeyEnter:
      if (!readOnly) InsertText("\n");
      break;
    case kMultiTextKeyC:
      if (controlHeld_) CopySelection();
      break;
    case kMultiTextKeyX:
      if (controlHeld_ && !readOnly) CutSelection();
      break;
    case kMultiTextKeyV:
      if (controlHeld_ && !readOnly) PasteText();
      break;
    case kMultiTextKeyA:
      if (controlHeld_) {
        anchor_ = 0;
        MoveToTextEnd();
        CommitText();
      }
      break;
    case kMultiTextKeyMouse:
      blinkMs_ = 0;
      return false;
    default:
      break;
  }
  return true;
}

void CMultiLineTextEdit::OnKeyUp(int32_t key) {
  switch (key) {
    case kMultiTextKeyMouse:
      // A click without a drag leaves the anchor on the caret. Kept, it would count as a
      // selection, and the next Backspace would delete an empty range instead of a character.
      if (anchor_ == GetCaretIndex()) ClearSelection();
      break;
    case kMultiTextKeyShift:
      if (anchor_ == GetCaretIndex()) ClearSelection();
      shiftHeld_ = false;
      break;
    case kMultiTextKeyControl:
      controlHeld_ = false;
      break;
    default:
      break;
  }
}

// A key released while the focus is elsewhere may not be reported here, so the modifiers are
// dropped now or they would stay held.
void CMultiLineTextEdit::OnFocusLost() {
  ClearSelection();
  shiftHeld_ = false;
  controlHeld_ = false;
}

}  // namespace partsengine
