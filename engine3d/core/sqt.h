// A rotation and a translation: a bone's transform, and the scene camera's pose; and the same
// transform as a unit dual quaternion, the form in which a bone hierarchy composes its world
// transforms. Quaternions are (x, y, z, w); p ⊗ q is the Hamilton product and applies q first.
#pragma once

#include "engine3d/core/math3d.h"
#include "foundation/math_kit.h"

namespace teskengine {

class CDualQuaternion;

class CSQT {
 public:
  virtual ~CSQT() = default;

  // Slerp of the rotations along the shorter arc (a linear blend when they are close, not
  // renormalised) and a linear blend of the translations. t is not clamped.
  CSQT Interpolate(const CSQT& b, float t) const;
  // real = rotation, dual = ½ · t ⊗ rotation with t = (tx, ty, tz, 0).
  CDualQuaternion ToDualQuaternion() const;

  math::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  math::Vector3 translation{0.0f, 0.0f, 0.0f};
};

class CDualQuaternion {
 public:
  virtual ~CDualQuaternion() = default;

  // other ⊗ this: called on a local transform with the parent's world transform, it gives the
  // child's world transform (the local one applied first).
  CDualQuaternion Multiply(const CDualQuaternion& other) const;
  // The row-vector matrix: rotation of `real` (used as it is, not normalised) in the upper 3x3,
  // the translation 2 · dual ⊗ conjugate(real) in elements 12 to 14.
  math::Matrix ToMatrix() const;

  math::Quaternion real{0.0f, 0.0f, 0.0f, 1.0f};
  math::Quaternion dual{0.0f, 0.0f, 0.0f, 0.0f};
};

// Sampling and the world pass run what follows once per bone and frame: it is defined here so
// that it inlines.

// The Hamilton product p ⊗ q. Every component sums its terms in the order of p's w, x, y, z, so
// that a four-lane form (the world pass's) gives the same bits.
inline math::Quaternion QuaternionProduct(const math::Quaternion& p, const math::Quaternion& q) {
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
          p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

inline CSQT CSQT::Interpolate(const CSQT& b, float t) const {
  CSQT out;
  QuaternionSlerp(&rotation, &out.rotation, &b.rotation, t);
  out.translation = {translation.x + (b.translation.x - translation.x) * t,
                     translation.y + (b.translation.y - translation.y) * t,
                     translation.z + (b.translation.z - translation.z) * t};
  return out;
}

inline CDualQuaternion CSQT::ToDualQuaternion() const {
  const math::Quaternion& q = rotation;
  const float tx = translation.x, ty = translation.y, tz = translation.z;
  CDualQuaternion out;
  out.real = q;
  // Terms in the order of tx, ty, tz, as the world pass's four-lane form sums them.
  out.dual = {0.5f * (tx * q.w + ty * q.z - tz * q.y), 0.5f * (ty * q.w - tx * q.z + tz * q.x),
              0.5f * (tx * q.y - ty * q.x + tz * q.w), -0.5f * (tx * q.x + ty * q.y + tz * q.z)};
  return out;
}

inline CDualQuaternion CDualQuaternion::Multiply(const CDualQuaternion& other) const {
  CDualQuaternion out;
  out.real = QuaternionProduct(other.real, real);
  const math::Quaternion a = QuaternionProduct(other.real, dual);
  const math::Quaternion b = QuaternionProduct(other.dual, real);
  out.dual = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  return out;
}

inline math::Matrix CDualQuaternion::ToMatrix() const {
  const math::Quaternion& r = real;
  const math::Quaternion& d = dual;
  math::Matrix m;
  m.m[0] = 1.0f - 2.0f * (r.y * r.y + r.z * r.z);
  m.m[1] = 2.0f * (r.x * r.y + r.w * r.z);
  m.m[2] = 2.0f * (r.x * r.z - r.w * r.y);
  m.m[3] = 0.0f;
  m.m[4] = 2.0f * (r.x * r.y - r.w * r.z);
  m.m[5] = 1.0f - 2.0f * (r.x * r.x + r.z * r.z);
  m.m[6] = 2.0f * (r.y * r.z + r.w * r.x);
  m.m[7] = 0.0f;
  m.m[8] = 2.0f * (r.x * r.z + r.w * r.y);
  m.m[9] = 2.0f * (r.y * r.z - r.w * r.x);
  m.m[10] = 1.0f - 2.0f * (r.x * r.x + r.y * r.y);
  m.m[11] = 0.0f;
  m.m[12] = 2.0f * (d.x * r.w - d.w * r.x - d.y * r.z + d.z * r.y);
  m.m[13] = 2.0f * (d.y * r.w - d.w * r.y - d.z * r.x + d.x * r.z);
  m.m[14] = 2.0f * (d.z * r.w - d.w * r.z - d.x * r.y + d.y * r.x);
  m.m[15] = 1.0f;
  return m;
}

}  // namespace teskengine
