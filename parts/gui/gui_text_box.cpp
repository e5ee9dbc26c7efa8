// The one-line text box: its model, the input-string service it uses, and its view's editing,
// caret, selection, scrolling and clipboard.
#include "parts/gui/gui_text_box.h"

#include <algorithm>
#include <cstdint>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/interface_registry.h"
#include "host/input_string.h"
#include "host/window_interfaces.h"
#include "image/cg_manager.h"
#include "image/text_surface_creater.h"
#include "media/input/input_engine.h"
#include "parts/core/component_set.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/parts_utilities.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_text_chars.h"
#include "platform/window.h"

namespace partsengine {

namespace {

// ---- characters (the shared walking of gui_text_chars) ----

int32_t TextBoxCountChars(const std::string& text) {
  return CountChars(text);
}

// The byte offset of a character index (the end for an index past it; 0 below 0).
size_t TextBoxByteOffset(const std::string& text, int32_t index) {
  return ByteLengthOfChars(text, index);
}

// Takes the text by value, so the setters can compare the shortened copy with the stored text
// before they change anything.
std::string TextBoxTruncate(std::string text, int32_t count) {
  TruncateToCharCount(text, count);
  return text;
}

// The caret moves take a lead byte that ends the text as a character of its own, so they split
// at the character walk's offsets rather than dropping or keeping such a byte.
std::string TextBoxPopLast(std::string& text) {
  const int count = CountChars(text);
  if (count == 0) return std::string();
  const size_t at = ByteLengthOfChars(text, count - 1);
  std::string ch = text.substr(at);
  text.erase(at);
  return ch;
}

std::string TextBoxPopFirst(std::string& text) {
  const size_t n = ByteLengthOfChars(text, 1);
  std::string ch = text.substr(0, n);
  text.erase(0, n);
  return ch;
}

// The result starts with the equals sign, so the caller puts the label in front, as DumpText does.
std::string TextBoxColorText(TextBoxColor c) {
  return FormatToString(" = [%d, %d, %d]", c.r, c.g, c.b);
}

tarn::CInputString* TextBoxInputService() {
  return mainsystem::QueryMain<tarn::CInputString>(IID_IInputString);
}

// The window stored in the input service wins over the main window. The answer is null when there
// is neither, and the callers then leave text input alone.
platform::HWND TextBoxInputWindow(tarn::CInputString& input) {
  if (input.window != nullptr) return input.window;
  IWindow* window = mainsystem::QueryMain<IWindow>(IID_IWindow);
  return window != nullptr ? window->GetHWND() : nullptr;
}

int32_t FloorToInt(float v) {
  return SaturateToInt(double(v));
}

}  // namespace

// ---- the input-string service ----

void SetIMECompositionFont(int32_t size, const std::string& faceName) {
  if (tarn::CInputString* input = TextBoxInputService()) input->SetFont(size, faceName, 0);
}

// Returns a copy and leaves the service's text in place; TakeTypedText has to clear it afterwards,
// or the same text would be inserted again in the next frame.
std::string GetIMEResultText() {
  tarn::CInputString* input = TextBoxInputService();
  return input != nullptr ? input->text : std::string();
}

// The key handlers ask this first and leave the key to the input method while it is busy.
// ReadCandidates runs on each call; the composing flag counts only when it answers false.
bool IsIMEBusy() {
  tarn::CInputString* input = TextBoxInputService();
  if (input == nullptr) return false;
  return input->ReadCandidates() || input->composing;
}

void OpenTextBoxIME() {
  tarn::CInputString* input = TextBoxInputService();
  if (input == nullptr) return;
  if (platform::HWND window = TextBoxInputWindow(*input)) platform::SetTextInput(window, true);
}

void CloseTextBoxIME() {
  tarn::CInputString* input = TextBoxInputService();
  if (input == nullptr) return;
  // Stopping text input drops the composition, as cancelling it does.
  input->composing = false;
  if (platform::HWND window = TextBoxInputWindow(*input)) platform::SetTextInput(window, false);
}

// Text left in the service is dropped before it starts accepting, so the new input does not begin
// with old characters.
void BeginTextBoxInput() {
  if (tarn::CInputString* input = TextBoxInputService()) {
    input->text.clear();
    input->accepting = true;
  }
}

void EndTextBoxInput() {
  if (tarn::CInputString* input = TextBoxInputService()) {
    input->accepting = false;
    input->text.clear();
  }
}

void ClearIMEResultText() {
  if (tarn::CInputString* input = TextBoxInputService()) input->text.clear();
}

void SetIMECompositionPosition(int32_t x, int32_t y) {
  if (tarn::CInputString* input = TextBoxInputService()) input->SetPosition(x, y);
}

// Works byte by byte: a tab or newline becomes one space, and the other bytes below 0x20 and 0x7F
// are dropped, so "a\r\nb" gives "a b". Bytes from 0x80 up pass unchanged, which keeps the bytes
// of double-byte characters together.
std::string CleanTextBoxPaste(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\t' || byte == '\n') {
      out += ' ';
    } else if (byte >= 0x80 || (byte >= 0x20 && byte != 0x7F)) {
      out += c;
    }
  }
  return out;
}

