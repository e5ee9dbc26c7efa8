// Game textures: the picture behind one texture of a material, light map, normal map, billboard,
// particle or background CG. A texture holds the cached surface of its picture (resource
// manager) and, while the texture reduction level is above 0, a smaller copy made by area
// averaging. The game-texture manager caches textures by name, so that every material naming one
// picture shares one texture; a texture list holds a material's picture and its numbered frames
// ("Tex\Water.png", "Tex\Water[1].png", ...).
//
// Keys of the manager: the colour picture's name, or colour + "+" + alpha when an alpha map is
// given (normal textures share the same key form and map); "CGTexture/%d" for a CG number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/thread.h"

namespace teskengine {

class CResourceManager;

class CGameTexture : public common::RefCounted<> {
 public:
  CGameTexture(CResourceManager* manager, int32_t reductionLevel, int32_t levelOffset)
      : manager_(manager), reductionLevel_(reductionLevel), levelOffset_(levelOffset) {}

  // Each needs the resource manager (false without it) and first drops both surfaces. With
  // `check`, a side that is no power of two is warned about (the texture loads all the same).
  bool Load(const std::string& name, bool check);
  bool LoadWithAlphaMap(const std::string& colour, const std::string& alpha, bool check);
  bool LoadNormal(const std::string& name);
  bool LoadNormalWithAlphaMap(const std::string& colour, const std::string& alpha);
  bool LoadCG(int32_t number);
  // A texture made in memory (an atlas): takes a reference of the surface; false for null.
  bool SetSurface(ISurface* surface, const std::string& name);

  // The reduced copy for level + offset above 0 (none otherwise); false when it cannot be made.
  bool BuildReducedSurface();
  void SetReductionLevel(int32_t level) { reductionLevel_ = level; }

  // Each target pixel the area-weighted mean of the source pixels it covers, all four bytes,
  // truncated; both 32 bits per pixel, else false.
  static bool Downscale(ISurface* source, ISurface* target);
  // Both sides have exactly one bit set.
  static bool IsPowerOfTwoSize(int32_t width, int32_t height);

  ISurface* GetSourceSurface() const { return source_.get(); }
  ISurface* GetReducedSurface() const { return reduced_.get(); }
  // The surface to draw from: the reduced one while level + offset is above 0.
  ISurface* GetDrawSurface() const {
    return reductionLevel_ + levelOffset_ > 0 ? reduced_.get() : source_.get();
  }
  const std::string& GetName() const { return name_; }
  uint32_t GetNameCRC() const { return nameCRC_; }
  int32_t GetReductionLevel() const { return reductionLevel_; }
  int32_t GetLevelOffset() const { return levelOffset_; }

 private:
  // The common end of every load: surface from the manager, reduced copy, warning, name.
  bool Finish(ISurface* loaded, const std::string& name, const char* warning);

  CResourceManager* manager_;
  common::Ref<ISurface> source_;
  common::Ref<ISurface> reduced_;
  std::string name_;
  uint32_t nameCRC_ = 0;
  int32_t reductionLevel_;
  int32_t levelOffset_;
};

// One per resource manager, owned by it.
class CGameTextureManager {
 public:
  CGameTextureManager() = default;
  virtual ~CGameTextureManager() { Clear(); }
  CGameTextureManager(const CGameTextureManager&) = delete;
  CGameTextureManager& operator=(const CGameTextureManager&) = delete;

  void SetResourceManager(CResourceManager* manager) { resources_ = manager; }
  CResourceManager* GetResourceManager() const { return resources_; }

  // Each gives the texture with one reference for the caller, or null (nothing cached).
  CGameTexture* Load(const std::string& colour, const std::string& alpha, bool check);
  CGameTexture* LoadNormal(const std::string& colour, const std::string& alpha);
  CGameTexture* LoadCG(int32_t number);
  void Clear();
  // Drops the textures nothing but the map holds.
  void ReleaseIdle();
  // Rebuilds the reduced copies of the cached textures; false at the first that fails (the
  // manager's level then stays).
  bool SetReductionLevel(int32_t level);
  int32_t GetReductionLevel() const { return reductionLevel_; }

  static std::string GetKey(const std::string& colour, const std::string& alpha);
  static std::string GetCGKey(int32_t number);
  size_t GetCount();

 private:
  enum class Kind { kColour, kNormal };
  CGameTexture* LoadByName(const std::string& colour, const std::string& alpha, bool check,
                           Kind kind);
  CGameTexture* Keep(const std::string& key, common::Ref<CGameTexture> texture);

  thread::CCriticalSection lock_;
  std::map<std::string, common::Ref<CGameTexture>> textures_;
  int32_t reductionLevel_ = 0;
  CResourceManager* resources_ = nullptr;
};

// A material's picture and its numbered frames, in frame order.
class CGameTextureList {
 public:
  CGameTextureList() = default;
  virtual ~CGameTextureList() = default;

  // Frame 0 must load (reported otherwise); the frames after it load while they exist.
  bool Load(const std::string& colour, const std::string& alpha, CGameTextureManager* manager);
  // name without extension + "[n]." + lowered extension; empty for an empty name.
  static std::string GetFrameName(const std::string& name, int32_t n);

  size_t GetCount() const { return textures_.size(); }
  CGameTexture* Get(size_t i) const { return i < textures_.size() ? textures_[i].get() : nullptr; }
  void Add(common::Ref<CGameTexture> texture) { textures_.push_back(std::move(texture)); }
  void Clear() { textures_.clear(); }

 private:
  std::vector<common::Ref<CGameTexture>> textures_;
};

}  // namespace teskengine
