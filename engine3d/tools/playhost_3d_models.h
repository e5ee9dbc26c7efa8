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

}  // namespace playhost3d
