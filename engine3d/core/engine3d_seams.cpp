// The registry of the faces in engine3d_seams.h.
#include "engine3d/core/engine3d_seams.h"

namespace teskengine {
namespace {

ResourceLoaderSet& Loaders() {
  static ResourceLoaderSet loaders;
  return loaders;
}

}  // namespace

void RegisterResourceLoaders(const ResourceLoaderSet& loaders) {
  Loaders() = loaders;
}

const ResourceLoaderSet& GetResourceLoaders() {
  return Loaders();
}

}  // namespace teskengine
