// Camera, projection and view pyramid against hand-worked matrices.
#include "engine3d/core/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using math::Vector3;
using teskengine::CCamera;
using teskengine::CProjection;
using teskengine::CViewPyramid;

// Compares projection matrices, camera poses and view pyramids with numbers worked out by hand.
// SetParam fills a projection from the picture size, the clip distances and fov, where a positive
// fov is an angle in degrees and a negative one an orthographic scale. A pyramid is built from a
// camera and a projection that is already filled. It keeps six planes facing inwards, and a point
// counts as inside when none of them rejects it.
TEST(Projection, MatricesForParameterSets) {
  struct Case {
    int32_t width, height;
    float nearClip, farClip, fov;
    // Named by row and column of the matrix, so m32 is element 3 * 4 + 2 = 14. For 45 degrees m00
    // is 1 / tan(22.5) = 2.41421, and m11 is that times 800 / 600.
    float m00, m11, m22, m32, m23, m33;
  } cases[] = {
      // The model's defaults.
      {800, 600, 10, 70, 45, 2.41421356f, 3.21895141f, 70.0f / 60, -700.0f / 60, 1, 0},
      // Orthographic, scale 2.
      {800, 600, 10, 70, -2, 2, 800.0f * 2 / 600, 1.0f / 60, -10.0f / 60, 0, 1},
      // Near and far equal: no depth terms.
      {800, 600, 5, 5, 45, 2.41421356f, 3.21895141f, 0, 0, 1, 0},
      {800, 600, 5, 5, -2, 2, 800.0f * 2 / 600, 0, 0, 0, 1},
      // Orthographic with no height: m11 stays 0.
      {800, 0, 1, 2, -1, 1, 0, 1, -1, 0, 1},
      // Perspective with no height: m11 is 0 as well, not an infinity.
      {800, 0, 10, 70, 45, 2.41421356f, 0, 70.0f / 60, -700.0f / 60, 1, 0},
  };
  for (const Case& c : cases) {
    CProjection p;
    p.SetParam(c.width, c.height, c.nearClip, c.farClip, c.fov);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fov " << c.fov);
    for (int i = 0; i < 16; ++i) {
      // Elements without a case below must be 0, so a stray value anywhere in the matrix is caught
      // too.
      float expected = 0;
      switch (i) {
        case 0:
          expected = c.m00;
          break;
        case 5:
          expected = c.m11;
          break;
        case 10:
          expected = c.m22;
          break;
        case 14:
          expected = c.m32;
          break;
        case 11:
          expected = c.m23;
          break;
        case 15:
          expected = c.m33;
          break;
        default:
          break;
      }
      EXPECT_NEAR(p.matrix.m[i], expected, 1e-5f) << "element " << i;
    }
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    // The sign is kept, since it tells the two kinds of projection apart.
    EXPECT_EQ(p.fov, c.fov);
  }
}

TEST(Projection, HalfSizesOfTheNearAndFarPlanes) {
  CProjection p;
  p.SetParam(800, 600, 10, 70, 45);
  // Half of 45 degrees in radians, with pi as a float holds it: t is about 0.41421, which makes
  // the near half width about 4.1421.
  const double t = std::tan(22.5 * 3.14159274 / 180.0);
  EXPECT_NEAR(p.nearHalfWidth, 10 * t, 1e-5);
  EXPECT_NEAR(p.farHalfWidth, 70 * t, 1e-5);
  // Heights are the widths times height / width: 4.1421 * 600 / 800 is about 3.1066. A width of 0
  // would divide by zero, which the second half of this test covers.
  EXPECT_NEAR(p.nearHalfHeight, 600 * 10 * t / 800, 1e-5);
  EXPECT_NEAR(p.farHalfHeight, 600 * 70 * t / 800, 1e-5);
  // Orthographic: the tangent of the negative half angle; no width gives no heights.
  p.SetParam(0, 600, 10, 70, -2);
  // Half of -2 is -1 degree, so the half width comes out negative, about -0.17455.
  const double negative = std::tan(-1.0 * 3.14159274 / 180.0);
  EXPECT_NEAR(p.nearHalfWidth, 10 * negative, 1e-6);
  EXPECT_EQ(p.nearHalfHeight, 0.0f);
  EXPECT_EQ(p.farHalfHeight, 0.0f);
  // Copying takes the matrix and all nine values.
  CProjection copy;
  copy = p;
  EXPECT_EQ(copy.width, 0);
  EXPECT_EQ(copy.farClip, 70.0f);
  EXPECT_EQ(copy.nearHalfWidth, p.nearHalfWidth);
  EXPECT_EQ(copy.matrix.m[0], 2.0f);
}

