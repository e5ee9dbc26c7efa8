// Render materials: the GPU side of a model's polygon materials. A material holds the surface
// textures of its colour pictures (one per animation frame), its light map and normal map, its
// texture scale and the render materials of its children; the list holds one object's materials
// by the polygon material's number.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/resources/surface_texture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"

namespace teskengine {

class CPolyData;
class CPolyMaterial;

class CMaterial {
 public:
  CMaterial() = default;
  virtual ~CMaterial();
  CMaterial(const CMaterial&) = delete;
  CMaterial& operator=(const CMaterial&) = delete;

  // False without a texture manager or when a child fails; the textures come from each game
  // texture's draw surface (pictures without one leave their entry empty).
  bool Build(const CPolyMaterial& polyMaterial, CSurfaceTextureManager* textures);
  // Drops every texture (the children stay).
  void Clear();
  // Every texture of the list ready, the light and normal map ready when present, every child
  // ready.
  bool IsReady() const;
  // This material or a child at any depth has a normal map.
  bool HasNormalMap() const;
  // Entry `frame`, the first entry for a frame out of range, null for an empty list.
  CSurfaceTexture* GetTexture(int32_t frame) const;

  bool IsMulti() const { return multi_ != 0; }
  float GetScaleU() const { return scale_[0]; }
  float GetScaleV() const { return scale_[1]; }
  const CSurfaceTextureList& textures() const { return textures_; }
  CSurfaceTexture* lightMap() const { return lightMap_.get(); }
  CSurfaceTexture* normalMap() const { return normalMap_.get(); }
  // Entries may be null.
  size_t GetChildCount() const { return children_.size(); }
  CMaterial* GetChild(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::string& name() const { return name_; }

 private:
  int32_t multi_ = 0;
  float scale_[2] = {1.0f, 1.0f};
  CSurfaceTextureList textures_;
  common::Ref<CSurfaceTexture> lightMap_;
  common::Ref<CSurfaceTexture> normalMap_;
  std::vector<std::unique_ptr<CMaterial>> children_;
  std::string name_;
};

class CMaterialList {
 public:
  CMaterialList() = default;
  virtual ~CMaterialList() = default;
  CMaterialList(const CMaterialList&) = delete;
  CMaterialList& operator=(const CMaterialList&) = delete;

  // One material per entry of the model's material list in ascending key order; false at a null
  // entry or a failing material (the ones built before stay).
  bool Build(const CPolyData& data, CSurfaceTextureManager* textures);
  void Clear() { entries_.clear(); }
  bool IsReady() const;
  bool HasNormalMap() const;
  // Null when absent.
  CMaterial* Find(int32_t key) const;
  const std::map<int32_t, std::unique_ptr<CMaterial>>& entries() const { return entries_; }

 private:
  std::map<int32_t, std::unique_ptr<CMaterial>> entries_;
};

}  // namespace teskengine
