// Surface textures: the GPU texture of one CPU surface (the surface of a game texture), shared by
// every material that draws that surface. The manager makes the GPU textures when the view builds
// its frame, all at once or one per call, so that uploads spread over frames; it answers whether
// all are made.
//
// The manager's map is keyed by surface, in the order surfaces first came to it (an id per entry),
// so the order of creation does not hang on where surfaces happen to lie in memory.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "foundation/ref.h"
#include "foundation/thread.h"

class IGraphEngine;
class ISurface;
class ITexture;

namespace teskengine {

class CSurfaceTexture : public common::RefCounted<> {
 public:
  CSurfaceTexture();
  ~CSurfaceTexture() override;

  // Null until the manager made it.
  ITexture* GetTexture() const { return texture_.get(); }
  void SetTexture(common::Ref<ITexture> texture);
  // A GPU texture that reports itself created.
  bool IsReady() const;
  // A number of its own, from 1 on in creation order (the batching key of what draws it).
  uint32_t GetId() const { return id_; }

 private:
  common::Ref<ITexture> texture_;
  uint32_t id_;
};

// One per render material; entries may be empty.
class CSurfaceTextureList {
 public:
  CSurfaceTextureList() = default;
  virtual ~CSurfaceTextureList() = default;

  void Resize(size_t n);
  // Holds a reference of its own; an index past the end does nothing.
  void Set(size_t i, CSurfaceTexture* texture);
  CSurfaceTexture* Get(size_t i) const { return i < entries_.size() ? entries_[i].get() : nullptr; }
  size_t GetCount() const { return entries_.size(); }
  // Every non-empty entry ready.
  bool AreAllReady() const;

 private:
  std::vector<common::Ref<CSurfaceTexture>> entries_;
};

// One per engine view.
class CSurfaceTextureManager {
 public:
  CSurfaceTextureManager() = default;
  virtual ~CSurfaceTextureManager() { Clear(); }
  CSurfaceTextureManager(const CSurfaceTextureManager&) = delete;
  CSurfaceTextureManager& operator=(const CSurfaceTextureManager&) = delete;

  // The surface's texture with a reference for the caller; a new one (no GPU texture yet) when the
  // surface is new, the map then holding a reference to the surface. Null for a null surface.
  CSurfaceTexture* Get(ISurface* surface);
  // Makes the missing GPU textures in map order; with oneOnly, true after the first one made.
  // False when the renderer gives no texture or one cannot be built.
  bool CreateTextures(IGraphEngine* renderer, bool oneOnly);
  bool AreAllReady();
  // Drops the entries whose surface texture only the map holds.
  void ReleaseIdle();
  void Clear();
  size_t GetCount();

 private:
  struct Entry {
    common::Ref<ISurface> surface;
    common::Ref<CSurfaceTexture> texture;
  };

  thread::CCriticalSection lock_;
  uint64_t nextId_ = 0;
  std::unordered_map<ISurface*, uint64_t> ids_;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace teskengine
