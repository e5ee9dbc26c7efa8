// One particle in closed form (particle_object_view.h).
//
// The flight time is (F - spawn frame) x 30 x 0.001: frames are taken for thirtieths of a
// millisecond-based second the other way round from what the unit names suggest, but effects
// are authored against exactly this scale, so it stays.
#include "engine3d/particles/particle_object_view.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/sqt.h"
#include "engine3d/particles/particle_keys.h"
#include "engine3d/particles/particle_vectors.h"

namespace teskengine {
using namespace particlemath;
namespace {

// RotY(a) x RotX(b) x RotZ(c).
math::Matrix YXZ(float a, float b, float c) {
  // Positions are row vectors here, so in the product the Y turn acts first, then X, then Z.
  // Callers must pass the angles in that order, not as X, Y, Z.
  math::Matrix m, x, z;
  math::MatrixRotationY(&m, a);
  math::MatrixRotationX(&x, b);
  math::MatrixRotationZ(&z, c);
  math::MatrixMultiply(&m, &x);
  math::MatrixMultiply(&m, &z);
  return m;
}

// Builds a turn whose local X, Y and Z axes land on the three given vectors, since each fills one
// row. The rest stays identity, so there is no translation. The vectors are taken as they are:
// unless they are unit length and perpendicular, the result also scales or shears.
math::Matrix Rows(const math::Vector3& x, const math::Vector3& y, const math::Vector3& z) {
  math::Matrix m;
  math::MatrixIdentity(&m);
  m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
  m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
  m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z;
  return m;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

ParticleInstance::ParticleInstance() {
  // Identity matrices let an instance that nobody has filled in leave positions and directions as
  // they are in effect space.
  math::MatrixIdentity(&world);
  math::MatrixIdentity(&rotation);
}

// Null entries are skipped but still counted, so the result is a position in `emitters` and not a
// rank among the valid ones: with {null, "a"}, "a" gives 1.
int32_t EffectSnapshot::FindEmitter(const std::string& emitterName) const {
  for (size_t i = 0; i < emitters.size(); ++i) {
    if (emitters[i] != nullptr && emitters[i]->name == emitterName) return int32_t(i);
  }
  return -1;
}

// Size, rotation, alpha and colours are all taken at the same frame, so the particles of one
// emitter share them. The rotation is read linearly here whatever the emitter's move type; the
// move type counts only for the spawn direction in Setup.
void EmitterFrameValues::Evaluate(const CEmitter& emitter, float frame,
                                  const math::Vector3& camera) {
  position = emitter.GetPosition(frame);
  size = EvaluateScalarKeys(emitter.sizeKeys, frame);
  sizeX = EvaluateScalarKeys(emitter.xSizeKeys, frame);
  sizeY = EvaluateScalarKeys(emitter.ySizeKeys, frame);
  rotation = EvaluateRotationKeysLinear(emitter.rotationKeys, frame);
  alpha = EvaluateMulAlphaKeys(emitter.alphaKeys, frame);
  const CFrameMulColor mul = EvaluateMulColorKeys(emitter.mulColorKeys, frame);
  const CFrameAddColor add = EvaluateAddColorKeys(emitter.addColorKeys, frame);
  mulColour[0] = mul.r, mulColour[1] = mul.g, mulColour[2] = mul.b, mulColour[3] = mul.a;
  addColour[0] = add.r, addColour[1] = add.g, addColour[2] = add.b, addColour[3] = add.a;
  // No world matrix is applied to the emitter's position, so the camera has to be given in effect
  // space too. The length stays squared, which saves a root.
  const math::Vector3 d = Sub(PosOf(position), camera);
  distanceSq = d.x * d.x + d.y * d.y + d.z * d.z;
}

CParticleObjectView::CParticleObjectView() = default;

// Creates the billboard on first use, so calling this on a particle of another kind allocates one.
// The const overload never allocates.
CParticleBillboard& CParticleObjectView::billboard() {
  if (billboard_ == nullptr) billboard_ = std::make_unique<CParticleBillboard>();
  return *billboard_;
}

const CParticleBillboard& CParticleObjectView::billboard() const {
  static const CParticleBillboard kNoBillboard;
  return billboard_ != nullptr ? *billboard_ : kNoBillboard;
}

// Can be called repeatedly, because each pointer is cleared once its reference is dropped; Init
// and the destructor both rely on that. The polygon object goes before the data it was built from.
// The billboard is only cleared, so a later Init reuses its allocation, and the emitter and start
// values stay until Init replaces them.
void CParticleObjectView::Release() {
  if (billboard_ != nullptr) billboard_->Clear();
  if (polygonObject_ != nullptr) polygonObject_->Release();
  polygonObject_ = nullptr;
  if (polygonData_ != nullptr) polygonData_->Release();
  polygonData_ = nullptr;
  targetIndex_ = -1;
  alive_ = false;
  emitterIndex_ = 0;
}

bool CParticleObjectView::Init(const EffectSnapshot& effect, int32_t i, int32_t j, int32_t n,
                               math::CRand521& generator, CSurfaceTextureManager* buildContext,
                               CGameTextureManager* textures, CResourceManager* resources) {
  // Drops what an earlier Init left, so a view can be built again without leaking its polygon
  // references.
  Release();
  if (i < 0 || size_t(i) >= effect.emitters.size() || effect.emitters[size_t(i)] == nullptr) {
    return false;
  }
  emitterIndex_ = i;
  emitter_ = effect.emitters[size_t(i)];
  // Setup reads emitter_, so that must be set first. The draws also come before anything is
  // loaded: a texture or model that fails still uses up the same generator values, and the
  // particles built after it keep theirs.
  Setup(j, n, generator);
  // The index stays -1 when no emitter has that name. The posture then has no aim, and a polygon
  // particle turns to the camera instead.
  if (emitter_->postureType == 4) targetIndex_ = effect.FindEmitter(emitter_->targetName);
  switch (emitter_->kind) {
    case 0:
      // This call creates billboard_, which is why the next line can use the pointer directly.
      billboard().SetTextureManager(textures);
      return billboard_->Load(*emitter_, effect.name);
    case 1:
      return SetupPolygonObject(effect, buildContext, resources);
    case 2:
    case 3:
      return true;
    default:
      return false;
  }
}

void CParticleObjectView::Setup(int32_t j, int32_t n, math::CRand521& generator) {
  const CEmitter& e = *emitter_;
  Start& s = start_;
  // Spreads the n particles evenly from the first position key to the last. With keys from frame
  // 10 to 50 and n = 5, the spawn frames are 10, 20, 30, 40 and 50. A single particle spawns at
  // the first key, which also avoids dividing by zero.
  const float t = n < 2 ? 0.0f : float(j) / float(n - 1);
  const float first = e.positionKeys.empty() ? 0.0f : float(e.positionKeys.front().frame);
  const float last = e.positionKeys.empty() ? 0.0f : float(e.positionKeys.back().frame);
  s.spawnFrame = first + (last - first) * t;
  s.endFrame = s.spawnFrame + float(e.particleLife);
  const CEmitterPos p = e.GetPosition(s.spawnFrame);

  // These draws come before the spawn position and direction, which use a varying number of
  // generator words: a disc takes two per try, a ball three, and direction types 4 and 6 none.
  // Moving a draw across them changes the start values of seeded effects.
  s.startSize = e.startSize.Draw(generator);
  s.endSize = e.endSize.Draw(generator);
  s.startSizeX = e.startXSize.Draw(generator);
  s.endSizeX = e.endXSize.Draw(generator);
  s.startSizeY = e.startYSize.Draw(generator);
  s.endSizeY = e.endYSize.Draw(generator);
  s.offsetX = e.offsetX.Draw(generator);
  s.offsetY = e.offsetY.Draw(generator);
  s.offsetZ = e.offsetZ.Draw(generator);

  math::Matrix turn;
  math::MatrixRotationY(&turn, p.angle);
  // The key's distance is laid along X and turned about Y by the key's angle; the random ball or
  // disc point is then added on top of it.
  s.spawnOffset = Transform({p.distance, 0.0f, 0.0f}, turn);
  if (e.spawnPosType == 1) {
    s.spawnOffset = Add(s.spawnOffset, RandomPointInSphere(e.spawnDistance, generator));
  } else if (e.spawnPosType == 2) {
    s.spawnOffset = Add(s.spawnOffset, RandomPointInDisc(e.spawnDistance, generator));
  }
  // Both values are kept because the link types need different ones: the position fixes the
  // particle where it was born, while the offset can be added to wherever the emitter is later.
  s.spawnPosition = Add(s.spawnOffset, PosOf(p));
  // The emitter's heading at the spawn frame, from its positions a tenth of a frame before and
  // after. For the first particle the earlier sample lies before the first position key.
  s.emitterMoveDirection = Normalised(
      Sub(PosOf(e.GetPosition(s.spawnFrame + 0.1f)), PosOf(e.GetPosition(s.spawnFrame - 0.1f))));

  const math::Vector3 d = Normalised(e.direction);
  switch (e.directionType) {
    case 1:
      s.flightDirection = RandomDirectionInCone(d, e.directionAngle, generator);
      break;
    case 2:
      s.flightDirection = RandomDirectionInCone(s.emitterMoveDirection, e.directionAngle, generator);
      break;
    case 3:
      s.flightDirection =
          RandomDirectionInCone(Scale(s.emitterMoveDirection, -1.0f), e.directionAngle, generator);
      break;
    case 4: {
      // The emitter's direction is turned by its rotation at the spawn frame only, so later
      // rotation keys do not bend the flight through this value.
      const math::Quaternion q = EvaluateRotationKeys(e.rotationKeys, e.moveType, s.spawnFrame);
      s.flightDirection = Transform(d, RotationFrom(q));
      break;
    }
    case 5:
      s.flightDirection = RandomPerpendicularDirection(d, generator);
      break;
    case 6:
      // Flies straight away from the emitter's position at the spawn frame. With no offset there
      // is no such direction, and LookAt has a fallback posture for a zero vector.
      s.flightDirection = Normalised(s.spawnOffset);
      break;
    default:
      s.flightDirection = RandomDirection(generator);
      break;
  }
  // Removing this draw would hand its value to the speed draw and shift everything drawn after it.
  NextUniform(generator);  // one value is drawn here and not used

  s.speed = e.speed.Draw(generator);
  s.acceleration = e.acceleration.Draw(generator);
  s.moveDistance = e.moveDistance.Draw(generator);
  s.moveCurve = e.moveCurve.Draw(generator);
  s.startAngleX = e.startXAngle.Draw(generator);
  s.endAngleX = e.endXAngle.Draw(generator);
  s.startAngleY = e.startYAngle.Draw(generator);
  s.endAngleY = e.endYAngle.Draw(generator);
  s.startAngleZ = e.startZAngle.Draw(generator);
  s.endAngleZ = e.endZAngle.Draw(generator);
  // A negative draw becomes 0, which FadeFactor reads as no fade; it divides by these lengths only
  // when they are not 0.
  s.fadeInFrames = std::max(0.0f, e.fadeInFrames.Draw(generator));
  s.fadeOutFrames = std::max(0.0f, e.fadeOutFrames.Draw(generator));
  // NaN (from a range that is not finite) is no fade either.
  if (!(s.fadeInFrames > 0.0f)) s.fadeInFrames = 0.0f;
  if (!(s.fadeOutFrames > 0.0f)) s.fadeOutFrames = 0.0f;
}

bool CParticleObjectView::SetupPolygonObject(const EffectSnapshot& effect,
                                             CSurfaceTextureManager* buildContext,
                                             CResourceManager* resources) {
  // An emitter without a model name is valid and needs no resource manager. Its polygonObject_
  // stays null, and UpdatePolygonObject then succeeds without drawing.
  if (emitter_->polygonName.empty()) return true;
  if (resources == nullptr) return false;
  std::string path = effect.name;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += emitter_->polygonName;
  // The pointer is stored before its type is checked, so Release drops the reference even when the
  // resource is not polygon data. The cast of a null pointer gives null, so a failed load ends in
  // the same return.
  polygonData_ = resources->LoadPolyData(path, true);
  auto* data = dynamic_cast<CPolyData*>(polygonData_);
  if (data == nullptr) return false;
  polygonObject_ = new CPolyObject;
  if (!polygonObject_->Build(data, false, buildContext)) {
    // Only the half-built object is dropped here; the polygon data stays held until Release.
    polygonObject_->Release();
    polygonObject_ = nullptr;
    return false;
  }
  return true;
}

float CParticleObjectView::ReferencedFrame(const ParticleInstance& instance, float frame) const {
  if (emitter_->frameReference != 1 || instance.motionMode == 0) return frame;
  float linked = 0.0f;
  const int32_t number =
      emitter_->frameReferenceTarget.empty() ? -1 : emitter_->frameReferenceTarget.front();
  // The callback is tested before it is called, because calling an empty std::function throws.
  if (!instance.referencedFrame || !instance.referencedFrame(number, linked)) return 0.0f;
  return linked;
}

namespace {

// The flight offset (CParticleObjectView::GetFlightOffset), inlined into the per-frame update.
inline math::Vector3 ParticleFlightOffset(const CParticleObjectView::Start& s, bool freeFall,
                                          float m, float k, float frame, float x) {
  const float v = s.speed, a = s.acceleration, dist = s.moveDistance, c = s.moveCurve;
  const float tau = (frame - s.spawnFrame) * 30.0f * 0.001f;
  float tau2 = tau;
  // A particle that slows down stops where its speed reaches 0 instead of flying back. With speed
  // 6 and acceleration -2 it stops at time 3 after travelling 9; at time 5 the plain formula would
  // have pulled it back to 5.
  if (a < 0.0f && -(v / a) < tau) tau2 = -(v / a);
  float travelled = v * tau2 + a * tau2 * tau2 * 0.5f;
  // Spreads the move distance over the life fraction: a curve above 1 starts slowly, one below -1
  // starts fast, and the rest are even. Halfway through, curve 2 gives 0.25 of the distance, curve
  // -2 gives 0.75 and curve 1 gives 0.5; at x = 1 each reaches the whole. x must lie in 0 to 1, or
  // std::pow can give NaN.
  if (dist != 0.0f) {
    if (c > 1.0f) {
      travelled += std::pow(x, c) * dist;
    } else if (c < -1.0f) {
      travelled += (1.0f - std::pow(1.0f - x, -c)) * dist;
    } else {
      travelled += dist * x;
    }
  }
  math::Vector3 d = Scale(s.flightDirection, travelled);
  if (freeFall) {
    // The closed form of a fall with drag proportional to speed. With mass, resistance and time
    // all 1 the drop is about 3.61, against 4.90 without drag. Mass and resistance are both
    // divisors, so a 0 in either selects the plain fall. The fall uses the full time, so it goes
    // on after the forward flight has stopped.
    if (m != 0.0f && k != 0.0f) {
      d.y -= (tau - (1.0f - std::exp(-(k / m) * tau)) * (m / k)) * m * kGravity / k;
    } else {
      d.y -= tau * tau * kGravity * 0.5f;
    }
  }
  return d;
}

}  // namespace

// x is passed on unclamped, so the caller must keep it in 0 to 1 as PlaceWith does.
math::Vector3 CParticleObjectView::GetFlightOffset(float frame, float x) const {
  return ParticleFlightOffset(start_, emitter_->freeFall, emitter_->mass, emitter_->airResistance,
                              frame, x);
}

bool CParticleObjectView::UpdatePosition(const ParticleInstance& instance,
                                         const CEmitterPos& emitterPos,
                                         const math::Quaternion& emitterRot, float frame) {
  // Only the frame is converted to the referenced one. The emitter position and rotation are used
  // as given, so the caller has to evaluate them at that same frame.
  return PlaceAt(instance, emitterPos, emitterRot, ReferencedFrame(instance, frame));
}

bool CParticleObjectView::UpdatePositionAt(const ParticleInstance& instance,
                                           const CEmitterPos& emitterPos,
                                           const math::Quaternion& emitterRot, float f) {
  return PlaceAt(instance, emitterPos, emitterRot, f);
}

// What the placement of a particle reads besides its start values, the same for every particle
// of an emitter in a frame: worked out once for a run of them.
struct CParticleObjectView::PlaceValues {
  // Not owned: the particle's shared pointer keeps the emitter alive during the run. UpdateRun
  // also compares this pointer to notice a particle of another emitter copy.
  const CEmitter* emitter = nullptr;
  float life = 0.0f;
  int32_t linkType = 0;
  bool freeFall = false;
  float mass = 0.0f, airResistance = 0.0f;
  math::Vector3 emitterPosition{0.0f, 0.0f, 0.0f};
  math::Matrix emitterRotation;  // for the link types 2 and 3
  math::Matrix world;

  PlaceValues(const CEmitter& e, const ParticleInstance& instance, const CEmitterPos& emitterPos,
              const math::Quaternion& emitterRot)
      : emitter(&e),
        life(float(e.particleLife)),
        linkType(e.emitterLinkType),
        freeFall(e.freeFall),
        mass(e.mass),
        airResistance(e.airResistance),
        emitterPosition(PosOf(emitterPos)),
        world(instance.world) {
    // The quaternion is converted only for the link types that turn the particle; the others never
    // read this matrix.
    if (linkType == 2 || linkType == 3) {
      emitterRotation = RotationFrom(emitterRot);
    } else {
      math::MatrixIdentity(&emitterRotation);
    }
  }
};

bool CParticleObjectView::PlaceAt(const ParticleInstance& instance, const CEmitterPos& emitterPos,
                                  const math::Quaternion& emitterRot, float f) {
  return PlaceWith(PlaceValues(*emitter_, instance, emitterPos, emitterRot), f);
}

[[gnu::always_inline]] inline bool CParticleObjectView::PlaceWith(const PlaceValues& run,
                                                                  float f) {
  const float life = run.life;
  // Without a life the fraction stays 0, so such a particle gets none of its move distance, though
  // speed and free fall still move it.
  float x = life > 0.0f ? (f - start_.spawnFrame) / life : 0.0f;
  x = std::clamp(x, 0.0f, 1.0f);
  // std::clamp lets NaN through because every comparison with it is false, so NaN is caught here
  // by not being equal to itself.
  if (!(x == x)) x = 0.0f;
  const math::Vector3 d =
      ParticleFlightOffset(start_, run.freeFall, run.mass, run.airResistance, f, x);
  const math::Vector3 e = run.emitterPosition;
  math::Vector3 local;
  // Types 0 and 2 stay around the emitter's place at the spawn frame, 1 and 3 follow its current
  // one; 2 and 3 also turn offset and flight with the emitter. Take an emitter at x = 10 at spawn
  // and 15 now, an offset of 2, no flight and a half turn about Y: the types give 12, 17, 8 and
  // 13.
  switch (run.linkType) {
    case 0:
      local = Add(start_.spawnPosition, d);
      break;
    case 1:
      local = Add(Add(start_.spawnOffset, e), d);
      break;
    case 2:
      local = Add(Sub(start_.spawnPosition, start_.spawnOffset),
                  Transform(Add(start_.spawnOffset, d), run.emitterRotation));
      break;
    case 3:
      local = Add(e, Transform(Add(start_.spawnOffset, d), run.emitterRotation));
      break;
    default:
      // worldPosition_ keeps its earlier value for an unknown link type.
      return false;
  }
  worldPosition_ = Transform(local, run.world);
  return true;
}

bool CParticleObjectView::UpdateParticle(bool visible, const ParticleInstance& instance,
                                         const EmitterFrameValues& values, bool softFogEdge,
                                         const ParticleFrame& scene,
                                         CParticleBillboardDrawer& drawer,
                                         std::vector<CPolyObject*>& polygons, float frame) {
  return LookAt(visible, instance, values, softFogEdge, scene, drawer, polygons,
                ReferencedFrame(instance, frame));
}

bool CParticleObjectView::UpdateParticleAt(bool visible, const ParticleInstance& instance,
                                           const EmitterFrameValues& values, bool softFogEdge,
                                           const ParticleFrame& scene,
                                           CParticleBillboardDrawer& drawer,
                                           std::vector<CPolyObject*>& polygons, float f) {
  return LookAt(visible, instance, values, softFogEdge, scene, drawer, polygons, f);
}

[[gnu::always_inline]] inline bool CParticleObjectView::LookAt(
    bool visible, const ParticleInstance& instance, const EmitterFrameValues& values,
    bool softFogEdge, const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
    std::vector<CPolyObject*>& polygons, float f) {
  const CEmitter& e = *emitter_;
  const float age = f - start_.spawnFrame;
  const float life = float(e.particleLife);
  // The end frame is excluded: with spawn frame 20 and life 30 a particle lives from 20 up to, but
  // not at, 50. A life of 0 means it is alive at any frame, even before its spawn frame.
  alive_ = e.kind >= 0 && e.kind <= 3 &&
           (e.particleLife == 0 || (start_.spawnFrame <= f && f < start_.endFrame));
  if (!alive_ || !visible) {
    // A hidden particle also counts as not alive, and look_ keeps the values of its last visible
    // update.
    alive_ = false;
    return true;
  }
  float t = life > 0.0f ? age / life : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);

  // A posture outside 0 to 5, or an aim at another emitter without an effect to find it in,
  // fails the frame before the look changes.
  if (e.postureType < 0 || e.postureType > 5) return false;
  if (e.postureType == 4 && targetIndex_ != -1 && instance.effect == nullptr) return false;

  Look& look = look_;
  look.angleX = Lerp(start_.startAngleX, start_.endAngleX, t);
  look.angleY = Lerp(start_.startAngleY, start_.endAngleY, t);
  look.angleZ = Lerp(start_.startAngleZ, start_.endAngleZ, t);
  // The size must be worked out before width and height, which are multiples of it. With size 2, X
  // size 0.5, key values of 1 and an instance scale of 3, the size is 6 and the width 3.
  look.size = Lerp(start_.startSize, start_.endSize, t) * values.size * instance.scale.x;
  look.width = Lerp(start_.startSizeX, start_.endSizeX, t) * values.sizeX * look.size;
  look.height = Lerp(start_.startSizeY, start_.endSizeY, t) * values.sizeY * look.size;
  look.alpha = FadeFactor(age) * values.alpha;

  // Only billboards and polygon particles are turned and drawn.
  if (e.kind != 0 && e.kind != 1) return true;
  math::Vector3 up = scene.cameraUp, right = scene.cameraRight;
  math::Vector3 target = scene.cameraPosition;
  bool facing = true;
  int32_t posture = e.postureType;
  // Without a flight direction the axes below cannot be formed, so the particle faces the camera.
  // Only this local copy changes; UpdatePolygonObject still switches on the emitter's own posture.
  if ((posture == 2 || posture == 3 || posture == 5) && IsZero(start_.flightDirection)) {
    posture = 1;
  }
  // The flight direction as the instance turns it; only the flight postures need it.
  math::Vector3 w{0.0f, 0.0f, 0.0f};
  if (posture == 2 || posture == 3 || posture == 5) {
    w = Transform(Normalised(start_.flightDirection), instance.rotation);
  }
  switch (posture) {
    case 0:
      facing = false;
      break;
    case 1:
      break;
    case 2:
      // The up axis is the flight direction with its part along the scene normal removed, so the
      // quad stays in the view plane while pointing along the flight. For normal (0, 0, 1) and a
      // flight along (0, 1, 1), up is (0, 1, 0).
      right = Normalised(Cross(scene.normal, w));
      up = Normalised(Cross(right, scene.normal));
      break;
    case 3:
      up = w;
      right = Normalised(Cross(Normalised(e.direction), w));
      break;
    case 4:
      up = {0.0f, 1.0f, 0.0f};
      right = {1.0f, 0.0f, 0.0f};
      // Only a polygon particle turns to the aim.
      if (targetIndex_ != -1 && e.kind == 1) {
        // The index was found in the build's snapshot but is looked up in the instance's current
        // effect, so the result is checked; on null the target stays the camera.
        if (const CEmitter* aim = instance.effect->GetEmitter(targetIndex_); aim != nullptr) {
          target = PosOf(aim->GetPosition(f));
        }
      }
      break;
    case 5:
      up = w;
      right = Normalised(Cross(start_.emitterMoveDirection, w));
      break;
    default:
      break;
  }

  if (e.kind == 0) {
    CParticleBillboard::Quad quad;
    quad.position = worldPosition_;
    // A pointer into the instance, not a copy, so it is good only as long as the instance is.
    quad.rotation = &instance.rotation;
    quad.facing = facing;
    quad.up = up;
    quad.right = right;
    quad.normal = scene.normal;
    quad.halfWidth = look.width;
    quad.halfHeight = look.height;
    quad.offsetX = start_.offsetX;
    quad.offsetY = start_.offsetY;
    quad.angleX = look.angleX;
    quad.angleY = look.angleY;
    quad.angleZ = look.angleZ;
    // The quad gets the emitter's colours alone; the instance's colours are not mixed in here as
    // they are for polygon particles.
    for (int i = 0; i < 4; ++i) {
      quad.mulColour[i] = values.mulColour[i];
      quad.addColour[i] = values.addColour[i];
    }
    quad.alpha = look.alpha;
    billboard().AddQuad(quad, softFogEdge, values.distanceSq, drawer, age);
    return true;
  }
  if (e.kind == 1) {
    return UpdatePolygonObject(instance, values, instance.rotation, target, up, right, scene,
                               polygons);
  }
  return true;
}

bool CParticleObjectView::UpdateRun(CParticleObjectView* first, CParticleObjectView* last,
                                    bool place, bool update, bool visible,
                                    const ParticleInstance& instance,
                                    const EmitterFrameValues& values, bool softFogEdge,
                                    const ParticleFrame& scene, CParticleBillboardDrawer& drawer,
                                    std::vector<CPolyObject*>& polygons, float emitterFrame) {
  bool ok = true;
  // The line below reads the first particle's emitter, so an empty run must leave here.
  if (first == last) return ok;
  PlaceValues run(*first->emitter_, instance, values.position, values.rotation);
  for (CParticleObjectView* particle = first; particle != last; ++particle) {
    if (place) {
      // A run is one emitter's particles; one from another copy of it gets its own values.
      if (particle->emitter_.get() != run.emitter) {
        run = PlaceValues(*particle->emitter_, instance, values.position, values.rotation);
      }
      particle->PlaceWith(run, emitterFrame);
    }
    if (!update) continue;
    if (!particle->LookAt(visible, instance, values, softFogEdge, scene, drawer, polygons,
                          emitterFrame)) {
      ok = false;
      // Later particles are still placed so that their positions match this frame. With nothing to
      // place there is no work left, and the loop ends.
      update = false;
      if (!place) break;
    }
  }
  return ok;
}

bool CParticleObjectView::UpdatePolygonObject(const ParticleInstance& instance,
                                              const EmitterFrameValues& values,
                                              const math::Matrix& rotation,
                                              const math::Vector3& target, const math::Vector3& up,
                                              const math::Vector3& right,
                                              const ParticleFrame& scene,
                                              std::vector<CPolyObject*>& polygons) {
  if (polygonObject_ == nullptr) return true;
  CPolyObject& object = *polygonObject_;
  // Reads worldPosition_ and look_, so the particle must have been placed and LookAt must have
  // filled its look for this frame.
  object.position = worldPosition_;
  switch (emitter_->postureType) {
    case 0: {
      // The particle's own angles act first, then the instance's rotation turns the result.
      object.baseMatrix = YXZ(look_.angleY, look_.angleX, look_.angleZ);
      math::MatrixMultiply(&object.baseMatrix, &rotation);
      break;
    }
    case 5:
      object.baseMatrix = Rows(Normalised(Cross(up, right)), up, right);
      break;
    default: {
      // Local Z points from the target to the particle. For a particle at the origin, a target at
      // (0, 0, -5) and up (0, 1, 0), the three axes come out as the identity. The second cross
      // product needs no normalising, as z and x are already perpendicular unit vectors.
      const math::Vector3 z = Normalised(Sub(worldPosition_, target));
      const math::Vector3 x = Normalised(Cross(up, z));
      object.baseMatrix = Rows(x, Cross(z, x), z);
      break;
    }
  }
  object.scale = {instance.scale.x * look_.width, instance.scale.y * look_.height,
                  instance.scale.z * look_.size};
  for (int i = 0; i < 4; ++i) {
    // Multiplying and adding make 1 and 0 the neutral instance colours, which leave the emitter's
    // own unchanged.
    object.mulColour[i] = values.mulColour[i] * instance.mulColour[i];
    object.addColour[i] = values.addColour[i] + instance.addColour[i];
  }
  object.alpha = look_.alpha;
  for (int i = 0; i < 3; ++i) object.switches[i] = instance.drawSwitch[i];
  object.switches[3] = instance.thirdSwitch;
  math::Matrix identity;
  math::MatrixIdentity(&identity);
  if (!object.Update(scene.view != nullptr ? *scene.view : identity,
                     scene.projection != nullptr ? *scene.projection : identity,
                     scene.elapsedMs)) {
    // Leaving before the push keeps an object whose update failed out of the draw list.
    return false;
  }
  // The meshes take the colours and the alpha now: the object is drawn by this view, not by the
  // instance view that hands other polygon objects their draw states.
  object.SetDrawStates(false);
  // The list borrows the pointer; the view keeps the reference, so the list must not be used after
  // Release or another Init.
  polygons.push_back(&object);
  return true;
}

bool CParticleObjectView::UpdateCamera(const ParticleInstance& instance,
                                       const CEmitterPos& emitterPos,
                                       const math::Quaternion& emitterRot, CSQT& camera,
                                       float frame) {
  // Particles of other kinds leave the camera alone and succeed. For a camera emitter the eye
  // follows the emitter's keys, not the particle's spawn point, flight or life.
  if (emitter_->kind != 2) return true;
  const float f = ReferencedFrame(instance, frame);
  const math::Vector3 p = PosOf(emitterPos);
  const float a = instance.angles[0], b = instance.angles[1], c = instance.angles[2];
  const math::Vector3 eye =
      Add(instance.position, Transform(Scale(p, instance.scale.x), YXZ(a, b, c)));
  const math::Matrix undo = YXZ(-a, -b, -c);
  math::Matrix turned = undo;
  bool aimed = false;
  if (emitter_->postureType == 4 && targetIndex_ != -1) {
    if (instance.effect == nullptr) return false;
    if (const CEmitter* aim = instance.effect->GetEmitter(targetIndex_); aim != nullptr) {
      // Both points are in effect space, so the aim direction is taken before the instance's
      // placement. The aim emitter is read at this emitter's frame.
      const math::Vector3 d = Normalised(Sub(PosOf(aim->GetPosition(f)), p));
      const math::Vector3 side = Normalised(Cross({0.0f, 1.0f, 0.0f}, d));
      const math::Vector3 upward = Cross(d, side);
      // Columns side, up and d: maps side onto +X, up onto +Y and d onto +Z.
      math::Matrix v;
      math::MatrixIdentity(&v);
      v.m[0] = side.x, v.m[4] = side.y, v.m[8] = side.z;
      v.m[1] = upward.x, v.m[5] = upward.y, v.m[9] = upward.z;
      v.m[2] = d.x, v.m[6] = d.y, v.m[10] = d.z;
      math::MatrixMultiply(&turned, &v);
      aimed = true;
    }
  }
  // The rotation keys steer the camera when the posture is not an aim, the target name was not
  // found, or the effect no longer gives that emitter.
  if (!aimed) {
    const math::Matrix keys = RotationFrom(emitterRot);
    math::MatrixMultiply(&turned, &keys);
  }
  // The camera is written only at the end, so the failing return above leaves the previous one
  // whole.
  math::QuaternionFromMatrix(&turned, &camera.rotation);
  camera.translation = eye;
  return true;
}

}  // namespace teskengine
