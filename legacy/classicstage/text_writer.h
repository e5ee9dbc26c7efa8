// Text written into a picture: the text cursor of a text sprite (plain runs, runs with ruby, per
// character waits, line breaks), the display width of marked-up text, and the font faces by
// code. The sprite is reached through ITextTarget, so the cursor's rules live here once.
#pragma once

#include <cstdint>
#include <string>

#include "components/canvasmaker/canvasmaker_interfaces.h"

namespace classicstage {

using canvasmakerdll::ISurface;

struct TextColour {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  bool operator==(const TextColour&) const = default;
};

// The cursor fields of a text sprite.
struct TextCursor {
  int32_t textX = 0;
  int32_t textY = 0;
  int32_t lineHeight = 0;
  TextColour baseColour;
  TextColour textColour;
};

struct TextRect {
  int32_t x, y, w, h;
  bool operator==(const TextRect&) const = default;
};

// The ruby parameters of a run, in the order the message export passes them (gap is read by the
// line step there, not here).
struct RubyTextParams {
  int32_t size, red, green, blue, face, gap, wait, centre, rubySize, rubyFace, rubyGap;
};

// A text sprite as the cursor sees it.
class ITextTarget {
 public:
  // The sprite's own surface (pixels and alpha), borrowed.
  virtual ISurface* Surface() = 0;
  virtual int32_t SpriteX() = 0;
  virtual int32_t SpriteY() = 0;
  virtual TextCursor& Cursor() = 0;
  // A screen rectangle to repaint at the next update.
  virtual void PushOldRect(const TextRect& rect) = 0;
  // The whole sprite's area to repaint.
  virtual void MarkArea() = 0;

 protected:
  ~ITextTarget() = default;
};

// Face code 0 and 1 as the painter's face names (code page 932); null for a code that keeps the
// current face.
const char* FaceName(int32_t face);
// Sets GlyphPainter's size and, for a known code, face.
void SetFont(int32_t size, int32_t face);

// The width of a marked-up text in half-size units: one-byte characters 1, two-byte 2, ruby
// groups their base text only.
int32_t DisplayUnits(const std::string& text);

void ClearText(ITextTarget& t);
void NewLine(ITextTarget& t, int32_t gap);
void RaiseLineHeight(ITextTarget& t, int32_t height);
void WriteText(ITextTarget& t, const std::string& text, int32_t size, int32_t red, int32_t green,
               int32_t blue, int32_t face, int32_t wait, int32_t centre);
void WriteRubyText(ITextTarget& t, const std::string& text, const RubyTextParams& p);

// The text CG_CreateTextNum renders: value right-aligned in figures characters, filled with '0'
// or blanks before any minus sign, never cut.
std::string FigureText(int32_t figures, bool zeroPad, int32_t value);

}  // namespace classicstage
