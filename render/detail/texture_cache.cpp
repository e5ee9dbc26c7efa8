// The surface -> texture cache.
#include "render/detail/texture_cache.h"

namespace graphengine {

int32_t CCachedTexture::Release() {
  const int32_t count = RefCounted::Release();
  // A count of 1 is the reference in entries_. At 0 the object is gone, and the test order keeps
  // manager_ from being read then.
  if (count == 1 && manager_ != nullptr) manager_->candidates_.insert(this);
  return count;
}

// A mipmapped texture also serves a request without mipmaps, but not the reverse. A changed
// content generation always forces a new upload.
ITexture* CTextureManager::GetTexture(ISurface* surface, bool mipmaps) {
  if (engine_ == nullptr || surface == nullptr) return nullptr;
  auto it = entries_.find(surface);
  const uint32_t generation = surface->GetContentGeneration();
  if (it != entries_.end() && (it->second.texture->mipmaps_ || !mipmaps) &&
      it->second.texture->generation_ == generation) {
    return common::Ref<ITexture>(it->second.texture).Detach();
  }
  auto texture = common::Ref<ITexture>::Adopt(engine_->CreateTexture());
  if (texture == nullptr || !texture->Create(surface, mipmaps)) return nullptr;
  CCachedTexture* cached;
  if (it != entries_.end()) {
    cached = it->second.texture.get();
    // Only the inner texture is swapped, so everyone already holding the cached object sees the
    // new pixels through the same pointer.
    cached->inner_ = texture;
    cached->mipmaps_ = mipmaps;
    cached->generation_ = generation;
  } else {
    auto made = common::AdoptRef(new CCachedTexture(this, texture.get(), mipmaps, generation));
    cached = made.get();
    // The entry's reference keeps the surface alive, so its address cannot be reused by another
    // surface while it serves as the key.
    entries_.emplace(surface, Entry{common::RetainRef(surface), std::move(made)});
  }
  cached->AddRef();
  return cached;
}

void CTextureManager::Purge() {
  if (candidates_.empty()) return;
  for (CCachedTexture* candidate : candidates_) {
    // It may have been handed out again since it became a candidate.
    if (candidate->RefCount() != 1) continue;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.texture != candidate) continue;
      // The entry goes before the references it held are let go.
      Entry held = std::move(it->second);
      entries_.erase(it);
      held.surface.reset();
      break;
    }
  }
  candidates_.clear();
}

void CTextureManager::Clear() {
  candidates_.clear();
  std::map<ISurface*, Entry> entries;
  // The map is emptied first, so releases below find no entries.
  entries.swap(entries_);
  for (auto& [key, held] : entries) {
    held.surface.reset();
    // Textures still held by users outlive the cache and must not report back to it.
    held.texture->manager_ = nullptr;
    held.texture.reset();
  }
}

}  // namespace graphengine
