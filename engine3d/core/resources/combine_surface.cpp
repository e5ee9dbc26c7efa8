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
  sideHead_.fill(kLast);
  sideTail_.fill(kLast);
  if (width > 0 && height > 0) AddFree(common::CRect(0, 0, width, height));
}

CCombineSurface::~CCombineSurface() = default;

namespace {

size_t PointerSlot(const ISurface* surface, size_t mask) {
  const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(surface));
  return size_t((bits ^ (bits >> 17)) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

}  // namespace

int32_t CCombineSurface::PlacedIndex::Find(const ISurface* surface) const {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  for (size_t at = PointerSlot(surface, mask); slots[at].surface != nullptr; at = (at + 1) & mask) {
    if (slots[at].surface == surface) return slots[at].index;
  }
  return -1;
}

void CCombineSurface::PlacedIndex::Insert(ISurface* surface, int32_t index) {
  if ((count + 1) * 2 > slots.size()) {
    std::vector<Slot> old(std::max<size_t>(64, slots.size() * 2), Slot{nullptr, -1});
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.surface == nullptr) continue;
      size_t at = PointerSlot(s.surface, mask);
      while (slots[at].surface != nullptr) at = (at + 1) & mask;
      slots[at] = s;
    }
  }
  const size_t mask = slots.size() - 1;
  size_t at = PointerSlot(surface, mask);
  while (slots[at].surface != nullptr) at = (at + 1) & mask;
  slots[at] = {surface, index};
  ++count;
}

const CCombineSurface::CRegistedSurface* CCombineSurface::Find(ISurface* surface) const {
  if (surface == nullptr) return nullptr;
  const int32_t index = placedIndex_.Find(surface);
  return index >= 0 ? &placed_[size_t(index)] : nullptr;
}

bool CCombineSurface::Register(ISurface* surface) {
  if (surface == nullptr) return false;
  return Register(surface, {surface->GetWidth(), surface->GetHeight(), surface->HasPixel(),
                            surface->HasAlpha()});
}

bool CCombineSurface::Register(ISurface* surface, const Traits& traits) {
  if (!placed_.empty() && (traits.hasPixel != hasPixel_ || traits.hasAlpha != hasAlpha_)) {
    return false;
  }
  // A full square atlas answers before the lookup below: a list tries every atlas in turn.
  if (bySide_ && SideFor(traits.width, traits.height) < 0) return false;
  if (surface == nullptr || placedIndex_.Find(surface) >= 0) return false;
  common::CRect rect;
  if (!Allocate(traits.width, traits.height, rect)) return false;
  if (placed_.empty()) {
    hasPixel_ = traits.hasPixel;
    hasAlpha_ = traits.hasAlpha;
    // An atlas that is used at all mostly takes dozens: room for them at once.
    placed_.reserve(32);
  }
  placedIndex_.Insert(surface, int32_t(placed_.size()));
  placed_.emplace_back(surface, rect);
  return true;
}

void CCombineSurface::PushSquare(int32_t x, int32_t y, int32_t side) {
  const int k = std::countr_zero(uint32_t(side));
  const int32_t at = int32_t(squares_.size());
  squares_.push_back({x, y, side, kLast});
  if (sideTail_[size_t(k)] == kLast) {
    sideHead_[size_t(k)] = at;
  } else {
    squares_[size_t(sideTail_[size_t(k)])].next = at;
  }
  sideTail_[size_t(k)] = at;
  sidesFree_ |= 1u << k;
}

void CCombineSurface::AddFree(const common::CRect& rect) {
  if (bySide_) {
    PushSquare(rect.x, rect.y, rect.width);
  } else {
    free_.push_back(rect);
  }
}

void CCombineSurface::ClearFree() {
  squares_.clear();
  sideHead_.fill(kLast);
  sideTail_.fill(kLast);
  sidesFree_ = 0;
  free_.clear();
}

std::vector<common::CRect> CCombineSurface::GetFreeRects() const {
  if (!bySide_) return free_;
  std::vector<common::CRect> out;
  for (const FreeSquare& square : squares_) {
    if (square.next != kTaken) out.emplace_back(square.x, square.y, square.side, square.side);
  }
  return out;
}

int CCombineSurface::SideFor(int32_t w, int32_t h) const {
  if (w < 1 || h < 1 || w > (1 << 30) || h > (1 << 30)) return -1;
  const int need = std::countr_zero(std::bit_ceil(uint32_t(std::max(w, h))));
  const uint32_t fitting = sidesFree_ & ~((1u << need) - 1u);
  return fitting == 0 ? -1 : std::countr_zero(fitting);
}

bool CCombineSurface::TakeFree(int32_t w, int32_t h, common::CRect& out) {
  if (bySide_) {
    const int side = SideFor(w, h);
    if (side < 0) return false;
    FreeSquare& square = squares_[size_t(sideHead_[size_t(side)])];
    out = common::CRect(square.x, square.y, square.side, square.side);
    sideHead_[size_t(side)] = square.next;
    if (square.next == kLast) {
      sideTail_[size_t(side)] = kLast;
      sidesFree_ &= ~(1u << side);
    }
    square.next = kTaken;
    return true;
  }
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
  out = free_[chosen];
  free_.erase(free_.begin() + std::ptrdiff_t(chosen));
  return true;
}

bool CCombineSurface::Allocate(int32_t w, int32_t h, common::CRect& out) {
  // An empty surface has no place to take (its rectangle would overlap a neighbour's).
  if (w < 1 || h < 1 || w > width_ / 2 || h > height_ / 2) return false;
  if (bySide_) {
    // Square atlases: the same halving on plain numbers, each square of the same side.
    const int side = SideFor(w, h);
    if (side < 0) return false;
    FreeSquare& taken = squares_[size_t(sideHead_[size_t(side)])];
    const int32_t x = taken.x, y = taken.y;
    int32_t s = taken.side;
    sideHead_[size_t(side)] = taken.next;
    if (taken.next == kLast) {
      sideTail_[size_t(side)] = kLast;
      sidesFree_ &= ~(1u << side);
    }
    taken.next = kTaken;
    while (w <= s / 2 && h <= s / 2) {
      const int32_t half = s / 2;
      PushSquare(x + half, y, half);
      PushSquare(x, y + half, half);
      PushSquare(x + half, y + half, half);
      s = half;
    }
    out = common::CRect(x, y, s, s);
    return true;
  }
  common::CRect rect;
  if (!TakeFree(w, h, rect)) return false;
  while (w <= rect.width / 2 && h <= rect.height / 2) {
    const int32_t hw = rect.width / 2, hh = rect.height / 2;
    AddFree(common::CRect(rect.x + hw, rect.y, hw, hh));
    AddFree(common::CRect(rect.x, rect.y + hh, hw, hh));
    AddFree(common::CRect(rect.x + hw, rect.y + hh, hw, hh));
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
  // The sides that take the surface; none for a size no atlas takes. A square atlas refuses
  // without any other effect when its mask has none of them.
  uint32_t fitting = 0;
  if (traits.width >= 1 && traits.height >= 1 && traits.width <= (1 << 30) &&
      traits.height <= (1 << 30)) {
    const int need = std::countr_zero(std::bit_ceil(uint32_t(std::max(traits.width, traits.height))));
    fitting = ~((1u << need) - 1u);
  }
  for (size_t i = 0; i < atlases_.size(); ++i) {
    if ((freeSides_[i] & fitting) == 0 && freeSides_[i] != ~0u) continue;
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
