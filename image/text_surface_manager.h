// Text surfaces: the one current property record that scripts and the parts engine write, and the
// manager that turns a character under those properties into a surface and caches it, so that
// text can be drawn every frame without rendering glyphs again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "image/text_surface_creater.h"

class IGraph;
class ISurface;
class ICanvasMaker;

namespace textsurface {

class CTextSurfaceProperty {
 public:
  virtual ~CTextSurfaceProperty() = default;

  // Below 510 a GDI face (1 the Ming face, any other the Gothic face); from 256 on the font pack
  // decides measuring and the render size; from 510 on the pack draws, font FontType - 256.
  int32_t FontType = 0;
  int32_t FontSize = 16;  // character height in pixels
  common::Color FontColor = {255, 255, 255, 255};
  float FontWeight = 0.0f;  // bold growth in pixels
  float EdgeWeight = 0.0f;  // outline growth in pixels
  common::Color EdgeColor = {0, 0, 0, 255};
};

// The cache key: the twelve property values and the character's bytes. Floats are ordered by
// their bits (as a total order), so a NaN weight from a script still makes a usable key.
struct CTextSurfaceCacheProperty {
  CTextSurfaceCacheProperty(const CTextSurfaceProperty& property, std::string_view text);
  bool operator<(const CTextSurfaceCacheProperty& other) const;

  int32_t FontType;
  int32_t FontSize;
  common::Color FontColor;
  float FontWeight;
  float EdgeWeight;
  common::Color EdgeColor;
  std::string Text;
};

// One cached surface. Stamps are 64-bit: a 32-bit counter would wrap after 2^31 lookups and
// rank the newest entries as the oldest.
class CTextSurfaceCache {
 public:
  // Takes over the caller's reference to the surface.
  CTextSurfaceCache(ISurface* surface, int64_t lastUse)
      : Surface(common::Ref<ISurface>::Adopt(surface)), LastUse(lastUse) {}
  CTextSurfaceCache(const CTextSurfaceCache&) = delete;
  CTextSurfaceCache& operator=(const CTextSurfaceCache&) = delete;
  virtual ~CTextSurfaceCache();

  // The character under the current properties of the global manager, with one reference for
  // the caller; null on any failure.
  static ISurface* GetSurface(std::string_view text);

  common::Ref<ISurface> Surface;
  int64_t LastUse;
};

class CTextSurfaceManager {
 public:
  static constexpr int64_t kCapacityBytes = 16 * 1024 * 1024;
  static constexpr int64_t kLowMarkBytes = 8 * 1024 * 1024;

  CTextSurfaceManager() = default;
  CTextSurfaceManager(const CTextSurfaceManager&) = delete;
  CTextSurfaceManager& operator=(const CTextSurfaceManager&) = delete;
  virtual ~CTextSurfaceManager();

  // Handed on to the creator, which keeps the reference.
  void SetCanvasMaker(ICanvasMaker* maker);
  void SetGraph(IGraph* graph);

  // The character under `property`, with one reference for the caller, or null.
  ISurface* GetSurface(const CTextSurfaceProperty& property, std::string_view text);
  // When the cache holds the capacity or more, drops the least recently used entries until it
  // holds less than the low mark.
  void TrimCache();
  void ClearCache();

  CTextSurfaceCreater& Creater() { return creater_; }
  int64_t CacheBytes() const { return cacheBytes_; }
  size_t EntryCount() const { return cache_.size(); }
  int64_t UseCounter() const { return useCounter_; }
  // Tests move the counter far on and shrink the limits to reach the trimming cheaply.
  void SetUseCounter(int64_t value) { useCounter_ = value; }
  void SetCacheLimits(int64_t capacityBytes, int64_t lowMarkBytes) {
    capacity_ = capacityBytes;
    lowMark_ = lowMarkBytes;
  }

 private:
  std::map<CTextSurfaceCacheProperty, std::unique_ptr<CTextSurfaceCache>> cache_;
  int64_t cacheBytes_ = 0;
  int64_t capacity_ = kCapacityBytes;
  int64_t lowMark_ = kLowMarkBytes;
  CTextSurfaceCreater creater_;
  int64_t useCounter_ = 0;
  ICanvasMaker* canvasMaker_ = nullptr;
  IGraph* graph_ = nullptr;
};

// The process-wide objects; null before creation and after teardown.
CTextSurfaceManager* GetTextSurfaceManager();
CTextSurfaceProperty* GetCurrentProperty();
CDashTextSurfaceCreater* GetDashCreater();

// Component creation: destroys earlier globals, then makes the manager, the current property
// record and the dash creator. True even when one could not be made.
bool CreateTextSurfaceManager();
// Teardown: the dash creator, the property record, then the manager.
void DestroyTextSurfaceGlobals();
// Subsystem start: the font-pack path from the game folder and the code name, and the canvas
// maker and pixel operations for the manager and the dash creator. False when the main system,
// its start ini or paths, the canvas maker or the pixel operations are missing.
bool InitExternalFonts();
// The dash bar of width x height under the current properties, one reference; or null.
ISurface* CreateDashTextSurface(int32_t width, int32_t height);

}  // namespace textsurface
