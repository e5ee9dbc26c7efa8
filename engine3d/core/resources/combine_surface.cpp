// Texture atlases (combine_surface.h).
#include "engine3d/core/resources/combine_surface.h"

#include <algorithm>
#include <bit>

#include "foundation/surface.h"
#include "image/graph.h"

namespace teskengine {
namespace {

// The power of two at or above v; 1 for v of 1 or less.
int32_t RoundUpToPowerOfTwo(int32_t v) {
  return v <= 1 ? 1 : int32_t(std::bit_ceil(uint32_t(v)));
}

}  // namespace

CCombineSurface::CCombineSurface(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      bySide_(width == height && width > 0 && std::has_single_bit(uint32_t(width))) {
  if (width > 0 && height > 0) AddFree(common::CRect(0, 0, width, height));
}

CCombineSurface::~CCombineSurface() = default;

namespace {

size_t PointerSlot(const ISurface* surface, size_t mask) {
  const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(surface));
  return size_t((bits ^ (bits >> 17)) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

// The log2 of the power of two at or above v (v at least 1).
int SideLog2(int32_t v) {
  return std::bit_width(uint32_t(v - 1));
}

// An atlas that is used at all mostly takes dozens to a hundred or so surfaces: room for them
// at the first placement, so that the records and the table seldom move.
constexpr size_t kFirstPlacedRoom = 128;

}  // namespace

int32_t CCombineSurface::FindPlaced(const ISurface* surface) const {
  if (slotSurfaces_.empty()) return -1;
  for (size_t at = PointerSlot(surface, slotMask_); slotSurfaces_[at] != nullptr;
       at = (at + 1) & slotMask_) {
    if (slotSurfaces_[at] == surface) return int32_t(slotIndices_[at]);
  }
  return -1;
}

void CCombineSurface::GrowPlacedSlots() {
  // Twice the room, the placed surfaces entered again in order.
  const size_t room = std::max(2 * kFirstPlacedRoom, slotSurfaces_.size() * 2);
  slotSurfaces_.assign(room, nullptr);
  slotIndices_.resize(room);
  slotMask_ = room - 1;
  for (size_t i = 0; i < placed_.size(); ++i) {
    const ISurface* surface = placed_[i].surface.get();
    size_t at = PointerSlot(surface, slotMask_);
    while (slotSurfaces_[at] != nullptr) at = (at + 1) & slotMask_;
    slotSurfaces_[at] = surface;
    slotIndices_[at] = uint32_t(i);
  }
  slotsLeft_ = uint32_t(room / 2 - placed_.size());
}

[[gnu::always_inline]] inline size_t CCombineSurface::SlotFor(const ISurface* surface) {
  if (slotsLeft_ == 0) GrowPlacedSlots();
  const ISurface* const* slots = slotSurfaces_.data();
  size_t at = PointerSlot(surface, slotMask_);
  while (slots[at] != nullptr && slots[at] != surface) at = (at + 1) & slotMask_;
  return at;
}

const CCombineSurface::CRegistedSurface* CCombineSurface::Find(ISurface* surface) const {
  if (surface == nullptr) return nullptr;
  const int32_t index = FindPlaced(surface);
  return index >= 0 ? &placed_[size_t(index)] : nullptr;
}

[[gnu::always_inline]] inline void CCombineSurface::Append(common::Ref<ISurface>&& surface,
                                                           const common::CRect& rect,
                                                           uint32_t kind) {
  if (kind_ == kNoKind) {
    kind_ = kind;
    placed_.reserve(kFirstPlacedRoom);
  }
  --slotsLeft_;
  placed_.emplace_back(std::move(surface), rect);
}

[[gnu::always_inline]] inline CCombineSurface::Traits CCombineSurface::TraitsOf(ISurface* surface) {
  const int32_t width = surface->GetWidth(), height = surface->GetHeight();
  const uint32_t kind = (surface->HasPixel() ? 1u : 0u) | (surface->HasAlpha() ? 2u : 0u);
  return {width, height, kind};
}

// Placing is the inner step of every mesh merge: kept in one piece where the list calls it.
[[gnu::always_inline]] inline bool CCombineSurface::Place(ISurface* surface, Traits traits,
                                                          int need) {
  if (traits.kind != kind_ && kind_ != kNoKind) return false;
  if (!bySide_) return PlaceInFree(surface, traits.width, traits.height, traits.kind);
  // A full square atlas answers before the lookup below: a list tries every atlas in turn.
  const uint32_t fitting = sidesFree_ & (~0u << need);
  if (fitting == 0) return false;
  const size_t slot = SlotFor(surface);
  if (slotSurfaces_[slot] != nullptr) return false;
  // The reference is taken before the placement's own writes: a locked change of the count
  // waits until every write before it has landed.
  common::Ref<ISurface> held = common::RetainRef(surface);
  // The oldest square of the smallest side that fits, halved down to the side needed; each side
  // passed through gets the three other quarters (its queue was empty, or the square would have
  // come from it), the larger sides first.
  const int side = std::countr_zero(fitting);
  SideQueue& taken = sides_[size_t(side)];
  const uint32_t quarter = taken.next;  // 0 to 3
  const uint64_t corner =
      taken.corner + (uint64_t(quarter & 1u) << side) + (uint64_t(quarter >> 1) << (32 + side));
  taken.next = uint16_t(quarter + 1);
  const uint32_t emptied = uint32_t(quarter + 1 == taken.end) << side;
  const uint32_t passed = (1u << side) - (1u << need);
  sidesFree_ = (sidesFree_ & ~emptied) | passed;
  uint32_t order = queued_;
  for (uint32_t bits = passed; bits != 0;) {
    const int k = 31 - std::countl_zero(bits);
    bits ^= 1u << k;
    sides_[size_t(k)] = {corner, order++, 1, 4};
  }
  queued_ = order;
  Enter(slot, surface);
  const int32_t placedSide = int32_t(1) << need;
  Append(std::move(held),
         common::CRect(int32_t(uint32_t(corner)), int32_t(corner >> 32), placedSide, placedSide),
         traits.kind);
  return true;
}

bool CCombineSurface::PlaceInFree(ISurface* surface, int32_t width, int32_t height, uint32_t kind) {
  const size_t slot = SlotFor(surface);
  common::CRect rect;
  if (slotSurfaces_[slot] != nullptr || !TakeFree(width, height, rect)) return false;
  Enter(slot, surface);
  Append(common::RetainRef(surface), rect, kind);
  return true;
}

bool CCombineSurface::Register(ISurface* surface) {
  if (surface == nullptr) return false;
  const Traits traits = TraitsOf(surface);
  const int32_t w = traits.width, h = traits.height;
  // An empty surface has no place to take (its rectangle would overlap a neighbour's); a surface
  // may cover at most half of each side.
  if (w < 1 || h < 1 || w > width_ / 2 || h > height_ / 2) return false;
  return Place(surface, traits, SideLog2(std::max(w, h)));
}

void CCombineSurface::AddFree(const common::CRect& rect) {
  if (bySide_) {
    // The whole atlas: the one square of its side's queue.
    const int k = std::countr_zero(uint32_t(rect.width));
    sides_[size_t(k)] = {Corner(rect.x, rect.y), queued_++, 0, 1};
    sidesFree_ |= 1u << k;
  } else {
    free_.push_back(rect);
  }
}

void CCombineSurface::ClearFree() {
  sidesFree_ = 0;
  free_.clear();
}

std::vector<common::CRect> CCombineSurface::GetFreeRects() const {
  if (!bySide_) return free_;
  // The queues in the order they were filled, each one's quarters in order.
  std::vector<int> queues;
  for (uint32_t bits = sidesFree_; bits != 0; bits &= bits - 1) {
    queues.push_back(std::countr_zero(bits));
  }
  std::sort(queues.begin(), queues.end(),
            [&](int a, int b) { return sides_[size_t(a)].order < sides_[size_t(b)].order; });
  std::vector<common::CRect> out;
  for (const int k : queues) {
    const SideQueue& queue = sides_[size_t(k)];
    const int32_t side = int32_t(1) << k;
    const int32_t x = int32_t(uint32_t(queue.corner)), y = int32_t(queue.corner >> 32);
    for (int i = queue.next; i < queue.end; ++i) {
      out.emplace_back(x + (i & 1 ? side : 0), y + (i & 2 ? side : 0), side, side);
    }
  }
  return out;
}

bool CCombineSurface::TakeFree(int32_t w, int32_t h, common::CRect& out) {
  size_t chosen = free_.size();
  for (size_t i = 0; i < free_.size(); ++i) {
    const common::CRect& r = free_[i];
    if (r.width < w || r.height < h) continue;
    if (chosen == free_.size() || free_[chosen].width > r.width ||
        free_[chosen].height > r.height) {
      chosen = i;
    }
  }
  if (chosen == free_.size()) return false;
  common::CRect rect = free_[chosen];
  free_.erase(free_.begin() + std::ptrdiff_t(chosen));
  while (w <= rect.width / 2 && h <= rect.height / 2) {
    const int32_t hw = rect.width / 2, hh = rect.height / 2;
    free_.emplace_back(rect.x + hw, rect.y, hw, hh);
    free_.emplace_back(rect.x, rect.y + hh, hw, hh);
    free_.emplace_back(rect.x + hw, rect.y + hh, hw, hh);
    rect = common::CRect(rect.x, rect.y, hw, hh);
  }
  out = rect;
  return true;
}

void CCombineSurface::Compact() {
  if (placed_.empty()) return;
  int32_t usedWidth = 0, usedHeight = 0;
  for (const CRegistedSurface& placed : placed_) {
    usedWidth = std::max(usedWidth, placed.rect.x + placed.rect.width);
    usedHeight = std::max(usedHeight, placed.rect.y + placed.rect.height);
  }
  width_ = std::min(width_, RoundUpToPowerOfTwo(usedWidth));
  height_ = std::min(height_, RoundUpToPowerOfTwo(usedHeight));
  ClearFree();
}

bool CCombineSurface::GetUVTransform(ISurface* surface, float& uScale, float& uOffset,
                                     float& vScale, float& vOffset) const {
  const CRegistedSurface* placed = Find(surface);
  if (placed == nullptr) return false;
  uScale = float(surface->GetWidth()) / float(width_);
  uOffset = float(placed->rect.x) / float(width_);
  vScale = float(surface->GetHeight()) / float(height_);
  vOffset = float(placed->rect.y) / float(height_);
  return true;
}

ISurface* CCombineSurface::CreateSurface(ICanvasMaker* maker, IGraph* graph) const {
  const bool hasPixel = kind_ != kNoKind && (kind_ & 1u) != 0;
  const bool hasAlpha = kind_ != kNoKind && (kind_ & 2u) != 0;
  if (maker == nullptr || graph == nullptr || (!hasPixel && !hasAlpha)) {
    return nullptr;
  }
  ISurface* made = hasPixel && hasAlpha ? maker->CreateSurface(width_, height_, 32)
                   : hasPixel           ? maker->CreatePixelSurface(width_, height_, 32)
                                        : maker->CreateAlphaSurface(width_, height_);
  if (made == nullptr) return nullptr;
  graph->Fill(made, 0, 0, width_, height_, 0, 0, 0, 0);
  for (const CRegistedSurface& placed : placed_) {
    ISurface* surface = placed.surface.get();
    graph->Copy(made, placed.rect.x, placed.rect.y, surface, 0, 0, surface->GetWidth(),
                surface->GetHeight());
  }
  return made;
}

bool CCombineSurfaceList::Add(ISurface* surface) {
  if (surface == nullptr) return false;
  // The surface is asked its size and flags once, not once for every atlas tried.
  const CCombineSurface::Traits traits = CCombineSurface::TraitsOf(surface);
  // Past half a side of the list's size (or empty) no atlas of the list takes it, nor a new one.
  if (uint32_t(traits.width - 1) >= uint32_t(halfWidth_) ||
      uint32_t(traits.height - 1) >= uint32_t(halfHeight_)) {
    return false;
  }
  // The sides that take the surface. A square atlas refuses without any other effect when its
  // mask has none of them; others have every bit set and are always asked.
  const int need = SideLog2(std::max(traits.width, traits.height));
  const uint32_t fitting = ~((1u << need) - 1u);
  // A square atlas without a free square of some side never gets one again (halving only adds
  // smaller ones): the leading atlases known to be so for this side are passed over at once.
  const size_t count = freeSides_.size();
  size_t i = passed_[size_t(need)];
  while (i < count && (freeSides_[i] & fitting) == 0) ++i;
  passed_[size_t(need)] = i;
  while (i < count) {
    CCombineSurface& atlas = *atlases_[i];
    if (atlas.Place(surface, traits, need)) {
      freeSides_[i] = atlas.GetFreeSideMask();
      return true;
    }
    do ++i;
    while (i < count && (freeSides_[i] & fitting) == 0);
  }
  auto atlas = std::make_unique<CCombineSurface>(width_, height_);
  if (!atlas->Place(surface, traits, need)) return false;
  freeSides_.push_back(atlas->GetFreeSideMask());
  atlases_.push_back(std::move(atlas));
  return true;
}

void CCombineSurfaceList::Finish() {
  std::erase_if(atlases_, [](const auto& atlas) { return atlas->GetSurfaces().size() < 2; });
  freeSides_.clear();
  passed_.fill(0);
  for (const auto& atlas : atlases_) {
    atlas->Compact();
    freeSides_.push_back(atlas->GetFreeSideMask());
  }
}

bool CCombineSurfaceList::GetUVTransform(ISurface* surface, float& uScale, float& uOffset,
                                         float& vScale, float& vOffset) const {
  const int32_t index = FindIndex(surface);
  return index >= 0 &&
         atlases_[size_t(index)]->GetUVTransform(surface, uScale, uOffset, vScale, vOffset);
}

int32_t CCombineSurfaceList::FindIndex(ISurface* surface) const {
  for (size_t i = 0; i < atlases_.size(); ++i) {
    if (atlases_[i]->Contains(surface)) return int32_t(i);
  }
  return -1;
}

}  // namespace teskengine
