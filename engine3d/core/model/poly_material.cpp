// Poly materials, their textures, and texture combining (poly_material.h, poly_data.h).
#include "engine3d/core/model/poly_material.h"

#include <algorithm>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/combine_surface.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/surface.h"

namespace teskengine {
namespace {

// The name joined to the model's folder, folded; false when it would leave the 3D data folder.
bool JoinTexturePath(const std::string& folder, const std::string& name, std::string& path) {
  // On failure `path` is left as the plain joined text, since the folded form replaces it only
  // once folding has succeeded with something in it.
  path = folder + name;
  std::string folded;
  if (!FoldResourceName(path, folded) || folded.empty()) return false;
  path = folded;
  return true;
}

}  // namespace

// `isSprite` searches the member `name`, because the parameter has already been moved from.
// Members initialize in declaration order, so `name` must stay declared before `isSprite`.
CPolyMaterial::CPolyMaterial(std::string materialName, bool children,
                             std::vector<CPolyTexture> textureList)
    : name(std::move(materialName)),
      hasChildren(children),
      textures(std::move(textureList)),
      isSprite(name.find("(sprite)") != std::string::npos) {}

// Copies the material tree recursively without loading an image; LoadTextures does that later. A
// null child anywhere gives null for the whole tree, so a caller gets all of it or nothing.
std::unique_ptr<CPolyMaterial> CPolyMaterial::FromPOL(const CPOLMaterial& pol) {
  std::vector<CPolyTexture> list;
  for (const CPOLTexture& t : pol.textures) {
    // Unnamed textures are dropped, which lets an empty result from GetTextureName mean that there
    // is nothing of that kind to load.
    if (t.name.empty()) continue;
    CPolyTexture copy;
    copy.name = t.name;
    copy.kind = t.kind;
    copy.scaleU = t.scaleU;
    copy.scaleV = t.scaleV;
    list.push_back(std::move(copy));
  }
  auto material = std::make_unique<CPolyMaterial>(pol.name, pol.hasChildren, std::move(list));
  // Children keep the file's order because CPolyMaterialList::Find uses the sub-material number as
  // an index into them.
  for (const auto& child : pol.children) {
    if (child == nullptr) return nullptr;
    auto made = FromPOL(*child);
    if (made == nullptr) return nullptr;
    material->children.push_back(std::move(made));
  }
  return material;
}

std::string CPolyMaterial::GetTextureName(uint32_t kind) const {
  for (const CPolyTexture& t : textures) {
    if (t.kind == kind) return t.name;
  }
  return {};
}

// The first texture of kind 1 decides the scale, even if later ones differ; without one the scale
// is 1 in both directions.
void CPolyMaterial::GetTextureScale(float& u, float& v) const {
  u = v = 1.0f;
  for (const CPolyTexture& t : textures) {
    if (t.kind == 1) {
      u = t.scaleU;
      v = t.scaleV;
      return;
    }
  }
}

// Drops what an earlier call loaded, then loads colour, light map and normal map, and then the
// children. The first failure ends the walk with false, and textures loaded up to that point stay
// in place.
bool CPolyMaterial::LoadTextures(const std::string& folder, CGameTextureManager* manager) {
  gameTextures.Clear();
  lightMap.reset();
  normalMap.reset();
  const std::string colour = GetTextureName(1);
  if (!colour.empty()) {
    std::string colourPath, alphaPath;
    // Kind 6 is looked up only beside a colour texture and is handed over with it as one load.
    const std::string alpha = GetTextureName(6);
    if (!JoinTexturePath(folder, colour, colourPath) ||
        (!alpha.empty() && !JoinTexturePath(folder, alpha, alphaPath))) {
      return ReportError(FormatToString(ENGINE_TEXT("テクスチャ【 %s 】\nの読み込みに失敗しました"),
                                        folder + colour));
    }
    if (!gameTextures.Load(colourPath, alphaPath, manager)) return false;
  }
  const std::string light = GetTextureName(7);
  if (!light.empty()) {
    std::string path;
    const bool inside = JoinTexturePath(folder, light, path);
    // The reference that Load returns is taken over, not added to. A null manager or a name that
    // does not fold leaves the light map null and ends in the error below.
    if (inside && manager != nullptr) lightMap = common::AdoptRef(manager->Load(path, "", true));
    if (lightMap == nullptr) {
      return ReportError(FormatToString(
          ENGINE_TEXT("ライトマップテクスチャ【 %s 】\nの読み込みに失敗しました"),
          inside ? path : folder + light));
    }
  }
  const std::string normal = GetTextureName(8);
  if (!normal.empty()) {
    const std::string second = GetTextureName(11);
    std::string path, secondPath;
    bool inside = JoinTexturePath(folder, normal, path);
    if (!inside) path = folder + normal;
    // The second normal texture is optional: without one `secondPath` stays empty. If its name
    // does not fold, the pair is not loaded, and the joined name is kept for the message.
    if (!second.empty() && !JoinTexturePath(folder, second, secondPath)) {
      inside = false;
      secondPath = folder + second;
    }
    if (inside && manager != nullptr) {
      normalMap = common::AdoptRef(manager->LoadNormal(path, secondPath));
    }
    if (normalMap == nullptr) {
      if (!second.empty()) {
        return ReportError(FormatToString(
            ENGINE_TEXT("法線テクスチャ【 %s / %s 】\nの読み込みに失敗しました"), path, secondPath));
      }
      return ReportError(
          FormatToString(ENGINE_TEXT("法線テクスチャ【 %s 】\nの読み込みに失敗しました"), path));
    }
  }
  for (const auto& child : children) {
    if (child != nullptr && !child->LoadTextures(folder, manager)) return false;
  }
  return true;
}

// Depends on the loaded normal map and not on the texture names, so it is meaningful only after
// LoadTextures.
bool CPolyMaterial::NeedsTangents() const {
  if (normalMap != nullptr) return true;
  for (const auto& child : children) {
    if (child != nullptr && child->NeedsTangents()) return true;
  }
  return false;
}

// The set holds plain pointers without references, so it must not outlive the materials. A texture
// shared by several materials appears in it once.
void CPolyMaterial::CollectTextures(std::set<CGameTexture*>& out) const {
  for (size_t i = 0; i < gameTextures.GetCount(); ++i) {
    if (CGameTexture* t = gameTextures.Get(i)) out.insert(t);
  }
  if (lightMap != nullptr) out.insert(lightMap.get());
  if (normalMap != nullptr) out.insert(normalMap.get());
  for (const auto& child : children) {
    if (child != nullptr) child->CollectTextures(out);
  }
}

// Destroys the material but leaves its slot null, so its siblings keep their numbers: with child 1
// of three removed, sub-material 2 still finds the third child. This is why the walks over
// children test for null.
bool CPolyMaterial::RemoveChild(const CPolyMaterial* material) {
  for (auto& child : children) {
    if (child == nullptr) continue;
    if (child.get() == material) {
      child.reset();
      return true;
    }
    if (child->RemoveChild(material)) return true;
  }
  return false;
}

std::string CPolyMaterial::GetInfoText(int32_t depth) const {
  std::string out(size_t(std::max(depth, 0)), '>');
  out += name + "\n";
  CGameTexture* first = nullptr;
  for (size_t i = 0; i < gameTextures.GetCount() && first == nullptr; ++i) {
    first = gameTextures.Get(i);
  }
  // Each of the three textures takes four line ends whether or not it has a surface, so with the
  // name line a material always fills 13 lines and a reader can count on positions.
  for (CGameTexture* t : {first, lightMap.get(), normalMap.get()}) {
    ISurface* s = t != nullptr ? t->GetSourceSurface() : nullptr;
    if (s == nullptr) {
      out += "\n\n\n\n";
      continue;
    }
    out += std::to_string(s->GetWidth()) + "\n" + std::to_string(s->GetHeight()) + "\n" +
           (s->HasAlpha() ? "1" : "0") + "\n\n";
  }
  for (const auto& child : children) {
    if (child != nullptr) out += child->GetInfoText(depth + 1);
  }
  return out;
}

// An entry without children serves every sub-material number. Otherwise a number that is out of
// range or whose slot was emptied falls back to child 0: with three children, sub-material 5 gives
// the first. The result is null if that slot is empty too.
CPolyMaterial* CPolyMaterialList::Find(int32_t material, int32_t subMaterial) const {
  const auto it = entries.find(material);
  if (it == entries.end() || it->second == nullptr) return nullptr;
  CPolyMaterial* entry = it->second.get();
  if (entry->children.empty()) return entry;
  if (subMaterial >= 0 && size_t(subMaterial) < entry->children.size() &&
      entry->children[size_t(subMaterial)] != nullptr) {
    return entry->children[size_t(subMaterial)].get();
  }
  return entry->children[0].get();
}

bool CPolyMaterialList::NeedsTangents() const {
  for (const auto& [key, entry] : entries) {
    if (entry != nullptr && entry->NeedsTangents()) return true;
  }
  return false;
}

std::string CPolyMaterialList::GetInfoText() const {
  std::string out;
  for (const auto& [key, entry] : entries) {
    if (entry != nullptr) out += entry->GetInfoText(0);
  }
  return out;
}

int32_t CPolyMaterialList::GetTextureMemory() const {
  std::set<CGameTexture*> all;
  for (const auto& [key, entry] : entries) {
    if (entry != nullptr) entry->CollectTextures(all);
  }
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (CGameTexture* t : all) {
    ISurface* s = t->GetSourceSurface();
    if (s != nullptr) sizes.emplace_back(s->GetWidth(), s->GetHeight());
  }
  return SumTextureMemory(sizes);
}

int32_t CPolyMaterialList::SumTextureMemory(
    const std::vector<std::pair<int32_t, int32_t>>& sizes) {
  int64_t sum = 0;
  for (const auto& [width, height] : sizes) {
    // A 1024 x 1024 surface adds 6,291,456. The 64-bit sum has room for the step past the limit:
    // 341 such surfaces give 2,145,386,496, and one more returns INT32_MAX instead of wrapping.
    sum += int64_t(float(width) * float(height) * 4.0f * 1.5f);
    if (sum >= INT32_MAX) return INT32_MAX;
  }
  return int32_t(sum);
}

// Works in passes: choose meshes, compose atlases, redirect the meshes, drop unused materials.
// Textures must be loaded beforehand, as the choice reads their surfaces. If an atlas fails, no
// mesh has been changed yet, though atlas materials already made stay in the list.
bool CombineTextures(std::vector<std::unique_ptr<CPolyMesh>>& meshes, CPolyMaterialList& list,
                     CGameTextureManager* textures, ICanvasMaker* maker, IGraph* graph) {
  struct Candidate {
    CPolyMesh* mesh;
    ISurface* surface;
  };
  std::vector<Candidate> candidates;
  std::vector<CPolyMaterial*> replaced;
  CCombineSurfaceList atlases(CPolyData::kAtlasSize, CPolyData::kAtlasSize);
  for (const auto& mesh : meshes) {
    if (mesh == nullptr || mesh->hasUV3) continue;
    CPolyMaterial* material = list.Find(mesh->materialIndex, mesh->subMaterialIndex);
    // An atlas material carries just one colour texture, so a light or normal map would be lost.
    if (material == nullptr || material->lightMap != nullptr || material->normalMap != nullptr) {
      continue;
    }
    // The atlas material has an empty texture list and therefore a scale of 1, so any other scale
    // could not be carried over.
    const bool unscaled = std::all_of(
        material->textures.begin(), material->textures.end(),
        [](const CPolyTexture& t) { return t.scaleU == 1.0f && t.scaleV == 1.0f; });
    if (!unscaled || !mesh->IsAtlasCombinable(list) || material->gameTextures.GetCount() == 0) {
      continue;
    }
    CGameTexture* first = material->gameTextures.Get(0);
    ISurface* surface = first != nullptr ? first->GetDrawSurface() : nullptr;
    if (surface == nullptr) continue;
    // Meshes sharing a surface share its one place in an atlas. A mesh whose surface is not
    // accepted keeps its own material.
    if (atlases.Contains(surface) || atlases.Add(surface)) {
      candidates.push_back({mesh.get(), surface});
      // Each material is listed once, because the last pass may destroy it and must not meet the
      // same pointer again.
      if (std::find(replaced.begin(), replaced.end(), material) == replaced.end()) {
        replaced.push_back(material);
      }
    }
  }
  if (candidates.empty()) return true;
  atlases.Finish();
  CResourceManager* resources = textures != nullptr ? textures->GetResourceManager() : nullptr;
  const int32_t level = textures != nullptr ? textures->GetReductionLevel() : 0;
  for (size_t i = 0; i < atlases.GetCount(); ++i) {
    const CCombineSurface* atlas = atlases.Get(i);
    auto made = common::AdoptRef(atlas->CreateSurface(maker, graph));
    if (made == nullptr) return false;
    auto material = std::make_unique<CPolyMaterial>(
        FormatToString("Combine(%d) Numof(%d)", int32_t(i), int32_t(atlas->GetSurfaces().size())),
        false, std::vector<CPolyTexture>{});
    auto texture = common::AdoptRef(new CGameTexture(resources, level, 0));
    if (!texture->SetSurface(made.get(), material->name)) return false;
    material->gameTextures.Add(std::move(texture));
    // Atlas `i` gets the key `firstCombinedKey + i`, the same sum the meshes are given below; if
    // the first key were 100, atlas 2 would be 102.
    list.entries[list.firstCombinedKey + int32_t(i)] = std::move(material);
  }
  for (const Candidate& c : candidates) {
    const int32_t index = atlases.FindIndex(c.surface);
    if (index < 0) continue;
    c.mesh->materialIndex = list.firstCombinedKey + index;
    c.mesh->subMaterialIndex = 0;
    float uScale = 1, uOffset = 0, vScale = 1, vOffset = 0;
    // Each mesh is a candidate at most once, so its coordinates are remapped only once; a second
    // remap would shift them again.
    if (atlases.GetUVTransform(c.surface, uScale, uOffset, vScale, vOffset)) {
      c.mesh->RemapUV(uScale, uOffset, vScale, vOffset);
    }
  }
  for (CPolyMaterial* material : replaced) {
    // Asked after all candidates have moved. A mesh that was passed over may still resolve to this
    // material, directly or through the fallback to child 0, and then it must stay.
    const bool used = std::any_of(meshes.begin(), meshes.end(), [&](const auto& mesh) {
      return mesh != nullptr && list.Find(mesh->materialIndex, mesh->subMaterialIndex) == material;
    });
    if (used) continue;
    bool removed = false;
    // A top-level entry is erased outright, and the loop ends at once because the erased iterator
    // is no longer valid.
    for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
      if (it->second.get() == material) {
        list.entries.erase(it);
        removed = true;
        break;
      }
    }
    // Not a top-level entry, so it is a child: the trees are searched until one of them gives it
    // up.
    for (auto it = list.entries.begin(); !removed && it != list.entries.end(); ++it) {
      if (it->second != nullptr) removed = it->second->RemoveChild(material);
    }
  }
  return true;
}

}  // namespace teskengine
