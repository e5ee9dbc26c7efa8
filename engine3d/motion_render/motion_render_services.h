// This library's part of the 3D engine's start and end: the services the core makes skeletons
// and motions with, and the motion slot of the core's loader set (engine3d_seams.h).
#pragma once

#include "engine3d/core/engine3d_seams.h"

namespace teskengine {

// The library's services. Skeletons, motions and the view's renderer are made here. The motion
// object, billboards and line lists (motion_object.h, billboard.h) are made by their owners
// directly: they need what these creators are not given (the texture manager, the drawing
// switches), so the creators answer null, as do those of the floor maps and height detection,
// which are not built yet; the core takes null as a failure to make them.
IMotionRenderServices* GetMotionRenderServiceObject();

// Registers the services and the motion data loader, keeping the other loader slots. Called as
// the 3D engine starts, before its first resource is loaded.
void StartMotionRender();
// Withdraws what StartMotionRender registered, leaving whatever another library has put in its
// place and the other loader slots.
void EndMotionRender();

}  // namespace teskengine
