// One segment of a laid-out text: building the surface holders of its characters and ruby,
// measuring, revealing, drawing and hit-testing it.
#include "parts/core/text_line_sprite.h"

#include <algorithm>
#include <climits>

#include "foundation/surface.h"
#include "image/text_surface_manager.h"
#include "parts/core/decorated_text.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

int32_t ClampSegmentInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A holder whose glyph could not be made has no sprite and counts as 0 wide, though the spacing
// around it still applies.
int32_t HolderWidth(const CSpriteSurface& holder) {
  const pirrow::CSprite* sprite = holder.GetSprite();
  return sprite != nullptr ? sprite->GetWidth() : 0;
}

int32_t HolderHeight(const CSpriteSurface& holder) {
  const pirrow::CSprite* sprite = holder.GetSprite();
  return sprite != nullptr ? sprite->GetHeight() : 0;
}

// Three holders of 10 with spacing 2 give 30 + 2 * 2 = 34. The early return matters: size() - 1 on
// an empty list would wrap to a huge unsigned value.
int64_t RowWidth(const std::vector<std::unique_ptr<CSpriteSurface>>& list, int32_t space) {
  if (list.empty()) return 0;
  int64_t sum = 0;
  for (const auto& holder : list) sum += HolderWidth(*holder);
  return sum + int64_t(list.size() - 1) * space;
}

// The service keeps one current property, and glyph lookups pass just the character. The font
// therefore has to be written here before a glyph is fetched or a dash is measured.
void ApplyFontToService(const CCharSpriteProperty& font) {
  if (textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty())
    font.ApplyToTextSurface(*current);
}

// Measures with whatever font the service holds, so ApplyFontToService comes first. A missing
// service or a failed measurement gives 0, which makes BuildHolders leave the dash run without
// surfaces.
int32_t MeasureDashWidth() {
  textsurface::CTextSurfaceManager* manager = textsurface::GetTextSurfaceManager();
  textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty();
  if (manager == nullptr || current == nullptr) return 0;
  int32_t width = 0;
  if (!manager->Creater().GetTextWidth(*current, kTextDashCharacter, width)) return 0;
  return width;
}

// The reveal fraction of character k for a per-character time t, as an alpha on top of the
// projection's.
int32_t RevealAlpha(int32_t k, float t, int32_t startTime, int32_t elapsed, int32_t alpha) {
  // Character k fades in from start + k * t to start + (k + 1) * t. With t = 100, start 50 and k =
  // 2 that is 250 to 350, so at 270 the fraction is 0.2 and the alpha about 51 before the
  // projection's alpha scales it.
  const int32_t t0 = SaturateToInt(float(k) * t + float(startTime));
  const int32_t t1 = SaturateToInt(float(k + 1) * t + float(startTime));
  float fraction;
  // This test comes first, so a character is still invisible at the exact moment it starts. With t
  // = 0 both ends coincide and one of the first two branches is taken, which keeps the division
  // below from running with zero.
  if (elapsed <= t0)
    fraction = 0.0f;
  else if (t1 <= elapsed)
    fraction = 1.0f;
  else
    fraction = float(int64_t(elapsed) - t0) / t;
  const int32_t scaled = SaturateToInt(fraction * 255.0f);
  return SaturateToInt(float(scaled) * float(alpha) * (1.0f / 255.0f));
}

