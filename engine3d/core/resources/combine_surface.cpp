// Texture atlases (combine_surface.h).
#include "engine3d/core/resources/combine_surface.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <utility>

#include "foundation/surface.h"
#include "image/graph.h"

namespace teskengine {

CCombineSurface::CCombineSurface(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      bySide_(width == height && width > 0 && std::has_single_bit(uint32_t(width))) {
  if (width > 0 && height > 0) AddFree(common::CRect(0, 0, width, height));
}

CCombineSurface::~CCombineSurface() {
  // The records' references go back in one pass that only reads the records (a locked change of
  // a count waits for every write before it to land); the records themselves own nothing.
  const CRegistedSurface* const records = records_;
  const uint32_t count = count_;
  for (uint32_t i = 0; i < count; ++i) records[i].surface->Release();
  std::destroy_n(records_, count_);
}

namespace {

// The log2 of the power of two at or above the larger of w and h (both at least 1): the bit
// width of the larger less one, which is that of both less one or'ed.
int SideLog2(int32_t w, int32_t h) {
  return std::bit_width(uint32_t(w - 1) | uint32_t(h - 1));
}

// An atlas that is used at all mostly takes dozens to a hundred or so surfaces: room for them
// at the first placement, so that the records and the table seldom move.
constexpr uint32_t kFirstPlacedRoom = 128;
// A merge of many meshes mostly fills a few atlases of 1024 x 1024.
constexpr size_t kFirstAtlasRoom = 16;

}  // namespace

int32_t CCombineSurface::FindPlaced(const ISurface* surface) const {
  if (room_ == 0) return -1;
  for (size_t at = PointerSlot(surface); slotSurfaces_[at] != nullptr;
       at = (at + 1) & slotMask_) {
    if (slotSurfaces_[at] == surface) return int32_t(slotIndices_[at]);
  }
  return -1;
}

void CCombineSurface::GrowRecords() {
  const uint32_t room = room_ == 0 ? kFirstPlacedRoom : room_ * 2;
  const size_t slots = size_t(room) * 2;
  auto block = std::make_unique_for_overwrite<std::byte[]>(
      room * sizeof(CRegistedSurface) + slots * (sizeof(ISurface*) + sizeof(uint32_t)));
  auto* records = reinterpret_cast<CRegistedSurface*>(block.get());
  auto* surfaces = reinterpret_cast<const ISurface**>(block.get() + room * sizeof(CRegistedSurface));
  auto* indices = reinterpret_cast<uint32_t*>(surfaces + slots);
  std::fill_n(surfaces, slots, nullptr);
  // The records move over in order and are entered again.
  for (uint32_t i = 0; i < count_; ++i) {
    new (&records[i]) CRegistedSurface(std::move(records_[i]));
    records_[i].~CRegistedSurface();
  }
  block_ = std::move(block);
  records_ = records;
  room_ = room;
  slotSurfaces_ = surfaces;
  slotIndices_ = indices;
  slotMask_ = slots - 1;
  slotShift_ = uint32_t(64 - std::countr_zero(slots));
  for (uint32_t i = 0; i < count_; ++i) {
    const ISurface* surface = records_[i].surface;
    size_t at = PointerSlot(surface);
    while (slotSurfaces_[at] != nullptr) at = (at + 1) & slotMask_;
    slotSurfaces_[at] = surface;
    slotIndices_[at] = i;
  }
}

[[gnu::always_inline]] inline size_t CCombineSurface::SlotFor(const ISurface* surface) {
  const ISurface* const* slots = slotSurfaces_;
  size_t at = PointerSlot(surface);
  // Mostly the first slot is free: that way runs straight on.
  if (slots[at] != nullptr) [[unlikely]] {
    while (slots[at] != nullptr && slots[at] != surface) at = (at + 1) & slotMask_;
  }
  return at;
}

const CCombineSurface::CRegistedSurface* CCombineSurface::Find(ISurface* surface) const {
  if (surface == nullptr) return nullptr;
  const int32_t index = FindPlaced(surface);
  return index >= 0 ? &records_[index] : nullptr;
}

[[gnu::always_inline]] inline void CCombineSurface::Append(size_t slot, ISurface* surface,
                                                           const common::CRect& rect) {
  slotSurfaces_[slot] = surface;
  slotIndices_[slot] = count_;
  new (&records_[count_]) CRegistedSurface(surface, rect);
  ++count_;
}

[[gnu::always_inline]] inline CCombineSurface::Traits CCombineSurface::TraitsOf(ISurface* surface) {
  const int32_t width = surface->GetWidth(), height = surface->GetHeight();
  const uint32_t kind = (surface->HasPixel() ? 1u : 0u) | (surface->HasAlpha() ? 2u : 0u);
  return {width, height, kind};
}

// Placing is the inner step of every mesh merge: kept in one piece where the list calls it.
[[gnu::always_inline]] inline bool CCombineSurface::Place(ISurface* surface, Traits traits,
                                                          int need, uint32_t& freeSides) {
  if (traits.kind != kind_) return false;
  if (!bySide_) return PlaceInFree(surface, traits.width, traits.height);
  // A full square atlas answers before the lookup below: a list tries every atlas in turn.
  const uint32_t needBit = 1u << need;
  const uint32_t fitting = freeSides & (0u - needBit);
  if (fitting == 0) return false;
  if (count_ == room_) GrowRecords();
  const size_t slot = SlotFor(surface);
  if (slotSurfaces_[slot] != nullptr) [[unlikely]] {
    return false;
  }
  // The oldest square of the smallest side that fits, halved down to the side needed; each side
  // passed through gets the three other quarters (its queue was empty, or the square would have
  // come from it), the larger sides first.
  const int side = std::countr_zero(fitting);
  SideQueue& taken = sides_[size_t(side)];
  const uint32_t quarter = taken.next;  // 1 to 3
  const uint64_t corner = taken.base + (QuarterOffset(quarter) << side);
  taken.next = quarter + 1;
  // The sides from the one needed up to the one taken are clear in the mask: taking needBit off
  // clears the side taken and sets those passed through; the side taken comes back unless its
  // last quarter went (quarter + 1 reaches 4 only then). Sizes come in no order a branch could
  // learn: this is arithmetic.
  const uint32_t kept = ((quarter + 1) >> 2) - 1u;
  const uint32_t sides = freeSides - needBit + (fitting & (0u - fitting) & kept);
  sidesFree_ = sides;
  freeSides = sides;
  // Most surfaces halve once or not at all: the side below the one taken is queued without a
  // branch (into the spare queue when nothing was halved), the rare further halvings after it.
  uint32_t order = queued_;
  const uint32_t halved = 0u - uint32_t(side > need);  // all ones when halved
  sides_[kSpareSide ^ ((kSpareSide ^ uint32_t(side - 1)) & halved)] = {corner, order, 1};
  order += halved & 1u;
  if (side - 2 >= need) [[unlikely]] {
    for (int k = side - 2; k >= need; --k) sides_[size_t(k)] = {corner, order++, 1};
  }
  queued_ = order;
  const int32_t placedSide = int32_t(needBit);
  reached_ |= corner;
  squaresReached_ |= needBit - 1;
  Append(slot, surface,
         common::CRect(int32_t(uint32_t(corner)), int32_t(corner >> 32), placedSide, placedSide));
  return true;
}

bool CCombineSurface::PlaceInFree(ISurface* surface, int32_t width, int32_t height) {
  if (count_ == room_) GrowRecords();
  const size_t slot = SlotFor(surface);
  common::CRect rect;
  if (slotSurfaces_[slot] != nullptr || !TakeFree(width, height, rect)) return false;
  reached_ |= Corner(rect.x + rect.width - 1, rect.y + rect.height - 1);
  Append(slot, surface, rect);
  return true;
}

bool CCombineSurface::Register(ISurface* surface) {
  if (surface == nullptr) return false;
  const Traits traits = TraitsOf(surface);
  const int32_t w = traits.width, h = traits.height;
  // An empty surface has no place to take (its rectangle would overlap a neighbour's); a surface
  // may cover at most half of each side.
  if (w < 1 || h < 1 || w > width_ / 2 || h > height_ / 2) return false;
  // The first surface placed gives the atlas its flags (taken back should it not be placed).
  const bool first = kind_ == kNoKind;
  if (first) kind_ = traits.kind;
  uint32_t freeSides = GetFreeSideMask();
  if (!Place(surface, traits, SideLog2(w, h), freeSides)) {
    if (first) kind_ = kNoKind;
    return false;
  }
  surface->AddRef();  // the record's
  return true;
}

void CCombineSurface::AddFree(const common::CRect& rect) {
  if (bySide_) {
    // The whole atlas: the one square of its side's queue.
    const int k = std::countr_zero(uint32_t(rect.width));
    sides_[size_t(k)] = {Corner(rect.x, rect.y) - (QuarterOffset(3) << k), queued_++, 3};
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
    for (uint32_t i = queue.next; i < 4; ++i) {
      const uint64_t corner = queue.base + (QuarterOffset(i) << k);
      out.emplace_back(int32_t(uint32_t(corner)), int32_t(corner >> 32), side, side);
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
  if (count_ == 0) return;
  // Each extent rounded up is the power of two above the furthest column or row reached.
  const uint64_t reached = reached_ | uint64_t(squaresReached_) * Corner(1, 1);
  const uint32_t lastColumns = uint32_t(reached), lastRows = uint32_t(reached >> 32);
  width_ = std::min(width_, int32_t(uint32_t(1) << std::bit_width(lastColumns)));
  height_ = std::min(height_, int32_t(uint32_t(1) << std::bit_width(lastRows)));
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
  for (const CRegistedSurface& placed : GetSurfaces()) {
    ISurface* surface = placed.surface;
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
  // The record's reference is taken once the surface is placed: a locked change of the count
  // holds up the loads after it, which, taken first, were every load of the placement; and a
  // surface no atlas takes costs no change of the count at all.
  // The sides that take the surface. A square atlas refuses without any other effect when its
  // mask has none of them; others have every bit set and are always asked.
  const int need = SideLog2(traits.width, traits.height);
  const uint32_t fitting = 0u - (1u << need);
  // A square atlas without a free square of some side never gets one again (halving only adds
  // smaller ones): the leading atlases known to be so for this side are passed over at once.
  const size_t count = freeSides_.size();
  size_t i = passed_[size_t(need)];
  if (i < count && (freeSides_[i] & fitting) == 0) [[unlikely]] {
    do ++i;
    while (i < count && (freeSides_[i] & fitting) == 0);
    passed_[size_t(need)] = i;
  }
  while (i < count) {
    CCombineSurface& atlas = *atlases_[i];
    if (atlas.Place(surface, traits, need, freeSides_[i])) {
      surface->AddRef();  // the record's
      return true;
    }
    do ++i;
    while (i < count && (freeSides_[i] & fitting) == 0);
  }
  auto atlas = std::make_unique<CCombineSurface>(width_, height_);
  atlas->kind_ = traits.kind;  // its first surface's (the atlas goes if that is not placed)
  uint32_t freeSides = atlas->GetFreeSideMask();
  if (!atlas->Place(surface, traits, need, freeSides)) return false;
  surface->AddRef();  // the record's: should a list not grow, the atlas gives it back
  // Room in both lists before either grows, so that the atlas joins both or neither (the first
  // room for the atlases of a large merge, so that the lists seldom move).
  const auto makeRoom = [](auto& list) {
    if (list.size() == list.capacity()) {
      list.reserve(list.empty() ? kFirstAtlasRoom : list.capacity() * 2);
    }
  };
  makeRoom(atlases_);
  makeRoom(freeSides_);
  freeSides_.push_back(freeSides);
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
