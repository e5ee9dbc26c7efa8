// One particle of a particle effect view. Its random start values are drawn once, when the view
// is built; its state at any frame follows in closed form from them, the emitter's parameters
// and the emitter's key values at that frame. Nothing is carried from one frame to the next, so
// a frame can be computed directly, seeked to, or repeated.
//
// By its emitter's kind a particle is a textured quad (0), a placed polygon model (1), the scene
// camera's driver (2) or nothing at all (3, camera shake, kept and ignored).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/particles/particle_billboard.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/math_kit.h"

class IGraphEngine;

namespace teskengine {

class CCachedResource;
class CGameTextureManager;
class CPolyObject;
class CResourceManager;
class CSQT;
class CSurfaceTextureManager;

// What a particle reads of the scene instance that shows its effect, taken once per frame.
struct ParticleInstance {
  CParticleEffect* effect = nullptr;  // the instance's effect; null when it has none
  int32_t motionMode = 0;             // 0 while the instance's motion is stopped
  float frame = 0.0f;                 // the instance's current frame
  math::Vector3 position{0.0f, 0.0f, 0.0f};
  float angles[3] = {0.0f, 0.0f, 0.0f};  // degrees about Y, X, Z
  math::Vector3 scale{1.0f, 1.0f, 1.0f};
  math::Matrix world;     // scale x rotation x translation
  math::Matrix rotation;  // RotY x RotX x RotZ of the angles
  float mulColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool drawSwitch[3] = {false, false, true};  // shadow receive, shadow cast, the one after them
  bool thirdSwitch = true;                    // the third entry of the switch list is non-zero
  // The current frame of the instance linked under `number`; false when there is none or it
  // cannot give one (its frame then counts as 0).
  std::function<bool(int32_t number, float& frame)> referencedFrame;

  ParticleInstance();
};

// What a build reads of an effect, copied under the effect's edit lock so that a script edit on
// the main thread cannot change it while a worker builds: every emitter once, shared read-only
// by the particles of that emitter.
struct EffectSnapshot {
  std::string name;
  int32_t editCounter = 0;
  std::vector<std::shared_ptr<const CEmitter>> emitters;

  // The first emitter of that name; -1 when none.
  int32_t FindEmitter(const std::string& emitterName) const;
};

// What the view hands every particle each frame besides the instance.
struct ParticleFrame {
  math::Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
  math::Vector3 cameraUp{0.0f, 1.0f, 0.0f};
  math::Vector3 cameraRight{1.0f, 0.0f, 0.0f};
  math::Vector3 normal{0.0f, 0.0f, 1.0f};
  // Handed to the polygon particles' update.
  const math::Matrix* view = nullptr;
  const math::Matrix* projection = nullptr;
  float elapsedMs = 0.0f;
};

// The emitter's key values at a frame, evaluated once per emitter for all its particles.
struct EmitterFrameValues {
  CEmitterPos position;
  float size = 1.0f, sizeX = 1.0f, sizeY = 1.0f;
  math::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  float alpha = 1.0f;
  float mulColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float distanceSq = 0.0f;  // from the emitter's position to the camera, in effect space

  void Evaluate(const CEmitter& emitter, float frame, const math::Vector3& camera);
};

// Free-fall gravity in metres per second squared.
inline constexpr float kGravity = 9.80665f;

class CParticleObjectView {
 public:
  CParticleObjectView();
  CParticleObjectView(const CParticleObjectView&) = delete;
  CParticleObjectView& operator=(const CParticleObjectView&) = delete;
  ~CParticleObjectView() { Release(); }

  // Particle j of the n of emitter i of the build's copy of the effect: its start values from
  // `generator`, then its billboard pictures (through `textures`) or polygon model (through
  // `resources`). False for an emitter index outside the effect, a kind above 3 or a polygon
  // model that does not load or build.
  bool Init(const EffectSnapshot& effect, int32_t i, int32_t j, int32_t n,
            math::CRand521& generator, CSurfaceTextureManager* buildContext,
            CGameTextureManager* textures = nullptr, CResourceManager* resources = nullptr);
  void Release();

  // The draws of the start values, in their fixed order.
  void Setup(int32_t j, int32_t n, math::CRand521& generator);

  bool UpdatePosition(const ParticleInstance& instance, const CEmitterPos& emitterPos,
                      const math::Quaternion& emitterRot, float frame);
  bool UpdateParticle(bool visible, const ParticleInstance& instance,
                      const EmitterFrameValues& values, bool softFogEdge,
                      const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
                      std::vector<CPolyObject*>& polygons, float frame);
  // The same two steps at the frame the emitter runs on (ReferencedFrame), which a view works
  // out once for all particles of an emitter.
  bool UpdatePositionAt(const ParticleInstance& instance, const CEmitterPos& emitterPos,
                        const math::Quaternion& emitterRot, float emitterFrame);
  bool UpdateParticleAt(bool visible, const ParticleInstance& instance,
                        const EmitterFrameValues& values, bool softFogEdge,
                        const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
                        std::vector<CPolyObject*>& polygons, float emitterFrame);
  // The view's walk over the particles [first, last) of one emitter, all at the frame the
  // emitter runs on: each is placed (when `place`; only for a link type 0 to 3) and then
  // updated (when `update`), with both steps inlined into the one loop. After a failed update
  // the rest are only placed; false when an update failed.
  static bool UpdateRun(CParticleObjectView* first, CParticleObjectView* last, bool place,
                        bool update, bool visible, const ParticleInstance& instance,
                        const EmitterFrameValues& values, bool softFogEdge,
                        const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
                        std::vector<CPolyObject*>& polygons, float emitterFrame);
  bool UpdateCamera(const ParticleInstance& instance, const CEmitterPos& emitterPos,
                    const math::Quaternion& emitterRot, CSQT& camera, float frame);

