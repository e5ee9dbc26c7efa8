// The text sprite: its text and settings, laying the text out into segments, the reveal clock,
// highlights, drawing, record and dump.
#include "parts/core/text_sprite.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/text_layout.h"

namespace partsengine {

namespace {

// Only the value 1 switches a flag on: 0, 2 and -1 all read as off. LoadFromTree uses this for its
// three switches, and DumpText writes them as 1 or 0, so a dumped value reads back the same.
bool TextFlagOf(int32_t value) {
  return value == 1;
}

// Each component goes through ClampColorComponent, while alpha is fixed at 255, so the colour
// setters below cannot make text or edges translucent. SetFontProperty stores a colour as given
// and does not pass through here.
common::Color TextSpriteColor(int32_t r, int32_t g, int32_t b) {
  return {ClampColorComponent(r), ClampColorComponent(g), ClampColorComponent(b), 255};
}

// A copy of the font with one field replaced.
template <class Field>
CCharSpriteProperty WithFontField(CCharSpriteProperty font, Field CCharSpriteProperty::*field,
                                  Field value) {
  // The font arrives by value, so the stored decoration stays untouched. ChangeFont relies on
  // that: it must still find the old font in place to tell whether anything differs.
  font.*field = value;
  return font;
}

}  // namespace

// Only the ruby size is set here; the other font fields and the whole base decoration keep the
// defaults of their types.
CTextSprite::CTextSprite() {
  ruby_.charProperty.size = 10;
}

CTextSprite::~CTextSprite() = default;

// ---- layout -------------------------------------------------------------------------------------

void CTextSprite::Layout(const std::string& addition) {
  // The old segments go first because the new ones are built from the complete text, not from the
  // addition alone. With "ab" stored, Layout("cd") lays out "abcd" from the beginning.
  segments_.clear();
  text_ += addition;
  TextLayoutSettings settings;
  // The settings are a snapshot. A field changed after this point reaches the segments only
  // through another Layout, which is why most setters end in Rebuild. Highlights, surface area and
  // the clock are left out because Draw passes them on each time.
  settings.baseDecoration = base_;
  settings.rubyDecoration = ruby_;
  settings.timePerChar = timePerChar_;
  settings.alignment = alignment_;
  settings.tagsEnabled = tagsEnabled_;
  settings.dashJoin = dashJoin_;
  settings.showLineBreaks = showLineBreaks_;
  BuildTextSegments(LayoutDecoratedText(text_, settings), segments_);
  SetChanged();
}

void CTextSprite::SetText(const std::string& text) {
  // An equal text keeps the existing segments, so setting the same text repeatedly costs no
  // layout.
  if (text == text_) return;
  // Layout appends, so the stored text has to be emptied first or the new text would be added
  // behind the old one.
  text_.clear();
  Layout(text);
}

void CTextSprite::Rebuild() {
  // The copy is required: Layout takes its argument by reference, and passing text_ itself after
  // the clear would lay out an empty text.
  const std::string copy = text_;
  text_.clear();
  Layout(copy);
}

void CTextSprite::RemoveFirstLine() {
  const size_t feed = text_.find('\n');
  if (text_.empty() || feed == std::string::npos) return;
  // The feed goes with the line: for "ab\ncd" the feed is at 2, three bytes are erased and "cd"
  // remains. A text without a feed has already returned, unchanged and without a new layout.
  text_.erase(0, feed + 1);
  Rebuild();
}

// The runs are derived from the base decoration and the raw text. The tag switch, the ruby
// decoration and the laid-out segments play no part in them.
const std::vector<const CDecoratedText*>& CTextSprite::GetDecoratedRuns() {
  return runs_.Get(base_, text_);
}

// ---- settings -----------------------------------------------------------------------------------

void CTextSprite::ChangeFont(CTextDecoration& decoration, const CCharSpriteProperty& font) {
  // Every font setter passes through this comparison, so setting one field to its present value
  // never triggers a layout. The decoration is either base_ or ruby_, which lets both share the
  // same rule.
  if (font.Equals(decoration.charProperty)) return;
  decoration.charProperty = font;
  Rebuild();
}

void CTextSprite::SetFontType(int32_t type) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::type, type));
}

