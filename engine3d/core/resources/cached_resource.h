// The shared resources the resource manager caches by name (polygon data, motion data, picture
// surfaces) and their caches.
//
// A cached resource knows its name and its owning cache. Its count starts at 1; when a release
// leaves exactly one reference and the resource still has an owner, the owner is told that only
// it holds the resource (OnLastReference), and the cache drops such idle entries once per frame
// (ReleaseIdle). The owner is told after the count has dropped and outside any lock of the
// resource, so that a release never waits for the cache lock while the cache, under its lock,
// releases an idle resource.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "foundation/thread.h"

namespace teskengine {

class IResourceCacheOwner {
 public:
  virtual void OnLastReference(const std::string& name) = 0;

 protected:
  ~IResourceCacheOwner() = default;
};

class CCachedResource {
 public:
  CCachedResource(std::string name, IResourceCacheOwner* owner)
      : name_(std::move(name)), owner_(owner) {}
  CCachedResource(const CCachedResource&) = delete;
  CCachedResource& operator=(const CCachedResource&) = delete;

  int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release();
  int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

  const std::string& GetName() const { return name_; }
  void SetOwnerCache(IResourceCacheOwner* owner) { owner_.store(owner); }
  IResourceCacheOwner* GetOwnerCache() const { return owner_.load(); }

 protected:
  virtual ~CCachedResource() = default;

  thread::CCriticalSection lock_;  // the resource's own data

 private:
  std::atomic<int32_t> count_{1};
  std::string name_;
  std::atomic<IResourceCacheOwner*> owner_;
};

// A name-keyed cache of one kind of resource; names compared exactly (case matters).
template <class T>
class CResourceCacheManager final : public IResourceCacheOwner {
 public:
  CResourceCacheManager() = default;
  ~CResourceCacheManager() { Clear(); }
  CResourceCacheManager(const CResourceCacheManager&) = delete;
  CResourceCacheManager& operator=(const CResourceCacheManager&) = delete;

  // The cached resource with a reference for the caller, or null.
  T* Find(const std::string& name) {
    thread::CCriticalLock lock(lock_);
    const auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    it->second->AddRef();
    return it->second;
  }
  // Stores the resource with a reference of the cache's own; false (nothing stored) when the
  // name is there already.
  bool Insert(const std::string& name, T* resource) {
    thread::CCriticalLock lock(lock_);
    if (!entries_.try_emplace(name, resource).second) return false;
    resource->AddRef();
    return true;
  }
  // Every resource loses its owner and the cache's reference; holders keep theirs.
  void Clear() {
    thread::CCriticalLock lock(lock_);
    for (auto& [name, resource] : entries_) {
      resource->SetOwnerCache(nullptr);
      resource->Release();
    }
    entries_.clear();
    idle_.clear();
  }
  // Destroys each idle resource that nothing but the cache still holds.
  void ReleaseIdle() {
    thread::CCriticalLock lock(lock_);
    std::set<std::string> idle;
    idle.swap(idle_);
    for (const std::string& name : idle) {
      const auto it = entries_.find(name);
      if (it == entries_.end() || it->second->RefCount() != 1) continue;
      it->second->SetOwnerCache(nullptr);
      it->second->Release();
      entries_.erase(it);
    }
  }
  void OnLastReference(const std::string& name) override {
    thread::CCriticalLock lock(lock_);
    idle_.insert(name);
  }

  size_t GetCount() {
    thread::CCriticalLock lock(lock_);
    return entries_.size();
  }

 private:
  thread::CCriticalSection lock_;
  std::map<std::string, T*> entries_;
  std::set<std::string> idle_;
};

}  // namespace teskengine
