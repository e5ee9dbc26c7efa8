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
// Such a queue never holds more than the three quarters of one halving: a square of side 2^k is
// only halved when no smaller side that fits is free, so each side it passes through has an empty
// queue when its three quarters go in (the whole atlas is the one square of its own queue). A
// queue is therefore the corner of the square that was halved and the number of its quarters
// taken, and a placement is a few bit operations on those.
//
// Placing is done often (every simple mesh of every model): the placed records lie in one array
// and are found by a flat open-addressing table, probed once for both the check that the surface
// is not here yet and its entry. The records and the table share one block that doubles when the
// records fill it, so that a placement allocates nothing beyond that occasional growth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"

class ICanvasMaker;
class IGraph;
class ISurface;

namespace teskengine {

class CCombineSurface {
 public:
  // A placed surface. Records are made only by their atlas; the reference each one holds is
  // taken as the surface is placed, and the atlas gives all of them back when it goes (one pass
  // over the records, see the destructor).
  class CRegistedSurface final {
   public:
    CRegistedSurface(CRegistedSurface&&) noexcept = default;
    CRegistedSurface& operator=(CRegistedSurface&&) noexcept = default;
    ~CRegistedSurface() = default;
    ISurface* surface;  // one reference held
    common::CRect rect;

   private:
    friend class CCombineSurface;
    CRegistedSurface(ISurface* surface, const common::CRect& rect) : surface(surface), rect(rect) {}
  };

  CCombineSurface(int32_t width, int32_t height);
  virtual ~CCombineSurface();
  CCombineSurface(const CCombineSurface&) = delete;
  CCombineSurface& operator=(const CCombineSurface&) = delete;

  // Places the surface (a reference held); false when its flags differ from the first surface's,
  // it is placed here already, or there is no room.
  bool Register(ISurface* surface);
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
  std::span<const CRegistedSurface> GetSurfaces() const { return {records_, count_}; }

 private:
  friend class CCombineSurfaceList;
  // What placing asks of a surface, asked once by a list that tries several atlases; `kind` is
  // bit 0 for the colour flag and bit 1 for the alpha flag.
  struct Traits {
    int32_t width, height;
    uint32_t kind;
  };
  static Traits TraitsOf(ISurface* surface);
  // Register for a caller that has checked the surface (not null) against half of each side of
  // the atlas as made (one compacted since has no room left), takes the record's reference on
  // true (nothing else is to happen between), and has given an atlas without flags yet those of
  // the surface; `need` is the log2 of its larger side rounded up to a power of two.
  // `freeSides` is GetFreeSideMask() (a copy the caller keeps, read so that the place does not
  // wait for the atlas's own); on true it is set to the new mask (left alone for atlases that
  // walk their free list, whose mask never changes).
  bool Place(ISurface* surface, Traits traits, int need, uint32_t& freeSides);
  // The same for atlases that walk their free list.
  bool PlaceInFree(ISurface* surface, int32_t width, int32_t height);

