// Surface textures and their manager (surface_texture.h).
#include "engine3d/core/resources/surface_texture.h"

#include <atomic>

#include "foundation/surface.h"
#include "render/graph_engine.h"

namespace teskengine {

namespace {
// Gives each CPU surface one shared texture holder and fills the holders with GPU textures later,
// on request. Get hands out a holder at once, still empty when the surface is new; CreateTextures
// then walks the map and fills those that are not ready. The manager's maps are guarded by its
// lock_, while a holder's own texture_ has no lock. Holder ids come from this process-wide
// counter, not from the manager's nextId_, which only orders the map.
std::atomic<uint32_t> g_nextSurfaceTextureId{1};
}  // namespace

CSurfaceTexture::CSurfaceTexture()
    : id_(g_nextSurfaceTextureId.fetch_add(1, std::memory_order_relaxed)) {}
CSurfaceTexture::~CSurfaceTexture() = default;

void CSurfaceTexture::SetTexture(common::Ref<ITexture> texture) {
  texture_ = std::move(texture);
}

bool CSurfaceTexture::IsReady() const {
  return texture_ != nullptr && texture_->IsCreated();
}

void CSurfaceTextureList::Resize(size_t n) {
  // Clearing first drops the old references, so nothing carries over and all n slots start null.
  entries_.clear();
  entries_.resize(n);
}

void CSurfaceTextureList::Set(size_t i, CSurfaceTexture* texture) {
  if (i < entries_.size()) entries_[i] = common::RetainRef(texture);
}

bool CSurfaceTextureList::AreAllReady() const {
  for (const auto& entry : entries_) {
    if (entry != nullptr && !entry->IsReady()) return false;
  }
  return true;
}

CSurfaceTexture* CSurfaceTextureManager::Get(ISurface* surface) {
  if (surface == nullptr) return nullptr;
  thread::CCriticalLock lock(lock_);
  // A known surface keeps its id and only a new one uses up nextId_: surfaces A, B, A get 0, 1, 0.
  const auto [id, added] = ids_.try_emplace(surface, nextId_);
  if (added) {
    ++nextId_;
    entries_.emplace(id->second,
                     Entry{common::RetainRef(surface), common::AdoptRef(new CSurfaceTexture)});
  }
  CSurfaceTexture* texture = entries_.at(id->second).texture.get();
  texture->AddRef();
  return texture;
}

bool CSurfaceTextureManager::CreateTextures(IGraphEngine* renderer, bool oneOnly) {
  thread::CCriticalLock lock(lock_);
  for (auto& [id, entry] : entries_) {
    if (entry.texture->IsReady()) continue;
    // A texture that exists but does not report itself created is dropped before its replacement
    // is made.
    entry.texture->SetTexture(nullptr);
    if (renderer == nullptr) return false;
    auto texture = common::Ref<ITexture>::Adopt(renderer->CreateTexture());
    if (texture == nullptr || !texture->Create(entry.surface.get(), true)) return false;
    entry.texture->SetTexture(std::move(texture));
    if (oneOnly) return true;
  }
  return true;
}

bool CSurfaceTextureManager::AreAllReady() {
  thread::CCriticalLock lock(lock_);
  for (const auto& [id, entry] : entries_) {
    if (!entry.texture->IsReady()) return false;
  }
  return true;
}

void CSurfaceTextureManager::ReleaseIdle() {
  thread::CCriticalLock lock(lock_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.texture->RefCount() == 1) {
      // The id must go first: its key is read from the entry, which the next line destroys.
      ids_.erase(it->second.surface.get());
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void CSurfaceTextureManager::Clear() {
  thread::CCriticalLock lock(lock_);
  entries_.clear();
  ids_.clear();
}

size_t CSurfaceTextureManager::GetCount() {
  thread::CCriticalLock lock(lock_);
  return entries_.size();
}

}  // namespace teskengine
