// The shader archives the program carries: our GLSL packed by playhost-slk at build time (see
// render/README.md), in place of the resources of type "SLK".
#pragma once

#include <cstdint>
#include <vector>

namespace graphengined3d11 {

inline constexpr int32_t kSpriteShaderResource = 131;
inline constexpr int32_t kTransformedSpriteShaderResource = 132;

// A copy of the archive with the resource number; false for an unknown number.
bool LoadBuiltinShaderArchive(int32_t resource, std::vector<uint8_t>& out);

}  // namespace graphengined3d11