// Places one holder of size (w, h) at (x, y) through the window and draws it.
void DrawSegmentHolder(CSpriteSurface& holder, int64_t x, int64_t y, int64_t w, int64_t h,
                       int32_t alpha, const TextDrawFrame& frame) {
  if (holder.GetSprite() == nullptr || frame.projection == nullptr) return;
  int64_t drawX = x, drawY = y;
  int64_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  if (frame.clip) {
    const int64_t ax = frame.clipX, ay = frame.clipY, aw = frame.clipW, ah = frame.clipH;
    // The comparisons are strict, so a holder that just touches the window's edge counts as
    // outside.
    if (!(ax + aw > x && ay + ah > y && x + w > ax && y + h > ay)) {
      // Draw is not reached on this path. HitTest reads the shown flag to ignore the stale
      // corners, and the sprite is hidden because it may still be visible from an earlier frame.
      holder.SetShown(false);
      holder.GetSprite()->SetVisible(false);
      return;
    }
    // The window's top-left corner lands on the anchor offset. With the window at 50, offset 0 and
    // a holder 30 wide at 40, drawing starts at 0 and the source at 10, with 70 - 50 = 20 pixels
    // left to show. A holder at 90 is drawn at 40.
    drawX = ax > x ? frame.offsetX : x - ax + frame.offsetX;
    drawY = ay > y ? frame.offsetY : y - ay + frame.offsetY;
    const bool inside = x > ax && y > ay && x + w < ax + aw && y + h < ay + ah;
    if (!inside) {
      srcX = std::max<int64_t>(ax - x, 0);
      srcY = std::max<int64_t>(ay - y, 0);
      // A holder that sticks out on both sides shows exactly the window's width. Otherwise the
      // nearer cut decides: in a window from 50 to 250, a holder 30 wide at 240 keeps 250 - 240 =
      // 10.
      srcW = (ax > x && x + w > ax + aw) ? aw : std::min(ax + aw - x, x + w - ax);
      srcH = (ay > y && y + h > ay + ah) ? ah : std::min(ay + ah - y, y + h - ay);
    }
  }
  // The anchor is already in the position: each holder is drawn from its own top-left corner.
  CPartsProjection moved(*frame.projection);
  moved.originPosMode = 1;
  moved.sourceRect[0] = ClampSegmentInt(srcX);
  moved.sourceRect[1] = ClampSegmentInt(srcY);
  moved.sourceRect[2] = ClampSegmentInt(srcW);
  moved.sourceRect[3] = ClampSegmentInt(srcH);
  // Replaces the projection's alpha and does not multiply it, because RevealAlpha has already
  // taken it in.
  moved.alpha = alpha;
  moved.AddLocalOffset(float(drawX), float(drawY));
  holder.SetShown(true);
  holder.Draw(moved);
}

}  // namespace

// The end is inclusive: start 3 with length 4 ends at 6, and length 0 ends just before its start.
// The sum is taken in 64 bits because start and length together may pass the int range.
CTextHighlightModel::CTextHighlightModel(int32_t start, int32_t length, int32_t r, int32_t g,
                                         int32_t b)
    : start(start),
      length(length),
      end(ClampSegmentInt(int64_t(start) + length - 1)),
      r(r),
      g(g),
      b(b) {}

CTextLineSprite::CTextLineSprite() = default;
CTextLineSprite::~CTextLineSprite() = default;

// Adds one holder per character, even where no surface can be made, so that a holder's index stays
// the character's index. The reveal times and highlight lookups in Draw depend on this.
void CTextLineSprite::BuildHolders(HolderList& list, const std::string& text, bool dashJoin,
                                   const CCharSpriteProperty& font) {
  const std::vector<std::string> chars = SplitCharacters(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    list.push_back(std::make_unique<CSpriteSurface>());
    ApplyFontToService(font);
    const bool dash = chars[i] == kTextDashCharacter;
    size_t runEnd = i + 1;
    if (dash && dashJoin) {
      while (runEnd < chars.size() && chars[runEnd] == kTextDashCharacter) ++runEnd;
    }
    // A joined run is built from pieces that share one width and height: three dashes become head,
    // middle, tail, and two become head, tail. A single dash, or any dash without dashJoin, goes
    // through the glyph cache like other characters.
    if (runEnd - i >= 2) {
      const int32_t w = MeasureDashWidth();
      const int32_t h = font.ComputeMetric();
      const bool pieces = w >= 1 && h >= 1;
      if (pieces) list.back()->CreateDashHeadPiece(w, h);
      for (size_t k = i + 1; k < runEnd; ++k) {
        list.push_back(std::make_unique<CSpriteSurface>());
        ApplyFontToService(font);
        if (!pieces) continue;
        if (k + 1 < runEnd)
          list.back()->CreateDashMiddlePiece(w, h);
        else
          list.back()->CreateDashTailPiece(w, h);
      }
      // Stops on the last dash of the run, since the loop's own increment then steps past it.
      i = runEnd - 1;
      continue;
    }
    // When the cache returns nothing the holder stays in the list without a surface.
    if (const auto glyph = common::AdoptRef(textsurface::CTextSurfaceCache::GetSurface(chars[i]))) {
      list.back()->SetSurface(glyph.get());
    }
  }
}

