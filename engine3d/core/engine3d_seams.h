// What the 3D core needs of the libraries built after it, declared here as small faces:
// engine3d_motion_render (motion data) and engine3d_particles (particle effects) implement them
// and register themselves when the 3D engine starts; the polygon data of the core's model
// folder registers the same way. Tests register fakes. Without a registered loader the resource
// manager loads nothing of that kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/interface.h"

class IMemory;

namespace teskengine {

class CCachedResource;
class CResourceManager;
class IResourceCacheOwner;

// One file image handed to a loader: the bytes and their length (null and 0 when empty).
struct FileBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// A particle effect made from its ".3de" text; it keeps the sound it is given (its own
// reference).
class IParticleEffect : public IInterface {
 public:
  virtual void SetSound(IMemory* sound) = 0;
};

class IResourceLoaders {
 public:
  // Polygon data of model `name` from its ".pol" and ".opr" images (the ".opr" may be empty),
  // owned by `cache`; `merge` asks the data to merge its meshes. A loaded resource with one
  // reference, or null.
  virtual CCachedResource* LoadPolyData(const std::string& name, IResourceCacheOwner* cache,
                                        FileBytes pol, FileBytes opr,
                                        const std::string& polFileName, bool merge) = 0;
  // Motion data under `key` (model + "/" + motion) from its ".mot" and ".mpr" images.
  virtual CCachedResource* LoadMotionData(const std::string& key, IResourceCacheOwner* cache,
                                          FileBytes mot, FileBytes mpr) = 0;
  // A particle effect named `name` read from `path`, its pictures through `manager`.
  virtual IParticleEffect* LoadParticleEffect(const std::string& name, const std::string& path,
                                              FileBytes text, CResourceManager* manager) = 0;

 protected:
  ~IResourceLoaders() = default;
};

// The loaders of each kind; any may be null. Registered before the first engine starts.
struct ResourceLoaderSet {
  IResourceLoaders* poly = nullptr;
  IResourceLoaders* motion = nullptr;
  IResourceLoaders* particles = nullptr;
};

void RegisterResourceLoaders(const ResourceLoaderSet& loaders);
const ResourceLoaderSet& GetResourceLoaders();

}  // namespace teskengine
