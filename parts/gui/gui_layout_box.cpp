// The layout box: its model's setters, record and dump, and the view that places its component's
// children every frame.
#include "parts/gui/gui_layout_box.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"

namespace partsengine {

namespace {

// Only the byte 1 reads as true; 0, 2 or 255 all give false. When the read fails, out keeps its
// old value.
bool ReadLayoutFlag(fileimage::CFileImageAnalyser& reader, bool& out) {
  uint8_t byte = 0;
  if (!reader.ReadU8(byte)) return false;
  out = byte == 1;
  return true;
}

// The four helpers read an alignment as a three by three grid numbered row by row, 1 at the top
// left and 9 at the bottom right. 2, 5 and 8 are in neither side column, and a value outside 1 to
// 9 matches none of the helpers.
bool InLeftColumn(int32_t a) {
  return a == 1 || a == 4 || a == 7;
}
bool InRightColumn(int32_t a) {
  return a == 3 || a == 6 || a == 9;
}
bool InTopRow(int32_t a) {
  return a >= 1 && a <= 3;
}
bool InBottomRow(int32_t a) {
  return a >= 7 && a <= 9;
}

// Rounds up so that a fractional extent still fits in the integer size: 100.1 becomes 101.
int32_t CeilToInt(float v) {
  return SaturateToInt(std::ceil(double(v)));
}

}  // namespace

// ---- model ----

bool CGUILayoutBoxModel::Save(fileimage::CFileImageMaker& writer) const {
  // The order and types here must match what Load reads for version 4 and later, with wrapSize as
  // a float followed by the rate flag.
  writer.WriteInt(layoutType);
  writer.WriteBool(wrapAllowed);
  writer.WriteFloat(wrapSize);
  writer.WriteBool(wrapSizeAsRate);
  writer.WriteInt(alignment);
  for (int32_t p : padding) writer.WriteInt(p);
  return true;
}

// Stops at the first failed read and returns false; fields read before that keep their new values,
// so a failed load can leave the model partly changed.
bool CGUILayoutBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  if (!reader.ReadInt(layoutType) || !ReadLayoutFlag(reader, wrapAllowed)) return false;
  // Records below version 4 hold the wrap size as an integer and have no rate flag, so
  // wrapSizeAsRate keeps the value it had before the load.
  if (version < 4) {
    int32_t size = 0;
    if (!reader.ReadInt(size)) return false;
    wrapSize = float(size);
  } else {
    if (!reader.ReadFloat(wrapSize) || !ReadLayoutFlag(reader, wrapSizeAsRate)) return false;
  }
  if (!reader.ReadInt(alignment)) return false;
  for (int32_t& p : padding) {
    if (!reader.ReadInt(p)) return false;
  }
  return true;
}

// Flags are true only for the integer 1, as in the binary record. The padding array is in the
// order top, bottom, left, right.
bool CGUILayoutBoxModel::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  layoutType = r.GetInt(ENGINE_TEXT("レイアウトタイプ"));
  wrapAllowed = r.GetInt(ENGINE_TEXT("折り返し許可")) == 1;
  wrapSize = r.GetFloat(ENGINE_TEXT("折り返しサイズ"));
  wrapSizeAsRate = r.GetInt(ENGINE_TEXT("折り返しサイズをレートとして認識する")) == 1;
  alignment = r.GetInt(ENGINE_TEXT("配置"));
  for (int32_t i = 0; i < 4; ++i) padding[i] = r.GetArrayInt(ENGINE_TEXT("パディング"), i);
  return true;
}

// Appends to out without clearing it, one indented line per setting, each ended by a carriage
// return and line feed. Flags are written as 1 or 0.
bool CGUILayoutBoxModel::DumpText(const std::string& indent, std::string& out) const {
  auto line = [&](const std::string& text) { out += indent + text + "\r\n"; };
  line(ENGINE_TEXT("レイアウトタイプ") + FormatToString(" = %d", layoutType));
  line(ENGINE_TEXT("折り返し許可") + FormatToString(" = %d", wrapAllowed ? 1 : 0));
  line(ENGINE_TEXT("折り返しサイズ") + FormatToString(" = %f", wrapSize));
  line(ENGINE_TEXT("折り返しサイズをレートとして認識する") +
       FormatToString(" = %d", wrapSizeAsRate ? 1 : 0));
  line(ENGINE_TEXT("配置") + FormatToString(" = %d", alignment));
  line(ENGINE_TEXT("パディング") +
       FormatToString(" = [%d, %d, %d, %d]", padding[0], padding[1], padding[2], padding[3]));
  return true;
}

// Like the other setters, returns early on an equal value, so that Notify runs only for a real
// change.
void CGUILayoutBoxModel::SetLayoutType(int32_t type) {
  if (type == layoutType) return;
  layoutType = type;
  Notify();
}