// Type 256 gets a fixed label instead of a face lookup. Of the other types only 1 is passed on as
// it is; the rest are looked up as 0.
std::string TextBoxIMEFaceName(int32_t fontType) {
  if (fontType == 256) return ENGINE_TEXT("外部フォント");
  return textsurface::GetFontFaceName(fontType == 1 ? 1 : 0);
}

// ---- model ----

CGUITextBoxModel::CGUITextBoxModel() : CGUITextBoxCaptionModel(200, 30) {
  font.size = height - margin;
}

// The cut comes before the comparison, so text that differs only past the limit changes nothing:
// with a maximum of 3 and "abc" stored, setting "abcd" sends no update. The view relies on this,
// as it writes its buffer back on each shown frame.
void CGUITextBoxModel::SetText(const std::string& value) {
  std::string cut = TextBoxTruncate(value, maxLength);
  if (cut == text) return;
  text = std::move(cut);
  NotifyUpdate();
}

void CGUITextBoxModel::SetExternalFont(const std::string& name) {
  if (name == cgName) return;
  cgName = name;
  NotifyUpdate();
}

// A smaller limit also shortens the stored text. Both fields are set before the single
// notification, so a listener sees them in agreement.
void CGUITextBoxModel::SetMaxLength(int32_t count) {
  std::string cut = TextBoxTruncate(text, count);
  if (count == maxLength && cut == text) return;
  maxLength = count;
  text = std::move(cut);
  NotifyUpdate();
}

void CGUITextBoxModel::SetCharSpace(int32_t space) {
  if (space == charSpace) return;
  charSpace = space;
  NotifyUpdate();
}

// The order of the writes is the file format and must match the reads in Load.
void CGUITextBoxModel::Save(fileimage::CFileImageMaker& writer) const {
  SaveTextBoxCaption(writer, maxLength);
  writer.WriteString(cgName);
  writer.WriteInt(charSpace);
  writer.WriteBool(inputState);
}

// A failed read returns false at once and leaves the fields read so far changed. Data before
// version 5 has no input state, so the current value stays.
bool CGUITextBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  if (!LoadTextBoxCaption(reader, maxLength, true)) return false;
  if (!reader.ReadString(cgName) || !reader.ReadInt(charSpace)) return false;
  if (version >= 5) {
    uint8_t byte = 0;
    if (!reader.ReadU8(byte)) return false;
    inputState = byte == 1;
  }
  // Assigned directly rather than through SetText, so this cut sends no notification.
  text = TextBoxTruncate(text, maxLength);
  return true;
}

// Answers true whatever the tree holds. As in Load, only the value 1 turns the input state on.
bool CGUITextBoxModel::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  LoadTextBoxCaptionTree(r, maxLength);
  SetExternalFont(r.GetString(ENGINE_TEXT("ＣＧ名")));
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  inputState = r.GetInt(ENGINE_TEXT("入力状態")) == 1;
  text = TextBoxTruncate(text, maxLength);
  return true;
}

void CGUITextBoxModel::DumpText(const std::string& indent, std::string& out) const {
  auto line = [&](const std::string& t) { AppendDumpLine(out, indent, t); };
  line(ENGINE_TEXT("サイズ") + FormatToString(" = [%d, %d]", width, height));
  font.DumpText(indent, out);
  line(DumpIntLine(ENGINE_TEXT("読み取り専用"), readOnly ? 1 : 0));
  line(ENGINE_TEXT("テキスト") + " = \"" + EscapeControlDumpText(text) + "\"");
  line(DumpIntLine(ENGINE_TEXT("最大文字数"), maxLength));
  line(ENGINE_TEXT("背景色") + TextBoxColorText(backgroundColor));
  line(ENGINE_TEXT("読み取り専用背景色") + TextBoxColorText(readOnlyBackgroundColor));
  line(ENGINE_TEXT("枠色") + TextBoxColorText(frameColor));
  line(ENGINE_TEXT("選択色") + TextBoxColorText(selectionColor));
  // This label and the two below are the ones LoadFromTree looks up, so they have to stay the same
  // in both places.
  line(ENGINE_TEXT("ＣＧ名") + " = \"" + EscapeControlDumpText(cgName) + "\"");
  line(DumpIntLine(ENGINE_TEXT("文字間隔"), charSpace));
  line(DumpIntLine(ENGINE_TEXT("入力状態"), inputState ? 1 : 0));
}

