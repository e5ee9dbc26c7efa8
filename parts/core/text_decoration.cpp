// The font description's record, definition keys, dump, comparison and metric, and its hand-over to
// the text surface service; the decoration built on it.
#include "parts/core/text_decoration.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "image/text_surface_manager.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/sprite.h"

namespace partsengine {

namespace {

// A float growth as the whole pixels it covers; NaN and huge weights (tags can set both)
// saturate instead of overflowing.
int32_t GrowthPixels(float weight) {
  // Part of a pixel takes up a whole one: 0.1 gives 1, 1.0 stays 1, 1.5 gives 2 and -0.5 gives 0.
  return SaturateToInt(std::ceil(weight));
}

// The result is 64 bits wide because INT32_MAX is odd and rounds up past the int range. Odd
// negatives move towards zero: 15 gives 16, -3 gives -2.
int64_t RoundUpToEven(int32_t value) {
  return int64_t(value) + (value % 2 != 0 ? 1 : 0);
}

}  // namespace

int32_t ClampColorComponent(int32_t value) {
  return std::clamp(value, 0, 255);
}

// Load and LoadFromTree both build their result through this constructor, so the clamping of
// outside colours and the fixed alphas live here. Colours come in red first, unlike the binary
// record.
CCharSpriteProperty::CCharSpriteProperty(int32_t type, int32_t size, int32_t r, int32_t g,
                                         int32_t b, float weight, float edgeWeight, int32_t edgeR,
                                         int32_t edgeG, int32_t edgeB)
    : type(type),
      size(size),
      color{ClampColorComponent(r), ClampColorComponent(g), ClampColorComponent(b), 255},
      weight(weight),
      edgeWeight(edgeWeight),
      edgeColor{ClampColorComponent(edgeR), ClampColorComponent(edgeG), ClampColorComponent(edgeB),
                255} {}

// CTextLineSprite skips rebuilding its glyphs when the fonts compare equal here, so a new field
// that changes how text looks has to be compared too. A font with a NaN weight is rebuilt each
// time it is set.
bool CCharSpriteProperty::Equals(const CCharSpriteProperty& other) const {
  return type == other.type && size == other.size && color == other.color &&
         weight == other.weight && edgeWeight == other.edgeWeight && edgeColor == other.edgeColor;
}

// With size 15, weight 1.5 and edge weight 0.5 the growths are 2 and 1, so the cell is 16 + 2 * 2
// = 20. The cap keeps a huge weight in proportion: size 10 with weight 50 gives 10 + 2 * 10 = 30.
int32_t CCharSpriteProperty::ComputeMetric() const {
  const int32_t w = std::min(GrowthPixels(weight), size);
  const int32_t e = std::min(GrowthPixels(edgeWeight), size);
  return ClampToInt32(RoundUpToEven(size) + 2 * int64_t(std::max(w, e)));
}

// Undoes ComputeMetric while the growths stay within the size: height 20 with weight 1.5 gives 20
// - 2 * 2 = 16, whose metric is 20 again. An odd height is rounded up first, so 21 gives size 18
// and a cell of 22. Growths that outweigh the height give a size of zero or less.
void CCharSpriteProperty::SetSizeFromMetric(int32_t height) {
  const int32_t growth = std::max(GrowthPixels(weight), GrowthPixels(edgeWeight));
  size = ClampToInt32(RoundUpToEven(height) - 2 * int64_t(growth));
}

std::string CCharSpriteProperty::ToFontInfo() const {
  return FormatToString("%d,%d,%d,%d,%d,%f,%f,%d,%d,%d", type, size, color.r, color.g, color.b,
                        weight, edgeWeight, edgeColor.r, edgeColor.g, edgeColor.b);
}

// The colour fields are public and can be assigned without passing the constructor, so they are
// clamped once more on the way out.
void CCharSpriteProperty::ApplyToTextSurface(textsurface::CTextSurfaceProperty& out) const {
  out.FontType = type;
  out.FontSize = size;
  out.FontColor = {ClampColorComponent(color.r), ClampColorComponent(color.g),
                   ClampColorComponent(color.b), 255};
  out.FontWeight = weight;
  out.EdgeWeight = edgeWeight;
  out.EdgeColor = {ClampColorComponent(edgeColor.r), ClampColorComponent(edgeColor.g),
                   ClampColorComponent(edgeColor.b), 255};
}

void CCharSpriteProperty::Save(fileimage::CFileImageMaker& maker) const {
  maker.WriteInt(type);
  maker.WriteInt(size);
  // Both colours are stored blue first. Load reads in this same order, and the two must change
  // together or existing records are misread.
  maker.WriteInt(color.b);
  maker.WriteInt(color.g);
  maker.WriteInt(color.r);
  maker.WriteFloat(weight);
  maker.WriteFloat(edgeWeight);
  maker.WriteInt(edgeColor.b);
  maker.WriteInt(edgeColor.g);
  maker.WriteInt(edgeColor.r);
}

bool CCharSpriteProperty::Load(fileimage::CFileImageAnalyser& a) {
  int32_t t = 0, s = 0, b = 0, g = 0, r = 0, eb = 0, eg = 0, er = 0;
  float w = 0, ew = 0;
  // The chain stops at the first failed read, and its order is the record's field order. Values go
  // into locals, so a record that ends early has not touched the font yet.
  if (!a.ReadInt(t) || !a.ReadInt(s) || !a.ReadInt(b) || !a.ReadInt(g) || !a.ReadInt(r) ||
      !a.ReadFloat(w) || !a.ReadFloat(ew) || !a.ReadInt(eb) || !a.ReadInt(eg) || !a.ReadInt(er)) {
    return false;
  }
  *this = CCharSpriteProperty(t, s, r, g, b, w, ew, er, eg, eb);
  return true;
}

// The labels are the same strings LoadFromTree looks up, and colours are listed red, green, blue
// to match its array indexes 0, 1, 2. Renaming a label here without its key there would separate
// the dump from the definition format.
void CCharSpriteProperty::DumpText(const std::string& prefix, std::string& out) const {
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("フォントタイプ"), type));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("フォントサイズ"), size));
  AppendDumpLine(
      out, prefix,
      ENGINE_TEXT("フォント色") + FormatToString(" = [%d, %d, %d]", color.r, color.g, color.b));
  AppendDumpLine(out, prefix, DumpFloatLine(ENGINE_TEXT("フォント太さ"), weight));
  AppendDumpLine(out, prefix, DumpFloatLine(ENGINE_TEXT("フォント縁取り"), edgeWeight));
  AppendDumpLine(out, prefix,
                 ENGINE_TEXT("フォント縁取り色") +
                     FormatToString(" = [%d, %d, %d]", edgeColor.r, edgeColor.g, edgeColor.b));
}

