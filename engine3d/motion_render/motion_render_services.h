// This library's part of the 3D engine's start and end: the services the core makes skeletons
// and motions with, and the motion slot of the core's loader set (engine3d_seams.h).
#pragma once

#include "engine3d/core/engine3d_seams.h"

namespace teskengine {

// The library's services: skeletons, motions, the view's renderer, the motion object, billboards,
// line lists and shadow spheres (motion_object.h, billboard.h) are made here. The floor maps and
// the height detection are not built yet: their creators answer null, which the core takes as a
// failure to make them.
IMotionRenderServices* GetMotionRenderServiceObject();

// Registers the services and the motion data loader, keeping the other loader slots. Called as
// the 3D engine starts, before its first resource is loaded.
void StartMotionRender();
// Withdraws what StartMotionRender registered, leaving whatever another library has put in its
// place and the other loader slots.
void EndMotionRender();

}  // namespace teskengine
