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

}  // namespace playhost3d