void CTextLineSprite::SetContent(const std::string& text, const std::string& ruby, bool dashJoin,
                                 int32_t timePerChar, int32_t& cursor) {
  // Rebuilding fetches every glyph again, so unchanged content returns early. Fonts are not
  // compared here; a font change goes through Refresh, which makes this test fail on purpose.
  if (text == text_ && ruby == ruby_ && dashJoin == dashJoin_ && timePerChar == timePerChar_ &&
      cursor == startTime_)
    return;
  mainChars_.clear();
  rubyChars_.clear();
  // A line break has no holders, so its width is 0 and its height comes from the main font alone.
  // Its ruby is dropped.
  if (text == "\n") {
    text_ = "\n";
    ruby_.clear();
    return;
  }
  BuildHolders(mainChars_, text, dashJoin, mainProperty_);
  BuildHolders(rubyChars_, ruby, dashJoin, rubyProperty_);
  text_ = text;
  ruby_ = ruby;
  dashJoin_ = dashJoin;
  startTime_ = cursor;
  timePerChar_ = timePerChar;
  // Wide and held to the int range: a huge time per character never reveals instead of
  // wrapping to a negative time.
  endTime_ = ClampSegmentInt(int64_t(cursor) + int64_t(CountCharacters(text)) * timePerChar);
  // Hands the end time back so that a caller can start the next text there: five characters at 100
  // each from 200 end at 700.
  cursor = endTime_;
}

// SetContent takes its strings by reference and compares them with the members, so copies are
// needed before the members are cleared. Clearing forces the rebuild; a segment with neither text
// nor ruby still compares equal and builds nothing. The local cursor keeps the segment's start
// time.
void CTextLineSprite::Refresh() {
  const std::string text = text_;
  const std::string ruby = ruby_;
  const bool dashJoin = dashJoin_;
  const int32_t timePerChar = timePerChar_;
  int32_t cursor = startTime_;
  text_.clear();
  ruby_.clear();
  SetContent(text, ruby, dashJoin, timePerChar, cursor);
}

// Glyphs are rendered for one particular font, so a change throws away the holders and builds them
// again from the stored text.
void CTextLineSprite::SetMainFont(const CCharSpriteProperty& property, int32_t charSpace) {
  if (property.Equals(mainProperty_) && charSpace == charSpace_) return;
  mainProperty_ = property;
  charSpace_ = charSpace;
  Refresh();
}

// Refresh rebuilds both rows, so the main characters are fetched again as well.
void CTextLineSprite::SetRubyFont(const CCharSpriteProperty& property, int32_t rubyCharSpace) {
  if (property.Equals(rubyProperty_) && rubyCharSpace == rubyCharSpace_) return;
  rubyProperty_ = property;
  rubyCharSpace_ = rubyCharSpace;
  Refresh();
}

// The font's cell is the minimum, which gives empty segments and breaks a height; a glyph taller
// than the cell raises it.
int32_t CTextLineSprite::GetMainHeight() const {
  int32_t height = mainProperty_.ComputeMetric();
  for (const auto& holder : mainChars_) height = std::max(height, HolderHeight(*holder));
  return height;
}

int64_t CTextLineSprite::GetMainWidth() const {
  return RowWidth(mainChars_, charSpace_);
}

int64_t CTextLineSprite::GetRubyWidth() const {
  return RowWidth(rubyChars_, rubyCharSpace_);
}

void CTextLineSprite::QueuePrepare() {
  for (const auto& holder : highlightRects_) holder->QueuePrepare();
  for (const auto& holder : mainChars_) holder->QueuePrepare();
  for (const auto& holder : rubyChars_) holder->QueuePrepare();
}

// Highlight rectangles are recreated by each Draw, so the flag reaches those of the latest Draw
// and has to be set again for later ones.
void CTextLineSprite::SetSpriteFlag(uint8_t flag) {
  for (const HolderList* list : {&mainChars_, &rubyChars_, &highlightRects_}) {
    for (const auto& holder : *list) {
      if (pirrow::CSprite* sprite = holder->GetSprite()) sprite->SetMipmaps(flag);
    }
  }
}

// Holders without a sprite are left out, so positions in the result do not match character
// indexes. The highlight entries come from rectangles that the next Draw replaces.
void CTextLineSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) const {
  for (const HolderList* list : {&mainChars_, &rubyChars_, &highlightRects_}) {
    for (const auto& holder : *list) {
      if (pirrow::CSprite* sprite = holder->GetSprite()) out.push_back(sprite);
    }
  }
}

bool CTextLineSprite::HitTest(int32_t x, int32_t y, bool alphaTest) const {
  for (const HolderList* list : {&mainChars_, &rubyChars_, &highlightRects_}) {
    for (const auto& holder : *list) {
      // A holder cut away by the window keeps the corners of an earlier draw.
      if (holder->IsShown() && holder->HitTest(x, y, alphaTest)) return true;
    }
  }
  return false;
}

// Ranges and rectangles go together, so hit tests stop finding a highlight as soon as its range is
// dropped, even before the next Draw.
void CTextLineSprite::ResetHighlights() {
  highlightRects_.clear();
  highlights_.clear();
}

