// A rotation and a translation: a bone's transform, and the scene camera's pose.
#pragma once

#include "foundation/math_kit.h"

namespace teskengine {

class CSQT {
 public:
  virtual ~CSQT() = default;

  math::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  math::Vector3 translation{0.0f, 0.0f, 0.0f};
};

}  // namespace teskengine
