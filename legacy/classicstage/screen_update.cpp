// The screen update: the spoiled areas of every sprite made into rectangles that do not overlap,
// each repainted from the wallpaper up and their bounding box shown; the frame loop of
// animations and moves; the wallpaper.
#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {

bool CSpriteManager::CollectDirtyAreas(Rect* box) {
  const Rect screen = ScreenRect();
  std::vector<Rect> spoiled;
  for (const auto& [number, sprite] : sprites_) {
    if (!sprite->CollectDirty(&spoiled)) continue;
    for (const Rect& r : spoiled) {
      const int64_t left = std::max(r.x, 0), top = std::max(r.y, 0);
      const int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, screen.width);
      const int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, screen.height);
      if (left < right && top < bottom) {
        dirtyList_.push_back(
            {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)});
      }
    }
  }
  NormaliseDirtyList();
  *box = {};
  if (dirtyList_.empty()) return false;
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const Rect& r : dirtyList_) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  *box = {left, top, right - left, bottom - top};
  return !box->Empty();
}

void CSpriteManager::NormaliseDirtyList() {
  if (dirtyList_.size() < 2) return;
  // The horizontal edges of every rectangle bound the bands.
  std::vector<int32_t>& edges = edgeScratch_;
  edges.clear();
  for (const Rect& r : dirtyList_) {
    edges.push_back(r.y);
    edges.push_back(r.y + r.height);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const size_t bandCount = edges.size() - 1;
  // Each rectangle, in list order, gives a span to every band it covers (the bands from its top
  // edge to its bottom edge). The spans of band b are spans[start[b]] .. spans[start[b] + count[b]].
  auto bandsOf = [&](const Rect& r, size_t* first) {
    *first = size_t(std::lower_bound(edges.begin(), edges.end(), r.y) - edges.begin());
    size_t last = *first;
    if (r.height > 0) {
      last = size_t(std::lower_bound(edges.begin(), edges.end(), r.y + r.height) - edges.begin());
    }
    return last;
  };
  std::vector<uint32_t>& start = bandStart_;
  std::vector<uint32_t>& count = bandCount_;
  start.assign(bandCount + 1, 0);
  count.assign(bandCount, 0);
  for (const Rect& r : dirtyList_) {
    size_t first = 0;
    const size_t last = bandsOf(r, &first);
    for (size_t b = first; b < last; ++b) ++start[b + 1];
  }
  for (size_t b = 0; b < bandCount; ++b) start[b + 1] += start[b];
  std::vector<Rect>& spans = spanScratch_;
  spans.resize(start[bandCount]);
  for (const Rect& r : dirtyList_) {
    size_t first = 0;
    const size_t last = bandsOf(r, &first);
    for (size_t b = first; b < last; ++b) {
      spans[start[b] + count[b]++] = {r.x, edges[b], r.width, edges[b + 1] - edges[b]};
    }
  }
  for (size_t b = 0; b < bandCount; ++b) {
    if (count[b] < 2) continue;
    Rect* band = spans.data() + start[b];
    // By x, keeping the list order on equal x.
    for (uint32_t i = 1; i < count[b]; ++i) {
      const Rect span = band[i];
      uint32_t j = i;
      for (; j > 0 && band[j - 1].x > span.x; --j) band[j] = band[j - 1];
      band[j] = span;
    }
    // Overlapping or touching spans become one (in x order a span that does not touch the one
    // being grown leaves no later span touching it).
    uint32_t kept = 0;
    for (uint32_t i = 1; i < count[b]; ++i) {
      Rect& into = band[kept];
      if (band[i].x >= into.x && band[i].x <= into.x + into.width) {
        into.width = std::max(into.x + into.width, band[i].x + band[i].width) - into.x;
      } else {
        band[++kept] = band[i];
      }
    }
    count[b] = kept + 1;
  }
  // A span with the same columns as one in the band below joins it. The spans of a band do not
  // overlap and lie in x order, so the one below is found by its x.
  for (size_t b = 0; b + 1 < bandCount; ++b) {
    Rect* upper = spans.data() + start[b];
    Rect* lower = spans.data() + start[b + 1];
    Rect* lowerEnd = lower + count[b + 1];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count[b]; ++i) {
      const Rect u = upper[i];
      Rect* same = std::lower_bound(lower, lowerEnd, u.x,
                                    [](const Rect& r, int32_t x) { return r.x < x; });
      if (same != lowerEnd && same->x == u.x && same->width == u.width) {
        same->height += u.height;
        same->y = u.y;
      } else {
        upper[kept++] = u;
      }
    }
    count[b] = kept;
  }
  dirtyList_.clear();
  for (size_t b = 0; b < bandCount; ++b) {
    dirtyList_.insert(dirtyList_.end(), spans.begin() + start[b],
                      spans.begin() + start[b] + count[b]);
  }
}

// A sprite that can draw, with the screen area of its whole current CG.
struct DrawOrderEntry {
  CSprite* sprite;
  int64_t left, top, right, bottom;
};

namespace {

// The sprites in the order they are drawn (ascending numbers, the held one last), leaving out
// those that draw nothing anywhere.
std::vector<DrawOrderEntry> DrawOrder(const std::map<int32_t, CSprite*>& sprites, int32_t held) {
  std::vector<DrawOrderEntry> order;
  order.reserve(sprites.size());
  CSprite* heldSprite = nullptr;
  auto add = [&](CSprite* s) {
    if (s->type == -1 || !s->shown || s->blendRate == 0) return;
    ISurface* surface = s->cgSet.CurrentSurface(nullptr);
    if (surface == nullptr) return;
    order.push_back({s, s->x, s->y, int64_t(s->x) + surface->GetWidth(),
                     int64_t(s->y) + surface->GetHeight()});
  };
  for (const auto& [number, sprite] : sprites) {
    if (number == held) {
      heldSprite = sprite;
      continue;
    }
    add(sprite);
  }
  if (heldSprite != nullptr) add(heldSprite);
  return order;
}

}  // namespace

