// Text layout: building a text's segments from their plans, measuring the block, and placing and
// drawing its lines with their alignment and highlights.
#include "parts/core/text_layout.h"

#include <algorithm>
#include <climits>

#include "foundation/common.h"
#include "parts/core/decorated_text.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"

namespace partsengine {

namespace {

// Layout sums stay in 64 bits until they pass through here, so a huge spacing ends at the int
// limit and does not wrap to the other sign.
int32_t ClampLayoutInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A window with just one positive side counts as no window for measuring limits and for clipping.
bool WindowInEffect(const common::CRect& window) {
  return window.width > 0 && window.height > 0;
}

int64_t SegmentWidth(const CTextLineSprite& segment) {
  return segment.IsLineBreak() ? 0 : segment.GetMainWidth();
}

// Widths 30 and 20, a break, then 40 give max(50, 40) = 50. The last line has no break to close
// it, so it is compared on return. An empty list gives 0, and lines made negative by their spacing
// do not go below 0.
int64_t WidestLine(const TextSegmentList& segments) {
  int64_t widest = 0, line = 0;
  for (const auto& segment : segments) {
    if (segment->IsLineBreak()) {
      widest = std::max(widest, line);
      line = 0;
    } else {
      line += segment->GetMainWidth();
    }
  }
  return std::max(widest, line);
}

// Line heights with the spacing between lines; `emptyLinesCount` tells whether a line without
// characters counts its break's own height.
int64_t SumLineHeights(const TextSegmentList& segments, int32_t lineSpace, bool emptyLinesCount) {
  // Two texts 16 high with two breaks between them and spacing 4 give 16 + 4, then the empty line,
  // then 16. The empty line adds 4, or 16 + 4 when emptyLinesCount is set, for a total of 40 or
  // 56.
  int64_t total = 0, running = 0;
  bool afterBreak = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const CTextLineSprite& segment = *segments[i];
    if (!segment.IsLineBreak()) {
      running = std::max<int64_t>(running, segment.GetMainHeight());
      afterBreak = false;
      continue;
    }
    if (afterBreak && emptyLinesCount)
      running = std::max<int64_t>(running, segment.GetMainHeight());
    total += running;
    // Spacing belongs between lines, so a break that ends the text adds none.
    if (i + 1 < segments.size()) total += lineSpace;
    running = 0;
    afterBreak = true;
  }
  if (running > 0) total += running;
  return total;
}

}  // namespace

void BuildTextSegments(const std::vector<TextSegmentPlan>& plans, TextSegmentList& segments) {
  for (const TextSegmentPlan& plan : plans) {
    // Fonts go in before the content because SetContent renders glyphs with the fonts held at that
    // moment. Setting them on a segment that is still empty builds nothing, whereas setting them
    // afterwards would build the glyphs twice.
    auto segment = std::make_unique<CTextLineSprite>();
    segment->SetMainFont(plan.mainProperty, plan.charSpace);
    segment->SetRubyFont(plan.rubyProperty, plan.rubyCharSpace);
    // SetContent advances this copy, which is then dropped: the start times come from the plans
    // and do not add up here.
    int32_t cursor = plan.startTime;
    segment->SetContent(plan.text, plan.ruby, plan.dashJoin, plan.timePerChar, cursor);
    segment->SetAlignment(plan.alignment);
    segments.push_back(std::move(segment));
  }
}

int32_t MeasureTextWidth(const TextSegmentList& segments, const common::CRect& window) {
  int64_t width = WidestLine(segments);
  if (WindowInEffect(window)) width = std::min<int64_t>(width, window.width);
  return ClampLayoutInt(width);
}

int32_t MeasureTextHeight(const TextSegmentList& segments, int32_t lineSpace,
                          const common::CRect& window) {
  int64_t height = SumLineHeights(segments, lineSpace, true);
  if (WindowInEffect(window)) height = std::min<int64_t>(height, window.height);
  return ClampLayoutInt(height);
}

