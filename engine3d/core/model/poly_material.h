// The materials of a polygon model: one per POL material (children for a multi-material), with
// their texture names and the textures loaded through the game-texture manager: the colour
// texture and its frames, a light map and a normal map. The list keys them by POL index; the
// atlases made by texture combining get materials of their own from `firstCombinedKey` on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/resources/game_texture.h"
#include "foundation/ref.h"

namespace teskengine {

class CPOLMaterial;

class CPolyTexture {
 public:
  virtual ~CPolyTexture() = default;
  std::string name;
  uint32_t kind = 0;
  float scaleU = 1.0f;
  float scaleV = 1.0f;
};

class CPolyMaterial {
 public:
  CPolyMaterial(std::string name, bool hasChildren, std::vector<CPolyTexture> textures);
  virtual ~CPolyMaterial() = default;
  CPolyMaterial(const CPolyMaterial&) = delete;
  CPolyMaterial& operator=(const CPolyMaterial&) = delete;

  // The material and its POL children, textures with empty names dropped; null when a child is
  // missing.
  static std::unique_ptr<CPolyMaterial> FromPOL(const CPOLMaterial& pol);

  // Releases every texture held, then loads the colour textures (kinds 1 and 6), the light map
  // (7), the normal map (8 with 11) and the children's; false (reported) at the first failure.
  // Names are joined to `folder` and must stay inside the 3D data folder.
  bool LoadTextures(const std::string& folder, CGameTextureManager* manager);
  // The first texture of that kind, else empty.
  std::string GetTextureName(uint32_t kind) const;
  // The scales of the first colour texture, else (1, 1).
  void GetTextureScale(float& u, float& v) const;
  bool NeedsTangents() const;
  void CollectTextures(std::set<CGameTexture*>& out) const;
  // Destroys the first child (depth first) that is `material`, leaving its slot null.
  bool RemoveChild(const CPolyMaterial* material);
  std::string GetInfoText(int32_t depth) const;

  std::string name;
  bool hasChildren = false;
  std::vector<CPolyTexture> textures;
  CGameTextureList gameTextures;
  common::Ref<CGameTexture> lightMap;
  common::Ref<CGameTexture> normalMap;
  bool isSprite = false;  // the name contains "(sprite)"
  std::vector<std::unique_ptr<CPolyMaterial>> children;
};

class CPolyMaterialList {
 public:
  static constexpr int32_t kFirstCombinedKey = 1000;

  virtual ~CPolyMaterialList() = default;

  void Clear() {
    entries.clear();
    firstCombinedKey = kFirstCombinedKey;
  }
  // The entry, or for a multi-material its child at `subMaterial` (the first child when that is
  // out of range or empty); null without an entry.
  CPolyMaterial* Find(int32_t material, int32_t subMaterial) const;
  bool NeedsTangents() const;
  std::string GetInfoText() const;
  // Width x height x 4 x 1.5 over every distinct texture.
  int32_t GetTextureMemory() const;
  // The same sum over texture sizes (width, height): each term truncated, summed in 64 bits and
  // held at INT32_MAX.
  static int32_t SumTextureMemory(const std::vector<std::pair<int32_t, int32_t>>& sizes);

  std::map<int32_t, std::unique_ptr<CPolyMaterial>> entries;
  // The key of the first combined material: 1000, or past the highest POL index of a model with
  // more materials, so that combining never replaces one of them.
  int32_t firstCombinedKey = kFirstCombinedKey;
};

}  // namespace teskengine