void CTextSprite::SetFontSize(int32_t size) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::size, size));
}

void CTextSprite::SetFontColor(int32_t r, int32_t g, int32_t b) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::color,
                                  TextSpriteColor(r, g, b)));
}

void CTextSprite::SetFontWeight(float weight) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::weight, weight));
}

void CTextSprite::SetEdgeColor(int32_t r, int32_t g, int32_t b) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::edgeColor,
                                  TextSpriteColor(r, g, b)));
}

void CTextSprite::SetEdgeWeight(float weight) {
  ChangeFont(base_, WithFontField(base_.charProperty, &CCharSpriteProperty::edgeWeight, weight));
}

void CTextSprite::SetFontProperty(const CCharSpriteProperty& property) {
  ChangeFont(base_, property);
}

void CTextSprite::SetRubyFontProperty(const CCharSpriteProperty& property) {
  ChangeFont(ruby_, property);
}

void CTextSprite::SetCharSpace(int32_t space) {
  if (space == base_.charSpace) return;
  base_.charSpace = space;
  Rebuild();
}

// Line spacing is used in two ways: the layout receives it inside the base decoration, while Draw
// and GetHeight read it directly from base_.
void CTextSprite::SetLineSpace(int32_t space) {
  if (space == base_.lineSpace) return;
  base_.lineSpace = space;
  Rebuild();
}

void CTextSprite::SetRubyCharSpace(int32_t space) {
  if (space == ruby_.charSpace) return;
  // The new spacing reaches the segments with the next layout from any cause, for example a later
  // change of alignment.
  ruby_.charSpace = space;
  SetChanged();
}

void CTextSprite::SetShowLineBreaks(bool show) {
  if (show == showLineBreaks_) return;
  showLineBreaks_ = show;
  Rebuild();
}

void CTextSprite::SetDashJoin(bool join) {
  if (join == dashJoin_) return;
  dashJoin_ = join;
  Rebuild();
}

void CTextSprite::SetTimePerChar(int32_t milliseconds) {
  if (milliseconds == timePerChar_) return;
  timePerChar_ = milliseconds;
  SetChanged();
}

// Alignment is handed to the layout together with the text, so a change needs new segments and not
// just another draw.
void CTextSprite::SetAlignment(int32_t alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Rebuild();
}

void CTextSprite::SetTagsEnabled(bool enabled) {
  if (enabled == tagsEnabled_) return;
  tagsEnabled_ = enabled;
  Rebuild();
}

// The area does not enter the layout: Draw, GetWidth and GetHeight read it when they are called.
// Storing it and marking the change is therefore enough, and the segments stay as they are.
void CTextSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x < 0 || y < 0 || width < 0 || height < 0) return;
  const common::CRect area(x, y, width, height);
  if (area.IsEqual(surfaceArea_)) return;
  surfaceArea_ = area;
  SetChanged();
}

// ---- highlights ---------------------------------------------------------------------------------

void CTextSprite::SetHighlight(int32_t start, int32_t length, int32_t r, int32_t g, int32_t b) {
  highlights_.clear();
  AddHighlight(start, length, r, g, b);
}

void CTextSprite::AddHighlight(int32_t start, int32_t length, int32_t r, int32_t g, int32_t b) {
  // Ranges are kept in the order they were added, without merging or sorting, so overlapping and
  // duplicate ranges remain separate entries. Neither is the range checked against the length of
  // the text.
  highlights_.emplace_back(start, length, r, g, b);
  SetChanged();
}

void CTextSprite::ClearHighlights() {
  highlights_.clear();
  SetChanged();
}

// ---- common slots -------------------------------------------------------------------------------

void CTextSprite::QueuePrepare() {
  for (const auto& segment : segments_) segment->QueuePrepare();
}

// The highlights are passed as ranges over the whole text and are made local to the segments
// during the draw, so they stay valid when a layout replaces the segments.
void CTextSprite::Draw(const CPartsProjection& projection) {
  DrawTextSegments(segments_, highlights_, base_.lineSpace, surfaceArea_, elapsed_, projection);
}

void CTextSprite::SetSpriteFlag(uint8_t flag) {
  for (const auto& segment : segments_) segment->SetSpriteFlag(flag);
}

