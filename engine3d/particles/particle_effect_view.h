// The render-side view of one particle effect shown by one scene instance: one particle object
// view per particle (emitter by emitter, index by index), all of them built at once with their
// random start values drawn from one generator per emitter seeded with the emitter's seed. Every
// later frame is a pure function of the effect data, those values and the frame number; the view
// queues its billboards on its own drawer, collects its polygon particles back to front, starts
// the effect's sound whenever the frame does not advance past the previous one, rebuilds its
// debug lines, and lets a camera particle drive the scene camera.
//
// The build works on a copy of the effect taken under the effect's edit lock, so a script edit
// on the main thread never changes what a worker build reads; the copy is shared read-only by
// the particles of each emitter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/particles/particle_billboard.h"
#include "engine3d/particles/particle_object_view.h"
#include "foundation/ref.h"

class IGraphEngine;
class IMemory;

namespace teskengine {

class CLineListView;
class CPolyObject;

// Where a view's sound goes: the sound engine's numbered sounds (set 4) unless a test gives
// another.
class IParticleSoundOutput {
 public:
  // Plays the whole sound file in memory from `offsetMs` on.
  virtual void PlayEffectSound(const void* data, int32_t size, uint32_t offsetMs) = 0;

 protected:
  ~IParticleSoundOutput() = default;
};

// The sound engine's output: on channel set 4 (a 200 ms minimum interval, overlapping), when the
// engine runs; nothing otherwise.
IParticleSoundOutput* GetEngineParticleSoundOutput();

// The sound offset of a frame: F x 1000 x 0.033333335 in single precision, truncated (0 for a
// frame below 0 or one that is not a number, the largest offset for one past it).
uint32_t ParticleSoundOffsetMs(float frame);

class CParticleEffectView final : public IParticleEffectView {
 public:
  // More particles than this in one effect fail the build: each holds its own pictures, quad and
  // start values, so an effect file asking for millions would exhaust memory.
  static constexpr int64_t kMaxParticles = 65536;

  CParticleEffectView(CGameTextureManager* textures, CResourceManager* resources);
  ~CParticleEffectView() override;
  CParticleEffectView(const CParticleEffectView&) = delete;
  CParticleEffectView& operator=(const CParticleEffectView&) = delete;

  // IParticleEffectView
  bool Build(IParticleEffect* effect, CSurfaceTextureManager* textures) override;
  bool Create(IGraphEngine* graph) override;
  bool IsBuiltFrom(const std::string& name, int32_t editCounter) override;
  bool Update(CSceneInstance* instance, const CViewFrame& frame, IGraphEngine* graph) override;
  bool Prepare(CSceneInstance* instance, CSQT& camera) override;
  void Clear() override;

  // CDrawInstance: billboards in pass 4, polygon particles in their passes, debug lines in every
  // pass but 2.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return true; }
  float GetDepth() override;
  uint32_t Query(int32_t) override { return 0; }

  // The same steps over the instance values they read.
  bool Update(const ParticleInstance& instance, const ParticleFrame& scene, IGraphEngine* graph);
  bool Prepare(const ParticleInstance& instance, CSQT& camera);
  void Reset();
  // The camera particle for frame F: the first whose key range holds F, else the one whose range
  // ended last (ties to the later start); null when none has started.
  CParticleObjectView* SelectCameraParticle(float frame);
  void UpdateSound(int32_t motionMode, float frame);
  bool UpdateDebugLines(const ParticleInstance& instance, IGraphEngine* graph, float frame);

  void SetSoundOutput(IParticleSoundOutput* output) { soundOutput_ = output; }
  bool built() const { return built_; }
  const std::string& effectName() const { return effectName_; }
  int32_t effectGeneration() const { return effectGeneration_; }
  size_t particleCount() const { return particleCount_; }
  CParticleObjectView* particle(size_t i) const {
    return i < particleCount_ ? &particles_[i] : nullptr;
  }
  // Emitter i's key values of the last frame (its particles' colours among them); null for an
  // emitter the last frame did not evaluate.
  const EmitterFrameValues* frameValues(size_t i) const {
    return i < emitterValues_.size() ? &emitterValues_[i] : nullptr;
  }
  CParticleBillboardDrawer& drawer() { return drawer_; }
  const std::vector<CPolyObject*>& polygonDrawables() const { return polygonDrawables_; }
  CLineListView* debugLines() const { return debugLines_.get(); }
  float lastSoundFrame() const { return lastSoundFrame_; }

 private:
  // Fills the per-emitter values of frame F from the instance's effect.
  void EvaluateEmitters(const CParticleEffect& effect, float frame,
                        const math::Vector3& camera);
  bool UpdatePositions(const ParticleInstance& instance, float frame);

  bool built_ = false;
  std::string effectName_;
  int32_t effectGeneration_ = -1;
  std::unique_ptr<CParticleObjectView[]> particles_;  // particleCount_ built, then unused ones
  size_t particleCount_ = 0;
  bool linksValid_ = false;  // every emitter of the build has a link type a placement knows
  CParticleBillboardDrawer drawer_;
  std::vector<CPolyObject*> polygonDrawables_;
  common::Ref<IMemory> sound_;
  float lastSoundFrame_;
  common::Ref<CLineListView> debugLines_;
  CGameTextureManager* textureManager_;
  CResourceManager* resourceManager_;
  IParticleSoundOutput* soundOutput_;
  std::vector<EmitterFrameValues> emitterValues_;  // the working values of one frame
  std::vector<CLine> lines_;                       // the debug lines of one frame
};

// What a scene instance gives its particles this frame.
ParticleInstance ReadParticleInstance(CSceneInstance& instance);

// The core's particle services: real effect views for type-8 instances.
IParticleServices* GetParticleViewServices();

}  // namespace teskengine
