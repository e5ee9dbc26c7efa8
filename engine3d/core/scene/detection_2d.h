// The walkable ground of one scene: one detect-polygon list per instance whose model has collision
// meshes, joined into one map that answers the script's move, height, path and segment queries.
// Lists are added on the worker thread (an instance finishing its load) and on the main thread
// (an instance moving) while the script queries on the main thread. Two locks keep the sides
// apart and are never held together: Rebuild builds the new map under the list lock, leaves it,
// and only then swaps the map in under the map lock, so a query waits at most for the swap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "foundation/math_kit.h"
#include "foundation/thread.h"

namespace teskengine {

class CCamera;
class CSceneInstance;

class C2DDetection {
 public:
  C2DDetection() = default;
  virtual ~C2DDetection();
  C2DDetection(const C2DDetection&) = delete;
  C2DDetection& operator=(const C2DDetection&) = delete;

  // True and nothing changes for an instance without polygon data. Otherwise the instance's list
  // (its model at its current position) replaces any earlier one, then Rebuild. False when the
  // list cannot be made.
  bool Add(CSceneInstance* instance);
  // Drops the instance's list; the map keeps answering with it until Rebuild runs (the instance
  // queues it as a worker job).
  void Remove(CSceneInstance* instance);
  // A new map from all lists, swapped in for the old one. With no lists (or no maker) the map is
  // dropped.
  void Rebuild();
  void Clear();

  // Without a map `out` is `from`.
  void Move(const math::Vector3& from, const math::Vector3& to, math::Vector3& out, float radius);
  // Both hand their arguments on to the combined map unchanged; false without one.
  bool FindPath(const math::Vector3& start, const math::Vector3& goal, const CCamera& camera,
                const CProjection& projection);
  bool IntersectRay(const math::Vector3& from, const math::Vector3& to,
                    const math::Matrix& depthMatrix, math::Vector3& hit);
  void GetPointList(std::vector<math::Vector3>& out);
  void GetLineList(std::vector<math::Vector3>& out);
  bool GetDebugLines(std::vector<CLine>& out);
  // 0 without a map.
  float GetHeight(float x, float z);

  // The number of instances with a list (for tests and the debugger's view).
  size_t GetListCount();
  bool HasMap();

 private:
  // Critical sections (re-entrant). Add leaves the list lock before it runs Rebuild, so that
  // Rebuild's map lock is never taken while the list lock is held.
  thread::CCriticalSection listLock_;
  thread::CCriticalSection mapLock_;
  std::map<const CSceneInstance*, std::unique_ptr<IDetectPolygonList>> lists_;
  std::unique_ptr<IDetectPolygonMap> map_;
};

}  // namespace teskengine