bool CTextSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                          bool alphaTest) {
  // A hit test therefore has the full effect of a draw with this projection, including moving the
  // holders. It cannot be treated as a read-only query.
  Draw(projection);
  for (const auto& segment : segments_) {
    // The first segment that reports a hit settles the answer. With no segments the result is
    // false.
    if (segment->HitTest(x, y, alphaTest)) return true;
  }
  return false;
}

int32_t CTextSprite::GetWidth() {
  return MeasureTextWidth(segments_, surfaceArea_);
}

int32_t CTextSprite::GetHeight() {
  return MeasureTextHeight(segments_, base_.lineSpace, surfaceArea_);
}

void CTextSprite::AdvanceTime(int32_t milliseconds) {
  // Unclamped: the clock wraps like the engine's 32-bit counter.
  elapsed_ = int32_t(uint32_t(elapsed_) + uint32_t(milliseconds));
}

void CTextSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  for (const auto& segment : segments_) segment->CollectSurfaces(out);
}

// Record: base and ruby decoration (48 bytes each), line-break switch (1 byte), elapsed, time per
// character, alignment, surface area x, y, w, h, highlight count N and N x (start, length, r, g,
// b), the text (bytes + NUL), tag switch and dash switch (1 byte each).
bool CTextSprite::Save(fileimage::CFileImageMaker& writer) {
  base_.Save(writer);
  ruby_.Save(writer);
  writer.WriteBool(showLineBreaks_);
  writer.WriteInt(elapsed_);
  writer.WriteInt(timePerChar_);
  writer.WriteInt(alignment_);
  WriteSurfaceArea(writer, surfaceArea_);
  writer.WriteInt(int32_t(highlights_.size()));
  // The end of a range is not stored because the constructor derives it again: start 3 and length
  // 4 give end 6.
  for (const CTextHighlightModel& h : highlights_) {
    writer.WriteInt(h.start);
    writer.WriteInt(h.length);
    writer.WriteInt(h.r);
    writer.WriteInt(h.g);
    writer.WriteInt(h.b);
  }
  writer.WriteString(text_);
  writer.WriteBool(tagsEnabled_);
  writer.WriteBool(dashJoin_);
  return true;
}

bool CTextSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  segments_.clear();
  // A cut record keeps what was read; the segments wait for the next layout.
  auto fail = [this] {
    // Clearing again is needed because the Rebuild for a changed line-break switch may have
    // refilled the list before a later read failed.
    segments_.clear();
    return false;
  };
  if (!base_.Load(reader) || !ruby_.Load(reader)) return fail();
  bool show = false;
  if (!reader.ReadBool(show)) return fail();
  if (show != showLineBreaks_) {
    showLineBreaks_ = show;
    // This layout still uses the text held before loading. It is temporary: the final Rebuild
    // replaces it, or a failed read drops it.
    Rebuild();
  }
  if (!reader.ReadInt(elapsed_) || !reader.ReadInt(timePerChar_) || !reader.ReadInt(alignment_))
    return fail();
  // The area is read into a local and applied through SetSurfaceArea once all reads have
  // succeeded, so a record with a negative value leaves the previous area in force.
  common::CRect area;
  if (!ReadSurfaceArea(reader, area)) return fail();
  int32_t count = 0;
  if (!reader.ReadInt(count)) return fail();
  highlights_.clear();
  // Bounded by the record: each range must be read before the next is tried.
  for (int32_t i = 0; i < count; ++i) {
    // The five values are gathered before the range is added, so a record cut inside a range adds
    // nothing for it, while the ranges before it remain.
    int32_t values[5] = {};
    for (int32_t& value : values) {
      if (!reader.ReadInt(value)) return fail();
    }
    AddHighlight(values[0], values[1], values[2], values[3], values[4]);
  }
  if (!reader.ReadString(text_) || !reader.ReadBool(tagsEnabled_) || !reader.ReadBool(dashJoin_))
    return fail();
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // The reads above assign fields directly and bypass the setters, so this layout must run
  // unconditionally and last, once text, alignment and switches are all in place.
  Rebuild();
  return true;
}

