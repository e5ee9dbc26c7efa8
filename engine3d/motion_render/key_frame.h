// The key-frame tracks live with the 3D core (its meshes evaluate material keys).
#pragma once

#include "engine3d/core/scene/key_frame.h"
