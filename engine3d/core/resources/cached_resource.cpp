// The release rule of the cached resources (cached_resource.h).
#include "engine3d/core/resources/cached_resource.h"

namespace teskengine {

int32_t CCachedResource::Release() {
  // The owner is read before the count drops: once it has dropped, another holder's release or
  // the cache may destroy the object.
  IResourceCacheOwner* owner = owner_.load();
  const std::string name = name_;
  const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete this;
  } else if (left == 1 && owner != nullptr) {
    owner->OnLastReference(name);
  }
  return left;
}

}  // namespace teskengine