// ---- view ----

CGUITextBoxView::CGUITextBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                                 CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  // The three parts are made before Attach, since OnUpdate works on them. A failed cast leaves a
  // null pointer, which the methods below test for.
  background_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  textPart_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  caret_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  subject.muted[kEventScrollChange] = true;
  subject.muted[kEventCheckChange] = true;
  subject.muted[kEventItemSelect] = true;
  Attach();
}

CGUIPartsView* CGUITextBoxView::ViewOf(CGUIComponent* c) const {
  return c != nullptr ? c->GetPartsView() : nullptr;
}

// Cached widths came from the previous function, so they are thrown away. With an empty function,
// CharWidth measures through the text service.
void CGUITextBoxView::SetCharWidthFunction(CharWidthFunction fn) {
  charWidth_ = std::move(fn);
  widthCache_.clear();
}

// The cache serves one font at a time and is emptied when another font is asked for. The key packs
// the character's bytes with the first one highest: 0x82 0xA0 becomes 0x82A0.
int32_t CGUITextBoxView::CharWidth(const CCharSpriteProperty& font, const std::string& ch) {
  if (!cachedFont_.Equals(font)) {
    cachedFont_ = font;
    widthCache_.clear();
  }
  uint32_t key = 0;
  for (char c : ch) key = (key << 8) | static_cast<uint8_t>(c);
  if (auto it = widthCache_.find(key); it != widthCache_.end()) return it->second;
  const int32_t w = charWidth_ ? charWidth_(font, ch) : MeasureCharWithTextService(font, ch);
  widthCache_.emplace(key, w);
  return w;
}

// The size follows the height of the built background, not the height in the model: a background
// of 30 with a margin of 4 gives a metric of 26. The 64-bit subtraction and the clamp keep extreme
// margins from overflowing.
CCharSpriteProperty CGUITextBoxView::GetDrawingFont() {
  CCharSpriteProperty font = model_.font;
  font.SetSizeFromMetric(int32_t(
      std::clamp<int64_t>(int64_t(GetHeight(1)) - model_.margin, INT32_MIN + 2, INT32_MAX - 1)));
  return font;
}

// Adds up the widths character by character. A lead byte takes the next byte with it, but counts
// alone when it ends the text. The upper limit leaves callers room to add offsets without
// overflow.
int32_t CGUITextBoxView::MeasureText(const std::string& text) {
  const CCharSpriteProperty font = GetDrawingFont();
  int64_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    width += CharWidth(font, text.substr(i, n));
    i += n;
  }
  return int32_t(std::clamp<int64_t>(width, 0, INT32_MAX / 4));
}

// The caret has no field of its own: the text is held as before_ and after_, split at the caret,
// so its index is the number of characters in before_.
int32_t CGUITextBoxView::GetCaretIndex() const {
  return TextBoxCountChars(before_);
}

// The caret is held within the text, and a negative anchor means no selection. For "abcde", caret
// 9 and anchor 2 give caret 5 and select "cde". Resetting highlightIndex_ makes the next Update
// rework the highlight.
void CGUITextBoxView::SetCaretAndAnchor(int32_t caret, int32_t anchor) {
  SyncBufferWithModel();
  const std::string whole = before_ + after_;
  const int32_t count = TextBoxCountChars(whole);
  const size_t at = TextBoxByteOffset(whole, std::clamp(caret, 0, count));
  before_ = whole.substr(0, at);
  after_ = whole.substr(at);
  anchor_ = anchor < 0 ? -1 : std::min(anchor, count);
  highlightIndex_ = -1;
}

// When the model's text was changed from elsewhere, the buffer is replaced and the caret goes to
// the start. The view's own edits set the buffer first, so the two agree and the caret stays. The
// anchor is not touched here and may lie past the end of a shorter text.
void CGUITextBoxView::SyncBufferWithModel() {
  if (model_.text == before_ + after_) return;
  before_.clear();
  after_ = model_.text;
}

