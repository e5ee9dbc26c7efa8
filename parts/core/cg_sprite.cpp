// The CG sprite: loading its picture by name or from the save folder, its surface area and
// mirroring, hit test, drawing, record and dump.
#include "parts/core/cg_sprite.h"

#include <algorithm>
#include <cstring>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "image/cg_manager.h"
#include "parts/core/parts_utilities.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/core/surface_services.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Keeps one picture in a surface holder together with the three values that describe it: name,
// deform mode and surface area. The binary record and the text tree both load through SetCG and
// then SetSurfaceArea, so loaded values meet the same checks as values set directly. Name and mode
// are stored only after the holder has loaded the picture. Sizes are worked out from the holder's
// sprite and the area at each request, not cached.
constexpr char kSaveCGPrefix[] = "<save>";
// sizeof counts the closing NUL, so 7 - 1 leaves the 6 characters of the prefix.
constexpr size_t kSaveCGPrefixLength = sizeof(kSaveCGPrefix) - 1;

void ReportMissingCG(const std::string& name) {
  DebugOutput(FormatToString(ENGINE_TEXT("ＣＧファイルが存在しませんでした。\n【%s】\n\n"), name));
}

}  // namespace

// Writes outPath only on success and does not look whether the file exists; SetCG does that. A
// rest of "a/b" ends up as root, folder setting and "a\b", joined by separators.
bool ResolveSaveCGPath(const std::string& restOfName, std::string& outPath) {
  // Scripts and saves give the name: it must stay inside the save folder.
  if (!common::IsNameInsideFolder(restOfName)) return false;
  std::string rest = common::ReplaceStrings(restOfName, {{"/", "\\"}});
  const std::string root = GetSaveRootPath();
  if (root.empty()) return false;
  outPath = common::AddSeparator(common::AddSeparator(root) + GetSaveFolderSetting()) + rest;
  return true;
}

void CCGSprite::QueuePrepare() {
  holder_.QueuePrepare();
}

void CCGSprite::Draw(const CPartsProjection& projection) {
  if (holder_.GetSprite() == nullptr) return;
  // The source rectangle goes into a copy, because the caller's projection must not carry this
  // sprite's area.
  CPartsProjection child(projection);
  SetSourceRect(child, area_);
  holder_.Draw(child);
}

void CCGSprite::SetSpriteFlag(uint8_t flag) {
  // Without a surface the flag is dropped, not remembered for a picture loaded later.
  if (pirrow::CSprite* sprite = holder_.GetSprite()) sprite->SetMipmaps(flag);
}

bool CCGSprite::HasSurface() {
  return holder_.GetSprite() != nullptr;
}

// The sprite engine's sprites carry their number in their z value.
int32_t CCGSprite::GetSurfaceNumber() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return sprite != nullptr ? sprite->GetZ() : -1;
}

bool CCGSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) {
  // The holder's test takes no projection, so drawing first is what gives it the placement to test
  // against.
  Draw(projection);
  return holder_.HitTest(x, y, alphaTest);
}

void CCGSprite::VisibleArea(int32_t pictureW, int32_t pictureH, const common::CRect& area,
                            int32_t& outW, int32_t& outH) {
  if (area.width < 1 || area.height < 1) {
    outW = pictureW;
    outH = pictureH;
    return;
  }
  // 64-bit values keep x + width from overflowing when the area holds very large numbers.
  const int64_t x = std::max<int32_t>(area.x, 0), y = std::max<int32_t>(area.y, 0);
  // With a picture 100 wide, x = 80 and width = 50 reach 130, so 20 remain; x = 120 gives -20.
  outW = x + area.width > pictureW ? int32_t(pictureW - x) : area.width;
  outH = y + area.height > pictureH ? int32_t(pictureH - y) : area.height;
}

int32_t CCGSprite::GetWidth() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  int32_t w = 0, h = 0;
  // Without a picture the size counts as 0, so an area with x = 10 and width = 30 gives -10.
  // Callers must expect values below 0.
  VisibleArea(sprite ? sprite->GetWidth() : 0, sprite ? sprite->GetHeight() : 0, area_, w, h);
  return w;
}

int32_t CCGSprite::GetHeight() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  int32_t w = 0, h = 0;
  VisibleArea(sprite ? sprite->GetWidth() : 0, sprite ? sprite->GetHeight() : 0, area_, w, h);
  return h;
}

