// Placing a laid-out text: its segments become lines at the line-break segments, each segment is
// aligned inside its line (alignment 1..9: column left, centre, right; row top, middle, bottom),
// the block is anchored at the projection's origin mode, the window (a surface area with w and h
// both above 0) cuts out the part that is shown and moves it to the anchor, the ruby stands
// centred above its word, each character fades in over its reveal time, and highlight rectangles
// are drawn after their characters.
//
// There is no automatic wrapping: lines break only at line-break segments. Sums of widths and
// positions are taken in 64 bits (spacings come from tags) and held to the int range where they
// leave.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parts/core/text_line_sprite.h"

namespace common {
class CRect;
}

namespace partsengine {

class CPartsProjection;
struct TextSegmentPlan;

// Appends one segment per plan, filled with its fonts, alignment, text, ruby and times.
void BuildTextSegments(const std::vector<TextSegmentPlan>& plans, TextSegmentList& segments);

// The widest line (segments other than line breaks summed), limited to the window's w when the
// window is in effect.
int32_t MeasureTextWidth(const TextSegmentList& segments, const common::CRect& window);
// Line heights and spacings; an empty line counts its break's own cell height. Limited to the
// window's h when the window is in effect.
int32_t MeasureTextHeight(const TextSegmentList& segments, int32_t lineSpace,
                          const common::CRect& window);
// The block Draw lays out: the unlimited width, and the height with empty lines adding only
// their spacing.
void MeasureTextBlock(const TextSegmentList& segments, int32_t lineSpace, int64_t& width,
                      int64_t& height);

// Cuts the highlight ranges into the segments and draws every segment through the projection.
void DrawTextSegments(TextSegmentList& segments, const std::vector<CTextHighlightModel>& ranges,
                      int32_t lineSpace, const common::CRect& window, int32_t elapsed,
                      const CPartsProjection& projection);

}  // namespace partsengine