bool CGUITextBoxView::HasSelection() const {
  return anchor_ >= 0 && anchor_ != GetCaretIndex();
}

// The anchor may lie on either side of the caret: in "abcdef", anchor 1 and caret 4 give "bcd".
// Both ends are limited to the text, since a sync can leave an old anchor beyond it.
std::string CGUITextBoxView::SelectedText() const {
  if (!HasSelection()) return std::string();
  const std::string whole = before_ + after_;
  const int32_t count = TextBoxCountChars(whole);
  const int32_t caret = GetCaretIndex();
  const int32_t a = std::min(std::min(anchor_, caret), count);
  const int32_t b = std::min(std::max(anchor_, caret), count);
  const size_t from = TextBoxByteOffset(whole, a);
  return whole.substr(from, TextBoxByteOffset(whole, b) - from);
}

void CGUITextBoxView::ClearSelection() {
  anchor_ = -1;
  highlightIndex_ = -1;
}

// The ends may come in either order. A range that is empty or reaches outside the text removes
// nothing, which covers deleting backwards at the start (-1, 0) and forwards at the end. The
// selection is cleared in each case, and the caret ends up where the removed range began.
void CGUITextBoxView::DeleteRange(int32_t a, int32_t b) {
  const std::string whole = before_ + after_;
  const int32_t count = TextBoxCountChars(whole);
  if (a != b && a >= 0 && b >= 0 && a <= count && b <= count) {
    const size_t from = TextBoxByteOffset(whole, std::min(a, b));
    const size_t to = TextBoxByteOffset(whole, std::max(a, b));
    // Moves the text right by the removed width, so a scroll of -50 becomes -30 after removing 20
    // pixels. The result can be positive until ScrollToCaret limits it to 0.
    scroll_ = int32_t(std::clamp<int64_t>(
        int64_t(scroll_) + MeasureText(whole.substr(from, to - from)), INT32_MIN, INT32_MAX));
    before_ = whole.substr(0, from);
    after_ = whole.substr(to);
  }
  model_.SetText(before_ + after_);
  ClearSelection();
}

// The selection is deleted before the room is counted, so the characters it frees can be used
// again. With a maximum of 10 and 8 characters present, only the first 2 of 5 new ones go in.
void CGUITextBoxView::InsertText(const std::string& text) {
  if (anchor_ >= 0) {
    const int32_t caret = GetCaretIndex();
    DeleteRange(std::min(anchor_, caret), std::max(anchor_, caret));
  }
  std::string addition = text;
  const int64_t present = TextBoxCountChars(before_) + int64_t(TextBoxCountChars(after_));
  if (present + TextBoxCountChars(addition) > model_.maxLength) {
    const int64_t room = int64_t(model_.maxLength) - present;
    addition = room < 1 ? std::string() : TextBoxTruncate(addition, int32_t(room));
  }
  // The buffer is changed before the model is told, so a sync during the notification finds equal
  // texts and keeps the caret.
  before_ += addition;
  model_.SetText(before_ + after_);
}

void CGUITextBoxView::CommitInput() {
  SyncBufferWithModel();
  model_.SetText(before_);
  // Read back from the model because SetText may have cut the text to the maximum length.
  before_ = model_.text;
  after_.clear();
  // With the anchor at 0 and the caret at the end, the whole remaining text is selected.
  anchor_ = 0;
  highlightIndex_ = -1;
}

void CGUITextBoxView::SetInputState(bool state) {
  if (state) {
    // An empty box starts the input with an empty input text.
    if (model_.text.empty()) BeginTextBoxInput();
    OpenTextBoxIME();
  } else {
    CloseTextBoxIME();
  }
  // Set directly, without a notification, because the look does not depend on it. OnFocusGained
  // reads it to decide whether to open the input method.
  model_.inputState = state;
}

// Moves characters into before_ while x lies more than a quarter of the font metric past the
// current character's left edge. With scroll 0, metric 20 and widths of 10, x = 14 stops after one
// character and x = 16 after two. An x beyond the text puts the caret at the end.
void CGUITextBoxView::PlaceCaretAtPixel(int32_t x) {
  SyncBufferWithModel();
  std::string rest = before_ + after_;
  before_.clear();
  const int32_t quarter = GetDrawingFont().ComputeMetric() / 4;
  int64_t pos = scroll_;
  const CCharSpriteProperty font = GetDrawingFont();
  while (!rest.empty()) {
    if (int64_t(x) <= pos + quarter) break;
    const std::string ch = TextBoxPopFirst(rest);
    before_ += ch;
    pos += CharWidth(font, ch);
  }
  after_ = rest;
}