// Both values are stored before the single Notify, so an observer does not see a new flag paired
// with an old size.
void CGUILayoutBoxModel::SetWrap(bool allowed, float size) {
  if (allowed == wrapAllowed && size == wrapSize) return;
  wrapAllowed = allowed;
  wrapSize = size;
  Notify();
}

// Changes only how wrapSize is interpreted and does not convert it: a size of 400 becomes a rate
// of 400 screen extents unless the caller also sets a new size.
void CGUILayoutBoxModel::SetWrapSizeAsRate(bool asRate) {
  if (asRate == wrapSizeAsRate) return;
  wrapSizeAsRate = asRate;
  Notify();
}

void CGUILayoutBoxModel::SetAlignment(int32_t value) {
  if (value == alignment) return;
  alignment = value;
  Notify();
}

// The argument order is the storage order: indices 0 and 1 are the vertical sides, 2 and 3 the
// horizontal ones. The placement code relies on these indices.
void CGUILayoutBoxModel::SetPadding(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  if (top == padding[0] && bottom == padding[1] && left == padding[2] && right == padding[3]) {
    return;
  }
  padding[0] = top;
  padding[1] = bottom;
  padding[2] = left;
  padding[3] = right;
  Notify();
}

// ---- view ----

CGUILayoutBoxView::CGUILayoutBoxView(CLLPartsFactory*, CGUIComponentList*, CGUIComponent* component)
    : component_(component) {
  // Everything is muted first and then 0 and 27 are opened again, so the loop has to come before
  // the two assignments.
  for (int32_t e = 0; e < kEventCount; ++e) subject.muted[e] = true;
  subject.muted[0] = false;
  subject.muted[27] = false;
  model_.updateTarget = this;
  if (component != nullptr) AddObserver(component);
}

// A failed load still re-attaches the view, so that later model changes keep reaching it.
bool CGUILayoutBoxView::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  // While detached, the model cannot call back into the view with half-loaded values. The single
  // OnUpdate below then covers the whole load.
  model_.updateTarget = nullptr;
  const bool ok = model_.Load(version, reader);
  model_.updateTarget = this;
  OnUpdate();
  return ok;
}

// Detaches and re-attaches the model in the same way as the binary Load.
bool CGUILayoutBoxView::LoadFromTree(IEXTreeReader* node) {
  model_.updateTarget = nullptr;
  const bool ok = model_.LoadFromTree(node);
  model_.updateTarget = this;
  OnUpdate();
  return ok;
}

// Replaces alignments that give the stacking no direction with 1, the top left. A vertical stack
// runs down from the top or up from the bottom, so the middle row 4, 5, 6 is not usable; when
// wrapping, its columns also need a left or right side, which rules out 2 and 8. For example,
// vertical with 8 stays 8 without wrapping and becomes 1 with it.
int32_t CGUILayoutBoxView::GetEffectiveAlignment() const {
  const int32_t s = model_.alignment;
  const bool wrap = model_.wrapAllowed;
  if (model_.layoutType == CGUILayoutBoxModel::kVertical) {
    if (s == 4 || s == 5 || s == 6 || (wrap && (s == 2 || s == 8))) return 1;
  } else if (model_.layoutType == CGUILayoutBoxModel::kHorizontal) {
    if (s == 2 || s == 5 || s == 8 || (wrap && (s == 4 || s == 6))) return 1;
  }
  return s;
}

// The largest length of one line along the stacking axis, before the box's padding. As a rate it
// is a share of the projection screen: 0.5 on a screen 800 wide gives 400 for a horizontal box,
// while a vertical one uses the height.
int32_t CGUILayoutBoxView::WrapLimit() const {
  if (!model_.wrapSizeAsRate) return SaturateToInt(model_.wrapSize);
  int32_t width = 0, height = 0;
  GetProjectionScreenSize(width, height);
  const int32_t extent = model_.layoutType == CGUILayoutBoxModel::kHorizontal ? width : height;
  return SaturateToInt(double(model_.wrapSize) * double(extent));
}

// Decides whether a child takes up room. A child linked to the message window counts only while
// that window is shown.
bool CGUILayoutBoxView::ChildCounts(CGUIComponent* child, bool messageWindowShown) const {
  const CGUIModel& m = child->model();
  return m.show != 0 && child->IsCheckBoxLinkOn() &&
         (m.messageWindowShowLink == 0 || messageWindowShown);
}

