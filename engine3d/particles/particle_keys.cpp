// Particle key evaluation and random vectors (particle_keys.h).
#include "engine3d/particles/particle_keys.h"

#include <cmath>

namespace teskengine {
namespace {

// Evaluates particle key tracks at a frame and draws random directions. The evaluators share their
// edge cases: an empty track gives 1 or the identity rotation, a frame before the first key or not
// a number gives the first key, and one past the end gives the last. In between, the scalar and
// linear forms blend two neighbouring keys, while the Bezier form takes up to four keys as one
// curve and searches it for the frame. Blends decides whether a key moves towards the next one at
// all.
bool Blends(int32_t mode) {
  return mode == kModeLinear || mode == kModeSpherical;
}

math::Quaternion Identity() {
  return {0.0f, 0.0f, 0.0f, 1.0f};
}

float Dot(const math::Vector3& a, const math::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

float EvaluateScalarKeys(const KeyTrack<CEmitterSize>& keys, float f) {
  if (keys.empty()) return 1.0f;
  if (!(f >= float(keys.front().frame))) return keys.front().value.size;
  const size_t k = WalkKeys(keys, 0, f);
  if (k + 1 >= keys.size()) return keys[k].value.size;
  const CKeyFrame<CEmitterSize>& a = keys[k];
  const CKeyFrame<CEmitterSize>& b = keys[k + 1];
  // Widened to 64 bits so that the difference of far-apart frames cannot overflow. Two keys on the
  // same frame give a span of 0, which must return before the division below.
  const int64_t span = int64_t(b.frame) - a.frame;
  if (span <= 0) return a.value.size;
  // With keys at frames 10 and 30, frame 15 gives t = 5 / 20 = 0.25. A key that does not blend
  // passes 0.
  const float t = Blends(a.mode) ? (f - float(a.frame)) / float(span) : 0.0f;
  return a.value.Interpolate(b.value, a.mode, t).size;
}

math::Quaternion EvaluateRotationKeys(const KeyTrack<CEmitterRotate>& keys, int32_t moveType,
                                      float f) {
  if (moveType == 0) return EvaluateRotationKeysLinear(keys, f);
  if (moveType == 1) return EvaluateRotationKeysBezier(keys, f);
  return Identity();
}

math::Quaternion EvaluateRotationKeysLinear(const KeyTrack<CEmitterRotate>& keys, float f) {
  if (keys.empty()) return Identity();
  if (!(f >= float(keys.front().frame))) return keys.front().value.ToQuaternion();
  const size_t k = WalkKeys(keys, 0, f);
  if (k + 1 >= keys.size()) return keys[k].value.ToQuaternion();
  const CKeyFrame<CEmitterRotate>& a = keys[k];
  const CKeyFrame<CEmitterRotate>& b = keys[k + 1];
  const int64_t span = int64_t(b.frame) - a.frame;
  if (span <= 0) return a.value.ToQuaternion();
  const float t = Blends(a.mode) ? (f - float(a.frame)) / float(span) : 0.0f;
  return a.value.Interpolate(b.value, a.mode, t);
}

// Consumes the track in groups that share their end keys: six blending keys form a cubic over keys
// 0 to 3 and a quadratic over keys 3 to 5, and two remaining keys blend linearly. Only the mode of
// a group's first key is consulted.
math::Quaternion EvaluateRotationKeysBezier(const KeyTrack<CEmitterRotate>& keys, float f) {
  if (keys.empty()) return Identity();
  if (!(f >= float(keys.front().frame))) return keys.front().value.ToQuaternion();
  size_t i = 0;
  for (;;) {
    if (i + 1 >= keys.size()) return keys[i].value.ToQuaternion();
    const size_t left = keys.size() - i;
    if (!Blends(keys[i].mode)) {
      if (f < float(keys[i + 1].frame)) return keys[i].value.ToQuaternion();
      // A holding key covers just the stretch to the next key, where a new group begins.
      ++i;
      continue;
    }
    if (left == 2) {
      if (!(f < float(keys[i + 1].frame))) return keys[i + 1].value.ToQuaternion();
      const int64_t span = int64_t(keys[i + 1].frame) - keys[i].frame;
      if (span <= 0) return keys[i].value.ToQuaternion();
      const float t = (f - float(keys[i].frame)) / float(span);
      return keys[i].value.Add(keys[i + 1].value.Subtract(keys[i].value).Scale(t)).ToQuaternion();
    }
    if (left == 3) {
      if (f < float(keys[i + 2].frame)) return EvaluateRotationBezierSegment(keys, i, 3, f);
      return keys[i + 2].value.ToQuaternion();
    }
    if (f < float(keys[i + 3].frame)) return EvaluateRotationBezierSegment(keys, i, 4, f);
    // Advances by three, not four, because the last key of this curve is the first of the next.
    i += 3;
  }
}

// Angles and frame get the same weights, so one t yields a matching pair. Key frames 0, 10, 20 and
// 60 at t = 0.5 are weighted 1/8, 3/8, 3/8 and 1/8, giving frame 18.75.
void RotationBezierPoint(const KeyTrack<CEmitterRotate>& keys, size_t first, int32_t count,
                         float t, CEmitterRotate& angles, float& frame) {
  angles = CEmitterRotate();
  frame = 0.0f;
  for (int32_t m = 0; m < count; ++m) {
    const float w = math::BernsteinWeight(m, count - 1, t);
    const CKeyFrame<CEmitterRotate>& key = keys[first + size_t(m)];
    angles = angles.Add(key.value.Scale(w));
    frame += w * float(key.frame);
  }
}

math::Quaternion EvaluateRotationBezierSegment(const KeyTrack<CEmitterRotate>& keys, size_t first,
                                               int32_t count, float f) {
  float lo = 0.0f, hi = 1.0f, fLo, fHi;
  CEmitterRotate aLo, aHi;
  RotationBezierPoint(keys, first, count, lo, aLo, fLo);
  RotationBezierPoint(keys, first, count, hi, aHi, fHi);
  for (int step = 0; step < kBezierHalvings; ++step) {
    const float mid = (lo + hi) * 0.5f;
    float fMid;
    CEmitterRotate aMid;
    RotationBezierPoint(keys, first, count, mid, aMid, fMid);
    // Halving keeps the searched frame between fLo and fHi, provided frames rise along the curve.
    // In the example above, frame 20 lies past 18.75, so lo moves up to 0.5.
    if (fMid <= f) {
      lo = mid, fLo = fMid, aLo = aMid;
    } else {
      hi = mid, fHi = fMid, aHi = aMid;
    }
  }
  // Equal frames at both ends would divide by zero. Otherwise the rest of the interval is blended
  // linearly, as angles, and converted to a quaternion last.
  if (fLo == fHi) return aLo.ToQuaternion();
  return aLo.Add(aHi.Subtract(aLo).Scale((f - fLo) / (fHi - fLo))).ToQuaternion();
}

// Draws directions until one falls within the given angle of the axis, which must have unit length
// for the cosine test: 60 degrees accepts a dot product from about 0.5 up. The number of draws
// varies, which shifts what the generator gives afterwards. When the tries run out, the axis
// itself is returned.
math::Vector3 RandomDirectionInCone(const math::Vector3& axis, float degrees,
                                    math::CRand521& generator) {
  if (degrees <= 0.0f) return axis;
  const float c = std::cos(degrees * 3.1415927f * 0.0055555557f);
  for (int attempt = 0; attempt < kDrawTries; ++attempt) {
    const math::Vector3 v = RandomDirection(generator);
    if (Dot(axis, v) >= c) return v;
  }
  return axis;
}

math::Vector3 RandomPerpendicularDirection(const math::Vector3& axis, math::CRand521& generator) {
  const math::Vector3 v = RandomDirection(generator);
  // The cross product is perpendicular to the axis, but its length depends on the angle between
  // the two vectors, hence the normalisation.
  math::Vector3 n{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z,
                  axis.x * v.y - axis.y * v.x};
  math::NormalizeVector3(&n);
  return n;
}

}  // namespace teskengine