// Gives the cursor's x from the left edge of the text area, using the origin stored by the last
// shown Update. The scroll is left out because PlaceCaretAtPixel starts its walk from it.
int32_t CGUITextBoxView::CursorTextX() {
  int32_t x = 0, y = 0;
  if (!quade::GetMousePos(&x, &y)) x = 0;
  int64_t left = originX_;
  if (component_ != nullptr) left += FloorToInt(component_->GetProjectedOriginX());
  return int32_t(std::clamp<int64_t>(int64_t(x) - model_.margin / 2 - left, INT32_MIN, INT32_MAX));
}

// Keeps the caret inside the text area; caretX counts from the start of the text. With width 200
// and margin 4, a caret at 300 gives 200 - 4 - 300 - 1 = -105, the 1 being the caret's own width.
// Going left, a caret at 100 under a scroll of -150 gives -98. The scroll ends at 0 or below.
void CGUITextBoxView::ScrollToCaret(int32_t caretX) {
  const int64_t viewWidth = GetWidth(1);
  int64_t scroll = scroll_;
  if (scroll + caretX < 0) scroll = model_.margin / 2 - int64_t(caretX);
  if (viewWidth - model_.margin < scroll + 1 + caretX) {
    scroll = viewWidth - model_.margin - caretX - 1;
  }
  scroll_ = int32_t(std::clamp<int64_t>(std::min<int64_t>(scroll, 0), INT32_MIN, 0));
}

// Focus alone is not enough for input: Update shows the caret and takes typed text only while this
// box's controller is the main scene's current or top one.
bool CGUITextBoxView::OwnsTopController() {
  if (component_ == nullptr) return false;
  CGUIComponent* owner = component_->FindControllerOwner();
  CGUIEngine* engine = CGUIEngine::Get();
  if (owner == nullptr || engine == nullptr) return false;
  // The controller itself, not its owner's number: the sub scene hands out the same numbers.
  CGUIController* top = engine->GetMainScene().controllers().CurrentOrTop();
  return top != nullptr && owner->controller() == top;
}

// Newlines are taken out because the box has one line. The service's text is cleared for a
// read-only box too, so it cannot pile up and appear once the box becomes editable.
void CGUITextBoxView::TakeTypedText() {
  if (!model_.readOnly) {
    std::string typed = GetIMEResultText();
    typed.erase(std::remove(typed.begin(), typed.end(), '\n'), typed.end());
    if (!typed.empty()) InsertText(typed);
  }
  ClearIMEResultText();
}

// Without a selection the clipboard keeps what it had.
void CGUITextBoxView::CopySelection() {
  const std::string text = SelectedText();
  if (!text.empty()) CopyTextToClipboard(text);
}

// Replaces the selection through InsertText. There is no read-only test here, so the caller must
// make it, as OnKeyRepeat does.
void CGUITextBoxView::Paste() {
  InsertText(CleanTextBoxPaste(PasteTextFromClipboard()));
}

// ---- keys ----

void CGUITextBoxView::OnKeyDown(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyDown(sender, key);
  if (IsIMEBusy()) return;
  if (key == 1) {
    // With Shift held, the press leaves the anchor that key 16 set; the held event then moves the
    // caret, which extends the selection to the click.
    if (shiftHeld_) return;
    OpenTextBoxIME();
    model_.inputState = true;
    PlaceCaretAtPixel(CursorTextX());
    // The press fixes the anchor, and the held events move only the caret, so dragging selects the
    // text between them.
    anchor_ = GetCaretIndex();
    highlightIndex_ = -1;
  } else if (key == 13) {
    enterDown_ = true;
  }
}

void CGUITextBoxView::OnKeyHeld(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyHeld(sender, key);
  if (IsIMEBusy()) return;
  switch (key) {
    case 1:
      PlaceCaretAtPixel(CursorTextX());
      // Restarting the blink keeps the caret lit while the key is held.
      blink_ = 0;
      break;
    case 16:
      SyncBufferWithModel();
      // Only the first held event sets the anchor; later ones must keep it, or the selection would
      // shrink to nothing as the caret moves.
      if (anchor_ < 0) anchor_ = GetCaretIndex();
      shiftHeld_ = true;
      break;
    case 17:
      controlHeld_ = true;
      break;
    case 37:
    case 39:
    case 8:
    case 46:
    case 13:
    case 36:
    case 35:
      blink_ = 0;
      break;
    default:
      break;
  }
}

