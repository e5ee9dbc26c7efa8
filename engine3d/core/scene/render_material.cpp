// Render materials and their list (render_material.h).
#include "engine3d/core/scene/render_material.h"

#include <new>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/model/poly_material.h"

namespace teskengine {
namespace {

// The surface texture of a game texture's draw surface (one reference), or null.
common::Ref<CSurfaceTexture> TextureOf(const CGameTexture* texture,
                                       CSurfaceTextureManager* manager) {
  if (texture == nullptr) return {};
  ISurface* surface = texture->GetDrawSurface();
  if (surface == nullptr) return {};
  // Adopt takes over the reference that Get hands out instead of adding a second one, so the
  // returned Ref is what gives it back.
  return common::Ref<CSurfaceTexture>::Adopt(manager->Get(surface));
}

}  // namespace

CMaterial::~CMaterial() {
  children_.clear();
  Clear();
}

void CMaterial::Clear() {
  lightMap_.reset();
  normalMap_.reset();
  textures_.Resize(0);
}

bool CMaterial::Build(const CPolyMaterial& polyMaterial, CSurfaceTextureManager* textures) {
  // The old textures go before the manager is tested, so a call without a manager still leaves the
  // material without pictures or maps, while its old children and name stay.
  Clear();
  if (textures == nullptr) return false;
  multi_ = polyMaterial.hasChildren ? 1 : 0;
  polyMaterial.GetTextureScale(scale_[0], scale_[1]);
  const CGameTextureList& frames = polyMaterial.gameTextures;
  textures_.Resize(frames.GetCount());
  for (size_t n = 0; n < frames.GetCount(); ++n) {
    const common::Ref<CSurfaceTexture> texture = TextureOf(frames.Get(n), textures);
    // A frame without a surface texture leaves its entry empty instead of being skipped, so later
    // frames keep their numbers. If picture 1 of 3 has no surface, picture 2 is still found at
    // entry 2.
    if (texture) textures_.Set(n, texture.get());
  }
  lightMap_ = TextureOf(polyMaterial.lightMap.get(), textures);
  normalMap_ = TextureOf(polyMaterial.normalMap.get(), textures);
  children_.clear();
  for (const std::unique_ptr<CPolyMaterial>& child : polyMaterial.children) {
    // A null child keeps its place as a null entry, so child indices match those of the polygon
    // material.
    if (!child) {
      children_.emplace_back();
      continue;
    }
    std::unique_ptr<CMaterial> built(new (std::nothrow) CMaterial);
    // Children build recursively. A failure at any depth stops here with the earlier siblings kept
    // and the name not yet taken over.
    if (!built || !built->Build(*child, textures)) return false;
    children_.push_back(std::move(built));
  }
  name_ = polyMaterial.name;
  return true;
}

bool CMaterial::IsReady() const {
  if (!textures_.AreAllReady()) return false;
  if (lightMap_ && !lightMap_->IsReady()) return false;
  if (normalMap_ && !normalMap_->IsReady()) return false;
  for (const std::unique_ptr<CMaterial>& child : children_) {
    // Null children count as ready, otherwise a material with a gap could never be drawn.
    if (child && !child->IsReady()) return false;
  }
  return true;
}

bool CMaterial::HasNormalMap() const {
  if (normalMap_) return true;
  for (const std::unique_ptr<CMaterial>& child : children_) {
    if (child && child->HasNormalMap()) return true;
  }
  return false;
}

// With three textures, frame 2 gives the third, while frames 3 and -1 both give the first.
CSurfaceTexture* CMaterial::GetTexture(int32_t frame) const {
  if (frame >= 0 && size_t(frame) < textures_.GetCount()) return textures_.Get(size_t(frame));
  return textures_.Get(0);
}

bool CMaterialList::Build(const CPolyData& data, CSurfaceTextureManager* textures) {
  entries_.clear();
  for (const auto& [key, polyMaterial] : data.materialList.entries) {
    if (!polyMaterial) return false;
    std::unique_ptr<CMaterial> material(new (std::nothrow) CMaterial);
    if (!material || !material->Build(*polyMaterial, textures)) return false;
    // The material is entered only once it is completely built, so a failing one never appears in
    // the list.
    entries_[key] = std::move(material);
  }
  return true;
}

// An empty list answers true.
bool CMaterialList::IsReady() const {
  for (const auto& entry : entries_) {
    if (entry.second && !entry.second->IsReady()) return false;
  }
  return true;
}

bool CMaterialList::HasNormalMap() const {
  for (const auto& entry : entries_) {
    if (entry.second && entry.second->HasNormalMap()) return true;
  }
  return false;
}

CMaterial* CMaterialList::Find(int32_t key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.get();
}

}  // namespace teskengine
