// Camera, projection and view pyramid (camera.h).
#include "engine3d/core/camera.h"

#include <cmath>

#include "engine3d/core/math3d.h"

namespace teskengine {
namespace {

// Turns camera angles and lens settings into a view matrix, a bone transform, a projection matrix
// and six planes for testing points. The view matrix and the bone transform share CameraRotation,
// so they always turn alike. The pyramid builds the inverse rotation itself and reads the sizes,
// clips and field of view that SetParam stored, so SetParam has to run first.
constexpr double kHalfAngleToRadians = 0.5 * 3.14159274 / 180.0;

// Row vectors meet the left factor first, so yaw is applied before pitch.
math::Matrix CameraRotation(float yaw, float pitch) {
  math::Matrix r, rx;
  math::MatrixRotationY(&r, yaw);
  math::MatrixRotationX(&rx, pitch);
  return *math::MatrixMultiply(&r, &rx);
}

// Uses only the upper 3x3 part, so directions are turned but not moved.
math::Vector3 RowTimes(const math::Vector3& n, const math::Matrix& r) {
  return {n.x * r.m[0] + n.y * r.m[4] + n.z * r.m[8], n.x * r.m[1] + n.y * r.m[5] + n.z * r.m[9],
          n.x * r.m[2] + n.y * r.m[6] + n.z * r.m[10]};
}

float DotOf(const math::Vector3& a, const math::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

math::Matrix* CCamera::GetViewMatrix(math::Matrix* out) const {
  // Moving comes before turning: a camera at (1, 2, 3) takes that point to the origin, where the
  // rotation leaves it.
  const math::Vector3 t{-x, -y, -z};
  MatrixTranslation(out, &t);
  const math::Matrix r = CameraRotation(yaw, pitch);
  return math::MatrixMultiply(out, &r);
}

CSQT* CCamera::GetSQT(CSQT* out) const {
  const math::Matrix r = CameraRotation(yaw, pitch);
  math::QuaternionFromMatrix(&r, &out->rotation);
  // Not negated, unlike in GetViewMatrix: this places the camera in the world.
  out->translation = {x, y, z};
  return out;
}

CProjection::CProjection() {
  math::MatrixIdentity(&matrix);
}

void CProjection::SetParam(int32_t w, int32_t h, float n, float f, float field) {
  const double t = std::tan(double(field) * kHalfAngleToRadians);
  const double dn = n, df = f, dw = w, dh = h;
  double m00 = 0, m11 = 0, m22 = 0, m32 = 0, m23 = 0, m33 = 0;
  if (field > 0.0f) {
    if (t != 0.0) {
      m00 = 1.0 / t;
      // At 800x600 and 90 degrees t is 1, so m00 is 1 and m11 is 1.333.
      if (h != 0) m11 = dw / (dh * t);  // 0 for a zero height, as the orthographic branch
    }
    // With clips 1 and 101, m22 is 1.01 and m32 is -1.01: depth 1 gives 0, and depth 101 gives 101
    // / 101 = 1. Equal clips leave both at 0 instead of dividing by zero.
    if (df - dn != 0.0) {
      m22 = df / (df - dn);
      m32 = -df * dn / (df - dn);
    }
    // Copies z into w for the perspective divide.
    m23 = 1.0;
  } else {
    // A field of -0.01 scales by 0.01, so x = 100 lands on the edge at 1.
    const double s = -double(field);
    m00 = s;
    if (h != 0) m11 = dw * s / dh;
    if (df - dn != 0.0) {
      m22 = 1.0 / (df - dn);
      m32 = -dn / (df - dn);
    }
    m33 = 1.0;
  }
  for (float& e : matrix.m) e = 0.0f;
  matrix.m[0] = float(m00);
  matrix.m[5] = float(m11);
  matrix.m[10] = float(m22);
  matrix.m[14] = float(m32);
  matrix.m[11] = float(m23);
  matrix.m[15] = float(m33);
  width = w;
  height = h;
  nearClip = n;
  farClip = f;
  fov = field;
  nearHalfWidth = float(dn * t);
  farHalfWidth = float(df * t);
  nearHalfHeight = w != 0 ? float(dh * dn * t / dw) : 0.0f;
  farHalfHeight = w != 0 ? float(dh * df * t / dw) : 0.0f;
}

CViewPyramid::CViewPyramid(const CCamera& camera, const CProjection& projection) {
  const float t = std::tan(projection.fov * 0.5f * 3.14159274f / 180.0f);
  const float c = 1.0f / t;
  const float a = float(projection.width) / float(projection.height);
  // Camera space to world space.
  math::Matrix r, ry;
  // The view rotation undone: negated angles in the opposite order.
  math::MatrixRotationX(&r, -camera.pitch);
  math::MatrixRotationY(&ry, -camera.yaw);
  math::MatrixMultiply(&r, &ry);
  const math::Vector3 p{camera.x, camera.y, camera.z};
  // At 90 degrees c is 1, so the left plane keeps x + z >= 0. At 800x600 and z = 10, x may reach
  // 10 and y 7.5.
  const math::Vector3 sides[4] = {{c, 0, 1}, {-c, 0, 1}, {0, -a * c, 1}, {0, a * c, 1}};
  planes.reserve(6);
  for (const math::Vector3& side : sides) {
    math::Vector3 n;
    Vector3Normalize(&side, &n);
    n = RowTimes(n, r);
    // This d puts the plane through the camera position, where all four sides meet.
    planes.push_back({n.x, n.y, n.z, -DotOf(n, p)});
  }
  // The third row is the camera's forward axis in world space.
  const math::Vector3 f{r.m[8], r.m[9], r.m[10]};
  const math::Vector3 nearPoint{p.x + projection.nearClip * f.x, p.y + projection.nearClip * f.y,
                                p.z + projection.nearClip * f.z};
  const math::Vector3 farPoint{p.x + projection.farClip * f.x, p.y + projection.farClip * f.y,
                               p.z + projection.farClip * f.z};
  planes.push_back({f.x, f.y, f.z, -DotOf(nearPoint, f)});
  planes.push_back({-f.x, -f.y, -f.z, DotOf(farPoint, f)});
}

bool CViewPyramid::IsInside(const math::Vector3& point) const {
  for (const Plane& plane : planes) {
    // Rewriting this as "< 0" would let NaN points pass; points exactly on a plane are inside.
    if (!(plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d >= 0.0f))
      return false;
  }
  return true;
}

}  // namespace teskengine