// The labels double as the keys that LoadFromTree looks up, so renaming one here means renaming it
// there. The elapsed time is not dumped, and loading from a tree leaves the clock where it was.
bool CTextSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("改行を表示する"), showLineBreaks_ ? 1 : 0));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("一文字辺りの表示時間"), timePerChar_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("テキスト位置"), alignment_));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(surfaceArea_));
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("テキスト"), text_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("タグ処理有効"), tagsEnabled_ ? 1 : 0));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("ダッシュ結合有効"), dashJoin_ ? 1 : 0));
  AppendDumpLine(out, prefix, ENGINE_TEXT("ハイライト"));
  for (size_t i = 0; i < highlights_.size(); ++i) {
    const CTextHighlightModel& h = highlights_[i];
    // Entries are numbered from 0, so two ranges appear with the numbers 0 and 1. Their fields are
    // nested one level deeper with a second marker.
    AppendDumpLine(out, prefix, "*\t" + ENGINE_TEXT("要素") + FormatToString("%d", int32_t(i)));
    AppendDumpLine(out, prefix, "*\t*\t" + DumpIntLine(ENGINE_TEXT("開始位置"), h.start));
    AppendDumpLine(out, prefix, "*\t*\t" + DumpIntLine(ENGINE_TEXT("文字数"), h.length));
    // The colour is written as one list of three numbers, which LoadFromTree reads back by the
    // indexes 0, 1 and 2.
    AppendDumpLine(out, prefix,
                   "*\t*\t" + ENGINE_TEXT("色") + FormatToString(" = [%d, %d, %d]", h.r, h.g, h.b));
  }
  AppendDumpLine(out, prefix, ENGINE_TEXT("テキスト装飾"));
  base_.DumpText(NestedDumpPrefix(prefix), out);
  AppendDumpLine(out, prefix, ENGINE_TEXT("ルビ装飾"));
  ruby_.DumpText(NestedDumpPrefix(prefix), out);
  return true;
}

bool CTextSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  segments_.clear();
  const bool show = TextFlagOf(tree.GetInt(ENGINE_TEXT("改行を表示する")));
  if (show != showLineBreaks_) {
    showLineBreaks_ = show;
    Rebuild();
  }
  timePerChar_ = tree.GetInt(ENGINE_TEXT("一文字辺りの表示時間"));
  alignment_ = tree.GetInt(ENGINE_TEXT("テキスト位置"));
  const common::CRect area = SurfaceAreaOfTree(tree);
  // Going through the setter applies the same check as elsewhere: an area with a negative value is
  // ignored and the present one stays.
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // The text is assigned directly because SetText would lay it out at once, before the tag switch,
  // dash switch and decorations below have been read.
  text_ = tree.GetString(ENGINE_TEXT("テキスト"));
  tagsEnabled_ = TextFlagOf(tree.GetInt(ENGINE_TEXT("タグ処理有効")));
  dashJoin_ = TextFlagOf(tree.GetInt(ENGINE_TEXT("ダッシュ結合有効")));

  highlights_.clear();
  // The old ranges are already gone, so a tree without this subtree leaves the text with no
  // highlights.
  if (IEXTreeReader* ranges = tree.GetSubTree(ENGINE_TEXT("ハイライト"))) {
    const int32_t count = ranges->GetGroupCount();
    for (int32_t i = 0; i < count; ++i) {
      const common::CEXTreeReader range(ranges->GetGroup(i));
      // A group that yields no reader is skipped and the remaining ones are still read, so the
      // list can end up shorter than the group count.
      if (range.Get() == nullptr) continue;
      const std::string& colorKey = ENGINE_TEXT("色");
      AddHighlight(range.GetInt(ENGINE_TEXT("開始位置")), range.GetInt(ENGINE_TEXT("文字数")),
                   range.GetArrayInt(colorKey, 0), range.GetArrayInt(colorKey, 1),
                   range.GetArrayInt(colorKey, 2));
    }
  }
  base_.LoadFromTree(tree.GetSubTree(ENGINE_TEXT("テキスト装飾")));
  ruby_.LoadFromTree(tree.GetSubTree(ENGINE_TEXT("ルビ装飾")));
  // Both decorations must be loaded before this point, since the layout copies them into its
  // settings. It also brings in the reveal time, alignment, text and switches assigned above.
  Rebuild();
  return true;
}

}  // namespace partsengine
