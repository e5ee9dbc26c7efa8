// The drawing side of a scene's background pictures: per entry a game texture (by CG number or
// by resource name), its GPU texture and a screen-aligned sprite, drawn before any 3D pass with
// depth testing and writing off.
//
// A picture that cannot be loaded is reported once per distinct failure (the error log's
// once-rule) and its entry is left empty; the rest of the build goes on, and the failed source
// is not tried again until the entry changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/scene/back_cg_model.h"
#include "engine3d/motion_render/renderer/render_target.h"

class IGraphEngine;
class ITexture;

namespace teskengine {

class CGameTexture;
class CGameTextureManager;

class CBackCGView {
 public:
  CBackCGView() = default;
  CBackCGView(const CBackCGView&) = delete;
  CBackCGView& operator=(const CBackCGView&) = delete;
  virtual ~CBackCGView() { Release(); }

  void SetGameTextureManager(CGameTextureManager* manager) { gameTextures_ = manager; }

  // Textures (kept while every entry's name and number are what they were made from), GPU
  // textures, sprites at viewport (x, y) + the entry's position (+ offset factor x offset x second
  // factor) in screen pixels, sized by the entry's scale. They are drawn inside the scene's
  // viewport (or its target of the viewport's size), so they are laid out in its space: the
  // sprite shader spans the game screen, which the viewport then fits into its own rectangle.
  // False when a GPU texture or a sprite cannot be made.
  bool Build(const std::vector<CBackCGEntry>& entries, int32_t viewportX, int32_t viewportY,
             int32_t viewportWidth, int32_t viewportHeight, const float offset[3],
             IGraphEngine* graph);
  // Every visible entry with a texture, in entry order.
  bool Draw(IGraphEngine* graph);
  void Release();

  size_t GetEntryCount() const { return textures_.size(); }
  CGameTexture* GetTexture(size_t entry) const {
    return entry < textures_.size() ? textures_[entry] : nullptr;
  }
  const CSprite* GetSprite(size_t entry) const {
    return entry < sprites_.size() ? sprites_[entry].get() : nullptr;
  }
  // How many times the game textures were (re)made.
  int32_t GetTextureBuildCount() const { return textureBuilds_; }

 private:
  struct DrawRecord {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float scale = 1.0f, secondFactor = 1.0f, opacity = 1.0f;
    bool visible = true;
  };

  bool SourcesMatch(const std::vector<CBackCGEntry>& entries) const;
  void BuildTextures(const std::vector<CBackCGEntry>& entries);
  bool BuildSpriteTextures(IGraphEngine* graph);
  void ReleaseTextures();
  void ReleaseSpriteTextures();

  CGameTextureManager* gameTextures_ = nullptr;
  std::vector<CGameTexture*> textures_;  // one reference each, null for an empty entry
  std::vector<std::string> names_;
  std::vector<int32_t> numbers_;
  std::vector<ITexture*> spriteTextures_;  // one reference each
  std::vector<void*> spriteSources_;  // the surface each GPU texture was filled from
  std::vector<std::unique_ptr<CSprite>> sprites_;
  std::vector<DrawRecord> records_;
  float offsetFactor_ = 8.0f;
  float buildOffset_[3] = {0.0f, 0.0f, 0.0f};
  int32_t textureBuilds_ = 0;
};

}  // namespace teskengine
