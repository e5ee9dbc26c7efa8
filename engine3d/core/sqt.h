// A rotation and a translation: a bone's transform, and the scene camera's pose; and the same
// transform as a unit dual quaternion, the form in which a bone hierarchy composes its world
// transforms. Quaternions are (x, y, z, w); p ⊗ q is the Hamilton product and applies q first.
#pragma once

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

// The Hamilton product p ⊗ q.
math::Quaternion QuaternionProduct(const math::Quaternion& p, const math::Quaternion& q);

}  // namespace teskengine
