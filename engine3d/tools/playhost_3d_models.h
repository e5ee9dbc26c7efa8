// The model verbs of playhost-3d (playhost_3d_models.cpp).
#pragma once

#include <string>
#include <vector>

namespace playhost3d {

// pol FILE: a POL model (with FILE's ".opr" beside it when there is one) built as the engine
// builds it, its textures looked for from FILE's folder: the POL's object and material counts,
// the model's vertex, normal, face and bone counts, its root bone, each mesh's material, name
// flags and bone part, the info text, and the error-log texts; exit 1 when it is refused.
int PolVerb(const std::vector<std::string>& args);
// pack FILE [--skinned]: the model built as pol does, then its face packs and vertex upload list
// as the static object (or, with --skinned, the skinned object) writes them: the layout, vertex
// count and index width, then per mesh part its index range, matrix index list, indices and its
// vertices' 88 bytes in hex.
int PackVerb(const std::vector<std::string>& args);
// floor FILE X Y Z QUERY...: the model built as pol does, its "collision" meshes made the walkable
// floor at the instance position (X, Y, Z) and its height meshes the model's height grid. Prints
// the triangle count, bounds and the debug-line count by colour, then one line per query:
//   height X Z            the floor height and the triangle under the point
//   ground X Z            the model's height grid at the point moved into the model's space
//   move X1 Z1 X2 Z2 R    the owner's move: clipped by the walls, pushed out, put on the floor
//   push X Z R            the push-out alone
//   pick X1 Y1 Z1 X2 Y2 Z2  the segment's hit nearest its start on the floor and on the model
//   path X1 Z1 X2 Z2      the search over every triangle: found, the route and the smoothed route
int FloorVerb(const std::vector<std::string>& args);

}  // namespace playhost3d
