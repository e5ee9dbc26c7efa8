// Camera arithmetic of the TeskEngine camera functions, open to tests.
#pragma once

#include "foundation/math_kit.h"

namespace teskapi {

// Brings an angle in degrees into [0, 360) by a remainder, so that any finite value ends; false
// for an infinity or a NaN.
bool ReduceAngle(float degrees, float& out);
// Row `axis` (0, 1, 2) of RotX(-pitch) x RotY(-yaw): the camera's X, Y and Z axes in the world.
math::Vector3 CameraAxis(float yaw, float pitch, int axis);

}  // namespace teskapi
