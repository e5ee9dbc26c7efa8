// The render verb of playhost-3d (playhost_3d_render.cpp).
#pragma once

#include <string>
#include <vector>

namespace playhost3d {

// render SOURCE WIDTHxHEIGHT OUT.png [--camera X,Y,Z] [--folder DIR]: the frame one engine draws,
// headless, over a black back buffer of the viewport's size, written as an RGB PNG.
//   SOURCE FOLDER/NAME/NAME.pol  a model: one static instance of it at the origin, seen from
//                                 the camera (default 0,0,-2) along +Z, 90 degrees across, near
//                                 0.5, far 100, draw mode 2; its resources under FOLDER
//   SOURCE any other file         a saved engine image, loaded as a save is (viewport and camera
//                                 its own, the viewport size given replacing its size); its
//                                 resources under --folder DIR (default: the image's folder)
// Loading runs until nothing loads any more. The error-log texts go to standard error. Exit 1
// when the source is refused or the frame cannot be drawn or written.
int RenderVerb(const std::vector<std::string>& args);

}  // namespace playhost3d