void CGUITextBoxView::OnKeyRepeat(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyRepeat(sender, key);
  if (IsIMEBusy()) return;
  // Must come before the edits below, which work on the split buffer and would otherwise use text
  // the model no longer has.
  SyncBufferWithModel();
  const bool editable = !model_.readOnly;
  bool caretMoved = false;
  switch (key) {
    case 37:
      // Moving the caret only shifts a character between the two halves; the joined text stays the
      // same, so the model need not be told.
      if (!before_.empty()) after_.insert(0, TextBoxPopLast(before_));
      caretMoved = true;
      break;
    case 39:
      if (!after_.empty()) before_ += TextBoxPopFirst(after_);
      caretMoved = true;
      break;
    case 36:
      after_.insert(0, before_);
      before_.clear();
      caretMoved = true;
      break;
    case 35:
      before_ += after_;
      after_.clear();
      caretMoved = true;
      break;
    case 8:
    case 46:
      if (!editable) break;
      if (HasSelection()) {
        DeleteRange(anchor_, GetCaretIndex());
      } else {
        const int32_t caret = GetCaretIndex();
        // No check for the text's ends is needed here, as DeleteRange refuses a range outside the
        // text.
        if (key == 8) {
          DeleteRange(caret - 1, caret);
        } else {
          DeleteRange(caret, caret + 1);
        }
      }
      break;
    case 67:
      if (controlHeld_) CopySelection();
      break;
    case 88:
      if (controlHeld_ && editable) {
        // The copy has to come first, because DeleteRange clears the selection.
        CopySelection();
        if (HasSelection()) DeleteRange(anchor_, GetCaretIndex());
      }
      break;
    case 86:
      if (controlHeld_ && editable) Paste();
      break;
    case 65:
      if (controlHeld_) {
        anchor_ = 0;
        highlightIndex_ = -1;
        before_ += after_;
        after_.clear();
        model_.SetText(before_);
      }
      break;
    default:
      break;
  }
  // A caret move without Shift drops the selection. With Shift the anchor stays and the selection
  // follows the caret.
  if (caretMoved && !shiftHeld_) ClearSelection();
}

void CGUITextBoxView::OnKeyUp(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyUp(sender, key);
  if (IsIMEBusy()) {
    // This release is taken even while the input method is busy, so shiftHeld_ does not stay set.
    if (key == 16) shiftHeld_ = false;
    return;
  }
  switch (key) {
    case 1:
      // A click without dragging leaves the anchor at the caret, which is no selection.
      if (anchor_ == GetCaretIndex()) ClearSelection();
      break;
    case 16:
      if (anchor_ == GetCaretIndex()) ClearSelection();
      shiftHeld_ = false;
      break;
    case 17:
      controlHeld_ = false;
      break;
    case 13:
      // The release counts only when this box also saw the press. Update turns the flag into the
      // input-end event.
      enterReleased_ = enterDown_;
      enterDown_ = false;
      break;
    default:
      break;
  }
}

// ---- focus ----

void CGUITextBoxView::OnFocusGained() {
  blink_ = 0;
  BeginTextBoxInput();
  if (model_.inputState) {
    OpenTextBoxIME();
  } else {
    CloseTextBoxIME();
  }
}

void CGUITextBoxView::OnFocusLost() {
  // Observers are told first, while the selection and the service's text are still there.
  subject.NotifyInputEnd(this);
  CloseTextBoxIME();
  EndTextBoxInput();
  ClearSelection();
  // The key releases may go to another component once the focus is gone, so the held flags are
  // reset here.
  shiftHeld_ = false;
  controlHeld_ = false;
}

// ---- look ----

