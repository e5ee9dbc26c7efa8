// Bone transforms of sqt.h.
#include "engine3d/core/sqt.h"

#include "engine3d/core/math3d.h"

namespace teskengine {

// Blends bone poses and turns them into matrices: a pose becomes a dual quaternion, is chained
// onto its parent's through quaternion products, and is written out as a matrix at the end.
math::Quaternion QuaternionProduct(const math::Quaternion& p, const math::Quaternion& q) {
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
          p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x,
          p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

CSQT CSQT::Interpolate(const CSQT& b, float t) const {
  CSQT out;
  QuaternionSlerp(&rotation, &out.rotation, &b.rotation, t);
  // A t outside 0 to 1 extrapolates: from 2 to 6, t = 1.5 gives 8.
  out.translation = {translation.x + (b.translation.x - translation.x) * t,
                     translation.y + (b.translation.y - translation.y) * t,
                     translation.z + (b.translation.z - translation.z) * t};
  return out;
}

CDualQuaternion CSQT::ToDualQuaternion() const {
  const math::Quaternion& q = rotation;
  const float tx = translation.x, ty = translation.y, tz = translation.z;
  CDualQuaternion out;
  out.real = q;
  // The half is undone by the factor 2 in ToMatrix: without rotation, a translation of (2, 0, 0)
  // is stored as dual.x = 1 and comes back as 2 in element 12.
  out.dual = {0.5f * (tx * q.w + ty * q.z - tz * q.y), 0.5f * (ty * q.w + tz * q.x - tx * q.z),
              0.5f * (tz * q.w + tx * q.y - ty * q.x), -0.5f * (tx * q.x + ty * q.y + tz * q.z)};
  return out;
}

CDualQuaternion CDualQuaternion::Multiply(const CDualQuaternion& other) const {
  CDualQuaternion out;
  out.real = QuaternionProduct(other.real, real);
  // The product of the two dual parts is left out because the dual unit squares to zero. For pure
  // translations the sum adds them: 2 under a parent at 4 gives 1 + 2 = 3, which is 6 in the
  // matrix.
  const math::Quaternion a = QuaternionProduct(other.real, dual);
  const math::Quaternion b = QuaternionProduct(other.dual, real);
  out.dual = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  return out;
}

math::Matrix CDualQuaternion::ToMatrix() const {
  const math::Quaternion& r = real;
  const math::Quaternion& d = dual;
  math::Matrix m;
  // Relies on a unit `real`, since nothing here divides by its length; at length 2 a translation
  // from ToDualQuaternion would come out four times too large.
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
