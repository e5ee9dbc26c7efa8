// The text cursor of text sprites: plain and ruby runs, per-character waits, line breaks.
#include "legacy/classicstage/text_writer.h"

#include <algorithm>
#include <climits>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/pixel_ops.h"
#include "platform/codepage.h"

namespace classicstage {
namespace {

// Positions are computed in 64 bits from sizes a script gives, and held to 32 bits for the
// clipped operations.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The bytes of the character at i: 2 for a lead byte with a byte after it, else 1.
size_t CharLength(const std::string& text, size_t i) {
  // A lead byte that ends the text counts as 1, so the loops that step by this length land on the
  // end and never pass it.
  return platform::IsLeadByte932(uint8_t(text[i])) && i + 1 < text.size() ? 2 : 1;
}

int32_t FontSizeReadBack() {
  IGlyphPainter* painter = GetGlyphPainter().Painter();
  return painter != nullptr ? painter->GetFontSize() : 0;
}

void DrawString(ITextTarget& t, int32_t x, int32_t y, const std::string& text) {
  GetGlyphPainter().DrawGlyphString(t.Surface(), x, y, text);
}

// The per-step wait: from the run's stopwatch, until it reaches threshold; a key of group 1
// turns the run's wait to 0; false when the host says stop.
class StepWait {
 public:
  // The first step also waits a full wait. Thresholds add up from one start time: a wait of 50
  // gives steps at 50, 100 and 150 ms, so time spent drawing does not add to the pace.
  explicit StepWait(int32_t wait) : wait_(wait), threshold_(wait) { watch_.Restart(); }
  bool Before() {
    GetKeyManager().ForgetPresses();
    while (int64_t(watch_.Elapsed()) < threshold_) {
      // The current step still runs to its threshold; only the later ones lose their wait. With a
      // wait of 50 and a press at 60 ms, this step ends at 100 and the threshold then stays there.
      if (GetKeyManager().IsGroupPressed(kGroupAdvance)) wait_ = 0;
      if (!Pump()) return false;
    }
    threshold_ += wait_;
    return true;
  }

