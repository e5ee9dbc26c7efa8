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
//
// Placing is done often (every simple mesh of every model): the placed records lie in one vector
// and are found by a flat open-addressing table, and the free squares of all sides share one
// vector, so that a placement allocates nothing beyond the vectors' occasional growth.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"

class ICanvasMaker;
class IGraph;
class ISurface;

namespace teskengine {

class CCombineSurface {
 public:
  class CRegistedSurface final {
   public:
    CRegistedSurface(ISurface* surface, const common::CRect& rect);
    CRegistedSurface(CRegistedSurface&&) noexcept = default;
    CRegistedSurface& operator=(CRegistedSurface&&) noexcept = default;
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
  // Square atlases of a power-of-two side: bit k set while a free square of side 2^k is left (a
  // surface whose larger side rounds up to 2^n needs a bit at n or above). Other atlases: all
  // bits.
  uint32_t GetFreeSideMask() const { return bySide_ ? sidesFree_ : ~0u; }
  // In list order: oldest first.
  std::vector<common::CRect> GetFreeRects() const;
  // In placing order.
  const std::vector<CRegistedSurface>& GetSurfaces() const { return placed_; }

 private:
  // A free square of a square atlas; `next` is the following square of its side's queue.
  struct FreeSquare {
    int32_t x, y, side;
    int32_t next;  // kLast at the end of its queue, kTaken once taken off it
  };
  static constexpr int32_t kLast = -1;
  static constexpr int32_t kTaken = -2;
  // Placed surfaces to their index in placed_: open addressing, at most half full.
  struct PlacedIndex {
    struct Slot {
      ISurface* surface;
      int32_t index;
    };
    std::vector<Slot> slots;
    size_t count = 0;
    int32_t Find(const ISurface* surface) const;
    void Insert(ISurface* surface, int32_t index);
  };

  // A free rectangle for w x h; false when none.
  bool Allocate(int32_t w, int32_t h, common::CRect& out);
  // Takes the free rectangle the walk chooses for w x h off the list; false when none fits.
  bool TakeFree(int32_t w, int32_t h, common::CRect& out);
  // The log2 of the smallest queued side that takes w x h, or -1 (square atlases only).
  int SideFor(int32_t w, int32_t h) const;
  void AddFree(const common::CRect& rect);
  // Queues a free square of a square atlas.
  void PushSquare(int32_t x, int32_t y, int32_t side);
  void ClearFree();

  int32_t width_;
  int32_t height_;
  bool hasPixel_ = false;
  bool hasAlpha_ = false;
  // Square atlas of a power-of-two side: free squares by the log2 of their side.
  bool bySide_ = false;
  // Every square queued since the last clearing, in queuing order; each side's queue runs from
  // its head through `next`, oldest first.
  std::vector<FreeSquare> squares_;
  std::array<int32_t, 32> sideHead_;
  std::array<int32_t, 32> sideTail_;
  uint32_t sidesFree_ = 0;  // bit k: a free square of side 2^k is queued
  std::vector<common::CRect> free_;
  std::vector<CRegistedSurface> placed_;
  PlacedIndex placedIndex_;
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
  // Each atlas's free-side mask, kept beside the list: an atlas that has no free square the
  // surface fits is passed over without being asked.
  std::vector<uint32_t> freeSides_;
};

}  // namespace teskengine
