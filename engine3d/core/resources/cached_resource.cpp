// The release rule of the cached resources (cached_resource.h).
#include "engine3d/core/resources/cached_resource.h"

#include <optional>

namespace teskengine {

int32_t CCachedResource::Release() {
  // The owner and, when this release leaves one reference, the name are read before the count
  // drops: once it has dropped, another holder's release or the cache may destroy the object.
  // Only that release needs the name, so the count is dropped by compare-exchange, the name
  // copied first whenever the count seen is two (and the copy kept should another thread change
  // the count in between and the exchange be tried again).
  std::optional<std::string> name;
  IResourceCacheOwner* owner = nullptr;
  int32_t count = count_.load(std::memory_order_relaxed);
  do {
    owner = owner_.load();
    if (count == 2 && owner != nullptr && !name) name.emplace(name_);
  } while (!count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed));
  const int32_t left = count - 1;
  if (left == 0) {
    delete this;
  } else if (left == 1 && owner != nullptr) {
    owner->OnLastReference(*name);
  }
  return left;
}

}  // namespace teskengine
