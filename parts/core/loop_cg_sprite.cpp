// The loop CG sprite: loading every frame of the animation, advancing and wrapping its clock,
// drawing, record and dump.
#include "parts/core/loop_cg_sprite.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// start + i, summed in 64 bits; numbers past the int range name the last one.
int32_t LoopFrameNumber(int32_t start, int64_t i) {
  const int64_t n = int64_t(start) + i;
  // Only the upper end needs a limit, because callers count i up from 0: start 2147483647 with i =
  // 1 gives 2147483648 and is cut back to 2147483647.
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

}  // namespace

// With 4 frames of 100 ms, frame 3, 50 ms elapsed and a step of 270, the total is 320: three whole
// frame times lead to 6, which wraps to frame 2, and 20 ms stay elapsed.
void AdvanceLoopFrame(int32_t frameCount, int32_t timePerFrame, int32_t step, int32_t& currentFrame,
                      int32_t& elapsed) {
  if (timePerFrame < 1 || frameCount < 1) return;
  const int64_t total = int64_t(step < 0 ? 0 : step) + elapsed;
  int64_t frame = (int64_t(currentFrame) + total / timePerFrame) % frameCount;
  // The remainder takes the sign of the dividend in C++, so a current frame of -1 with 4 frames
  // gives -1 here and is lifted to 3.
  if (frame < 0) frame += frameCount;
  currentFrame = int32_t(frame);
  int64_t rest = total % timePerFrame;
  if (rest < 0) rest += timePerFrame;
  elapsed = int32_t(rest);
}

CLoopCGSprite::CLoopCGSprite() = default;

CLoopCGSprite::~CLoopCGSprite() = default;

// The index can name no frame even when it is not negative: frames_ may be empty, or a failed
// SetCG may have left fewer frames than currentFrame_ expects.
CSpriteSurface* CLoopCGSprite::CurrentHolder() const {
  if (currentFrame_ < 0 || size_t(currentFrame_) >= frames_.size()) return nullptr;
  return frames_[size_t(currentFrame_)].get();
}

// Measured on the current frame alone, so the reported width and height can change during the
// animation when the CGs differ in size.
common::CRect CLoopCGSprite::VisibleArea() const {
  const CSpriteSurface* holder = CurrentHolder();
  const pirrow::CSprite* sprite = holder != nullptr ? holder->GetSprite() : nullptr;
  if (sprite == nullptr) return common::CRect();
  return ApplySurfaceArea(sprite->width, sprite->height, area_);
}

bool CLoopCGSprite::SetCG(const std::string& name, int32_t start, int32_t count,
                          int32_t timePerFrame) {
  if (name == name_ && start == start_ && count == count_ && timePerFrame == timePerFrame_) {
    currentFrame_ = 0;
    elapsed_ = 0;
    skipNextAdvance_ = true;
    SetChanged();
    return true;
  }
  // Tested before the old frames are dropped, so a refused count leaves the running animation
  // untouched. A count of 0 or less passes, loads nothing and leaves an empty animation.
  if (count > kMaxLoopCGFrames) return false;
  frames_.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto holder = std::make_unique<CSpriteSurface>();
    // The name comes from scripts, saves and data: a name format, never a printf format.
    if (!holder->LoadCG(FormatNameWithInt(name, LoopFrameNumber(start, i)))) return false;
    frames_.push_back(std::move(holder));
  }
  name_ = name;
  count_ = count;
  start_ = start;
  timePerFrame_ = timePerFrame;
  currentFrame_ = 0;
  SetChanged();
  elapsed_ = 0;
  // The next AdvanceTime is swallowed, so time that passed before the first frame was shown does
  // not shorten it.
  skipNextAdvance_ = true;
  return true;
}

// Works from the stored values, not from the loaded frames; a negative count gives no names.
void CLoopCGSprite::GetCGNameList(std::vector<std::string>& out) const {
  const int32_t count = count_ < kMaxLoopCGFrames ? count_ : kMaxLoopCGFrames;
  for (int32_t i = 0; i < count; ++i)
    out.push_back(FormatNameWithInt(name_, LoopFrameNumber(start_, i)));
}

void CLoopCGSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  const common::CRect area(x, y, width, height);
  if (area.IsEqual(area_)) return;
  area_ = area;
  SetChanged();
}

void CLoopCGSprite::QueuePrepare() {
  for (auto& frame : frames_) frame->QueuePrepare();
}