// The record, 48 bytes, little-endian, no header: the font's 40 bytes (see
// CCharSpriteProperty::Save), then 40 character spacing and 44 line spacing.
bool CTextDecoration::Save(fileimage::CFileImageMaker& maker) const {
  charProperty.Save(maker);
  maker.WriteInt(charSpace);
  maker.WriteInt(lineSpace);
  return true;
}

bool CTextDecoration::Load(fileimage::CFileImageAnalyser& a) {
  CCharSpriteProperty property;
  int32_t cs = 0, ls = 0;
  // The font is read into a temporary because its own Load may succeed and a spacing read after it
  // still fail; the members are assigned once all three are in.
  if (!property.Load(a) || !a.ReadInt(cs) || !a.ReadInt(ls)) return false;
  charProperty = property;
  charSpace = cs;
  lineSpace = ls;
  return true;
}

bool CTextDecoration::DumpText(const std::string& prefix, std::string& out) const {
  charProperty.DumpText(prefix, out);
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("字間隔"), charSpace));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("行間隔"), lineSpace));
  return true;
}

void CCharSpriteProperty::LoadFromTree(const common::CEXTreeReader& r) {
  // Array elements 0, 1 and 2 are red, green and blue. A missing size key gives size 0 here, not
  // the 16 of a default-constructed font.
  const std::string& colorKey = ENGINE_TEXT("フォント色");
  const std::string& edgeColorKey = ENGINE_TEXT("フォント縁取り色");
  *this = CCharSpriteProperty(
      r.GetInt(ENGINE_TEXT("フォントタイプ")), r.GetInt(ENGINE_TEXT("フォントサイズ")),
      r.GetArrayInt(colorKey, 0), r.GetArrayInt(colorKey, 1), r.GetArrayInt(colorKey, 2),
      r.GetFloat(ENGINE_TEXT("フォント太さ")), r.GetFloat(ENGINE_TEXT("フォント縁取り")),
      r.GetArrayInt(edgeColorKey, 0), r.GetArrayInt(edgeColorKey, 1),
      r.GetArrayInt(edgeColorKey, 2));
}

bool CTextDecoration::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  charProperty.LoadFromTree(r);
  charSpace = r.GetInt(ENGINE_TEXT("字間隔"));
  lineSpace = r.GetInt(ENGINE_TEXT("行間隔"));
  return true;
}

}  // namespace partsengine
