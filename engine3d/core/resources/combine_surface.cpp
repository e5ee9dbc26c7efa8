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

CCombineSurface::CRegistedSurface::CRegistedSurface(ISurface* surface, const common::CRect& rect)
    : surface(common::RetainRef(surface)), rect(rect) {}
CCombineSurface::CRegistedSurface::~CRegistedSurface() = default;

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

}  // namespace

int32_t CCombineSurface::FindPlaced(const ISurface* surface) const {
  if (placedSlots_.empty()) return -1;
  const size_t mask = placedSlots_.size() - 1;
  for (size_t at = PointerSlot(surface, mask); placedSlots_[at] != 0; at = (at + 1) & mask) {
    const uint32_t index = placedSlots_[at] - 1;
    if (placed_[index].surface.get() == surface) return int32_t(index);
  }
  return -1;
}

void CCombineSurface::GrowPlacedSlots() {
  // Twice the room, the placed surfaces entered again in order.
  placedSlots_.assign(std::max<size_t>(64, placedSlots_.size() * 2), 0);
  const size_t mask = placedSlots_.size() - 1;
  for (size_t i = 0; i < placed_.size(); ++i) {
    size_t at = PointerSlot(placed_[i].surface.get(), mask);
    while (placedSlots_[at] != 0) at = (at + 1) & mask;
    placedSlots_[at] = uint32_t(i + 1);
  }
}

inline int32_t CCombineSurface::FindOrSlot(const ISurface* surface, size_t& slot) {
  if ((placed_.size() + 1) * 2 > placedSlots_.size()) GrowPlacedSlots();
  const size_t mask = placedSlots_.size() - 1;
  size_t at = PointerSlot(surface, mask);
  for (; placedSlots_[at] != 0; at = (at + 1) & mask) {
    const uint32_t index = placedSlots_[at] - 1;
    if (placed_[index].surface.get() == surface) return int32_t(index);
  }
  slot = at;
  return -1;
}

const CCombineSurface::CRegistedSurface* CCombineSurface::Find(ISurface* surface) const {
  if (surface == nullptr) return nullptr;
  const int32_t index = FindPlaced(surface);
  return index >= 0 ? &placed_[size_t(index)] : nullptr;
}

bool CCombineSurface::Register(ISurface* surface) {
  if (surface == nullptr) return false;
  return Register(surface, {surface->GetWidth(), surface->GetHeight(), surface->HasPixel(),
                            surface->HasAlpha()});
}

inline void CCombineSurface::TakeSquare(int side, int need, common::CRect& out) {
  // The oldest square of that side, halved down to the side needed; each side passed through
  // gets the three other quarters (its queue was empty, or the square would have come from it).
  SideQueue& taken = sides_[size_t(side)];
  const int quarter = taken.next++;
  const int32_t x = taken.x + (quarter & 1 ? int32_t(1) << side : 0);
  const int32_t y = taken.y + (quarter & 2 ? int32_t(1) << side : 0);
  if (taken.next == taken.end) sidesFree_ &= ~(1u << side);
  for (int k = side - 1; k >= need; --k) sides_[size_t(k)] = {x, y, queued_++, 1, 4};
  sidesFree_ |= ((1u << side) - 1u) & ~((1u << need) - 1u);
  out = common::CRect(x, y, int32_t(1) << need, int32_t(1) << need);
}

bool CCombineSurface::Register(ISurface* surface, Traits traits) {
  if (!placed_.empty() && (traits.hasPixel != hasPixel_ || traits.hasAlpha != hasAlpha_)) {
    return false;
  }
  const int32_t w = traits.width, h = traits.height;
  // An empty surface has no place to take (its rectangle would overlap a neighbour's); a surface
  // may cover at most half of each side.
  if (surface == nullptr || w < 1 || h < 1 || w > width_ / 2 || h > height_ / 2) return false;
  common::CRect rect;
  size_t slot = 0;
  if (bySide_) {
    // A full square atlas answers before the lookup below: a list tries every atlas in turn.
    const int need = std::countr_zero(std::bit_ceil(uint32_t(std::max(w, h))));
    const uint32_t fitting = sidesFree_ & ~((1u << need) - 1u);
    if (fitting == 0 || FindOrSlot(surface, slot) >= 0) return false;
    TakeSquare(std::countr_zero(fitting), need, rect);
  } else {
    if (FindOrSlot(surface, slot) >= 0 || !TakeFree(w, h, rect)) return false;
  }
  if (placed_.empty()) {
    hasPixel_ = traits.hasPixel;
    hasAlpha_ = traits.hasAlpha;
    // An atlas that is used at all mostly takes dozens: room for them at once.
    placed_.reserve(32);
  }
  placedSlots_[slot] = uint32_t(placed_.size() + 1);
  placed_.emplace_back(surface, rect);
  return true;
}

void CCombineSurface::AddFree(const common::CRect& rect) {
  if (bySide_) {
    // The whole atlas: the one square of its side's queue.
    const int k = std::countr_zero(uint32_t(rect.width));
    sides_[size_t(k)] = {rect.x, rect.y, queued_++, 0, 1};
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
    for (int i = queue.next; i < queue.end; ++i) {
      out.emplace_back(queue.x + (i & 1 ? side : 0), queue.y + (i & 2 ? side : 0), side, side);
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
  if (maker == nullptr || graph == nullptr || (!hasPixel_ && !hasAlpha_)) return nullptr;
  ISurface* made = hasPixel_ && hasAlpha_ ? maker->CreateSurface(width_, height_, 32)
                   : hasPixel_            ? maker->CreatePixelSurface(width_, height_, 32)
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
  const CCombineSurface::Traits traits{surface->GetWidth(), surface->GetHeight(),
                                       surface->HasPixel(), surface->HasAlpha()};
  // Past half a side of the list's size (or empty) no atlas of the list takes it, nor a new one.
  if (traits.width < 1 || traits.height < 1 || traits.width > width_ / 2 ||
      traits.height > height_ / 2) {
    return false;
  }
  // The sides that take the surface. A square atlas refuses without any other effect when its
  // mask has none of them; others have every bit set and are always asked.
  const int need =
      std::countr_zero(std::bit_ceil(uint32_t(std::max(traits.width, traits.height))));
  const uint32_t fitting = ~((1u << need) - 1u);
  // A square atlas without a free square of some side never gets one again (halving only adds
  // smaller ones): the leading atlases known to be so for this side are passed over at once.
  size_t i = passed_[size_t(need)];
  while (i < freeSides_.size() && (freeSides_[i] & fitting) == 0) ++i;
  passed_[size_t(need)] = i;
  for (; i < freeSides_.size(); ++i) {
    if ((freeSides_[i] & fitting) == 0) continue;
    if (atlases_[i]->Register(surface, traits)) {
      freeSides_[i] = atlases_[i]->GetFreeSideMask();
      return true;
    }
  }
  auto atlas = std::make_unique<CCombineSurface>(width_, height_);
  if (!atlas->Register(surface, traits)) return false;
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
