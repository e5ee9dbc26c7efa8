// The renderer's list of every resource of one kind it handed out. The list holds one reference
// to each; a resource whose count falls back to 1 (only the list holds it) becomes a release
// candidate and is destroyed at the next garbage collection, never in the middle of a frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "foundation/ref.h"

namespace graphengine {

template <class Impl>
class CGraphicsObjectManager {
 public:
  CGraphicsObjectManager() = default;
  CGraphicsObjectManager(const CGraphicsObjectManager&) = delete;
  CGraphicsObjectManager& operator=(const CGraphicsObjectManager&) = delete;
  virtual ~CGraphicsObjectManager() { Clear(); }

  // Takes over the object's first reference.
  void Add(Impl* object) { objects_.push_back(common::Ref<Impl>::Adopt(object)); }
  void AddCandidate(Impl* object) { candidates_.insert(object); }

  // Destroys the candidates that nobody but this list holds any more.
  void CollectGarbage() {
    if (candidates_.empty()) return;
    for (Impl* candidate : candidates_) {
      if (candidate->RefCount() != 1) continue;
      auto it = Find(candidate);
      if (it != objects_.end()) objects_.erase(it);
    }
    candidates_.clear();
  }

  // Lets go of every object. Objects still held elsewhere are cut loose from the renderer first,
  // so that their later Release touches nothing of it.
  void Clear() {
    std::vector<common::Ref<Impl>> objects;
    objects.swap(objects_);
    candidates_.clear();
    for (common::Ref<Impl>& object : objects) {
      object->DetachFromEngine();
      object.reset();
    }
  }

  const std::vector<common::Ref<Impl>>& Objects() const { return objects_; }
  bool IsListed(const Impl* object) const { return Find(object) != objects_.end(); }

 private:
  auto Find(const Impl* object) const {
    return std::find_if(objects_.begin(), objects_.end(),
                        [object](const common::Ref<Impl>& held) { return held.get() == object; });
  }

  std::vector<common::Ref<Impl>> objects_;
  std::set<Impl*> candidates_;
};

}  // namespace graphengine