void CGUITextBoxView::OnUpdate() {
  // While the view is held, the rebuild stops here.
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  SyncBufferWithModel();
  CGUIPartsView* back = ViewOf(background_);
  CGUIPartsView* caret = ViewOf(caret_);
  const int32_t w = model_.width, h = model_.height;
  if (w > 0 && h > 0 && back != nullptr && back->GetParts() != nullptr) {
    if (auto* sprite = back->GetParts()->GetSpriteAs<CConstructionSprite>(1)) {
      // The old drawing steps are cleared first; otherwise each rebuild would add its steps to
      // those of the last one.
      sprite->GetProcessList().Clear();
      if (model_.cgName.empty()) {
        const TextBoxColor fill =
            model_.readOnly ? model_.readOnlyBackgroundColor : model_.backgroundColor;
        const TextBoxColor frame = model_.frameColor;
        sprite->AddCreatePixelSurface(w, h);
        sprite->AddFill(w, h, fill.r, fill.g, fill.b);
        // The two rectangles together make a frame two pixels thick: for 200 x 30, the inner one
        // is 198 x 28 at (1, 1).
        sprite->AddDrawRect(1, 1, w - 2, h - 2, frame.r, frame.g, frame.b);
        sprite->AddDrawRect(0, 0, w, h, frame.r, frame.g, frame.b);
      } else {
        const char* name = model_.cgName.c_str();
        if (cgmanager::ExistCG(name)) {
          const int32_t cw = cgmanager::GetCGWidth(name), ch = cgmanager::GetCGHeight(name);
          // The surface covers both the box and the CG, so a CG larger than the model's size also
          // enlarges what GetWidth and GetHeight report.
          sprite->AddCreateSurface(std::max(w, cw), std::max(h, ch));
          sprite->AddCopyCG(model_.cgName, cw, ch, cw, ch);
        }
      }
      sprite->Build();
    }
    if (caret != nullptr && caret->GetParts() != nullptr) {
      if (auto* sprite = caret->GetParts()->GetSpriteAs<CConstructionSprite>(1)) {
        // Computed after the background is built, because GetHeight reads the background's size.
        const int32_t caretHeight = int32_t(
            std::clamp<int64_t>(int64_t(GetHeight(1)) - model_.margin, INT32_MIN, INT32_MAX));
        sprite->GetProcessList().Clear();
        sprite->AddCreatePixelSurface(1, caretHeight);
        sprite->AddFill(1, caretHeight, 0, 0, 0);
        sprite->Build();
      }
    }
  }
  for (CGUIComponent* c : {background_, textPart_, caret_}) {
    CGUIPartsView* view = ViewOf(c);
    if (view == nullptr || view->GetParts() == nullptr) continue;
    if (view->IsNewlyCreated()) {
      view->ClearNewlyCreated();
      view->GetParts()->SetChanged();
    }
  }
  if (background_ != nullptr) background_->model().clickable = 1;
}

// The background's state 1 gives the size whatever state is asked for, and 0 when it has no view.
int32_t CGUITextBoxView::GetWidth(int32_t) {
  CGUIPartsView* view = ViewOf(background_);
  return view != nullptr ? view->GetWidth(1) : 0;
}

int32_t CGUITextBoxView::GetHeight(int32_t) {
  CGUIPartsView* view = ViewOf(background_);
  return view != nullptr ? view->GetHeight(1) : 0;
}

// ---- per frame ----

