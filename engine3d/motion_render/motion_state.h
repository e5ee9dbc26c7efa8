// The motion state lives with the scene instances that keep it (engine3d/core/scene/).
#pragma once

#include "engine3d/core/scene/motion_state.h"
