// What every sprite kind shares: the reference count, the dump line forms, the save framing, and
// the factory of the sprite kinds.
#include "parts/core/sprite.h"

#include <array>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/layer3d_sprite.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/movie_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/text_sprite.h"

namespace partsengine {

namespace {

// Picks the class of a new sprite by type code and gives the sprite kinds common forms for dump
// text and saved records. CreateSpriteOfType and IsSpriteKindBuilt read one table of creators,
// shared by the whole process, which RegisterSpriteKind changes; a change affects only sprites
// made after it. The writing and reading helpers come in pairs that must keep the same field order
// and the same label.
CSprite* MakeCGSpriteKind(const SpriteMakeContext&) {
  return new CCGSprite();
}

using SpriteKindTable = std::array<SpriteCreator, kLastSpriteType - kFirstSpriteType + 1>;

// Serves the kinds that need nothing from the context.
template <class Kind>
CSprite* MakePlainSpriteKind(const SpriteMakeContext&) {
  return new Kind();
}

// The construction sprite draws with the maker of whoever made the part.
CSprite* MakeConstructionSpriteKind(const SpriteMakeContext& context) {
  return new CConstructionSprite(context.surfaceMaker);
}

// A 3D layer sprite knows its part's number, by which the plug-in manager finds it.
CSprite* Make3DLayerSpriteKind(const SpriteMakeContext& context) {
  return new C3DLayerSprite(context.partsNumber);
}

// The kinds of this library (all but the flat sprite, which its own subsystem registers).
SpriteKindTable BuiltSpriteKindRows() {
  // Every row starts null. The flat row stays so until it is registered, and until then its code
  // yields a CG sprite.
  SpriteKindTable rows{};
  rows[kSpriteLoopCG - kFirstSpriteType] = &MakePlainSpriteKind<CLoopCGSprite>;
  rows[kSpriteHGauge - kFirstSpriteType] = &MakePlainSpriteKind<CHGaugeSprite>;
  rows[kSpriteVGauge - kFirstSpriteType] = &MakePlainSpriteKind<CVGaugeSprite>;
  rows[kSpriteNumeral - kFirstSpriteType] = &MakePlainSpriteKind<CNumeralSprite>;
  rows[kSpriteRectangleDetection - kFirstSpriteType] =
      &MakePlainSpriteKind<CRectangleDetectionSprite>;
  rows[kSpriteCGDetection - kFirstSpriteType] = &MakePlainSpriteKind<CCGDetectionSprite>;
  rows[kSpriteText - kFirstSpriteType] = &MakePlainSpriteKind<CTextSprite>;
  rows[kSpriteConstruction - kFirstSpriteType] = &MakeConstructionSpriteKind;
  rows[kSprite3DLayer - kFirstSpriteType] = &Make3DLayerSpriteKind;
  rows[kSpriteMovie - kFirstSpriteType] = &MakePlainSpriteKind<CMovieSprite>;
  return rows;
}

// Rows 11..22; row 11 is always the CG sprite.
SpriteKindTable& SpriteKindRows() {
  // Built on the first call, so a registration that runs during static initialisation already
  // finds the rows filled.
  static SpriteKindTable rows = BuiltSpriteKindRows();
  rows[0] = &MakeCGSpriteKind;
  return rows;
}

// Has to come before any use of type - kFirstSpriteType, which is unsigned and would wrap for
// codes below 11.
bool IsSpriteTypeInTable(uint32_t type) {
  return type >= kFirstSpriteType && type <= kLastSpriteType;
}

}  // namespace

std::string EscapeDumpString(const std::string& value) {
  // The innermost call runs first. Backslashes must be doubled before the other two steps add
  // their own; done last, it would turn the two characters written for a line feed into three.
  return common::ReplaceStrings(
      common::ReplaceStrings(common::ReplaceStrings(value, {{"\\", "\\\\"}}), {{"\n", "\\n"}}),
      {{"\"", "\\\""}});
}

// Adds text as it is; string values have to be escaped beforehand, as DumpStringLine does.
void AppendDumpLine(std::string& out, const std::string& prefix, const std::string& text) {
  out += prefix;
  out += text;
  out += "\r\n";
}

// Each level adds one more mark, so an object two levels down has the mark twice after the outer
// prefix.
std::string NestedDumpPrefix(const std::string& prefix) {
  return prefix + "*\t";
}

// The label is joined outside the formatter, so a percent sign in it is not taken as a format.
std::string DumpIntLine(const std::string& label, int32_t value) {
  return label + FormatToString(" = %d", value);
}

std::string DumpFloatLine(const std::string& label, float value) {
  return label + FormatToString(" = %f", value);
}

// Concatenated rather than formatted, so that no length limit of the formatter cuts the value.
std::string DumpStringLine(const std::string& label, const std::string& value) {
  return label + " = \"" + EscapeDumpString(value) + "\"";
}

std::string DumpRectLine(const std::string& label, int32_t x, int32_t y, int32_t w, int32_t h) {
  return label + FormatToString(" = [%d, %d, %d, %d]", x, y, w, h);
}

common::CEXTreeReader SubTreeOf(const common::CEXTreeReader& tree, const std::string& name) {
  return common::CEXTreeReader(tree.GetSubTree(name));
}

namespace {

// Used both as the dump label and as the key looked up in a tree, so the two cannot drift apart.
const std::string& SurfaceAreaKey() {
  return ENGINE_TEXT("サーフェイスエリア");
}

}  // namespace

// The order x, y, width, height is the record format; ReadSurfaceArea must match it, or saved data
// would load into the wrong fields.
void WriteSurfaceArea(fileimage::CFileImageMaker& writer, const common::CRect& area) {
  writer.WriteInt(area.x);
  writer.WriteInt(area.y);
  writer.WriteInt(area.width);
  writer.WriteInt(area.height);
}

bool ReadSurfaceArea(fileimage::CFileImageAnalyser& reader, common::CRect& area) {
  return reader.ReadInt(area.x) && reader.ReadInt(area.y) && reader.ReadInt(area.width) &&
         reader.ReadInt(area.height);
}

std::string DumpSurfaceAreaLine(const common::CRect& area) {
  return DumpRectLine(SurfaceAreaKey(), area.x, area.y, area.width, area.height);
}

common::CRect SurfaceAreaOfTree(const common::CEXTreeReader& tree) {
  const std::string& key = SurfaceAreaKey();
  // The indexes 0 to 3 follow the order in which DumpSurfaceAreaLine prints the values.
  return common::CRect(tree.GetArrayInt(key, 0), tree.GetArrayInt(key, 1), tree.GetArrayInt(key, 2),
                       tree.GetArrayInt(key, 3));
}

bool SaveSpriteFramed(CSprite& sprite, fileimage::CFileImageMaker& writer) {
  // The code goes first because a reader must know the kind before it can make the sprite whose
  // Load takes the rest. It stays in the writer even when Save then fails.
  writer.WriteUInt(sprite.GetType());
  return sprite.Save(writer);
}

SpriteCreator RegisterSpriteKind(uint32_t type, SpriteCreator creator) {
  // Null is also the answer for a row that was empty, so it does not tell a refused code from a
  // first registration.
  if (!IsSpriteTypeInTable(type) || type == kSpriteCG) return nullptr;
  SpriteCreator& row = SpriteKindRows()[type - kFirstSpriteType];
  // Handed back so that a caller can later restore the creator it replaced.
  SpriteCreator previous = row;
  row = creator;
  return previous;
}

// Tells a kind's own creator from the CG fallback, which CreateSpriteOfType uses without any sign
// to its caller.
bool IsSpriteKindBuilt(uint32_t type) {
  return IsSpriteTypeInTable(type) && SpriteKindRows()[type - kFirstSpriteType] != nullptr;
}

CSprite* CreateSpriteOfType(uint32_t type, const SpriteMakeContext& context) {
  // The range test guards the index: code 20 reads row 9, while 23 never reaches the table.
  SpriteCreator creator =
      IsSpriteTypeInTable(type) ? SpriteKindRows()[type - kFirstSpriteType] : nullptr;
  CSprite* made = creator != nullptr ? creator(context) : nullptr;
  // The fallback also covers a creator that returns null, which keeps the promise of a sprite for
  // every code.
  return made != nullptr ? made : new CCGSprite();
}

}  // namespace partsengine
