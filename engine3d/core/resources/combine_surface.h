// Texture atlases: several small surfaces of one kind packed into one larger surface, so that the
// polygon data can merge meshes of different textures into one mesh drawn with one texture. Each
// packed surface keeps its rectangle in the atlas and a texture-coordinate transform.
//
// Packing is a quad tree over the atlas: a free square-ish rectangle is halved on both axes while
// the surface still fits half of it, the three other quarters going back to the free list. A
// surface may cover at most half of each side of the atlas.
//
// The free rectangle taken is, walking the list in order, replaced by each later one that is
// narrower or lower. In a square atlas of a power-of-two side every free rectangle is such a
// square, so that walk ends on the oldest free square of the smallest side that fits: there the
// free rectangles are kept in one queue per side (oldest first), which gives the same choice
// without the walk. Other atlases walk the list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"

class ICanvasMaker;
class IGraph;
class ISurface;

namespace teskengine {

class CCombineSurface {
 public:
  class CRegistedSurface {
   public:
    CRegistedSurface(ISurface* surface, const common::CRect& rect);
    virtual ~CRegistedSurface();
    common::Ref<ISurface> surface;
    common::CRect rect;
  };

  CCombineSurface(int32_t width, int32_t height);
  virtual ~CCombineSurface();
  CCombineSurface(const CCombineSurface&) = delete;
  CCombineSurface& operator=(const CCombineSurface&) = delete;

  // Places the surface (a reference held); false when its flags differ from the first surface's,
  // it is placed here already, or there is no room.
  bool Register(ISurface* surface);
  // What placing asks of a surface, asked once by a list that tries several atlases.
  struct Traits {
    int32_t width, height;
    bool hasPixel, hasAlpha;
  };
  // Register with the surface's traits given (surface not null).
  bool Register(ISurface* surface, const Traits& traits);
  // Shrinks the atlas to the power-of-two extents its placed rectangles reach; nothing more can
  // be placed afterwards.
  void Compact();
  // u' = u * uScale + uOffset, v' = v * vScale + vOffset; false when the surface is not here.
  bool GetUVTransform(ISurface* surface, float& uScale, float& uOffset, float& vScale,
                      float& vOffset) const;
  // The atlas picture (one reference for the caller), or null.
  ISurface* CreateSurface(ICanvasMaker* maker, IGraph* graph) const;

  bool Contains(ISurface* surface) const { return Find(surface) != nullptr; }
  const CRegistedSurface* Find(ISurface* surface) const;

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // In list order: oldest first.
  std::vector<common::CRect> GetFreeRects() const;
  const std::vector<std::unique_ptr<CRegistedSurface>>& GetSurfaces() const { return placed_; }

 private:
  struct Queued {
    uint64_t order;
    common::CRect rect;
  };
  // Oldest first; taken from the front. Nothing is allocated until a square of its side is freed.
  struct SideQueue {
    std::vector<Queued> items;
    size_t head = 0;
    bool empty() const { return head == items.size(); }
  };

  // A free rectangle for w x h; false when none.
  bool Allocate(int32_t w, int32_t h, common::CRect& out);
  // Takes the free rectangle the walk chooses for w x h off the list; false when none fits.
  bool TakeFree(int32_t w, int32_t h, common::CRect& out);
  // The queue of the smallest side that takes w x h, or none (square atlases only).
  SideQueue* QueueFor(int32_t w, int32_t h);
  void AddFree(const common::CRect& rect);
  void ClearFree();

  int32_t width_;
  int32_t height_;
  bool hasPixel_ = false;
  bool hasAlpha_ = false;
  // Square atlas of a power-of-two side: free squares by the log2 of their side.
  bool bySide_ = false;
  uint64_t nextOrder_ = 0;
  std::array<SideQueue, 32> freeBySide_;
  uint32_t sidesFree_ = 0;  // bit k: a free square of side 2^k is queued
  std::vector<common::CRect> free_;
  std::vector<std::unique_ptr<CRegistedSurface>> placed_;
  std::unordered_set<ISurface*> placedSet_;
};

// The atlases of one mesh merge, all of one size.
class CCombineSurfaceList {
 public:
  CCombineSurfaceList(int32_t width, int32_t height) : width_(width), height_(height) {}
  virtual ~CCombineSurfaceList() = default;

  // Into the first atlas that takes it, else into a new one; false when not even that takes it.
  bool Add(ISurface* surface);
  bool Contains(ISurface* surface) const { return FindIndex(surface) >= 0; }
  // Compacts each atlas of two or more surfaces and drops the others.
  void Finish();
  bool GetUVTransform(ISurface* surface, float& uScale, float& uOffset, float& vScale,
                      float& vOffset) const;
  int32_t FindIndex(ISurface* surface) const;

  size_t GetCount() const { return atlases_.size(); }
  CCombineSurface* Get(size_t i) const { return i < atlases_.size() ? atlases_[i].get() : nullptr; }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<std::unique_ptr<CCombineSurface>> atlases_;
};

}  // namespace teskengine