void MeasureTextBlock(const TextSegmentList& segments, int32_t lineSpace, int64_t& width,
                      int64_t& height) {
  width = WidestLine(segments);
  height = SumLineHeights(segments, lineSpace, false);
}

void DrawTextSegments(TextSegmentList& segments, const std::vector<CTextHighlightModel>& ranges,
                      int32_t lineSpace, const common::CRect& window, int32_t elapsed,
                      const CPartsProjection& projection) {
  int64_t blockW = 0, blockH = 0;
  MeasureTextBlock(segments, lineSpace, blockW, blockH);
  // This has to come before the drawing loop, since each segment looks up its own highlights while
  // it draws its characters.
  CutHighlightsIntoSegments(ranges, segments);

  // The visible size the anchor is taken from.
  int64_t visibleW = blockW, visibleH = blockH;
  // One positive side is enough to change the anchor size, while clipping below needs both.
  if (window.width >= 1 || window.height >= 1) {
    const int64_t x0 = std::max(window.x, 0), y0 = std::max(window.y, 0);
    // The window may reach past the block, and then just the part of the block after x0 counts.
    // For a block 300 wide and x0 = 50, a width of 200 stays 200, but 280 would end at 330 and
    // becomes 250.
    visibleW = int64_t(window.width) + x0 > blockW ? blockW - x0 : window.width;
    visibleH = int64_t(window.height) + y0 > blockH ? blockH - y0 : window.height;
  }
  int64_t offX = 0, offY = 0;
  const int32_t mode = projection.originPosMode;
  // Modes run row by row through a 3 by 3 grid: 5 is column 1, row 1 and moves the block back by
  // half its visible size, 9 by all of it. Other modes leave the offset at 0.
  if (mode >= 1 && mode <= 9) {
    const int32_t column = (mode - 1) % 3, row = (mode - 1) / 3;
    offX = column == 0 ? 0 : column == 1 ? -(visibleW / 2) : -visibleW;
    offY = row == 0 ? 0 : row == 1 ? -(visibleH / 2) : -visibleH;
  }

  TextDrawFrame frame;
  frame.projection = &projection;
  frame.offsetX = ClampLayoutInt(offX);
  frame.offsetY = ClampLayoutInt(offY);
  frame.clip = WindowInEffect(window);
  // Pen positions already include the anchor offset, so the clip rectangle is shifted by it as
  // well to stay in the same coordinates.
  frame.clipX = int64_t(window.x) + offX;
  frame.clipY = int64_t(window.y) + offY;
  frame.clipW = window.width;
  frame.clipH = window.height;
  frame.elapsed = elapsed;

  int64_t penX = offX, penY = offY;
  bool lineMeasured = false;
  int64_t lineWidth = 0, lineHeight = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    CTextLineSprite& segment = *segments[i];
    // Alignment needs the width and height of the whole line, so these are summed ahead at the
    // line's first segment and kept until its break.
    if (!lineMeasured) {
      lineWidth = 0;
      lineHeight = 0;
      for (size_t j = i; j < segments.size(); ++j) {
        // The break's own height is taken in before the loop stops, so a line holding nothing but
        // a break still moves the pen down by a full cell.
        lineHeight = std::max<int64_t>(lineHeight, segments[j]->GetMainHeight());
        if (segments[j]->IsLineBreak()) break;
        lineWidth += segments[j]->GetMainWidth();
      }
      lineMeasured = true;
    }
    const int32_t alignment = segment.GetAlignment();
    // The free space is measured against the widest line, not the window, so lines keep their
    // places relative to each other when a window cuts the block.
    const int64_t shiftX = AlignShiftX(alignment, blockW - lineWidth);
    const int64_t shiftY = AlignShiftY(alignment, lineHeight - segment.GetMainHeight());
    segment.Draw(penX + shiftX, penY + shiftY, frame);
    if (segment.IsLineBreak()) {
      penX = offX;
      penY += int64_t(lineSpace) + lineHeight;
      lineMeasured = false;
    } else {
      penX += SegmentWidth(segment);
    }
  }
}

}  // namespace partsengine
