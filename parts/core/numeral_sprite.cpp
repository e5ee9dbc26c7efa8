// The numeral sprite: cutting a number into glyphs, loading each glyph from its CG or CG cell,
// laying the row out, drawing, record and dump.
#include "parts/core/numeral_sprite.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "image/text_surface_manager.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Both text tables are indexed by glyph index, so the minus sign has to stay at position 10 and
// the comma at 11. The table is built on the first call and shared by every numeral sprite after
// that.
const std::array<std::string, kNumeralGlyphCount>& HalfWidthGlyphTexts() {
  static const std::array<std::string, kNumeralGlyphCount> texts = {"0", "1", "2", "3", "4", "5",
                                                                    "6", "7", "8", "9", "-", ","};
  return texts;
}

// Same order as the half-width table; LoadGlyph picks between the two by fullWidth_ with one and
// the same index.
const std::array<std::string, kNumeralGlyphCount>& FullWidthGlyphTexts() {
  static const std::array<std::string, kNumeralGlyphCount> texts = {
      ENGINE_TEXT("０"), ENGINE_TEXT("１"), ENGINE_TEXT("２"), ENGINE_TEXT("３"),
      ENGINE_TEXT("４"), ENGINE_TEXT("５"), ENGINE_TEXT("６"), ENGINE_TEXT("７"),
      ENGINE_TEXT("８"), ENGINE_TEXT("９"), ENGINE_TEXT("－"), ENGINE_TEXT("，")};
  return texts;
}

// A holder without a sprite measures 0, so a glyph that failed to load takes no width in the row,
// while the spacing beside it still counts.
int32_t GlyphWidthOf(const CSpriteSurface& holder) {
  const pirrow::CSprite* sprite = holder.GetSprite();
  return sprite != nullptr ? sprite->GetWidth() : 0;
}

int32_t GlyphHeightOf(const CSpriteSurface& holder) {
  const pirrow::CSprite* sprite = holder.GetSprite();
  return sprite != nullptr ? sprite->GetHeight() : 0;
}

}  // namespace

