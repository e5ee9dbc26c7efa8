// The embedded archives (generated sources, see render/CMakeLists.txt).
#include "render/detail/builtin_shaders.h"

#include <cstddef>

#include "foundation/system_helpers.h"

extern const unsigned char kSpriteShaderArchive[];
extern const std::size_t kSpriteShaderArchiveSize;
extern const unsigned char kTransformedSpriteShaderArchive[];
extern const std::size_t kTransformedSpriteShaderArchiveSize;

namespace graphengined3d11 {

bool LoadBuiltinShaderArchive(int32_t resource, std::vector<uint8_t>& out) {
  if (resource == kSpriteShaderResource) {
    return win32only::LoadResourceData(kSpriteShaderArchive, uint32_t(kSpriteShaderArchiveSize),
                                       out);
  }
  if (resource == kTransformedSpriteShaderResource) {
    return win32only::LoadResourceData(kTransformedSpriteShaderArchive,
                                       uint32_t(kTransformedSpriteShaderArchiveSize), out);
  }
  return false;
}

}  // namespace graphengined3d11
