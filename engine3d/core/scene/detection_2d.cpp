// The 2D detection set of a scene (detection_2d.h).
#include "engine3d/core/scene/detection_2d.h"

#include "engine3d/core/scene/scene_instance.h"

namespace teskengine {

// Keeps one polygon list per scene instance, combines them into a single map and answers movement,
// path, ray and height queries from that map. Add stores a list and calls Rebuild, which makes a
// new map from all lists and swaps it in; Remove only drops the list, so the map changes at the
// next Rebuild. listLock_ guards the lists and mapLock_ the map, and no method here holds both at
// once.
C2DDetection::~C2DDetection() {
  Clear();
}

bool C2DDetection::Add(CSceneInstance* instance) {
  // An instance without polygon data has nothing to add and counts as success.
  if (instance == nullptr || instance->GetPolyData() == nullptr) return true;
  IMotionRenderServices* services = GetMotionRenderServices();
  std::unique_ptr<IDetectPolygonList> list(services ? services->CreateDetectPolygonList()
                                                    : nullptr);
  const S3D at = instance->GetPos();  // under the instance's position lock
  if (list == nullptr || !list->Create(instance->GetPolyData(), {at.x, at.y, at.z})) return false;
  {
    thread::CCriticalLock lock(listLock_);
    // Adding an instance again replaces its list, which is how a newer position gets in.
    lists_[instance] = std::move(list);
  }
  Rebuild();
  return true;
}

void C2DDetection::Remove(CSceneInstance* instance) {
  thread::CCriticalLock lock(listLock_);
  lists_.erase(instance);
}

void C2DDetection::Rebuild() {
  // Stays null when there are no lists, no services or the build fails. The swap installs that
  // null too, so queries then take their no-map branch.
  std::unique_ptr<IDetectPolygonMap> next;
  {
    thread::CCriticalLock lock(listLock_);
    IMotionRenderServices* services = GetMotionRenderServices();
    if (!lists_.empty() && services != nullptr) {
      next.reset(services->CreateDetectPolygonMap());
      std::vector<const IDetectPolygonList*> all;
      all.reserve(lists_.size());
      for (const auto& entry : lists_) all.push_back(entry.second.get());
      if (next != nullptr && !next->Create(all)) next.reset();
    }
  }
  // Declared outside the lock's scope, so the old map is destroyed after mapLock_ is released and
  // queries wait only for the swap.
  std::unique_ptr<IDetectPolygonMap> old;
  {
    thread::CCriticalLock lock(mapLock_);
    old = std::move(map_);
    map_ = std::move(next);
  }
}

void C2DDetection::Clear() {
  std::unique_ptr<IDetectPolygonMap> old;
  {
    thread::CCriticalLock lock(mapLock_);
    old = std::move(map_);
  }
  thread::CCriticalLock lock(listLock_);
  lists_.clear();
}

void C2DDetection::Move(const math::Vector3& from, const math::Vector3& to, math::Vector3& out,
                        float radius) {
  thread::CCriticalLock lock(mapLock_);
  if (map_ == nullptr) {
    // Without a map the move does not happen: the result is the start point, not the target.
    out = from;
    return;
  }
  out = to;
  // Each step works on the point the one before left in out, so the height comes last, read at the
  // final x and z.
  map_->ClipMoveByWalls(from, to, out, radius);
  map_->PushOutFromWalls(out, radius);
  out.y = map_->GetHeight(out.x, out.z);
}

bool C2DDetection::FindPath(const math::Vector3& start, const math::Vector3& goal,
                            const CCamera& camera, const CProjection& projection) {
  thread::CCriticalLock lock(mapLock_);
  return map_ != nullptr && map_->FindPath(start, goal, camera, projection);
}

bool C2DDetection::IntersectRay(const math::Vector3& from, const math::Vector3& to,
                                const math::Matrix& depthMatrix, math::Vector3& hit) {
  thread::CCriticalLock lock(mapLock_);
  return map_ != nullptr && map_->IntersectSegment(from, to, depthMatrix, hit);
}

void C2DDetection::GetPointList(std::vector<math::Vector3>& out) {
  // Filled under the lock and moved to out after it; without a map, out ends up empty.
  std::vector<math::Vector3> copy;
  {
    thread::CCriticalLock lock(mapLock_);
    if (map_ != nullptr) copy = map_->GetRoute();
  }
  out = std::move(copy);
}

void C2DDetection::GetLineList(std::vector<math::Vector3>& out) {
  std::vector<math::Vector3> copy;
  {
    thread::CCriticalLock lock(mapLock_);
    if (map_ != nullptr) copy = map_->GetSmoothedRoute();
  }
  out = std::move(copy);
}

bool C2DDetection::GetDebugLines(std::vector<CLine>& out) {
  thread::CCriticalLock lock(mapLock_);
  // No map counts as success and leaves out untouched.
  return map_ == nullptr || map_->GetDebugLines(out);
}

float C2DDetection::GetHeight(float x, float z) {
  thread::CCriticalLock lock(mapLock_);
  // A height of 0 can also mean that there is no map; HasMap tells the two apart.
  return map_ == nullptr ? 0.0f : map_->GetHeight(x, z);
}

size_t C2DDetection::GetListCount() {
  thread::CCriticalLock lock(listLock_);
  return lists_.size();
}

bool C2DDetection::HasMap() {
  thread::CCriticalLock lock(mapLock_);
  return map_ != nullptr;
}

}  // namespace teskengine
