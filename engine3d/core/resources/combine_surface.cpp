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

const CCombineSurface::CRegistedSurface* CCombineSurface::Find(ISurface* surface) const {
  if (!placedSet_.contains(surface)) return nullptr;
  for (const auto& placed : placed_) {
    if (placed->surface.get() == surface) return placed.get();
  }
  return nullptr;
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
  if (bySide_ && QueueFor(traits.width, traits.height) == nullptr) return false;
  if (placedSet_.contains(surface)) return false;
  common::CRect rect;
  if (!Allocate(traits.width, traits.height, rect)) return false;
  if (placed_.empty()) {
    hasPixel_ = traits.hasPixel;
    hasAlpha_ = traits.hasAlpha;
  }
  placed_.push_back(std::make_unique<CRegistedSurface>(surface, rect));
  placedSet_.insert(surface);
  return true;
}

void CCombineSurface::AddFree(const common::CRect& rect) {
  if (bySide_) {
    const int side = std::countr_zero(uint32_t(rect.width));
    freeBySide_[size_t(side)].items.push_back({nextOrder_++, rect});
    sidesFree_ |= 1u << side;
  } else {
    free_.push_back(rect);
  }
}

void CCombineSurface::ClearFree() {
  for (SideQueue& queue : freeBySide_) {
    queue.items.clear();
    queue.head = 0;
  }
  sidesFree_ = 0;
  free_.clear();
}

std::vector<common::CRect> CCombineSurface::GetFreeRects() const {
  if (!bySide_) return free_;
  std::vector<Queued> all;
  for (const SideQueue& queue : freeBySide_) {
    all.insert(all.end(), queue.items.begin() + std::ptrdiff_t(queue.head), queue.items.end());
  }
  std::sort(all.begin(), all.end(),
            [](const Queued& a, const Queued& b) { return a.order < b.order; });
  std::vector<common::CRect> out;
  for (const Queued& q : all) out.push_back(q.rect);
  return out;
}

CCombineSurface::SideQueue* CCombineSurface::QueueFor(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > (1 << 30) || h > (1 << 30)) return nullptr;
  const int need = std::countr_zero(std::bit_ceil(uint32_t(std::max(w, h))));
  const uint32_t fitting = sidesFree_ & ~((1u << need) - 1u);
  if (fitting == 0) return nullptr;
  return &freeBySide_[size_t(std::countr_zero(fitting))];
}

bool CCombineSurface::TakeFree(int32_t w, int32_t h, common::CRect& out) {
  if (bySide_) {
    SideQueue* queue = QueueFor(w, h);
    if (queue == nullptr) return false;
    out = queue->items[queue->head++].rect;
    if (queue->empty()) sidesFree_ &= ~(1u << std::countr_zero(uint32_t(out.width)));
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
  for (const auto& placed : placed_) {
    usedWidth = std::max(usedWidth, placed->rect.x + placed->rect.width);
    usedHeight = std::max(usedHeight, placed->rect.y + placed->rect.height);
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
  for (const auto& placed : placed_) {
    ISurface* surface = placed->surface.get();
    graph->Copy(made, placed->rect.x, placed->rect.y, surface, 0, 0, surface->GetWidth(),
                surface->GetHeight());
  }
  return made;
}

bool CCombineSurfaceList::Add(ISurface* surface) {
  if (surface == nullptr) return false;
  // The surface is asked its size and flags once, not once for every atlas tried.
  const CCombineSurface::Traits traits{surface->GetWidth(), surface->GetHeight(),
                                       surface->HasPixel(), surface->HasAlpha()};
  for (const auto& atlas : atlases_) {
    if (atlas->Register(surface, traits)) return true;
  }
  auto atlas = std::make_unique<CCombineSurface>(width_, height_);
  if (!atlas->Register(surface, traits)) return false;
  atlases_.push_back(std::move(atlas));
  return true;
}

void CCombineSurfaceList::Finish() {
  std::erase_if(atlases_, [](const auto& atlas) { return atlas->GetSurfaces().size() < 2; });
  for (const auto& atlas : atlases_) atlas->Compact();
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