  // The free squares of one side 2^k of a square atlas: quarters `next` to 3 of a square of side
  // 2^(k+1), quarter i lying at `base` + (QuarterOffset(i) << k). After a halving `base` is the
  // corner of the square halved and `next` is 1; the whole atlas is quarter 3 of a square whose
  // `base` lies one side up and left of it, so that every queue is emptied by taking quarter 3.
  // `order` is when they were queued, for the free list in order.
  struct SideQueue {
    // x in the low half, y in the high half, both taken modulo 2^32: a corner lies below 2^30 on
    // both axes, so that moving to a quarter is one addition.
    uint64_t base;
    uint32_t order;
    uint32_t next;
  };
  // Quarter i of a square of side 2: bit 0 of i is its column, bit 1 its row (arithmetic rather
  // than a table, whose load would lengthen the chain from the mask to the place).
  static constexpr uint64_t QuarterOffset(uint32_t i) { return (i & 1u) | uint64_t(i >> 1) << 32; }
  static uint64_t Corner(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) | uint64_t(y) << 32; }
  // The index in the records of the surface, or -1.
  int32_t FindPlaced(const ISurface* surface) const;
  // Fibonacci hashing spreads keys that step by one evenly over the table. Surfaces made one
  // after another lie a few allocation granules apart, and the granule's bits are always zero:
  // they are dropped first, or the step is sixteen times as large and may land every third key
  // near the same slot (48-byte objects do), which makes long runs to probe past.
  size_t PointerSlot(const ISurface* surface) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(surface)) >> 4) * 0x9E3779B97F4A7C15ull >>
                  slotShift_);
  }
  // The slot that holds the surface, or else the free slot where it is to be entered; the
  // records have room for one more.
  size_t SlotFor(const ISurface* surface);
  // Twice the room for records (the first room at the first placement), the table rebuilt.
  void GrowRecords();
  // The record and its slot (its reference taken by the caller of Place on return, what the
  // rectangle reaches entered by the caller).
  void Append(size_t slot, ISurface* surface, const common::CRect& rect);

  // Other atlases: the free rectangle the walk chooses for w x h taken off the list and halved
  // down to the place; false when none fits.
  bool TakeFree(int32_t w, int32_t h, common::CRect& out);
  void AddFree(const common::CRect& rect);
  void ClearFree();

  // Before any surface is placed: no kind yet.
  static constexpr uint32_t kNoKind = ~0u;

  int32_t width_;
  int32_t height_;
  // The flags of the first surface placed, as in Traits (set by the caller of Place just before
  // that surface is placed, and taken back should it not be).
  uint32_t kind_ = kNoKind;
  // Square atlas of a power-of-two side: free squares by the log2 of their side.
  bool bySide_ = false;
  uint32_t sidesFree_ = 0;  // bit k: a free square of side 2^k is queued
  uint32_t queued_ = 0;     // the order of the next quarters queued
  // The last column and row of every placed rectangle or'ed together (packed as by Corner): the
  // power of two above the furthest one is the power of two above their largest value, so that
  // this is all Compact needs. A square of side 2^k in a square atlas lies at multiples of 2^k,
  // so that its last column is its corner's or'ed with 2^k - 1: its corner goes into `reached_`
  // and 2^k - 1 into `squaresReached_`, for both axes.
  uint64_t reached_ = 0;
  uint32_t squaresReached_ = 0;
  // The placed records, `count_` of `room_` built, then the table of placed surfaces by pointer:
  // open addressing over twice `room_` slots, so that it is at most half full. Each slot the
  // surface (null when free) and its record's index, the surfaces apart so that a probe reads
  // only them.
  std::unique_ptr<std::byte[]> block_;
  CRegistedSurface* records_ = nullptr;
  uint32_t count_ = 0;
  uint32_t room_ = 0;
  const ISurface** slotSurfaces_ = nullptr;
  uint32_t* slotIndices_ = nullptr;
  size_t slotMask_ = 0;      // the table's size - 1
  uint32_t slotShift_ = 63;  // 64 - log2 of the table's size
  // By side, and one spare that placing may write without effect.
  static constexpr size_t kSpareSide = 32;
  std::array<SideQueue, kSpareSide + 1> sides_{};
  std::vector<common::CRect> free_;
};

// The atlases of one mesh merge, all of one size.
class CCombineSurfaceList {
 public:
  CCombineSurfaceList(int32_t width, int32_t height)
      : width_(width),
        height_(height),
        halfWidth_(width > 0 ? width / 2 : 0),
        halfHeight_(height > 0 ? height / 2 : 0) {}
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
  int32_t halfWidth_, halfHeight_;  // the most a surface may cover
  std::vector<std::unique_ptr<CCombineSurface>> atlases_;
  // Each atlas's free-side mask, kept beside the list: an atlas that has no free square the
  // surface fits is passed over without being asked.
  std::vector<uint32_t> freeSides_;
  // passed_[k]: the number of leading atlases known to have no free square of side 2^k or more.
  std::array<size_t, 32> passed_{};
};

}  // namespace teskengine