// Measures the children without moving them. A missing component or an unknown layout type gives a
// size of 0, and a stacked box with no counting child is as large as its padding.
CGUILayoutBoxView::ContentSize CGUILayoutBoxView::ComputeContentSize(bool messageWindowShown) {
  ContentSize size;
  if (component_ == nullptr) return size;
  const int32_t type = model_.layoutType;
  if (type == CGUILayoutBoxModel::kFree) {
    // With no counting child the size is 0 rather than the lowest integer the maxima start at.
    bool any = false;
    float right = 0, bottom = 0;
    for (int32_t number : component_->model().children) {
      CGUIComponent* child = component_->Find(number);
      if (child == nullptr || !ChildCounts(child, messageWindowShown)) continue;
      CGUIView* view = child->view();
      const int32_t w = view != nullptr ? view->GetWidth(1) : 0;
      const int32_t h = view != nullptr ? view->GetHeight(1) : 0;
      int32_t ox = 0, oy = 0;
      CGUIComponent::OriginOffset(child->model().originMode, w, h, ox, oy);
      const CGUIModel& m = child->model();
      // The child's right edge measured from the box's own zero point, so children reaching to the
      // left of it do not widen the box. With posX 100, an origin offset of -25 and a width of 50
      // the edge is 125. A shake offset moves the edge too.
      const float r = float(m.shakeOffsetX) + m.posX + float(ox) + float(w);
      const float b = float(m.shakeOffsetY) + m.posY + float(oy) + float(h);
      right = any ? std::max(right, r) : r;
      bottom = any ? std::max(bottom, b) : b;
      any = true;
    }
    size.width = right;
    size.height = bottom;
    return size;
  }
  if (type != CGUILayoutBoxModel::kVertical && type != CGUILayoutBoxModel::kHorizontal) {
    return size;
  }
  const bool vertical = type == CGUILayoutBoxModel::kVertical;
  const double limit = double(WrapLimit());
  // Along: the stacking axis; across: the axis the columns (rows) advance on.
  double finishedAcross = 0, tallest = 0, running = 0, across = 0;
  for (int32_t number : component_->model().children) {
    CGUIComponent* child = component_->Find(number);
    if (child == nullptr || !ChildCounts(child, messageWindowShown)) continue;
    CGUIView* view = child->view();
    const int32_t w = view != nullptr ? view->GetWidth(1) : 0;
    const int32_t h = view != nullptr ? view->GetHeight(1) : 0;
    const int32_t* mg = child->model().margin;
    const double cw = double(w) + mg[2] + mg[3];
    const double ch = double(h) + mg[0] + mg[1];
    const double along = vertical ? ch : cw;
    const double wide = vertical ? cw : ch;
    // A child that exactly reaches the limit stays on the line. One longer than the limit on an
    // empty line closes that line with zero sizes, which changes nothing, and is then placed
    // alone. In a vertical box with limit 100, three children 40 wide and 60 high give three
    // columns, 120 by 60.
    if (model_.wrapAllowed && running + along > limit) {
      finishedAcross += across;
      tallest = std::max(tallest, running);
      running = 0;
      across = 0;
    }
    running += along;
    across = std::max(across, wide);
  }
  // The last line is never closed inside the loop, so it is added here.
  const double alongSize = std::max(tallest, running);
  const double acrossSize = finishedAcross + across;
  const int32_t* p = model_.padding;
  if (vertical) {
    size.width = float(acrossSize + p[2] + p[3]);
    size.height = float(alongSize + p[0] + p[1]);
  } else {
    size.width = float(alongSize + p[2] + p[3]);
    size.height = float(acrossSize + p[0] + p[1]);
  }
  return size;
}

// The argument is ignored. Every call walks the children again, and a child's view is asked for
// its width in turn, so nested boxes are measured recursively.
int32_t CGUILayoutBoxView::GetWidth(int32_t) {
  const bool shown = component_ == nullptr || component_->GetCurrentProjection().messageWindowShown;
  return CeilToInt(ComputeContentSize(shown).width);
}

int32_t CGUILayoutBoxView::GetHeight(int32_t) {
  const bool shown = component_ == nullptr || component_->GetCurrentProjection().messageWindowShown;
  return CeilToInt(ComputeContentSize(shown).height);
}

