// The common interface of every sprite kind that shows one state of a part, what every kind
// shares (reference count and changed flag, the dump line form, the save framing), and the kind
// factory behind CLLParts::SetSpriteType.
//
// The kind factory is a table of creators by type code (11 to 22). The CG sprite fills row 11
// itself; every other kind registers its row (RegisterSpriteKind) during start-up, and
// the flat animation subsystem registers row 20. A code whose row is empty, and any code outside
// 11..22, makes a CG sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/recycled_memory.h"
#include "foundation/ref.h"

namespace common {
class CEXTreeReader;
class CRect;
}  // namespace common

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CPartsProjection;
class CSoundManager;
class CFlatEngine;
class CConstructionSurfaceMaker;

// Type codes of the sprite kinds.
enum SpriteType : uint32_t {
  kSpriteCG = 11,
  kSpriteLoopCG = 12,
  kSpriteText = 13,
  kSpriteHGauge = 14,
  kSpriteVGauge = 15,
  kSpriteNumeral = 16,
  kSpriteRectangleDetection = 17,
  kSpriteConstruction = 18,
  kSpriteCGDetection = 19,
  kSpriteFlat = 20,
  kSprite3DLayer = 21,
  kSpriteMovie = 22,
};
inline constexpr uint32_t kFirstSpriteType = 11;
inline constexpr uint32_t kLastSpriteType = 22;

class CSprite {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual uint32_t GetType() = 0;
  virtual bool IsChanged() = 0;
  virtual void ClearChanged() = 0;
  virtual void QueuePrepare() = 0;
  virtual void Draw(const CPartsProjection& projection) = 0;
  virtual void SetSpriteFlag(uint8_t flag) = 0;
  virtual bool HasSurface() = 0;
  virtual int32_t GetSurfaceNumber() = 0;
  virtual bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                       bool alphaTest) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual void AdvanceTime(int32_t milliseconds) = 0;
  virtual void ResetTime() = 0;
  // Appends the kind's record (the part writes the type code before it).
  virtual bool Save(fileimage::CFileImageMaker& writer) = 0;
  // Consumes exactly the bytes Save wrote; false on a read past the end or a setting that cannot
  // be applied.
  virtual bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) = 0;
  // Appends one line per setting: prefix, text, CR LF.
  virtual bool DumpText(const std::string& prefix, std::string& out) = 0;
  virtual bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) = 0;
  // Appends the sprite-engine sprites that show this sprite (borrowed; null for an empty holder).
  virtual void CollectSurfaces(std::vector<pirrow::CSprite*>& out) = 0;

 protected:
  // Destroyed only by the last Release.
  virtual ~CSprite() = default;
};

// The reference count (starting at 1, the creator's) and the changed flag (starting set) that
// every kind keeps; kinds derive from this and answer the rest.
class CSpriteBase : public common::RefCounted<CSprite>, public memory::RecycledMemory {
 public:
  bool IsChanged() override { return changed_; }
  void ClearChanged() override { changed_ = false; }

 protected:
  void SetChanged() { changed_ = true; }

 private:
  bool changed_ = true;
};

// --- the dump line form

// The three-step escape of a string value: '\' doubled, then line feed as "\n", then '"' as "\"".
std::string EscapeDumpString(const std::string& value);
// prefix + text + CR LF appended to out.
void AppendDumpLine(std::string& out, const std::string& prefix, const std::string& text);
// The prefix under which nested objects are dumped.
std::string NestedDumpPrefix(const std::string& prefix);
// "label = %d" and friends, label in engine text.
std::string DumpIntLine(const std::string& label, int32_t value);
std::string DumpFloatLine(const std::string& label, float value);
std::string DumpStringLine(const std::string& label, const std::string& value);
std::string DumpRectLine(const std::string& label, int32_t x, int32_t y, int32_t w, int32_t h);

// --- tree reading

// The named child node; a missing child reads as an empty node (every query answers 0 or "").
common::CEXTreeReader SubTreeOf(const common::CEXTreeReader& tree, const std::string& name);

// --- the surface area that limits what a drawing kind shows: 4 x i32 (x, y, width, height) in a
// record, "サーフェイスエリア = [x, y, width, height]" in a dump and a tree

void WriteSurfaceArea(fileimage::CFileImageMaker& writer, const common::CRect& area);
// Reads the four fields in order into area; on a short record those read before the cut stay.
bool ReadSurfaceArea(fileimage::CFileImageAnalyser& reader, common::CRect& area);
std::string DumpSurfaceAreaLine(const common::CRect& area);
// A missing entry reads as 0 in every field.
common::CRect SurfaceAreaOfTree(const common::CEXTreeReader& tree);

// --- the save framing: the type code, then the kind's record

bool SaveSpriteFramed(CSprite& sprite, fileimage::CFileImageMaker& writer);

// --- the kind factory

// What a part hands to a new sprite of any kind.
struct SpriteMakeContext {
  int32_t partsNumber = 0;
  CSoundManager* soundManager = nullptr;
  CFlatEngine* flatEngine = nullptr;
  CConstructionSurfaceMaker* surfaceMaker = nullptr;
};

using SpriteCreator = CSprite* (*)(const SpriteMakeContext& context);

// Fills the row of a type code in 12..22 (null empties it) and returns the row's previous creator;
// other codes are ignored (null back). Row 11 is the CG sprite and cannot be replaced.
SpriteCreator RegisterSpriteKind(uint32_t type, SpriteCreator creator);
// True when the code has a creator of its own (11 always).
bool IsSpriteKindBuilt(uint32_t type);
// A new sprite (one reference, the caller's) of the type; a CG sprite for an empty row or a code
// outside 11..22. Never null.
CSprite* CreateSpriteOfType(uint32_t type, const SpriteMakeContext& context);

}  // namespace partsengine
