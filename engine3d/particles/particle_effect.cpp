// Particle effects and their emitters (particle_effect.h); the ".3de" text is effect_text.cpp.
#include "engine3d/particles/particle_effect.h"

#include <climits>

#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/particles/particle_keys.h"
#include "foundation/format.h"
#include "foundation/interface.h"

namespace teskengine {

// Evaluates what an emitter does at a frame and manages the effect that owns the emitters.
// CEmitter::GetPosition picks a straight or Bezier walk over the position keys by move type, and
// both walks end in the arithmetic of CEmitterPos; they rely on keys in ascending frame order. The
// effect merges its emitters' frame ranges and looks emitters up by index or name. StartParticles
// puts the loader and the view services into the core's registration, and EndParticles takes them
// out again.
float CParamWithRandRange::Draw(math::CRand521& generator) const {
  if (range == 0.0f) return value;
  return value + (NextUniform(generator) - 0.5f) * range;
}

// Add, Subtract and Scale treat all five fields alike, so blends of path points carry distance and
// angle along with the position.
CEmitterPos CEmitterPos::Add(const CEmitterPos& o) const {
  return {x + o.x, y + o.y, z + o.z, distance + o.distance, angle + o.angle};
}

CEmitterPos CEmitterPos::Subtract(const CEmitterPos& o) const {
  return {x - o.x, y - o.y, z - o.z, distance - o.distance, angle - o.angle};
}

CEmitterPos CEmitterPos::Scale(float f) const {
  return {x * f, y * f, z * f, distance * f, angle * f};
}

CEmitterPos CEmitterPos::Interpolate(const CEmitterPos& o, int32_t mode, float t) const {
  if (mode != kModeLinear && mode != kModeSpherical) return *this;
  // t is not clamped. From x = 2 to x = 10 at t = 0.25 this gives 2 + 8 x 0.25 = 4.
  return Add(o.Subtract(*this).Scale(t));
}

CEmitterRotate CEmitterRotate::Add(const CEmitterRotate& o) const {
  return {x + o.x, y + o.y, z + o.z};
}

CEmitterRotate CEmitterRotate::Subtract(const CEmitterRotate& o) const {
  return {x - o.x, y - o.y, z - o.z};
}

CEmitterRotate CEmitterRotate::Scale(float f) const {
  return {x * f, y * f, z * f};
}

math::Matrix CEmitterRotate::ToMatrix() const {
  math::Matrix m, rx, rz;
  math::MatrixRotationY(&m, y);
  math::MatrixRotationX(&rx, x);
  math::MatrixRotationZ(&rz, z);
  // Each product is left in m, so the order of these two calls fixes the order of the turns;
  // swapping them gives another rotation.
  math::MatrixMultiply(&m, &rx);
  math::MatrixMultiply(&m, &rz);
  return m;
}

math::Quaternion CEmitterRotate::ToQuaternion() const {
  const math::Matrix m = ToMatrix();
  math::Quaternion q;
  math::QuaternionFromMatrix(&m, &q);
  return q;
}

math::Quaternion CEmitterRotate::Interpolate(const CEmitterRotate& o, int32_t mode,
                                             float t) const {
  // Angles are blended as plain numbers without wrapping: 350 to 10 at t = 0.5 passes through 180,
  // and 0 to 720 spins twice. The spherical mode below sees only the two end rotations, so whole
  // turns between keys vanish there.
  if (mode == kModeLinear) return Add(o.Subtract(*this).Scale(t)).ToQuaternion();
  if (mode == kModeSpherical) {
    const math::Quaternion a = ToQuaternion();
    const math::Quaternion b = o.ToQuaternion();
    math::Quaternion q;
    QuaternionSlerp(&a, &q, &b, t);
    return q;
  }
  return ToQuaternion();
}

// ---- emitter

void CEmitter::SetTexture(const std::string& base, const std::string& folder,
                          CResourceManager* manager) {
  // Every entry is emptied first, because the search stops at the first gap and would otherwise
  // leave numbers of an earlier texture behind it.
  for (std::string& entry : textures) entry.clear();
  textures[0] = base;
  if (manager == nullptr) return;
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  static const char* const kExtensions[] = {"png", "bmp", "tga"};
  for (int32_t i = 1; i < kTextureCount; ++i) {
    // Names are joined whole; the formatter only gives the number.
    const std::string numbered = base + "_" + FormatToString("%02d", i);
    // The first extension that exists wins, so a png hides a bmp of the same number. The stored
    // name has neither folder nor extension.
    for (const char* extension : kExtensions) {
      if (manager->Exists(prefix + numbered + "." + extension)) {
        textures[size_t(i)] = numbered;
        break;
      }
    }
    // Still empty means no extension matched. Stopping here keeps the entries a run without gaps:
    // with _01 and _03 present, _03 is not taken.
    if (textures[size_t(i)].empty()) return;
  }
}

std::string CEmitter::GetTextureName(int32_t index) const {
  if (index < 0 || index >= kTextureCount) return {};
  return textures[size_t(index)];
}

int32_t CEmitter::GetLastKeyFrame() const {
  return positionKeys.empty() ? 0 : positionKeys.back().frame;
}

void CEmitter::GetFrameRange(int32_t& start, int32_t& end) const {
  const int32_t first = positionKeys.empty() ? 0 : positionKeys.front().frame;
  const int32_t last = GetLastKeyFrame();
  start = first;
  // The sums are taken in 64 bits and held to 32: a life near the int32 limit does not wrap.
  const auto clamp = [](int64_t v) {
    return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  // With keys from frame 10 to 40 and a life of 50, the end is 40 for no particles, 60 for one
  // (released at the first key) and 90 for several (the last released at the last key).
  if (particleCount <= 0) {
    end = last > first ? last : first;
  } else if (particleCount == 1) {
    const int32_t lived = clamp(int64_t(first) + particleLife);
    end = last > lived ? last : lived;
  } else {
    end = clamp(int64_t(last) + particleLife);
  }
}

namespace {

CEmitterPos LinearBetween(const CKeyFrame<CEmitterPos>& a, const CKeyFrame<CEmitterPos>& b,
                          float f) {
  const int64_t span = int64_t(b.frame) - a.frame;
  // Keys on the same frame would divide by zero; the earlier one's value is used.
  if (span <= 0) return a.value;
  return a.value.Interpolate(b.value, kModeLinear, (f - float(a.frame)) / float(span));
}

CEmitterPos StraightPosition(const KeyTrack<CEmitterPos>& keys, float f) {
  if (keys.empty()) return {};
  // Written as a negated comparison so that a frame that is not a number also takes the first
  // key's value.
  if (!(f >= float(keys.front().frame))) return keys.front().value;
  if (f >= float(keys.back().frame)) return keys.back().value;
  const size_t i = WalkKeys(keys, 0, f);
  if (i + 1 >= keys.size()) return keys[i].value;
  const CKeyFrame<CEmitterPos>& a = keys[i];
  const CKeyFrame<CEmitterPos>& b = keys[i + 1];
  const int64_t span = int64_t(b.frame) - a.frame;
  if (span <= 0) return a.value;
  // The left key's mode rules the stretch up to the next key; a key without blending holds its
  // value until then.
  return a.value.Interpolate(b.value, a.mode, (f - float(a.frame)) / float(span));
}

CEmitterPos BezierPosition(const KeyTrack<CEmitterPos>& keys, float f) {
  if (keys.empty()) return {};
  if (!(f >= float(keys.front().frame))) return keys.front().value;
  // i is the first key of the current segment, and each pass returns or moves it forward. The keys
  // left decide the curve: four or more give a cubic, three a quadratic, two a straight line. Six
  // blending keys make a cubic over 0 to 3 and a quadratic over 3 to 5.
  size_t i = 0;
  for (;;) {
    if (i + 1 >= keys.size()) return keys[i].value;
    const size_t left = keys.size() - i;
    // Only the segment's first key is asked for its mode. A holding key covers one interval and
    // moves the walk by one, which shifts the grouping of the keys after it.
    if (keys[i].mode != kModeLinear && keys[i].mode != kModeSpherical) {
      if (float(keys[i + 1].frame) > f) return keys[i].value;
      ++i;
      continue;
    }
    if (left == 2) {
      if (f < float(keys[i + 1].frame)) return LinearBetween(keys[i], keys[i + 1], f);
      return keys[i + 1].value;
    }
    if (left == 3) {
      if (f < float(keys[i + 2].frame)) return EvaluateBezierSegment(keys, i, 3, f);
      return keys[i + 2].value;
    }
    if (f < float(keys[i + 3].frame)) return EvaluateBezierSegment(keys, i, 4, f);
    // The fourth key ends this segment and starts the next, so the path stays joined.
    i += 3;
  }
}

}  // namespace

void BezierPoint(const KeyTrack<CEmitterPos>& keys, size_t first, int32_t count, float s,
                 float& frame, CEmitterPos& value) {
  frame = 0.0f;
  value = CEmitterPos();
  for (int32_t j = 0; j < count; ++j) {
    // Four keys at s = 0.5 weigh 1/8, 3/8, 3/8 and 1/8: frames 0, 10, 20 and 60 blend to 18.75,
    // not 30. Frame and parameter are therefore not proportional, and EvaluateBezierSegment has to
    // search.
    const float w = math::BernsteinWeight(j, count - 1, s);
    const CKeyFrame<CEmitterPos>& key = keys[first + size_t(j)];
    frame += w * float(key.frame);
    value = value.Add(key.value.Scale(w));
  }
}

CEmitterPos EvaluateBezierSegment(const KeyTrack<CEmitterPos>& keys, size_t first, int32_t count,
                                  float f) {
  float sLo = 0.0f, sHi = 1.0f, fLo, fHi;
  CEmitterPos vLo, vHi;
  BezierPoint(keys, first, count, sLo, fLo, vLo);
  BezierPoint(keys, first, count, sHi, fHi, vHi);
  // Keeps fLo <= f < fHi for a frame inside the segment. This works because ascending key frames
  // make the blended frame rise with s.
  for (int step = 0; step < kBezierHalvings; ++step) {
    const float sMid = (sLo + sHi) * 0.5f;
    float fMid;
    CEmitterPos vMid;
    BezierPoint(keys, first, count, sMid, fMid, vMid);
    if (fMid > f) {
      sHi = sMid, fHi = fMid, vHi = vMid;
    } else {
      sLo = sMid, fLo = fMid, vLo = vMid;
    }
  }
  // A bracket without width in frames would divide by zero; otherwise the rest is blended linearly
  // between its two ends.
  if (fLo == fHi) return vLo;
  return vLo.Interpolate(vHi, kModeLinear, (f - fLo) / (fHi - fLo));
}

CEmitterPos CEmitter::GetPosition(float frame) const {
  if (moveType == 0) return StraightPosition(positionKeys, frame);
  if (moveType == 1) return BezierPosition(positionKeys, frame);
  return {};
}

// ---- effect

CParticleEffect::CParticleEffect(const std::string& name, const std::string& path)
    : name_(name), path_(path) {}

void CParticleEffect::SetSound(IMemory* sound) {
  sound_ = common::RetainRef(sound);
}

// Name, path and edit counter stay as they are.
void CParticleEffect::Clear() {
  sound_.reset();
  emitters.clear();
  loopStart = -1;
  loopEnd = -1;
}

bool CParticleEffect::GetLoopFrames(int32_t& start, int32_t& end) const {
  if (loopStart == -1 || loopEnd == -1) {
    start = end = -1;
    return false;
  }
  start = loopStart;
  end = loopEnd;
  return true;
}

void CParticleEffect::GetFrameRange(int32_t& start, int32_t& end) {
  // Reversed extremes let the first emitter set both ends; if they survive the loop, the effect
  // has no emitters and the range becomes 0 to 0.
  start = INT32_MAX;
  end = INT32_MIN;
  for (const CEmitter& emitter : emitters) {
    int32_t s, e;
    emitter.GetFrameRange(s, e);
    if (s < start) start = s;
    if (e > end) end = e;
  }
  if (start == INT32_MAX) start = 0;
  if (end == INT32_MIN) end = 0;
}

CEmitter* CParticleEffect::GetEmitter(int32_t index) {
  if (index < 0 || size_t(index) >= emitters.size()) return nullptr;
  // Points into the vector, so inserting or clearing emitters can leave it dangling.
  return &emitters[size_t(index)];
}

// With repeated names the first match wins.
int32_t CParticleEffect::FindEmitter(const std::string& emitterName) const {
  for (size_t i = 0; i < emitters.size(); ++i) {
    if (emitters[i].name == emitterName) return int32_t(i);
  }
  return -1;
}

bool CParticleEffect::InsertEmitter(int32_t index) {
  // An index equal to the count is allowed and appends. The negative test precedes the cast, which
  // would turn -1 into a huge number.
  if (index < 0 || size_t(index) > emitters.size() || emitters.size() >= kMaxEmitters) {
    return false;
  }
  CEmitter emitter;
  // The number comes from the count, not the position: the third emitter is Object003 even when
  // inserted at 0.
  emitter.name = FormatToString("Object%03d", int32_t(emitters.size()) + 1);
  emitters.insert(emitters.begin() + index, std::move(emitter));
  // No lock is taken here; the caller holds EditLock() around the edit.
  ++editCounter;
  return true;
}

// ---- the core's loader

namespace {

class CParticleEffectLoader final : public IResourceLoaders {
 public:
  CCachedResource* LoadPolyData(const std::string&, IResourceCacheOwner*, FileBytes, FileBytes,
                                const std::string&, bool) override {
    return nullptr;
  }
  CCachedResource* LoadMotionData(const std::string&, IResourceCacheOwner*, FileBytes,
                                  FileBytes) override {
    return nullptr;
  }
  IParticleEffect* LoadParticleEffect(const std::string& name, const std::string& path,
                                      FileBytes text, CResourceManager* manager) override {
    // Held by a reference while loading, so a failed read drops the object; Detach hands that
    // reference to the caller.
    auto effect = common::AdoptRef(new CParticleEffect(name, path));
    if (!effect->Load(text.data, text.size, manager)) return nullptr;
    return effect.Detach();
  }
};

}  // namespace

IResourceLoaders* GetParticleEffectLoader() {
  // One instance for the whole run, so its address can tell EndParticles whether the slot is still
  // its own.
  static CParticleEffectLoader loader;
  return &loader;
}

void StartParticles() {
  ResourceLoaderSet loaders = GetResourceLoaders();
  loaders.particles = GetParticleEffectLoader();
  RegisterResourceLoaders(loaders);
  RegisterParticleServices(GetParticleViewServices());
}

void EndParticles() {
  // Done before the loader check, whose early return would otherwise skip it when another loader
  // holds the slot.
  if (GetParticleServices() == GetParticleViewServices()) RegisterParticleServices(nullptr);
  ResourceLoaderSet loaders = GetResourceLoaders();
  if (loaders.particles != GetParticleEffectLoader()) return;
  loaders.particles = nullptr;
  RegisterResourceLoaders(loaders);
}

}  // namespace teskengine
