// The cached picture of the 3D resources: a decoded picture (optionally merged with an alpha map,
// or turned into a normal-map surface) under its cache key in the resource manager's surface
// cache, so that every texture made from one picture shares one surface.
//
// A resource surface is a surface to its users (every surface operation passes to the picture it
// wraps) and a cached resource to the cache: when a release leaves only the cache holding it, the
// cache hears of it and drops it at the end of the frame unless it is taken again first.
#pragma once

#include <string>

#include "engine3d/core/resources/cached_resource.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

namespace teskengine {

class CResourceSurface final : public ISurface, public CCachedResource {
 public:
  // Takes a reference of its own to the picture; the caller keeps (and releases) its own.
  CResourceSurface(ISurface* picture, std::string key, IResourceCacheOwner* cache)
      : CCachedResource(std::move(key), cache), picture_(common::RetainRef(picture)) {}

  int32_t AddRef() override { return CCachedResource::AddRef(); }
  int32_t Release() override { return CCachedResource::Release(); }

  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return picture_->GetPixelAddress(x, y);
  }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override {
    return picture_->GetAlphaAddress(x, y);
  }
  int32_t GetWidth() override { return picture_->GetWidth(); }
  int32_t GetHeight() override { return picture_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return picture_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return picture_->GetPitch(); }
  int32_t GetAlphaPitch() override { return picture_->GetAlphaPitch(); }
  bool HasPixel() override { return picture_->HasPixel(); }
  bool HasAlpha() override { return picture_->HasAlpha(); }

  ISurface* GetPicture() const { return picture_.get(); }

 private:
  ~CResourceSurface() override = default;

  common::Ref<ISurface> picture_;
};

}  // namespace teskengine