 private:
  CStopwatch watch_;
  int32_t wait_;
  int64_t threshold_;
};

// Fills the run's cell box when its colour is not the one the surface was cleared to.
void FillRun(ITextTarget& t, int32_t width, int32_t height, const TextColour& colour) {
  TextCursor& c = t.Cursor();
  if (colour == c.baseColour) return;
  // DrawString is given no colour, so the run's colour has to be in the surface's pixels before
  // its characters are drawn.
  ClippedFill(t.Surface(), c.textX, c.textY, width, height, colour.red, colour.green, colour.blue);
  c.textColour = colour;
}

}  // namespace

const char* FaceName(int32_t face) {
  // Converted once and kept for the life of the program, so the returned pointers stay valid.
  static const std::string gothic = Text932("ＭＳ ゴシック");
  static const std::string mincho = Text932("ＭＳ 明朝");
  if (face == 0) return gothic.c_str();
  if (face == 1) return mincho.c_str();
  return nullptr;
}

void SetFont(int32_t size, int32_t face) {
  IGlyphPainter* painter = GetGlyphPainter().Painter();
  if (painter == nullptr) return;
  painter->SetFontSize(size);
  if (const char* name = FaceName(face)) painter->SetFontFace(name);
}

// Walks the text without drawing, so a run's width is known before its first character.
// "ab|RB|cd|xyz|e" gives 2 + 2 + 1 = 5 units.
int32_t DisplayUnits(const std::string& text) {
  int64_t units = 0;
  const size_t n = text.size();
  // Skips characters up to and including the next bar.
  auto skipToBar = [&](size_t& i, bool count) {
    // Stepping by whole characters matters: in code page 932 the second byte of a character can
    // have the value of '|', and a bytewise search would stop there.
    while (i < n && text[i] != '|') {
      const size_t len = CharLength(text, i);
      if (count) units += int64_t(len);
      i += len;
    }
    if (i < n) ++i;
  };
  for (size_t i = 0; i < n;) {
    if (text[i] == '|') {
      ++i;
      skipToBar(i, false);  // the tag name
      skipToBar(i, true);   // the base text
      skipToBar(i, false);  // the ruby text
    } else {
      const size_t len = CharLength(text, i);
      units += int64_t(len);
      i += len;
    }
  }
  return Clamp32(units);
}

void ClearText(ITextTarget& t) {
  TextCursor& c = t.Cursor();
  // The surface is about to be filled with textColour, so a following run in that colour needs no
  // fill of its own.
  c.baseColour = c.textColour;
  ISurface* s = t.Surface();
  if (s != nullptr) {
    ClippedFill(s, 0, 0, s->GetWidth(), s->GetHeight(), c.textColour.red, c.textColour.green,
                c.textColour.blue);
    ClippedFillAlpha(s, 0, 0, s->GetWidth(), s->GetHeight(), 0);
  }
  t.MarkArea();
  c.textX = c.textY = c.lineHeight = 0;
}

void NewLine(ITextTarget& t, int32_t gap) {
  TextCursor& c = t.Cursor();
  c.textX = 0;
  // lineHeight is kept, not reset, so a tall run also spaces the lines after it until ClearText.
  // From textY 0 with height 24 and gap 4, two calls give 28 and 56.
  c.textY = Clamp32(int64_t(c.textY) + c.lineHeight + gap);
}

void RaiseLineHeight(ITextTarget& t, int32_t height) {
  t.Cursor().lineHeight = std::max(t.Cursor().lineHeight, height);
}

void WriteText(ITextTarget& t, const std::string& text, int32_t size, int32_t red, int32_t green,
               int32_t blue, int32_t face, int32_t wait, int32_t centre) {
  if (text.empty() || t.Surface() == nullptr) return;
  TextCursor& c = t.Cursor();
  SetFont(size, face);
  const int32_t d = FontSizeReadBack();
  // Each byte takes half the font size, so a two-byte character takes a full cell: 10 bytes at
  // size 24 are 120 wide. Without a painter the size, and so the width, is 0.
  const int32_t width = Clamp32(int64_t(text.size()) * d / 2);
  // A run wider than the surface gets a negative start and loses both ends alike.
  if (centre == 1) c.textX = (t.Surface()->GetWidth() - width) / 2;
  FillRun(t, width, d, {red, green, blue});
  const TextRect line = {Clamp32(int64_t(t.SpriteX()) + c.textX),
                         Clamp32(int64_t(t.SpriteY()) + c.textY), width, d};
  if (wait == 0) {
    DrawString(t, c.textX, c.textY, text);
    t.PushOldRect(line);
  } else {
    StepWait step(wait);
    for (size_t i = 0; i < text.size();) {
      // Stopping here leaves textX and lineHeight as they were before the run was drawn.
      if (!step.Before()) return;
      const size_t len = CharLength(text, i);
      // Each position is worked out from the run's start, multiplying before halving, so odd sizes
      // do not gather rounding errors: at size 15, byte 3 lies at 22, not 3 × 7 = 21.
      DrawString(t, Clamp32(int64_t(c.textX) + int64_t(i) * d / 2), c.textY, text.substr(i, len));
      t.PushOldRect(line);
      DrawStep();
      i += len;
    }
  }
  c.lineHeight = std::max(c.lineHeight, d);
  c.textX = Clamp32(int64_t(c.textX) + width);
}

void WriteRubyText(ITextTarget& t, const std::string& text, const RubyTextParams& p) {
  const int32_t units = DisplayUnits(text);
  if (units <= 0 || t.Surface() == nullptr) return;
  TextCursor& c = t.Cursor();
  SetFont(p.size, p.face);
  const int32_t d = FontSizeReadBack();
  const int32_t width = Clamp32(int64_t(d) * units / 2);
  if (p.centre == 1) c.textX = (t.Surface()->GetWidth() - width) / 2;
  // The box holds the ruby strip, the gap and the base line. Ruby size 10, gap 2 and base size 24
  // make it 36 high, with the base 12 below textY.
  FillRun(t, width, Clamp32(int64_t(p.rubySize) + p.rubyGap + d), {p.red, p.green, p.blue});
  const int32_t baseY = Clamp32(int64_t(c.textY) + p.rubySize + p.rubyGap);
  const int32_t spriteX = t.SpriteX();
  const int32_t spriteY = t.SpriteY();

  StepWait step(p.wait);
  const size_t n = text.size();
  int64_t baseBytes = 0;
  int64_t rubyStart = 0;
  auto cursorAt = [&] { return int64_t(c.textX) + baseBytes * d / 2; };

  auto drawBase = [&](size_t i, size_t len) {
    DrawString(t, Clamp32(cursorAt()), baseY, text.substr(i, len));
    t.PushOldRect({Clamp32(int64_t(spriteX) + c.textX), Clamp32(int64_t(spriteY) + baseY),
                   width, d});
    if (p.wait != 0) DrawStep();
    baseBytes += int64_t(len);
  };

  // Spreads the ruby over its base, in steps of 1/4096 pixel. For a base 48 wide, span is 49;
  // three two-byte characters of size 10 need 30, so the step is 66901 (about 16.3 pixels), offset
  // is 3, and they start at 3, 19 and 35. Ruby needing 60 keeps its own size as the step and
  // starts 5 pixels left of the base.
  auto drawRuby = [&](const std::string& ruby, int64_t rubyEnd) {
    SetFont(p.rubySize, p.rubyFace);
    const int64_t e = p.rubySize;
    const int64_t g = int64_t(ruby.size());
    const int64_t span = rubyEnd - rubyStart + 1;
    int64_t stepUnits = e * 4096;
    int64_t offset = 0;
    if (e * g / 2 < span) {
      if (g != 1) stepUnits = span * 8192 / g;
      offset = (stepUnits / 4096 - e) / 2;
    } else {
      offset = (e * g / 2 - span) / -2;
    }
    int64_t k = 0;
    for (size_t i = 0; i < ruby.size(); ++k) {
      const size_t len = CharLength(ruby, i);
      const int64_t x = rubyStart + offset + k * stepUnits / 4096;
      DrawString(t, Clamp32(x), c.textY, ruby.substr(i, len));
      t.PushOldRect({Clamp32(spriteX + x), Clamp32(int64_t(spriteY) + c.textY),
                     Clamp32(stepUnits / 4096), Clamp32(e)});
      i += len;
    }
    if (p.wait != 0) DrawStep();
    // Base characters after the group are drawn without another SetFont, so the base font must be
    // set again here.
    SetFont(p.size, p.face);
  };

  // Reads characters up to the next bar (not past the end), and steps over the bar.
  auto readToBar = [&](size_t& i) {
    std::string s;
    while (i < n && text[i] != '|') {
      const size_t len = CharLength(text, i);
      s += text.substr(i, len);
      i += len;
    }
    if (i < n) ++i;
    return s;
  };

  enum class State { Outside, Base };
  State state = State::Outside;
  // Each pass takes one wait, whether it handles a base character, an opening tag or a whole ruby
  // text. A group with two base characters therefore takes four. A group the text ends before
  // closing shows its base without ruby.
  for (size_t i = 0; i < n;) {
    if (!step.Before()) return;
    if (text[i] == '|') {
      ++i;
      if (state == State::Outside) {
        const std::string name = readToBar(i);
        if (name == "RB") {
          rubyStart = cursorAt();
          state = State::Base;
        } else {
          ShowFormattedError(Text932("未定義の拡張テキストタグ %s").c_str(), name.c_str());
        }
      } else {
        const int64_t rubyEnd = cursorAt();
        drawRuby(readToBar(i), rubyEnd);
        state = State::Outside;
      }
      continue;
    }
    const size_t len = CharLength(text, i);
    drawBase(i, len);
    i += len;
  }
  // Only the base size counts here; the ruby strip and its gap are not added to the line height.
  c.lineHeight = std::max(c.lineHeight, d);
  c.textX = Clamp32(int64_t(c.textX) + width);
}

}  // namespace classicstage