bool CCGSprite::SetCG(const std::string& name, uint32_t deformMode) {
  if (name == name_ && deformMode == deformMode_) return true;
  if (name.empty()) {
    holder_.Release();
    name_.clear();
    deformMode_ = deformMode;
    SetChanged();
    return true;
  }
  // A name shorter than the prefix compares as different, so it goes to the CG manager.
  if (name.compare(0, kSaveCGPrefixLength, kSaveCGPrefix) == 0) {
    std::string path;
    if (!ResolveSaveCGPath(name.substr(kSaveCGPrefixLength), path) ||
        !filesystem::IsExistFile(path)) {
      ReportMissingCG(name);
      return false;
    }
    if (!holder_.LoadCGFileDeformed(path, deformMode)) return false;
  } else {
    if (!cgmanager::ExistCG(name.c_str())) {
      ReportMissingCG(name);
      return false;
    }
    if (!holder_.LoadCGDeformed(name, deformMode)) return false;
  }
  // Reached only after a successful load. Had the name been stored earlier, a repeat after a
  // failure would match at the top and return true without a picture.
  name_ = name;
  deformMode_ = deformMode;
  SetChanged();
  return true;
}

void CCGSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  // A width or height of 0 is accepted and means the whole picture, as VisibleArea reads it.
  if (x < 0 || y < 0 || width < 0 || height < 0) return;
  area_ = common::CRect(x, y, width, height);
  SetChanged();
}

// Record: name (bytes + NUL), u32 deform mode, i32 x, y, width, height of the surface area.
bool CCGSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteString(name_);
  writer.WriteUInt(deformMode_);
  WriteSurfaceArea(writer, area_);
  return true;
}

void CCGSprite::SaveEmptyFramed(fileimage::CFileImageMaker& writer) {
  // The type code goes in front here, while SkipEmptyRecord and Load start behind it, at the name.
  writer.WriteUInt(kType);
  writer.WriteString(std::string());
  writer.WriteUInt(0);
  WriteSurfaceArea(writer, common::CRect());
}

bool CCGSprite::SkipEmptyRecord(fileimage::CFileImageAnalyser& reader) {
  // An empty name (its NUL), the mode and the four fields of the area, all zero.
  constexpr uint32_t kEmptyRecordSize = 1 + 4 + 16;
  if (reader.GetRemaining() < kEmptyRecordSize) return false;
  const uint8_t* at = reader.GetPosition();
  // 8 + 8 + 4 bytes and the single byte at 20 cover all 21. memcpy is used because the position
  // need not be aligned.
  uint64_t first = 0, second = 0;
  uint32_t third = 0;
  std::memcpy(&first, at, 8);
  std::memcpy(&second, at + 8, 8);
  std::memcpy(&third, at + 16, 4);
  // A name makes its first byte non-zero, and a mode or area that is set shows up too, so such
  // records are left for Load.
  if ((first | second | third | at[20]) != 0) return false;
  return reader.Skip(kEmptyRecordSize);
}

bool CCGSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  std::string name;
  uint32_t mode = 0;
  common::CRect area;
  // Everything is read into locals first, so a record that ends early leaves the sprite as it was.
  if (!reader.ReadString(name) || !reader.ReadUInt(mode) || !ReadSurfaceArea(reader, area)) {
    return false;
  }
  if (!SetCG(name, mode)) return false;
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // SetCG returns early for an unchanged name and mode, and a negative area is ignored, so the
  // mark is set here in either case.
  SetChanged();
  return true;
}

bool CCGSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), name_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("変形"), int32_t(deformMode_)));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CCGSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  const std::string name = tree.GetString(ENGINE_TEXT("ＣＧ名"));
  const int32_t mode = tree.GetInt(ENGINE_TEXT("変形"));
  // DumpText writes the mode as a signed number, and the cast back restores it: 0xFFFFFFFF is
  // dumped as -1 and returns unchanged.
  if (!SetCG(name, uint32_t(mode))) return false;
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  SetChanged();
  return true;
}

void CCGSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  // The entry is null when no picture is loaded, so users of the list must expect that.
  out.push_back(holder_.GetSprite());
}

}  // namespace partsengine