TEST(Camera, ViewMatrixAndPose) {
  CCamera camera;
  camera.x = 1, camera.y = 2, camera.z = 3, camera.yaw = 90;
  math::Matrix view;
  camera.GetViewMatrix(&view);
  // Ten units along the view direction (-X after a yaw of 90) lands on the view's +Z axis.
  const Vector3 ahead{-9, 2, 3};
  Vector3 seen;
  // Relative to the camera the point is (-10, 0, 0); undoing the yaw turns that into (0, 0, 10).
  math::TransformVector3(&ahead, &seen, &view);
  EXPECT_NEAR(seen.x, 0, 1e-5f);
  EXPECT_NEAR(seen.y, 0, 1e-5f);
  EXPECT_NEAR(seen.z, 10, 1e-5f);

  teskengine::CSQT pose;
  camera.GetSQT(&pose);
  // A quaternion holds half the angle, and the sine and cosine of 45 degrees are both 0.70710678.
  EXPECT_NEAR(pose.rotation.y, 0.70710678f, 1e-5f);
  EXPECT_NEAR(pose.rotation.w, 0.70710678f, 1e-5f);
  EXPECT_EQ(pose.translation.z, 3.0f);
}

TEST(ViewPyramid, PointsInsideAndOutside) {
  CProjection projection;
  projection.SetParam(800, 600, 10, 70, 45);
  // With a near distance of 10 and a far one of 70, z = 5 and z = 80 fall outside. At z = 20 the
  // half width is 20 * 0.41421 = 8.28 and the half height 6.21, so (5, 5) is inside and x = 30 is
  // not. A pitch of 90 looks along +Y. Comparisons with NaN are false, so the check has to be
  // written so that NaN ends up outside.
  struct Case {
    float yaw, pitch;
    Vector3 point;
    bool inside;
  } cases[] = {
      {0, 0, {0, 0, 20}, true},
      {0, 0, {0, 0, 5}, false},
      {0, 0, {0, 0, 80}, false},
      {0, 0, {0, 0, -20}, false},
      {0, 0, {30, 0, 20}, false},
      {0, 0, {5, 5, 20}, true},
      {90, 0, {-20, 0, 0}, true},
      {90, 0, {20, 0, 0}, false},
      {0, 90, {0, 20, 0}, true},
      {0, 90, {0, -20, 0}, false},
      {0, 0, {0, std::nanf(""), 20}, false},
  };
  for (const Case& c : cases) {
    CCamera camera;
    camera.yaw = c.yaw;
    camera.pitch = c.pitch;
    const CViewPyramid pyramid(camera, projection);
    ASSERT_EQ(pyramid.planes.size(), 6u);
    EXPECT_EQ(pyramid.IsInside(c.point), c.inside)
        << "yaw " << c.yaw << " pitch " << c.pitch << " point " << c.point.x << "," << c.point.y
        << "," << c.point.z;
  }
}

TEST(ViewPyramid, PlanesOfAMovedCamera) {
  CProjection projection;
  projection.SetParam(800, 600, 10, 70, 45);
  CCamera camera;
  // The camera looks along +Z from z = -50, which puts the near plane at -50 + 10 = -40 and the
  // far plane at -50 + 70 = 20.
  camera.x = 100, camera.z = -50;
  const CViewPyramid pyramid(camera, projection);
  // Near plane: normal +Z through z = -40; far: -Z through z = 20.
  EXPECT_NEAR(pyramid.planes[4].c, 1, 1e-6f);
  // A point on a plane gives 0: 1 * -40 + 40 here, and -1 * 20 + 20 for the far plane.
  EXPECT_NEAR(pyramid.planes[4].d, 40, 1e-4f);
  EXPECT_NEAR(pyramid.planes[5].c, -1, 1e-6f);
  EXPECT_NEAR(pyramid.planes[5].d, 20, 1e-4f);
  // Left plane: (c, 0, 1) normalised with c = 1 / tan(22.5), through the camera.
  const float c = 2.41421356f, length = std::sqrt(c * c + 1);
  EXPECT_NEAR(pyramid.planes[0].a, c / length, 1e-5f);
  EXPECT_NEAR(pyramid.planes[0].c, 1 / length, 1e-5f);
  // The plane passes through the camera at (100, 0, -50), so d is minus the normal times that
  // position, about -73.25.
  EXPECT_NEAR(pyramid.planes[0].d, -(c * 100 - 50) / length, 1e-3f);
  EXPECT_TRUE(pyramid.IsInside({100, 0, -20}));
  // This point is 30 ahead of the camera but 100 to its left, where the half width is only about
  // 12.4.
  EXPECT_FALSE(pyramid.IsInside({0, 0, -20}));

  CViewPyramid empty = pyramid;
  empty.planes.clear();
  // With no planes nothing can reject a point, however far away it is.
  EXPECT_TRUE(empty.IsInside({1e9f, 0, 0}));
}

}  // namespace