// Works from the last digit forward and reverses at the end, since both the padding and the comma
// positions count from the right. For -1234567 with commas the digits come out as 7 6 5 4 3 2 1,
// the glyphs as 7 6 5 , 4 3 2 , 1 - and the reversed list is 10, 1, 11, 2, 3, 4, 11, 5, 6, 7.
std::vector<int32_t> MakeNumeralGlyphList(int32_t number, int32_t digitCount, bool showComma) {
  int64_t magnitude = number < 0 ? -int64_t(number) : int64_t(number);
  std::vector<int32_t> digits;
  // The body runs once before the test, so the number 0 still gives one digit.
  do {
    digits.push_back(int32_t(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  // The clamp also turns a negative count into 0 before the cast to size_t, where it would become
  // a huge number of padding zeros.
  const size_t wanted = size_t(std::clamp(digitCount, 0, kMaxNumeralDigitCount));
  while (digits.size() < wanted) digits.push_back(0);
  std::vector<int32_t> glyphs;
  glyphs.reserve(digits.size() * 4 / 3 + 2);
  for (size_t position = 0; position < digits.size(); ++position) {
    // Position 0 is left out because 0 % 3 is 0 and a comma would otherwise end up behind the last
    // digit.
    if (showComma && position != 0 && position % 3 == 0) glyphs.push_back(kNumeralCommaGlyph);
    glyphs.push_back(digits[position]);
  }
  if (number < 0) glyphs.push_back(kNumeralMinusGlyph);
  std::reverse(glyphs.begin(), glyphs.end());
  return glyphs;
}

// widths_ holds kNumeralGlyphCount entries from the start, so SetCGType(1) works before a width
// list was given; its cells then have width 0. No row exists until the first Rebuild.
CNumeralSprite::CNumeralSprite() : widths_(kNumeralGlyphCount, 0) {}

CNumeralSprite::~CNumeralSprite() = default;

// Fills the holder for one glyph from the source that cgType_ selects and returns false when that
// fails. The index must be within 0 to 11, as the text tables of type 2 are read without a range
// check; Rebuild keeps to this.
bool CNumeralSprite::LoadGlyph(CSpriteSurface& holder, int32_t index) {
  switch (cgType_) {
    case 0:
      // The name comes from scripts, saves and data: it is a name format, never a printf format.
      return holder.LoadCG(FormatNameWithInt(name_, index));
    case 1: {
      // The cell's left edge is the sum of the widths before it. With widths 10, 12, 9 the glyph 2
      // starts at x 22 and is 9 wide. The sum is taken in 64 bits because the widths come from
      // data.
      int64_t x = 0;
      for (int32_t i = 0; i < index && i < int32_t(widths_.size()); ++i) x += widths_[size_t(i)];
      const int32_t w = index < int32_t(widths_.size()) ? widths_[size_t(index)] : 0;
      return holder.LoadCGPart(name_, common::CRect(ClampToInt32(x), 0, w, 65535));
    }
    case 2: {
      textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty();
      if (current == nullptr) return false;
      // The text surface is made with the current property, which is shared, so this sprite's
      // settings must be written into it before GetSurface is called.
      property_.ApplyToTextSurface(*current);
      const std::string& text =
          fullWidth_ ? FullWidthGlyphTexts()[size_t(index)] : HalfWidthGlyphTexts()[size_t(index)];
      // AdoptRef takes over the reference that GetSurface hands out and drops it at the end of
      // this case.
      const auto surface = common::AdoptRef(textsurface::CTextSurfaceCache::GetSurface(text));
      if (surface == nullptr) return false;
      holder.SetSurface(surface.get());
      return true;
    }
    default:
      return false;
  }
}

// Throws the old row away and makes a new one from the current settings: glyph list, one holder
// per glyph, the measures, then the visibility of the leading zeros. glyphs_ and holders_ stay the
// same length and in the same order, which the visibility loop relies on.
void CNumeralSprite::Rebuild() {
  holders_.clear();
  totalWidth_ = 0;
  rowHeight_ = 0;
  glyphs_ = MakeNumeralGlyphList(number_, digitCount_, showComma_);
  holders_.reserve(glyphs_.size());
  int64_t total = 0;
  for (const int32_t glyph : glyphs_) {
    const int32_t index = glyph < kNumeralGlyphCount ? glyph : 0;
    auto holder = std::make_unique<CSpriteSurface>();
    if (!LoadGlyph(*holder, index)) holder->Release();  // a failed glyph stays an empty holder
    total += GlyphWidthOf(*holder);
    rowHeight_ = std::max(rowHeight_, GlyphHeightOf(*holder));
    holders_.push_back(std::move(holder));
  }
  // Spacing lies only between glyphs: three glyphs 20 wide with a space of 2 give 60 + 4 = 64.
  // Failed glyphs are counted here too.
  if (!holders_.empty()) total += int64_t(holders_.size() - 1) * space_;
  totalWidth_ = ClampToInt32(total);

  // Leading zeros and the commas among them follow the padding flag; the minus sign or the first
  // other digit ends them. The last glyph is always shown.
  for (size_t i = 0; i < holders_.size(); ++i) {
    // For 7 with four digits and commas the row is 0,007: the first four glyphs follow the flag
    // and the 7 ends the loop. Hidden glyphs keep their width in the total and in Draw, so the
    // other digits do not move when the padding is hidden.
    if (glyphs_[i] != 0 && glyphs_[i] != kNumeralCommaGlyph) break;
    holders_[i]->SetShown(zeroPadding_);
    if (pirrow::CSprite* sprite = holders_[i]->GetSprite()) sprite->SetVisible(zeroPadding_);
  }
  // The number 0 consists of zeros only, so the loop above may have hidden all of it; this brings
  // the last one back.
  if (!holders_.empty()) {
    holders_.back()->SetShown(true);
    if (pirrow::CSprite* sprite = holders_.back()->GetSprite()) sprite->SetVisible(true);
  }
  SetChanged();
}

void CNumeralSprite::QueuePrepare() {
  for (auto& holder : holders_) holder->QueuePrepare();
}

// Walks the row with a pen, giving each holder its own copy of the projection with a shifted
// offset and a source rectangle cut to the surface area. For an area of 64 at x 0, glyphs 20 wide
// and a space of 2, the pen stands at 0, 22 and 44.
void CNumeralSprite::Draw(const CPartsProjection& projection) {
  const common::CRect area = ApplySurfaceArea(totalWidth_, rowHeight_, area_);
  int32_t ox = 0, oy = 0;
  // The origin is worked out once for the whole visible row, and every glyph gets the same offset
  // on top of its pen position.
  OriginOffset(projection.originPosMode, area.width, area.height, ox, oy);
  float pen = 0.0f;
  for (auto& holder : holders_) {
    CPartsProjection child(projection);
    child.AddLocalOffset(pen + float(ox), float(oy));
    const int32_t penInt = SaturateToInt(pen);
    const int64_t left = std::max(penInt, area.x);
    const int64_t drawWidth = std::min<int64_t>(int64_t(area.width) - left, GlyphWidthOf(*holder));
    const int64_t drawHeight =
        std::min<int64_t>(int64_t(area.height) - area.y, GlyphHeightOf(*holder));
    child.sourceRect[0] = ClampToInt32(left - penInt);
    child.sourceRect[1] = area.y;
    child.sourceRect[2] = ClampToInt32(drawWidth);
    child.sourceRect[3] = ClampToInt32(drawHeight);
    // The row's origin is already part of the local offset, so the row's own mode is not passed on
    // to the glyphs.
    child.originPosMode = 1;
    // A glyph with no width left to show, or an empty holder, is still passed to Draw, but with
    // show off.
    if (drawWidth < 1) child.show = false;
    holder->Draw(child);
    pen = pen + float(int64_t(space_) + drawWidth);
  }
}

void CNumeralSprite::SetSpriteFlag(uint8_t flag) {
  for (auto& holder : holders_) {
    if (pirrow::CSprite* sprite = holder->GetSprite()) sprite->SetMipmaps(flag);
  }
}

bool CNumeralSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                             bool alphaTest) {
  // The holders' HitTest gets no projection, so the row is drawn with this one first to put the
  // glyphs where they are to be tested.
  Draw(projection);
  for (auto& holder : holders_) {
    if (holder->HitTest(x, y, alphaTest)) return true;
  }
  return false;
}

// The width after the surface area is applied, not the raw row width; hidden leading zeros are
// included.
int32_t CNumeralSprite::GetWidth() {
  return ApplySurfaceArea(totalWidth_, rowHeight_, area_).width;
}

int32_t CNumeralSprite::GetHeight() {
  return ApplySurfaceArea(totalWidth_, rowHeight_, area_).height;
}

// Gives one entry per holder in row order. GetSprite can return null for an empty holder, so the
// receiver has to expect null entries.
void CNumeralSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  for (auto& holder : holders_) out.push_back(holder->GetSprite());
}

void CNumeralSprite::SetCG(const std::string& name) {
  if (name == name_ && cgType_ == 0) return;
  name_ = name;
  cgType_ = 0;
  Rebuild();
}

void CNumeralSprite::SetCGAndWidthList(const std::string& name,
                                       const std::vector<int32_t>& widths) {
  if (name == name_ && cgType_ == 1 && widths == widths_) return;
  name_ = name;
  // Brings the list to exactly 12 entries: extra ones are dropped and missing ones become 0, so
  // {8, 9} is stored as 8, 9 and ten zeros.
  widths_.assign(widths.begin(), widths.begin() + std::min<ptrdiff_t>(ptrdiff_t(widths.size()),
                                                                      kNumeralGlyphCount));
  widths_.resize(kNumeralGlyphCount, 0);
  cgType_ = 1;
  Rebuild();
}

void CNumeralSprite::SetCharProperty(const CCharSpriteProperty& property) {
  if (property.Equals(property_) && cgType_ == 2) return;
  property_ = property;
  cgType_ = 2;
  Rebuild();
}

// Switches the glyph source but keeps the name, the widths and the character property, so the new
// type uses whatever was set for it before. Types outside 0 to 2 are ignored.
void CNumeralSprite::SetCGType(int32_t type) {
  if (type == cgType_ || type < 0 || type > 2) return;
  cgType_ = type;
  Rebuild();
}

void CNumeralSprite::SetNumber(int32_t value) {
  number_ = value;
  Rebuild();
}

void CNumeralSprite::SetShowComma(bool show) {
  if (show == showComma_) return;
  showComma_ = show;
  Rebuild();
}

void CNumeralSprite::SetSpace(int32_t pixels) {
  if (pixels == space_) return;
  space_ = pixels;
  Rebuild();
}

void CNumeralSprite::SetFullWidth(bool fullWidth) {
  if (fullWidth == fullWidth_) return;
  fullWidth_ = fullWidth;
  Rebuild();
}

void CNumeralSprite::SetDigitCount(int32_t count) {
  if (count == digitCount_) return;
  // Only the lower end is limited here. A count above kMaxNumeralDigitCount is stored and saved as
  // given and is cut when the glyph list is made.
  digitCount_ = count < 1 ? 0 : count;
  Rebuild();
}

void CNumeralSprite::SetZeroPadding(bool padding) {
  if (padding == zeroPadding_) return;
  zeroPadding_ = padding;
  SetChanged();
}

void CNumeralSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  const common::CRect area(x, y, width, height);
  if (area.IsEqual(area_)) return;
  // The area only cuts the row at drawing and measuring time, so the glyphs need no rebuild.
  area_ = area;
  SetChanged();
}

