// A surface that releases itself when the test lets go of it.
#pragma once

#include "foundation/ref.h"
#include "image/canvas_maker.h"

namespace imagetest {

using SurfacePtr = common::Ref<ISurface>;

}  // namespace imagetest
