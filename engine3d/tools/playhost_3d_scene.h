// The scene verbs of playhost-3d (playhost_3d_scene.cpp).
#pragma once

#include <string>
#include <vector>

namespace playhost3d {

// instance FILE [--list]: a saved instance record (or, with --list, an instance list block) read
// as a save is read, without loading anything: every field, one per line ("slot N" or
// "slot N empty" before each record of a block), then "useworker" of the block; exit 1 with
// "refused" when the bytes do not read whole or bytes are left over.
int InstanceVerb(const std::vector<std::string>& args);

}  // namespace playhost3d
