// The picture verbs of playhost-3d (playhost_3d_pictures.cpp).
#pragma once

#include <string>
#include <vector>

namespace playhost3d {

// atlas WxH[a]...: each surface (colour only, or with alpha when "a" follows) added to an atlas
// list of 1024 x 1024: its placement or refusal; after Finish each surface's atlas and UV
// transform, and each atlas's extents.
int AtlasVerb(const std::vector<std::string>& args);
// texture FILE LEVEL: the picture loaded as a game texture at that reduction level: its size, the
// reduced size, the name CRC-32, the cache key and the warnings.
int TextureVerb(const std::vector<std::string>& args);

}  // namespace playhost3d
