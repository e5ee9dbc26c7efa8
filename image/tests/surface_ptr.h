// A surface that releases itself when the test lets go of it.
#pragma once

#include <memory>

#include "image/canvas_maker.h"

namespace imagetest {

struct SurfaceRelease {
  void operator()(ISurface* s) const {
    if (s != nullptr) s->Release();
  }
};
using SurfacePtr = std::unique_ptr<ISurface, SurfaceRelease>;

}  // namespace imagetest
