// The 3D engine's viewing conventions: a camera (position, yaw about Y, pitch about X, degrees),
// a projection (left-handed, depth 0..1, horizontal field of view; a field of view of 0 or less
// is orthographic with its negation as the scale) and the view pyramid of the two as six inward
// planes (left, right, top, bottom, near, far). Row vectors, translation in the fourth row.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/sqt.h"
#include "foundation/math_kit.h"

namespace teskengine {

class CCamera {
 public:
  virtual ~CCamera() = default;

  // Translation(-position) x RotationY(yaw) x RotationX(pitch).
  math::Matrix* GetViewMatrix(math::Matrix* out) const;
  // The camera as a bone transform: the rotation of RotationY(yaw) x RotationX(pitch), the
  // position as translation.
  CSQT* GetSQT(CSQT* out) const;

  float x = 0.0f, y = 0.0f, z = 0.0f;
  float yaw = 0.0f;    // degrees
  float pitch = 0.0f;  // degrees
};

class CProjection {
 public:
  CProjection();
  CProjection(const CProjection& other) = default;
  CProjection& operator=(const CProjection& other) = default;
  virtual ~CProjection() = default;

  // Rebuilds the matrix (in double precision, stored as floats) and the half sizes of the near
  // and far planes.
  void SetParam(int32_t width, int32_t height, float nearClip, float farClip, float fov);

  math::Matrix matrix;
  int32_t width = 0, height = 0;
  float nearClip = 0.0f, farClip = 0.0f;
  float fov = 0.0f;  // degrees, horizontal
  float nearHalfWidth = 0.0f, nearHalfHeight = 0.0f;
  float farHalfWidth = 0.0f, farHalfHeight = 0.0f;
};

struct Plane {
  float a, b, c, d;
};

class CViewPyramid {
 public:
  CViewPyramid(const CCamera& camera, const CProjection& projection);
  virtual ~CViewPyramid() = default;

  // On the inner side of every plane (a.x + b.y + c.z + d >= 0); a comparison that fails on a
  // NaN counts as outside. True for an empty plane list.
  bool IsInside(const math::Vector3& point) const;

  std::vector<Plane> planes;  // left, right, top, bottom, near, far
};

}  // namespace teskengine
