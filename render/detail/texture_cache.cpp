// The surface -> texture cache.
#include "render/detail/texture_cache.h"

namespace graphengine {

int32_t CCachedTexture::Release() {
  const int32_t count = --ref_count_;
  if (count < 1) {
    delete this;
    return 0;
  }
  if (count == 1 && manager_ != nullptr) manager_->candidates_.insert(this);
  return count;
}

ITexture* CTextureManager::GetTexture(ISurface* surface, bool mipmaps) {
  if (engine_ == nullptr || surface == nullptr) return nullptr;
  auto it = entries_.find(surface);
  const uint32_t generation = surface->GetContentGeneration();
  if (it != entries_.end() && (it->second->mipmaps_ || !mipmaps) &&
      it->second->generation_ == generation) {
    it->second->AddRef();
    return it->second;
  }
  ITexture* texture = engine_->CreateTexture();
  if (texture == nullptr) return nullptr;
  if (!texture->Create(surface, mipmaps)) {
    texture->Release();
    return nullptr;
  }
  CCachedTexture* cached;
  if (it != entries_.end()) {
    cached = it->second;
    cached->inner_->Release();
    texture->AddRef();
    cached->inner_ = texture;
    cached->mipmaps_ = mipmaps;
    cached->generation_ = generation;
  } else {
    texture->AddRef();
    cached = new CCachedTexture(this, texture, mipmaps, generation);
    entries_.emplace(surface, cached);
    surface->AddRef();
  }
  cached->AddRef();
  texture->Release();
  return cached;
}

void CTextureManager::Purge() {
  if (candidates_.empty()) return;
  for (CCachedTexture* candidate : candidates_) {
    candidate->AddRef();
    if (candidate->Release() != 1) continue;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second != candidate) continue;
      ISurface* surface = it->first;
      entries_.erase(it);
      surface->Release();
      candidate->Release();
      break;
    }
  }
  candidates_.clear();
}

void CTextureManager::Clear() {
  candidates_.clear();
  std::map<ISurface*, CCachedTexture*> entries;
  entries.swap(entries_);
  for (auto& [surface, cached] : entries) {
    surface->Release();
    cached->manager_ = nullptr;
    cached->Release();
  }
}

}  // namespace graphengine