// Record, little-endian:
//   name (bytes + NUL), i32 CG type, i32 width count n (12), n x i32 widths, i32 number,
//   u8 show comma, i32 space, i32 font type, i32 font size, 3 x i32 font colour (blue, green,
//   red), f32 weight, f32 edge weight, 3 x i32 edge colour (blue, green, red), u8 full width,
//   i32 digit count, u8 zero padding, 4 x i32 surface area (x, y, width, height).
bool CNumeralSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteString(name_);
  writer.WriteInt(cgType_);
  writer.WriteInt(int32_t(widths_.size()));
  for (const int32_t w : widths_) writer.WriteInt(w);
  writer.WriteInt(number_);
  writer.WriteBool(showComma_);
  writer.WriteInt(space_);
  property_.Save(writer);
  writer.WriteBool(fullWidth_);
  writer.WriteInt(digitCount_);
  writer.WriteBool(zeroPadding_);
  WriteSurfaceArea(writer, area_);
  return true;
}

bool CNumeralSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  std::string name;
  int32_t type = 0, count = 0;
  if (!reader.ReadString(name) || !reader.ReadInt(type) || !reader.ReadInt(count)) return false;
  // The count is data: the widths grow only as far as the record really holds them.
  std::vector<int32_t> widths;
  for (int32_t i = 0; i < count; ++i) {
    int32_t w = 0;
    if (!reader.ReadInt(w)) return false;
    widths.push_back(w);
  }
  // Everything is read into locals before the first setter runs, so a record that ends early
  // leaves the sprite as it was.
  int32_t number = 0, space = 0, digitCount = 0;
  CCharSpriteProperty font;
  common::CRect area;
  bool showComma = false, fullWidth = false, zeroPadding = false;
  if (!reader.ReadInt(number) || !reader.ReadBool(showComma) || !reader.ReadInt(space) ||
      !font.Load(reader) || !reader.ReadBool(fullWidth) || !reader.ReadInt(digitCount) ||
      !reader.ReadBool(zeroPadding) || !ReadSurfaceArea(reader, area)) {
    return false;
  }
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // Only the fields that the type uses are taken over: the widths are dropped for type 0, the font
  // for types 0 and 1, the name for type 2.
  switch (type) {
    case 0:
      SetCG(name);
      break;
    case 1:
      SetCGAndWidthList(name, widths);
      break;
    case 2:
      SetCharProperty(font);
      SetFullWidth(fullWidth);
      break;
    default:
      return false;
  }
  // The setters above may have returned early because nothing changed for them, so the row for the
  // new number is built here in any case.
  number_ = number;
  Rebuild();
  SetShowComma(showComma);
  SetSpace(space);
  SetDigitCount(digitCount);
  SetZeroPadding(zeroPadding);
  return true;
}