  // The flight offset at frame F with x the life fraction (speed, acceleration, move distance,
  // curve, free fall).
  math::Vector3 GetFlightOffset(float frame, float x) const;
  // The frame the emitter runs on: the instance's own or, for the target frame reference while
  // the motion runs, the linked instance's (0 when there is none).
  float ReferencedFrame(const ParticleInstance& instance, float frame) const;
  // The fade factor at an age: rising over the fade-in, falling over the fade-out, else 1.
  float FadeFactor(float age) const {
    const float life = float(emitter_->particleLife);
    float factor = 1.0f;
    if (start_.fadeInFrames != 0.0f && age < start_.fadeInFrames) {
      factor = age / start_.fadeInFrames;
    } else if (start_.fadeOutFrames != 0.0f && age >= life - start_.fadeOutFrames) {
      factor = (life - age) / start_.fadeOutFrames;
    }
    return std::clamp(factor, 0.0f, 1.0f);
  }

  int32_t emitterIndex() const { return emitterIndex_; }
  const CEmitter& emitter() const { return *emitter_; }
  bool alive() const { return alive_; }
  // A billboard particle's pictures and quad; other kinds share one empty billboard that is never
  // built (their quads stay at the origin).
  CParticleBillboard& billboard();
  const CParticleBillboard& billboard() const;
  CPolyObject* polygonObject() const { return polygonObject_; }
  const math::Vector3& worldPosition() const { return worldPosition_; }

  // The start values (read by the tests and the tool).
  struct Start {
    float startSize = 0, endSize = 0, startSizeX = 0, endSizeX = 0, startSizeY = 0, endSizeY = 0;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
    math::Vector3 spawnPosition{0, 0, 0}, spawnOffset{0, 0, 0};
    float spawnFrame = 0, endFrame = 0;
    math::Vector3 flightDirection{0, 0, 0}, emitterMoveDirection{0, 0, 0};
    float speed = 0, acceleration = 0, moveDistance = 0, moveCurve = 0;
    float startAngleX = 0, endAngleX = 0, startAngleY = 0, endAngleY = 0, startAngleZ = 0,
          endAngleZ = 0;
    float fadeInFrames = 0, fadeOutFrames = 0;
  };
  Start& start() { return start_; }
  const Start& start() const { return start_; }
  int32_t targetIndex() const { return targetIndex_; }

  // What the last UpdateParticle computed (for the tests and the tool). The colours are the
  // emitter's of that frame, the same for all its particles (EmitterFrameValues).
  struct Look {
    float width = 0, height = 0, size = 0;
    float angleX = 0, angleY = 0, angleZ = 0;
    float alpha = 0;
  };
  const Look& look() const { return look_; }

 private:
  bool SetupPolygonObject(const EffectSnapshot& effect, CSurfaceTextureManager* buildContext,
                          CResourceManager* resources);
  // The bodies of UpdatePositionAt and UpdateParticleAt, inlined where they are used.
  struct PlaceValues;
  bool PlaceAt(const ParticleInstance& instance, const CEmitterPos& emitterPos,
               const math::Quaternion& emitterRot, float f);
  bool PlaceWith(const PlaceValues& run, float f);
  bool LookAt(bool visible, const ParticleInstance& instance, const EmitterFrameValues& values,
              bool softFogEdge, const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
              std::vector<CPolyObject*>& polygons, float f);
  bool UpdatePolygonObject(const ParticleInstance& instance, const EmitterFrameValues& values,
                           const math::Matrix& rotation, const math::Vector3& target,
                           const math::Vector3& up, const math::Vector3& right,
                           const ParticleFrame& scene, std::vector<CPolyObject*>& polygons);

  int32_t emitterIndex_ = 0;
  std::shared_ptr<const CEmitter> emitter_;
  bool alive_ = false;
  Start start_;
  Look look_;
  int32_t targetIndex_ = -1;
  math::Vector3 worldPosition_{0.0f, 0.0f, 0.0f};
  // Made for billboard particles only: the quad's vertices are most of a particle's bytes, and
  // the other kinds keep their per-frame state packed closer without them.
  std::unique_ptr<CParticleBillboard> billboard_;
  CCachedResource* polygonData_ = nullptr;  // one reference
  CPolyObject* polygonObject_ = nullptr;    // one reference
};

}  // namespace teskengine
