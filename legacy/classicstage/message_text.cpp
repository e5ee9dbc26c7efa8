// The line buffer and the message exports.
#include "legacy/classicstage/message_text.h"

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/replace_strings.h"

namespace classicstage {
namespace {

// Collects the host's message text into lines and writes them into text sprites. MessageNewLine
// moves pending host text into the shared buffer and opens a further line; the two output exports
// take what is still pending, write the lines in order and empty the buffer. Sprites come from a
// registered query and are held only for the length of a call. Output and MessageClear answer a
// number that is no text sprite with an error dialog, whereas MessageNewLine passes over a missing
// one.
MessageSpriteQuery g_query = nullptr;

// A message sprite released when it goes.
class HeldSprite {
 public:
  explicit HeldSprite(int32_t number) : sprite_(g_query != nullptr ? g_query(number) : nullptr) {}
  ~HeldSprite() {
    if (sprite_ != nullptr) sprite_->Release();
  }
  // A copy would release the same reference a second time.
  HeldSprite(const HeldSprite&) = delete;
  HeldSprite& operator=(const HeldSprite&) = delete;
  IMessageSprite* get() const { return sprite_; }
  bool IsText() const { return sprite_ != nullptr && sprite_->IsTextSprite(); }
  IMessageSprite* operator->() const { return sprite_; }

 private:
  IMessageSprite* sprite_;
};

void ShowSpriteError(int32_t sprite) {
  ShowErrorDialog(Text932("【ClassicStage】\n文字描画エラー\n文字描画スプライト番号の設定が異常です\n"
                          "スプライト番号 = ") +
                  std::to_string(sprite) + "\n");
}

// Message skip or the held skip key shows the text at once.
int32_t WaitUnlessSkipping(int32_t wait) {
  return IsMessageSkip() || GetKeyManager().IsGroupDown(kGroupSkipHeld) ? 0 : wait;
}

// The buffered lines and the host's text into a text sprite, each line by write, a line break
// between two lines; the buffer is emptied whatever happens.
template <class Write>
void OutputLines(int32_t sprite, int32_t lineGap, Write write) {
  CMessageBuffer& buffer = GetMessageBuffer();
  // Pending text joins the last buffered line, so after MessageNewLine it fills the empty line
  // which that call added.
  buffer.Append(TakeMessageText());
  HeldSprite s(sprite);
  if (s.IsText()) {
    for (int32_t i = 0; i < buffer.Count(); ++i) {
      if (i > 0) s->NewLine(lineGap);
      write(s.get(), buffer.Line(i));
    }
  } else {
    ShowSpriteError(sprite);
  }
  buffer.ClearLines();
}

}  // namespace

// Even an empty text creates the first line, so IsEmpty is false after an append.
void CMessageBuffer::Append(const std::string& text) {
  if (lines_.empty()) {
    lines_.push_back(text);
  } else {
    lines_.back() += text;
  }
}

CMessageBuffer& GetMessageBuffer() {
  return ModuleObject<CMessageBuffer>();
}

void SetMessageSpriteQuery(MessageSpriteQuery query) {
  g_query = query;
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void MessageOutput(int32_t sprite, int32_t size, int32_t red, int32_t green,
                                       int32_t blue, int32_t face, int32_t wait, int32_t gap,
                                       int32_t centre) {
  if (!IsInitialized()) return;
  // Settled once before the lines are written: a skip that starts during the output does not
  // change the wait passed with later lines.
  const int32_t shownWait = WaitUnlessSkipping(wait);
  OutputLines(sprite, gap, [&](IMessageSprite* s, const std::string& line) {
    s->WriteText(line, size, red, green, blue, face, shownWait, centre);
  });
}

CLASSICSTAGE_EXPORT void MessageOutputEx(int32_t sprite, int32_t size, int32_t red,
                                         int32_t green, int32_t blue, int32_t face, int32_t wait,
                                         int32_t gap, int32_t centre, int32_t rubySize,
                                         int32_t rubyFace, int32_t rubyGap) {
  if (!IsInitialized()) return;
  const RubyTextParams params = {size,   red, green,    blue,     face,   gap,
                                 WaitUnlessSkipping(wait), centre, rubySize, rubyFace, rubyGap};
  // The break also leaves room for the ruby: gap 4, rubySize 10 and rubyGap 2 give 16, while
  // params still carries the plain gap of 4.
  OutputLines(sprite, gap + rubySize + rubyGap, [&](IMessageSprite* s, const std::string& line) {
    s->WriteRubyText(line, params);
  });
}

CLASSICSTAGE_EXPORT void MessageClear(int32_t sprite) {
  if (!IsInitialized()) return;
  HeldSprite s(sprite);
  if (s.IsText()) {
    s->ClearText();
  } else {
    ShowSpriteError(sprite);
  }
}

CLASSICSTAGE_EXPORT void MessageNewLine(int32_t sprite, int32_t height) {
  if (!IsInitialized()) return;
  CMessageBuffer& buffer = GetMessageBuffer();
  buffer.Append(TakeMessageText());
  // Keeps the next append from joining the text just taken: "A" leaves the lines "A" and "", and a
  // later "B" fills the second.
  buffer.AddEmptyLine();
  HeldSprite s(sprite);
  if (s.get() != nullptr) s->RaiseLineHeight(height);
}

CLASSICSTAGE_EXPORT void MessageIsEmpty(int16_t* out) {
  if (out == nullptr) return;
  // As the library always answered: 1 while the host holds text not yet taken.
  *out = IsInitialized() && GetMessageBuffer().IsEmpty() && HasPendingText() ? 1 : 0;
}