bool CNumeralSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), name_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("表示タイプ"), cgType_));
  if (!widths_.empty()) {
    std::string list;
    // Each width is followed by a comma and a space, the last one too.
    for (const int32_t w : widths_) list += FormatToString("%d, ", w);
    AppendDumpLine(out, prefix, ENGINE_TEXT("幅リスト") + " = [" + list + "]");
  }
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("数値"), number_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("コンマ表示"), showComma_ ? 1 : 0));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("字間隔"), space_));
  property_.DumpText(prefix, out);
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("全角"), fullWidth_ ? 1 : 0));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("桁数"), digitCount_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("ゼロパディング"), zeroPadding_ ? 1 : 0));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

// Reads the same keys that DumpText writes, so a key changed in one must be changed in the other.
bool CNumeralSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  const std::string name = tree.GetString(ENGINE_TEXT("ＣＧ名"));
  const int32_t type = tree.GetInt(ENGINE_TEXT("表示タイプ"));
  switch (type) {
    case 0:
      SetCG(name);
      break;
    case 1: {
      const std::string& key = ENGINE_TEXT("幅リスト");
      std::vector<int32_t> widths;
      // The tree gives no length here, so elements are taken until the first missing index;
      // SetCGAndWidthList then cuts the list to 12.
      for (int32_t i = 0; i < INT32_MAX && tree.ArrayElementExists(key, i); ++i)
        widths.push_back(tree.GetArrayInt(key, i));
      SetCGAndWidthList(name, widths);
      break;
    }
    case 2: {
      CCharSpriteProperty font;
      font.LoadFromTree(tree);
      SetCharProperty(font);
      SetFullWidth(tree.GetInt(ENGINE_TEXT("全角")) == 1);
      break;
    }
    // Unlike in Load, an unknown type is no failure: the glyph source stays as it is and the
    // remaining settings are still read.
    default:
      break;
  }
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  number_ = tree.GetInt(ENGINE_TEXT("数値"));
  Rebuild();
  SetShowComma(tree.GetInt(ENGINE_TEXT("コンマ表示")) == 1);
  SetSpace(tree.GetInt(ENGINE_TEXT("字間隔")));
  SetDigitCount(tree.GetInt(ENGINE_TEXT("桁数")));
  SetZeroPadding(tree.GetInt(ENGINE_TEXT("ゼロパディング")) == 1);
  return true;
}

}  // namespace partsengine
