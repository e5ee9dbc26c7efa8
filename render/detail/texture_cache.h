// The surface -> texture cache behind IGraphEngine::GetSurfaceTexture: the same surface gives the
// same texture object while anybody holds it, made again when the surface's pixels were changed
// in place since; textures only the cache still holds are dropped by the renderer's garbage
// collection.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/ref.h"
#include "render/graph_engine.h"

namespace graphengine {

class CTextureManager;

// What the cache hands out: forwards to a renderer texture; users cannot re-create or free it.
class CCachedTexture final : public common::RefCounted<ITexture> {
 public:
  // Holds a reference of its own to the inner texture.
  CCachedTexture(CTextureManager* manager, ITexture* inner, bool mipmaps, uint32_t generation)
      : manager_(manager),
        inner_(common::RetainRef(inner)),
        mipmaps_(mipmaps),
        generation_(generation) {}

  // Leaving only the cache's reference makes the texture a candidate for the next purge.
  int32_t Release() override;
  bool Create(ISurface*, bool) override { return false; }
  void Free() override {}
  bool IsCreated() override { return inner_->IsCreated(); }
  bool HasPixel() override { return inner_->HasPixel(); }
  bool HasAlpha() override { return inner_->HasAlpha(); }
  int32_t GetWidth() override { return inner_->GetWidth(); }
  int32_t GetHeight() override { return inner_->GetHeight(); }
  int32_t GetSurfaceWidth() override { return inner_->GetSurfaceWidth(); }
  int32_t GetSurfaceHeight() override { return inner_->GetSurfaceHeight(); }
  bool Bind(int32_t stage, int32_t filter, uint32_t unused, bool clamp) override {
    return inner_->Bind(stage, filter, unused, clamp);
  }

 private:
  friend class CTextureManager;
  CTextureManager* manager_;
  common::Ref<ITexture> inner_;
  bool mipmaps_;
  // The surface's content generation the texture was made from.
  uint32_t generation_;
};

class CTextureManager {
 public:
  explicit CTextureManager(IGraphEngine* engine) : engine_(engine) {}
  CTextureManager(const CTextureManager&) = delete;
  CTextureManager& operator=(const CTextureManager&) = delete;
  virtual ~CTextureManager() { Clear(); }

  // One reference for the caller, or null when the texture cannot be made.
  ITexture* GetTexture(ISurface* surface, bool mipmaps);
  // Drops the entries whose texture only the cache holds.
  void Purge();
  void Clear();
  size_t GetEntryCount() const { return entries_.size(); }

 private:
  friend class CCachedTexture;
  // The cache holds a reference to each surface it made a texture for, and one to the texture.
  struct Entry {
    common::Ref<ISurface> surface;
    common::Ref<CCachedTexture> texture;
  };
  IGraphEngine* engine_;
  std::map<ISurface*, Entry> entries_;
  std::set<CCachedTexture*> candidates_;
};

}  // namespace graphengine
