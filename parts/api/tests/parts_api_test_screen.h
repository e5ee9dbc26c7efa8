// The game screen size that part projections are built for, set for one test and put back after
// it. Parts made before it is set keep a projection of size 0 x 0, so it comes before the engine.
#pragma once

#include <cstdint>

#include "parts/core/projection.h"

namespace partsapitest {

class ScopedProjectionScreen {
 public:
  ScopedProjectionScreen(int32_t width, int32_t height) {
    partsengine::GetProjectionScreenSize(savedWidth_, savedHeight_);
    partsengine::SetProjectionScreenSize(width, height);
  }
  ~ScopedProjectionScreen() { partsengine::SetProjectionScreenSize(savedWidth_, savedHeight_); }
  ScopedProjectionScreen(const ScopedProjectionScreen&) = delete;
  ScopedProjectionScreen& operator=(const ScopedProjectionScreen&) = delete;

 private:
  int32_t savedWidth_ = 0;
  int32_t savedHeight_ = 0;
};

}  // namespace partsapitest
