// Bounding spheres of shadow casters: the animated objects' shadow spheres, collected by the
// instance views every frame and fitted by the shadow maps.
#pragma once

#include <vector>

namespace teskengine {

struct CSphereVolume {
  float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
};

// The casters' bounding volumes, in the order they were added.
class CSphereVolumeList {
 public:
  virtual ~CSphereVolumeList() = default;
  // Centre the middle of the box of the member centres; radius the largest distance to a
  // member's centre plus its radius. (0, 0, 0) and 0 for an empty list.
  CSphereVolume GetBoundingSphere() const;
  std::vector<CSphereVolume> volumes;
};

}  // namespace teskengine
