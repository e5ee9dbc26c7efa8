// The scroll bar model: its setters, the position, rate and bar geometry computed from the range,
// record, definition keys and dump.
#include "parts/gui/gui_scrollbar_model.h"

#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/parts_helpers.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

// Keeps a scroll bar's numbers and names and converts between scroll amounts, rates and pixels.
// Position and rate form a pair: SetValue derives the rate from the position, SetRange the
// position from the rate, and both limit against GetMaxPosition, so a new total or display amount
// passes through SetValue again. The listener is called at once, inside the setter, after the new
// values are stored. The geometry methods change nothing and take the bar's length from the
// caller, because a picture may decide it. Record, definition and dump carry the two base names
// but not the names derived from them.
void CGUIScrollbarModel::Notify() {
  if (listener != nullptr) listener->OnUpdate();
}

int32_t CGUIScrollbarModel::GetMaxPosition() const {
  // The difference is taken in 64 bits because a negative display amount can push it past the
  // 32-bit range.
  const int64_t span = int64_t(total) - int64_t(display);
  if (span <= 0) return 0;
  return span > INT32_MAX ? INT32_MAX : int32_t(span);
}

void CGUIScrollbarModel::SetValue(int32_t value) {
  const int32_t maxPosition = GetMaxPosition();
  const int32_t p = value < 0 ? 0 : (value > maxPosition ? maxPosition : value);
  float r = maxPosition == 0 ? 1.0f : float(p) / float(maxPosition);
  r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
  if (p == position && r == rate) return;
  position = p;
  rate = r;
  Notify();
}

void CGUIScrollbarModel::SetRange(float value) {
  // The test for not a number comes first: such a value fails both comparisons, would be stored as
  // it is, and would never equal the stored rate again.
  const float r = std::isnan(value) ? 1.0f : (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
  const int32_t maxPosition = GetMaxPosition();
  // With a maximum of 99, a rate of 0.5 gives 49.5 and so position 49, while the rate stays 0.5.
  // The bar can thus rest between two positions during a drag.
  int32_t p = SaturateToInt(double(float(maxPosition) * r));
  // Above 2^24 a float cannot hold every integer: a maximum of 16777219 becomes 16777220, so the
  // product can exceed the maximum.
  p = p < 0 ? 0 : (p > maxPosition ? maxPosition : p);
  if (p == position && r == rate) return;
  position = p;
  rate = r;
  Notify();
}

void CGUIScrollbarModel::SetCGName(const std::string& name) {
  if (name == cgName) return;
  cgName = name;
  const std::string& slash = ENGINE_TEXT("／");
  // The button names are read at this moment, so they have to be set before the base name; the
  // same holds in SetFlatName.
  prevButtonCGName = name + slash + prevButtonName;
  nextButtonCGName = name + slash + nextButtonName;
  barCGName = name + ENGINE_TEXT("／バー");
  trackCGName = name + ENGINE_TEXT("／背景");
  Notify();
}

void CGUIScrollbarModel::SetFlatName(const std::string& name) {
  if (name == flatName) return;
  flatName = name;
  const std::string& slash = ENGINE_TEXT("／");
  prevButtonFlatName = name + slash + prevButtonName;
  nextButtonFlatName = name + slash + nextButtonName;
  barFlatName = name + ENGINE_TEXT("／バー");
  trackFlatName = name + ENGINE_TEXT("／背景");
  Notify();
}

void CGUIScrollbarModel::SetPrevButtonName(const std::string& name) {
  if (name == prevButtonName) return;
  prevButtonName = name;
  Notify();
}

void CGUIScrollbarModel::SetNextButtonName(const std::string& name) {
  if (name == nextButtonName) return;
  nextButtonName = name;
  Notify();
}

void CGUIScrollbarModel::SetSize(int32_t newLength, int32_t newWidth) {
  if (newLength != length) {
    length = newLength;
    // The listener runs here with the new length and still the old width; a changed width brings a
    // second call.
    Notify();
  }
  if (newWidth != width) {
    width = newWidth;
    Notify();
  }
}

void CGUIScrollbarModel::SetPrevButtonSize(int32_t size) {
  if (size == prevButtonSize) return;
  prevButtonSize = size;
  Notify();
}

void CGUIScrollbarModel::SetNextButtonSize(int32_t size) {
  if (size == nextButtonSize) return;
  nextButtonSize = size;
  Notify();
}

void CGUIScrollbarModel::SetTotal(int32_t amount) {
  total = amount;
  // With display 1 and position 80, lowering the total from 100 to 50 moves the position to 49 and
  // the rate to 1. The notification after it is unconditional, since the bar's length depends on
  // the total even when the position stays.
  SetValue(position);
  Notify();
}

void CGUIScrollbarModel::SetDisplay(int32_t amount) {
  display = amount;
  SetValue(position);
  Notify();
}

int32_t CGUIScrollbarModel::GetTrackLength() const {
  return ClampToInt32(int64_t(length) - nextButtonSize - prevButtonSize);
}

int32_t CGUIScrollbarModel::ComputeDefaultBarLength() const {
  if (GetMaxPosition() == 0) return 0;
  if (total <= 0) return kMinBarLength;
  // A track of 208 with total 104 and display 26 gives a bar of 52; with display 1 it would be 2,
  // which is raised to 16.
  const float bar = float(GetTrackLength()) / float(total) * float(display);
  const int32_t truncated = SaturateToInt(bar);
  return truncated < kMinBarLength ? kMinBarLength : truncated;
}

int32_t CGUIScrollbarModel::ComputeBarOffset(int32_t barLength) const {
  // A bar longer than the track makes the travel negative, and the offset then ends at 0.
  const float travel = float(int64_t(GetTrackLength()) - barLength);
  const int32_t offset = SaturateToInt(travel * rate);
  return offset < 0 ? 0 : offset;
}

bool CGUIScrollbarModel::RateForTrackPress(int32_t press, float trackOrigin, int32_t barLength,
                                           float& out) const {
  const int64_t travel = int64_t(length) - nextButtonSize - prevButtonSize - barLength;
  if (travel <= 0) return false;
  // With length 256, buttons of 24 and a bar of 52 the travel is 156. A press at 128 on a track
  // starting at 24 gives (128 - 24 - 26) / 156 = 0.5. Presses near the ends give rates outside 0
  // to 1, which SetRange limits.
  out = (float(press) - trackOrigin - float(barLength / 2)) / float(travel);
  return true;
}

bool CGUIScrollbarModel::RateForDrag(int32_t cursor, int32_t press, float rateAtPress,
                                     int32_t barLength, float& out) const {
  const int64_t travel = int64_t(length) - barLength - nextButtonSize - prevButtonSize;
  if (travel <= 0) return false;
  // With a travel of 156, moving 39 pixels from the press adds 0.25 to the rate held at the press.
  out = float(int64_t(cursor) - press) / float(travel) + rateAtPress;
  return true;
}

bool CGUIScrollbarModel::Save(fileimage::CFileImageMaker& writer) const {
  // This order is the record format, and Load reads the fields in the same order.
  for (int32_t v : {length, width, prevButtonSize, nextButtonSize, total, display, position}) {
    writer.WriteInt(v);
  }
  writer.WriteFloat(rate);
  writer.WriteInt(buttonStep);
  writer.WriteString(cgName);
  writer.WriteString(flatName);
  return true;
}

bool CGUIScrollbarModel::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  for (int32_t* field :
       {&length, &width, &prevButtonSize, &nextButtonSize, &total, &display, &position}) {
    if (!reader.ReadInt(*field)) return false;
  }
  if (!reader.ReadFloat(rate) || !reader.ReadInt(buttonStep)) return false;
  std::string name;
  if (!reader.ReadString(name)) return false;
  // The names go through their setters after the numbers are in place, so the derived names are
  // rebuilt and a listener told by them sees the loaded geometry.
  SetCGName(name);
  if (version >= 2) {
    if (!reader.ReadString(name)) return false;
    SetFlatName(name);
  }
  return true;
}

