// The loop CG sprite (type 12): a looping frame animation of numbered CGs. Every frame is loaded
// at once into its own sprite surface holder, so that advancing costs no loading; the sprite's
// clock moves the current frame and wraps at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/sprite.h"

namespace partsengine {

class CSpriteSurface;

// Frame counts come from scripts, saves and data, and every frame is loaded at once: a larger
// count makes SetCG fail before anything is loaded.
inline constexpr int32_t kMaxLoopCGFrames = 10000;

// One step of the frame clock in 64 bits: the step (a negative one counts as 0) joins the
// elapsed time, the current frame moves on by the whole frame times in it and wraps at
// frameCount, and the rest stays elapsed. Nothing moves without frames or with a time per frame
// below 1.
void AdvanceLoopFrame(int32_t frameCount, int32_t timePerFrame, int32_t step, int32_t& currentFrame,
                      int32_t& elapsed);

class CLoopCGSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteLoopCG;

  CLoopCGSprite();

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override;
  int32_t GetSurfaceNumber() override;
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t milliseconds) override;
  void ResetTime() override;
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // Frame i is the CG named by the name format with start + i. The same four values only
  // restart the animation. A frame that cannot be loaded gives false: the frames before it stay
  // and the stored values keep their previous state.
  bool SetCG(const std::string& name, int32_t start, int32_t count, int32_t timePerFrame);
  // Appends the names of frames 0 .. count - 1.
  void GetCGNameList(std::vector<std::string>& out) const;
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  const std::string& GetCGName() const { return name_; }
  int32_t GetStartNumber() const { return start_; }
  int32_t GetCount() const { return count_; }
  int32_t GetTimePerCG() const { return timePerFrame_; }
  const common::CRect& GetSurfaceArea() const { return area_; }
  int32_t currentFrame() const { return currentFrame_; }
  int32_t elapsed() const { return elapsed_; }
  const std::vector<std::unique_ptr<CSpriteSurface>>& frames() const { return frames_; }

 private:
  ~CLoopCGSprite() override;

  // The current frame's holder, null when the index names no frame.
  CSpriteSurface* CurrentHolder() const;
  common::CRect VisibleArea() const;

  std::vector<std::unique_ptr<CSpriteSurface>> frames_;
  std::string name_;
  int32_t start_ = 0;
  int32_t count_ = 0;
  int32_t timePerFrame_ = 0;
  bool skipNextAdvance_ = true;
  int32_t elapsed_ = 0;
  int32_t currentFrame_ = 0;
  common::CRect area_;
};

}  // namespace partsengine
