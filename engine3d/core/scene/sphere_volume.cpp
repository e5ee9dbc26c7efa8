// Bounding spheres of shadow casters (sphere_volume.h).
#include "engine3d/core/scene/sphere_volume.h"

#include <algorithm>
#include <cmath>

namespace teskengine {

// Fits one sphere around a list of spheres in two passes, first the centre from the box of the
// member centres, then the radius, which needs that centre finished.
CSphereVolume CSphereVolumeList::GetBoundingSphere() const {
  constexpr float kLargest = 3.4028235e38f;
  CSphereVolume out;
  if (volumes.empty()) return out;
  // Starts inside out so that the first member sets both ends, even when its coordinates are
  // negative.
  float lo[3] = {kLargest, kLargest, kLargest}, hi[3] = {-kLargest, -kLargest, -kLargest};
  for (const CSphereVolume& v : volumes) {
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  out.x = (lo[0] + hi[0]) * 0.5f;
  out.y = (lo[1] + hi[1]) * 0.5f;
  out.z = (lo[2] + hi[2]) * 0.5f;
  for (const CSphereVolume& v : volumes) {
    const float dx = out.x - v.x, dy = out.y - v.y, dz = out.z - v.z;
    // Covers each member but need not be the tightest fit: radius 1 at x = 0 and radius 3 at x =
    // 10 give centre 5 and radius max(6, 8) = 8.
    out.radius = std::max(out.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + v.radius);
  }
  return out;
}

}  // namespace teskengine
