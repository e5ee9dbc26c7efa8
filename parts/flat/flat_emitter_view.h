// The particles of a graphic layer whose source is an emitter.
//
// Nothing is kept per particle from frame to frame: every update recomputes each live particle
// from its birth frame, its age and the numbers drawn from the generator of its birth frame (the
// random pool rewinds it), so a frame looks the same however it was reached. What is kept is the
// trail: the emitter's projection at the last frames, from which particles take the values the
// emitter had when they were born.
//
// Units: key positions and projections are in pixels; distances, speeds and shape sizes of the
// emitter in metres and seconds (the flat's PixelsPerMetre, MetresPerPixel and FrameTime convert).
// All arithmetic is single precision. Each particle is shown by a flat sprite view, reused by
// index; at most kMaxParticles are drawn per update (the rest are skipped and logged once).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/random_pool.h"

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CFlatData;
class CFlatProxyData;
class CFlatSpriteView;

// One particle as an update computed it.
struct FlatParticle {
  int32_t birthFrame = 0;
  int32_t age = 0;
  int32_t alpha = 255;
  FlatPoint3 magnification;  // x, y
  FlatPoint3 rotation;       // degrees; z after the turn toward the direction
  FlatPoint3 offset;         // birth offset, metres
  FlatPoint3 direction;
  FlatPoint3 displacement;  // metres
  float speedFactor = 1;
  CPartsProjection projection;  // what the particle's sprite view shows
};

class CFlatEmitterView : public common::RefCounted<> {
 public:
  static constexpr int32_t kMaxParticles = 65536;
  // The trail never holds more projections than this (a particle older than the trail takes its
  // oldest entry).
  static constexpr int32_t kMaxTrail = 65536;
  // The random pool keeps one generator per birth frame of the particles' life, up to this many
  // (about 2 KiB each). A dropped generator is seeded again to the same numbers.
  static constexpr int32_t kMaxGenerators = 4096;

  explicit CFlatEmitterView(CFlatProxyData* proxy);

  // Empties the schedule and the trail, LastFrame -1, releases the particles, the emitter and the
  // data. The random pool keeps its generators.
  void Reset();
  // Nothing unless both are given: Reset, keep both, pool capacity Life (1 to kMaxGenerators).
  void Setup(CFlatData* data, CFlatEmitterData* emitter);
  // One step of the emitter's graphic layer: frame is the time line's frame, layer the graphic
  // layer whose source is this emitter (its start frame, frame count and keys). A projection that
  // is not shown hides the particles and leaves LastFrame; without draw only the trail moves.
  void Update(int32_t frame, bool advance, const CFlatLayerData* layer,
              const CPartsProjection& projection, bool draw);
  // Every picture of every particle hidden.
  void HideParticles();
  // The picture each particle showed last, in particle order; true at the first hit.
  bool HitTest(int32_t x, int32_t y, bool flag) const;
  void CollectSprites(std::vector<pirrow::CSprite*>& list) const;

  // Answers the curve motion from kept samples (bit-identical to sampling anew).
  void SetBezierCacheEnabled(bool enabled) { cacheBezier_ = enabled; }

  CFlatData* GetData() const { return data_.get(); }
  CFlatEmitterData* GetEmitter() const { return emitter_.get(); }
  int32_t GetLastFrame() const { return lastFrame_; }
  const CRandomPool& GetRandomPool() const { return pool_; }
  const std::vector<int32_t>& GetSchedule() const { return schedule_; }
  size_t GetTrailSize() const { return trail_.size(); }
  const CPartsProjection& GetTrailEntry(size_t index) const { return trail_.at(index); }
  // The particles the last drawing update computed, in particle order.
  const std::vector<FlatParticle>& GetParticles() const { return particles_; }
  // The particle views, reused by index (the layer view queues and rebinds them).
  size_t GetParticleViewCount() const { return views_.size(); }
  CFlatSpriteView* GetParticleView(size_t index) const {
    return index < views_.size() ? views_[index].get() : nullptr;
  }
  const std::string& GetParticlePictureName() const { return pictureName_; }
  int32_t GetParticleFramesPerPicture() const { return framesPerPicture_; }
  int32_t GetParticlePlayMode() const { return playMode_; }

  // The per-frame births of `count` particles over `span` frames (one entry per frame).
  static std::vector<int32_t> MakeSchedule(int32_t count, int32_t span);
  // Alpha of a particle of that age (fade in and out, 0..255).
  static int32_t FadeAlpha(const CFlatEmitterData& emitter, int32_t age);
  // Downward drop in metres after `age` frames of `frameTime` seconds; 0 without gravity.
  static float GravityDrop(const CFlatEmitterData& emitter, float frameTime, int32_t age);
  // Metres flown after `age` frames with the particle's speed factor.
  static float Distance(const CFlatEmitterData& emitter, float frameTime, int32_t age,
                        float speedFactor);

 protected:
  ~CFlatEmitterView() override;

 private:
  void UpdateTrail(const CPartsProjection& projection);
  // False when it stops before the particles are laid out (they are then left as they were).
  bool ComputeParticles(int32_t frame, const CFlatLayerData& layer);
  FlatPoint3 BirthOffset();
  FlatPoint3 Direction(const FlatPoint3& motion, const FlatPoint3& offset);
  FlatPoint3 RandomUnitVector();
  FlatPoint3 Displacement(int32_t age, const FlatPoint3& direction, const FlatPoint3& offset,
                          const FlatPoint3& origin, float speedFactor);
  FlatPoint3 Curve(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2, int32_t index);
  // Shows the computed particles through their sprite views.
  void ShowParticles();

  common::Ref<CFlatData> data_;
  common::Ref<CFlatEmitterData> emitter_;
  CFlatProxyData* proxy_ = nullptr;
  std::vector<common::Ref<CFlatSpriteView>> views_;
  std::vector<FlatParticle> particles_;
  int32_t lastFrame_ = -1;
  std::vector<int32_t> schedule_;
  int32_t scheduleCount_ = 0, scheduleSpan_ = 0;
  std::deque<CPartsProjection> trail_;
  CRandomPool pool_;
  CQuadraticBezierCache bezier_;
  bool cacheBezier_ = false;
  bool capLogged_ = false;
  std::string pictureName_;
  int32_t framesPerPicture_ = 0;
  int32_t playMode_ = 3;
  int32_t anchorX_ = 0, anchorY_ = 0;
};

}  // namespace partsengine
