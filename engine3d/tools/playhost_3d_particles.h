// The particle verb of playhost-3d (playhost_3d_particles.cpp).
#pragma once

#include <string>
#include <vector>

namespace playhost3d {

// particles FILE SEED FRAME...: the effect (DIR/NAME/NAME.3de, its sound NAME.wav beside it when
// there is one) built into a particle view with every emitter's seed replaced by SEED ("-" keeps
// the file's), then played at each frame in turn with the motion running: "frame F", one line per
// particle ("particle INDEX EMITTER alive X Y Z WIDTH HEIGHT ANGLEX ANGLEY ANGLEZ R G B A ALPHA",
// or "particle INDEX EMITTER dead X Y Z"), and "sound OFFSETMS" when the frame starts the sound.
// Exit 1 when the effect does not load or build.
int ParticlesVerb(const std::vector<std::string>& args);

}  // namespace playhost3d