void CGUITextBoxView::Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) {
  // Limited at both ends, so a long run cannot overflow into a negative count and upset the blink
  // test below.
  blink_ = int32_t(std::clamp<int64_t>(int64_t(blink_) + elapsed, 0, INT32_MAX));
  set_->UpdateMouse();
  // Hidden at the start of each frame; only the focused branch below shows it again, in the lit
  // half of the blink.
  if (caret_ != nullptr) caret_->model().show = 0;
  if (projection.show && component_ != nullptr && background_ != nullptr && textPart_ != nullptr &&
      caret_ != nullptr) {
    SyncBufferWithModel();
    int32_t ox = 0, oy = 0;
    CGUIComponent::OriginOffset(component_->model().originMode, GetWidth(1), GetHeight(1), ox, oy);
    originX_ = ox;
    const CGUIModel& owner = component_->model();
    // The inner parts take over the component's settings on each shown frame, so changes made to
    // the component reach them without a rebuild.
    for (CGUIComponent* c : {background_, textPart_, caret_}) {
      CGUIModel& mine = c->model();
      mine.mipmap = owner.mipmap;
      mine.skipRate = owner.skipRate;
      for (int32_t s = 2; s <= 3; ++s) {
        const std::string sound = component_->GetStateString(s);
        if (c->GetStateString(s) != sound) mine.SetStateString(s, sound);
      }
      mine.passCursor = owner.passCursor;
      mine.swipe = owner.swipe;
    }
    const int32_t half = model_.margin / 2;
    const float textX = float(int64_t(ox) + half), textY = float(int64_t(oy) + half);
    if (background_->GetPositionX() != float(ox) || background_->GetPositionY() != float(oy)) {
      background_->SetPosition(float(ox), float(oy));
    }
    if (textPart_->GetPositionX() != textX || textPart_->GetPositionY() != textY) {
      textPart_->SetPosition(textX, textY);
    }
    const CCharSpriteProperty font = GetDrawingFont();
    CGUIPartsView* textView = ViewOf(textPart_);
    CTextSprite* sprite = nullptr;
    if (textView != nullptr && textView->GetParts() != nullptr) {
      sprite = textView->GetParts()->GetSpriteAs<CTextSprite>(1);
    }
    if (sprite != nullptr && !sprite->GetFontProperty().Equals(font)) {
      sprite->SetFontProperty(font);
    }

    const bool focus = HasFocus();
    if (focus && OwnsTopController()) {
      const int32_t caretX = MeasureText(before_);
      ScrollToCaret(caretX);
      // Origin, half margin and scroll lead to the start of the text, and caretX to the caret.
      // With 10, 2, -105 and 300 the caret stands at 207.
      const float cx = float(int64_t(ox) + half + scroll_ + caretX);
      if (caret_->GetPositionX() != cx || caret_->GetPositionY() != textY) {
        caret_->SetPosition(cx, textY);
      }
      // Lit for the first 500 of every 1000 units of elapsed time, so setting blink_ to 0 shows
      // the caret at once.
      if (blink_ % 1000 < 500) caret_->model().show = 1;
      SetIMECompositionPosition(FloorToInt(caret_->GetProjectedOriginX()),
                                FloorToInt(caret_->GetProjectedOriginY()));
      SetIMECompositionFont(font.ComputeMetric(), TextBoxIMEFaceName(font.type));
      // Taken after the caret is placed, so the text appears in this frame and the caret follows
      // in the next.
      TakeTypedText();
    }

    const std::string whole = before_ + after_;
    if (sprite != nullptr) {
      sprite->SetText(whole);
      const int32_t caretIndex = GetCaretIndex();
      if (anchor_ < 0 || !focus) {
        if (!sprite->GetHighlights().empty()) sprite->ClearHighlights();
      } else if (caretIndex != highlightIndex_) {
        const int32_t count = TextBoxCountChars(whole);
        const int32_t a = std::min(std::min(anchor_, caretIndex), count);
        const int32_t b = std::min(std::max(anchor_, caretIndex), count);
        if (a == b) {
          sprite->ClearHighlights();
        } else {
          const TextBoxColor c = model_.selectionColor;
          sprite->SetHighlight(a, b - a, c.r, c.g, c.b);
        }
        highlightIndex_ = caretIndex;
      }
      const int64_t areaW = int64_t(GetWidth(1)) - model_.margin;
      const int64_t areaH = int64_t(GetHeight(1)) - model_.margin;
      // A deletion can leave the scroll above 0 for a box without focus, and INT32_MIN cannot be
      // negated; in both cases the old area stays.
      if (areaW >= 0 && areaH >= 0 && scroll_ <= 0 && scroll_ != INT32_MIN) {
        // The scroll is the text's offset, so its negative is the left edge of the visible part:
        // scroll -105 in a 200-wide box with margin 4 shows 196 pixels from x = 105.
        const common::CRect area(-scroll_, 0, int32_t(areaW), int32_t(areaH));
        if (!sprite->GetSurfaceArea().IsEqual(area)) {
          sprite->SetSurfaceArea(area.x, area.y, area.width, area.height);
          textView->GetParts()->SetChanged();
        }
      }
    }
    model_.SetText(whole);
    // Set after the loop above copied the component's value, which would otherwise replace it. The
    // cursor then goes through the text and the caret to the clickable background.
    caret_->model().passCursor = 1;
    textPart_->model().passCursor = 1;
  }
  const std::string whole = before_ + after_;
  if (whole != notified_) {
    // Stored before the call, so an observer that causes another Update is not told of the same
    // text twice.
    notified_ = whole;
    subject.NotifyTextChange(this);
  } else if (enterReleased_) {
    enterReleased_ = false;
    subject.NotifyInputEnd(this);
  }
  // Runs for a hidden box too, so the parts still receive their per-frame update.
  for (CGUIComponent* c : {background_, textPart_, caret_}) {
    if (c != nullptr) c->UpdateTree(elapsed, skipScaled, projection);
  }
  SendFirstUpdateOnce();
}

}  // namespace partsengine