void CSpriteManager::RepaintRect(ISurface* d, const Rect& r) {
  const std::vector<DrawOrderEntry> order = DrawOrder(sprites_, heldSprite);
  RepaintRectInOrder(d, r, order.data(), order.size());
}

void CSpriteManager::RepaintRectInOrder(ISurface* d, const Rect& r, const DrawOrderEntry* order,
                                        size_t count) {
  ISurface* wallpaper = GetWallPaper().surface;
  if (wallpaper != nullptr) wallpaper->AddRef();
  // Where the wallpaper has no pixels (none at all, an alpha-only CG, or one smaller than the
  // screen) the screen is black, not what was drawn there before.
  const bool covers = wallpaper != nullptr && wallpaper->HasPixelPlane() &&
                      int64_t(r.x) + r.width <= wallpaper->GetWidth() &&
                      int64_t(r.y) + r.height <= wallpaper->GetHeight();
  if (!covers) ClippedFill(d, r.x, r.y, r.width, r.height, 0, 0, 0);
  if (wallpaper != nullptr && wallpaper->HasPixelPlane()) {
    ClippedCopy(d, r.x, r.y, wallpaper, r.x, r.y, r.width, r.height);
  }
  const int64_t right = int64_t(r.x) + r.width, bottom = int64_t(r.y) + r.height;
  for (size_t i = 0; i < count; ++i) {
    const DrawOrderEntry& s = order[i];
    if (s.right <= r.x || s.left >= right || s.bottom <= r.y || s.top >= bottom) continue;
    s.sprite->DrawClipped(d, r.x, r.y, r.width, r.height);
  }
  if (highlighted != 0) {
    const auto it = sprites_.find(highlighted);
    if (it != sprites_.end()) {
      const CSprite* s = it->second;
      ClippedBlendFill(d, s->x, s->y, s->GetCurrentWidth(), s->GetCurrentHeight(), 255, 0, 255,
                       160);
    }
  }
  if (wallpaper != nullptr) wallpaper->Release();
}

void CSpriteManager::RepaintDirty(ISurface* d) {
  const std::vector<DrawOrderEntry> order = DrawOrder(sprites_, heldSprite);
  for (const Rect& r : dirtyList_) RepaintRectInOrder(d, r, order.data(), order.size());
  dirtyList_.clear();
}

bool CSpriteManager::UpdateScreen() {
  Rect box;
  if (!CollectDirtyAreas(&box)) return true;
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) {
    dirtyList_.clear();
    return true;
  }
  RepaintDirty(main);
  main->ShowArea(box.x, box.y, box.width, box.height);
  return true;
}

void CSpriteManager::RepaintAll() {
  Rect box;
  CollectDirtyAreas(&box);
  dirtyList_.clear();
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) return;
  const Rect screen = ScreenRect();
  RepaintRect(main, screen);
  main->ShowArea(screen.x, screen.y, screen.width, screen.height);
}

void CSpriteManager::MarkAll() {
  dirtyList_.assign(1, ScreenRect());
}

bool CSpriteManager::AnimateAndMove() {
  for (;;) {
    const int64_t e = animeClock_.Elapsed();
    if (sprites_.empty()) return true;
    bool moved = false;
    for (const auto& [number, sprite] : sprites_) {
      if (sprite->IsAnimated()) {
        const int64_t interval = sprite->animeInterval != 0 ? sprite->animeInterval : 1;
        const int64_t frames = sprite->cgSet.slots[2].cgNumber >= 1 ? 3 : 2;
        sprite->SetCurrentCG(int32_t((e / interval) % frames));
      }
      moved = sprite->StepMove() || moved;
    }
    if (!moved) return true;
    // Without the host's pump nothing tells the loop to end: it stops as told to.
    IHostScreenUpdate* pump = Host().screenUpdate;
    if (pump == nullptr || !pump->Pump()) return false;
    UpdateScreen();
  }
}

void CSpriteManager::SetHighlight(int32_t number) {
  if (number == highlighted) return;
  highlighted = number;
  RepaintAll();
}

// ---- Wallpaper --------------------------------------------------------------------------------

CWallPaper& GetWallPaper() {
  return ModuleObject<CWallPaper>();
}

void CWallPaper::InitWallPaper(int32_t w, int32_t h) {
  Teardown();
  surface = MakeSurface(w, h, 24, true, false);
  if (surface == nullptr) return;
  ClippedFill(surface, 0, 0, w, h, 0, 0, 0);
  width = w;
  height = h;
  GetSpriteManager().MarkAll();
}

bool CWallPaper::SetWallPaperCG(int32_t cgNumber) {
  Teardown();
  if (cgNumber != 0) {
    surface = QueryCG(cgNumber, nullptr);
  } else {
    surface = MakeSurface(width, height, 24, true, false);
    if (surface == nullptr) return false;
    ClippedFill(surface, 0, 0, width, height, 0, 0, 0);
  }
  GetSpriteManager().MarkAll();
  return true;
}

void CWallPaper::Teardown() {
  if (surface != nullptr) surface->Release();
  surface = nullptr;
}

}  // namespace classicstage