// Walks the children with a cursor, using the same wrap rule as ComputeContentSize; a change to
// one must be made in the other or the measured size no longer fits the placement.
void CGUILayoutBoxView::PlaceStacked(bool vertical, bool messageWindowShown) {
  const int32_t a = GetEffectiveAlignment();
  const int32_t w0 = GetWidth(1), h0 = GetHeight(1);
  int32_t ownerX = 0, ownerY = 0, alignX = 0, alignY = 0;
  CGUIComponent::OriginOffset(component_->model().originMode, w0, h0, ownerX, ownerY);
  CGUIComponent::OriginOffset(a, w0, h0, alignX, alignY);
  const int32_t* p = model_.padding;
  // Moves from the owner's origin to the corner or edge named by the alignment, then inwards by
  // the padding on that side. When the owner's origin mode equals the alignment the offsets cancel
  // and only the padding is left. The 64-bit subtraction cannot overflow.
  const float startX = float(int64_t(ownerX) - alignX) +
                       float(InLeftColumn(a) ? p[2] : (InRightColumn(a) ? -p[3] : 0));
  const float startY =
      float(int64_t(ownerY) - alignY) + float(InTopRow(a) ? p[0] : (InBottomRow(a) ? -p[1] : 0));
  // Right and bottom alignments grow towards negative coordinates, away from their edge.
  const float dirX = InRightColumn(a) ? -1.0f : 1.0f;
  const float dirY = InBottomRow(a) ? -1.0f : 1.0f;
  const double limit = double(WrapLimit());
  // The cursor runs along the stacking axis; the line (column or row) advances across it.
  const float startAlong = vertical ? startY : startX;
  const float startAcross = vertical ? startX : startY;
  const float dirAlong = vertical ? dirY : dirX;
  const float dirAcross = vertical ? dirX : dirY;
  float cursor = startAlong, line = startAcross, lineWidth = 0;
  // Copy the numbers: moving a child must not disturb the walk.
  const std::vector<int32_t> children = component_->model().children;
  for (int32_t number : children) {
    CGUIComponent* child = component_->Find(number);
    if (child == nullptr) continue;
    CGUIModel& m = child->model();
    // Every child found gets the box's alignment as its origin mode, hidden ones included, because
    // the positions below refer to that anchor point.
    m.originMode = a;
    CGUIView* view = child->view();
    const int32_t w = view != nullptr ? view->GetWidth(1) : 0;
    const int32_t h = view != nullptr ? view->GetHeight(1) : 0;
    const float cw = float(w) + float(m.margin[2]) + float(m.margin[3]);
    const float ch = float(h) + float(m.margin[0]) + float(m.margin[1]);
    const float along = vertical ? ch : cw;
    const float wide = vertical ? cw : ch;
    const bool counts = ChildCounts(child, messageWindowShown);
    // The distance is taken from the padded start, so padding does not use up the limit, and the
    // absolute value covers both directions. Starting at -10 and growing upwards with limit 100, a
    // second child of 60 gives |-70 - 60 + 10| = 120 and wraps.
    if (counts && model_.wrapAllowed &&
        std::fabs(double(cursor) + double(along) * dirAlong - double(startAlong)) > limit) {
      cursor = startAlong;
      line += lineWidth * dirAcross;
      lineWidth = 0;
    }
    const float x0 = vertical ? line : cursor;
    const float y0 = vertical ? cursor : line;
    // Only the margin on the anchored side shifts the child; the opposite one is room kept through
    // the cursor or the line width.
    const float x =
        x0 + float(InLeftColumn(a) ? m.margin[2] : (InRightColumn(a) ? -m.margin[3] : 0));
    const float y = y0 + float(InTopRow(a) ? m.margin[0] : (InBottomRow(a) ? -m.margin[1] : 0));
    // Leaves a child alone when its place is unchanged, since this runs every frame.
    if (m.posX != x || m.posY != y) child->SetPosition(x, y);
    // A child that does not count is still positioned but takes no room, so the next child gets
    // the same cursor.
    if (counts) {
      cursor += along * dirAlong;
      lineWidth = std::max(lineWidth, wide);
    }
  }
}

// Keeps the children's own positions and origin modes and passes them one common offset, taken
// from the box's origin mode and content size. Children that do not count are left out of the size
// but still get the offset.
void CGUILayoutBoxView::PlaceFree() {
  const ContentSize size =
      ComputeContentSize(component_->GetCurrentProjection().messageWindowShown);
  int32_t ox = 0, oy = 0;
  CGUIComponent::OriginOffset(component_->model().originMode, SaturateToInt(size.width),
                              SaturateToInt(size.height), ox, oy);
  const std::vector<int32_t> children = component_->model().children;
  for (int32_t number : children) {
    CGUIComponent* child = component_->Find(number);
    if (child != nullptr) child->SetLayoutOffset(float(ox), float(oy));
  }
}

// A box that is not shown is skipped, unless its component reports a clipper in the tree; its
// children then keep their last places. An unknown layout type moves nothing.
void CGUILayoutBoxView::Update(int32_t, bool, const CPartsProjection& projection) {
  if (component_ != nullptr && (projection.show || component_->IsClipperInTree())) {
    switch (model_.layoutType) {
      case CGUILayoutBoxModel::kFree:
        PlaceFree();
        break;
      case CGUILayoutBoxModel::kVertical:
        PlaceStacked(true, projection.messageWindowShown);
        break;
      case CGUILayoutBoxModel::kHorizontal:
        PlaceStacked(false, projection.messageWindowShown);
        break;
      default:
        break;
    }
  }
  // Runs even when placement was skipped, and after any placement, so the children are already
  // placed by then.
  SendFirstUpdateOnce();
}

}  // namespace partsengine