bool CGUIScrollbarModel::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  // The numbers are stored directly, without clamping or notifying; position and rate stay as the
  // definition gives them until a setter runs.
  length = r.GetInt(ENGINE_TEXT("長さ"));
  width = r.GetInt(ENGINE_TEXT("幅"));
  prevButtonSize = r.GetInt(ENGINE_TEXT("前サイズ"));
  nextButtonSize = r.GetInt(ENGINE_TEXT("次サイズ"));
  total = r.GetInt(ENGINE_TEXT("全体スクロール量"));
  display = r.GetInt(ENGINE_TEXT("表示量"));
  position = r.GetInt(ENGINE_TEXT("スクロール位置"));
  rate = r.GetFloat(ENGINE_TEXT("スクロールレート"));
  buttonStep = r.GetInt(ENGINE_TEXT("ボタンクリック移動量"));
  SetCGName(r.GetString(ENGINE_TEXT("ＣＧ名")));
  SetFlatName(r.GetString(ENGINE_TEXT("フラット名")));
  return true;
}

bool CGUIScrollbarModel::DumpText(const std::string& indent, std::string& out) const {
  // The keys are the ones LoadFromTree reads.
  auto number = [&](const std::string& key, int32_t value) {
    out += indent + key + FormatToString(" = %d", value) + "\r\n";
  };
  number(ENGINE_TEXT("長さ"), length);
  number(ENGINE_TEXT("幅"), width);
  number(ENGINE_TEXT("前サイズ"), prevButtonSize);
  number(ENGINE_TEXT("次サイズ"), nextButtonSize);
  number(ENGINE_TEXT("全体スクロール量"), total);
  number(ENGINE_TEXT("表示量"), display);
  number(ENGINE_TEXT("スクロール位置"), position);
  out += indent + ENGINE_TEXT("スクロールレート") + FormatToString(" = %f", rate) + "\r\n";
  number(ENGINE_TEXT("ボタンクリック移動量"), buttonStep);
  out += indent + ENGINE_TEXT("ＣＧ名") + " = \"" + EscapeControlDumpText(cgName) + "\"\r\n";
  out += indent + ENGINE_TEXT("フラット名") + " = \"" + EscapeControlDumpText(flatName) + "\"\r\n";
  return true;
}

}  // namespace partsengine
