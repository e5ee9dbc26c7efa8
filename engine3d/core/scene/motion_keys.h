// The material animation of one motion as the instance views read it: the object-level key
// tracks (multiply colour, add colour, multiply alpha) and the per-mesh tracks by mesh name. The
// pointers belong to the motion's data; any may be null.
#pragma once

#include "engine3d/core/scene/key_frame.h"
#include "engine3d/core/scene/mesh_list.h"

namespace teskengine {

struct MotionMaterialKeys {
  const KeyTrack<CFrameMulColor>* objectMulColor = nullptr;
  const KeyTrack<CFrameAddColor>* objectAddColor = nullptr;
  const KeyTrack<CFrameMulAlpha>* objectMulAlpha = nullptr;
  MaterialKeyLists meshes;
};

}  // namespace teskengine
