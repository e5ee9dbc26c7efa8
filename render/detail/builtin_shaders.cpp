// The embedded archives (generated sources, see render/CMakeLists.txt).
#include "render/detail/builtin_shaders.h"

#include <cstddef>

#include "foundation/system_helpers.h"

// Maps a resource number to one of two shader archives linked into the program as byte arrays,
// either as a direct pointer and size or, by way of that same lookup, as bytes loaded into the
// caller's vector.
extern const unsigned char kSpriteShaderArchive[];
extern const std::size_t kSpriteShaderArchiveSize;
extern const unsigned char kTransformedSpriteShaderArchive[];
extern const std::size_t kTransformedSpriteShaderArchiveSize;

namespace graphengined3d11 {

bool FindBuiltinShaderArchive(int32_t resource, const uint8_t*& data, size_t& size) {
  if (resource == kSpriteShaderResource) {
    data = kSpriteShaderArchive;
    size = kSpriteShaderArchiveSize;
    return true;
  }
  if (resource == kTransformedSpriteShaderResource) {
    data = kTransformedSpriteShaderArchive;
    size = kTransformedSpriteShaderArchiveSize;
    return true;
  }
  // Here data and size keep whatever the caller had in them, so they mean something only after a
  // true result.
  return false;
}

bool LoadBuiltinShaderArchive(int32_t resource, std::vector<uint8_t>& out) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!FindBuiltinShaderArchive(resource, data, size)) return false;
  return win32only::LoadResourceData(data, uint32_t(size), out);
}

}  // namespace graphengined3d11