void CTextLineSprite::Draw(int64_t x, int64_t y, const TextDrawFrame& frame) {
  highlightRects_.clear();
  const int32_t alpha = frame.projection != nullptr ? frame.projection->alpha : 255;
  const int64_t h = GetMainHeight();
  int64_t charX = x;
  for (size_t k = 0; k < mainChars_.size(); ++k) {
    CSpriteSurface& holder = *mainChars_[k];
    const int64_t wk = HolderWidth(holder), hk = HolderHeight(holder);
    const int32_t charAlpha =
        RevealAlpha(int32_t(k), float(timePerChar_), startTime_, frame.elapsed, alpha);
    // Characters stand on the bottom of the segment: in a height of 20 a glyph 16 high starts at y
    // + 4.
    DrawSegmentHolder(holder, charX, y + h - hk, wk, hk, charAlpha, frame);
    // Where ranges overlap, the first one added gives the colour.
    const auto model =
        std::find_if(highlights_.begin(), highlights_.end(),
                     [k](const CTextHighlightModel& m) { return m.Covers(int32_t(k)); });
    if (model != highlights_.end()) {
      auto rect = std::make_unique<CSpriteSurface>();
      // The rectangle also covers the spacing after its character, so neighbouring highlighted
      // characters form one unbroken bar.
      const int64_t rectW = wk + charSpace_;
      if (rectW >= 1 && rectW <= kMaxPartsSurfaceSide && h <= kMaxPartsSurfaceSide)
        rect->CreateFilledSurface(int32_t(rectW), int32_t(h), ClampColorComponent(model->r),
                                  ClampColorComponent(model->g), ClampColorComponent(model->b),
                                  255);
      // The rectangle fades in with the same alpha as its character and is drawn after it.
      DrawSegmentHolder(*rect, charX, y, rectW, h, charAlpha, frame);
      // Kept as a member because HitTest, QueuePrepare and CollectSurfaces use the rectangles
      // after Draw has returned.
      highlightRects_.push_back(std::move(rect));
    }
    charX += wk + charSpace_;
  }

  // Besides saving work, this keeps the ruby time below from dividing by zero.
  if (rubyChars_.empty()) return;
  // The ruby is spread over the main text's whole reveal time, whatever its own length: four
  // characters at 100 each with two ruby characters give each of those 200.
  const float rubyTime =
      float(int64_t(endTime_) - startTime_) / float(static_cast<int64_t>(rubyChars_.size()));
  // Ruby wider than its word overhangs equally on both sides: a word of 40 under ruby of 60 starts
  // the ruby at x - 10.
  int64_t rubyX = x + (GetMainWidth() - GetRubyWidth()) / 2;
  for (size_t k = 0; k < rubyChars_.size(); ++k) {
    CSpriteSurface& holder = *rubyChars_[k];
    const int64_t wk = HolderWidth(holder), hk = HolderHeight(holder);
    // The ruby's bottom edge rests on the top of the main characters, so it lies outside the
    // height that GetMainHeight reports.
    DrawSegmentHolder(holder, rubyX, y - hk, wk, hk,
                      RevealAlpha(int32_t(k), rubyTime, startTime_, frame.elapsed, alpha), frame);
    rubyX += wk + rubyCharSpace_;
  }
}

void CutHighlightsIntoSegments(const std::vector<CTextHighlightModel>& ranges,
                               TextSegmentList& segments) {
  // Ranges count characters through the whole text, with line breaks not counted. For "abc" and
  // "defg", a range from 2 with length 3 becomes local start 2, length 1 in the first and local
  // start 0, length 2 in the second.
  int64_t pos = 0;
  for (const auto& segment : segments) {
    if (segment->IsLineBreak()) continue;
    segment->ResetHighlights();
    const int64_t e = pos + CountCharacters(segment->GetText());
    for (const CTextHighlightModel& h : ranges) {
      const int64_t start = h.start, end = h.end;
      // Here e is one past the segment's last character. A range that begins exactly at e also
      // passes, but its local length is 0 and its start lies behind the last character.
      if ((start <= pos && pos <= end) || (start <= e && e <= end) || (pos <= start && end <= e)) {
        const int64_t localStart = std::max(start, pos) - pos;
        const int64_t localLength = std::min(e, end + 1) - pos - localStart;
        segment->AddHighlight(CTextHighlightModel(ClampSegmentInt(localStart),
                                                  ClampSegmentInt(localLength), h.r, h.g, h.b));
      }
    }
    pos = e;
  }
}

}  // namespace partsengine
