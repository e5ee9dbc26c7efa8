// This library's part of the 3D engine's start and end: the services the core makes skeletons
// and motions with, and the motion slot of the core's loader set (engine3d_seams.h).
#pragma once

#include "engine3d/core/engine3d_seams.h"

namespace teskengine {

// The library's services. Skeletons, motions and the view's renderer are made here; the motion
// object, billboards, line lists, floor maps and height detection are not built yet: their
// creators answer null, which the core takes as a failure to make them.
IMotionRenderServices* GetMotionRenderServiceObject();

// Registers the services and the motion data loader, keeping the other loader slots. Called as
// the 3D engine starts, before its first resource is loaded.
void StartMotionRender();
// Withdraws what StartMotionRender registered, leaving whatever another library has put in its
// place and the other loader slots.
void EndMotionRender();

}  // namespace teskengine
