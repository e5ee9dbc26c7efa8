// The shader archives the program carries: our GLSL packed by playhost-slk at build time (see
// render/README.md), in place of the resources of type "SLK".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace graphengined3d11 {

inline constexpr int32_t kSpriteShaderResource = 131;
inline constexpr int32_t kTransformedSpriteShaderResource = 132;

// A copy of the archive with the resource number; false for an unknown number.
bool LoadBuiltinShaderArchive(int32_t resource, std::vector<uint8_t>& out);
// The archive with the resource number where the program holds it; false for an unknown number.
bool FindBuiltinShaderArchive(int32_t resource, const uint8_t*& data, size_t& size);

}  // namespace graphengined3d11