void CLoopCGSprite::Draw(const CPartsProjection& projection) {
  // The source rectangle goes into a copy, as the caller's projection is const and must stay as it
  // was.
  CPartsProjection child(projection);
  SetSourceRect(child, area_);
  // Hidden frames are drawn too, since that is how the frame shown before gets its visibility
  // switched off.
  for (size_t i = 0; i < frames_.size(); ++i) {
    CSpriteSurface& holder = *frames_[i];
    pirrow::CSprite* sprite = holder.GetSprite();
    if (sprite == nullptr) break;
    const bool current = int64_t(i) == currentFrame_;
    holder.SetShown(current);
    sprite->visible = current;
    holder.Draw(child);
  }
}

// Reaches only the frames loaded now; SetCG makes new holders, which need the flag again.
void CLoopCGSprite::SetSpriteFlag(uint8_t flag) {
  for (auto& frame : frames_) {
    if (pirrow::CSprite* sprite = frame->GetSprite()) sprite->mipmaps = flag;
  }
}

bool CLoopCGSprite::HasSurface() {
  for (auto& frame : frames_) {
    if (frame->GetSprite() != nullptr) return true;
  }
  return false;
}

// The sprite engine's sprites carry their number in their z value.
int32_t CLoopCGSprite::GetSurfaceNumber() {
  const CSpriteSurface* holder = CurrentHolder();
  const pirrow::CSprite* sprite = holder != nullptr ? holder->GetSprite() : nullptr;
  return sprite != nullptr ? sprite->z : -1;
}

bool CLoopCGSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                            bool alphaTest) {
  if (CurrentHolder() == nullptr) return false;
  // Drawing first brings the holder in line with this projection and area before the test. It
  // changes neither frames_ nor currentFrame_, so the holder checked above is still there.
  Draw(projection);
  return CurrentHolder()->HitTest(x, y, alphaTest);
}

int32_t CLoopCGSprite::GetWidth() {
  return VisibleArea().width;
}

int32_t CLoopCGSprite::GetHeight() {
  return VisibleArea().height;
}

void CLoopCGSprite::AdvanceTime(int32_t milliseconds) {
  if (timePerFrame_ < 1 || frames_.empty()) return;
  // The whole step is dropped, however long it is. Without frames or a valid frame time the flag
  // is not used up.
  if (skipNextAdvance_) {
    skipNextAdvance_ = false;
    return;
  }
  AdvanceLoopFrame(int32_t(frames_.size()), timePerFrame_, milliseconds, currentFrame_, elapsed_);
  SetChanged();
}

// Restarts the clock within the current frame; currentFrame_ stays, unlike in SetCG.
void CLoopCGSprite::ResetTime() {
  skipNextAdvance_ = true;
  elapsed_ = 0;
  SetChanged();
}

// Adds one entry per frame, including null ones, so callers must check each pointer.
void CLoopCGSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  for (auto& frame : frames_) out.push_back(frame->GetSprite());
}

// Record, little-endian: name (bytes + NUL), i32 start number, i32 count, i32 time per CG,
// 4 x i32 surface area (x, y, width, height).
bool CLoopCGSprite::Save(fileimage::CFileImageMaker& writer) {
  // The order must match Load. The current frame and elapsed time are not written, so a loaded
  // animation begins at its first frame.
  writer.WriteString(name_);
  writer.WriteInt(start_);
  writer.WriteInt(count_);
  writer.WriteInt(timePerFrame_);
  WriteSurfaceArea(writer, area_);
  return true;
}

bool CLoopCGSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  std::string name;
  int32_t start = 0, count = 0, time = 0;
  common::CRect area;
  if (!reader.ReadString(name) || !reader.ReadInt(start) || !reader.ReadInt(count) ||
      !reader.ReadInt(time) || !ReadSurfaceArea(reader, area)) {
    return false;
  }
  // Reached only once the whole record has been read, so a short record changes nothing. The area
  // is kept even if SetCG then fails.
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  return SetCG(name, start, count, time);
}

// The labels for name, start, count and time are the keys LoadFromTree looks up, so both must
// change together.
bool CLoopCGSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), name_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("開始番号"), start_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("枚数"), count_));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("表示ミリ秒"), timePerFrame_));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CLoopCGSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  return SetCG(tree.GetString(ENGINE_TEXT("ＣＧ名")), tree.GetInt(ENGINE_TEXT("開始番号")),
               tree.GetInt(ENGINE_TEXT("枚数")), tree.GetInt(ENGINE_TEXT("表示ミリ秒")));
}

}  // namespace partsengine
