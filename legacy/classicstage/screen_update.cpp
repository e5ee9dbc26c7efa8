// The screen update: the spoiled areas of every sprite made into rectangles that do not overlap,
// each repainted from the wallpaper up and their bounding box shown; the frame loop of
// animations and moves; the wallpaper.
#include <algorithm>
#include <cstddef>
#include <iterator>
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
  // The bands are swept from the top. Only the edges where a rectangle starts or ends change a
  // band's spans, and a band whose merged spans equal the one above joins it span by span, so
  // the bands between two such edges give what one band over them gives. The rectangles that
  // cover the current band are kept in x order (list order on equal x), which is the order the
  // spans of each band are merged in.
  const std::vector<Rect>& list = dirtyList_;
  // Each rectangle with height (one without overlaps no band) by its top and by its bottom: the
  // edge in the high half of a key, offset so that keys sort as the edges do, its index low.
  std::vector<uint64_t>& byTop = sweepByTop_;
  std::vector<uint64_t>& byBottom = sweepByBottom_;
  const auto key = [](int32_t edge, uint32_t i) {
    return uint64_t(uint32_t(edge) ^ 0x80000000u) << 32 | i;
  };
  byTop.clear();
  byBottom.clear();
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (list[i].height <= 0) continue;
    byTop.push_back(key(list[i].y, i));
    byBottom.push_back(key(list[i].y + list[i].height, i));
  }
  std::sort(byTop.begin(), byTop.end());
  std::sort(byBottom.begin(), byBottom.end());
  const auto edgeOf = [](uint64_t k) { return int32_t(uint32_t(k >> 32) ^ 0x80000000u); };
  std::vector<ActiveSpan>& active = sweepActive_;
  std::vector<Rect>& above = sweepAbove_;
  std::vector<Rect>& band = sweepBand_;
  std::vector<Rect>& out = sweepOut_;
  active.clear();
  above.clear();
  out.clear();
  const auto inXOrder = [](const ActiveSpan& a, const ActiveSpan& b) {
    return a.x < b.x || (a.x == b.x && a.index < b.index);
  };
  size_t nextTop = 0, nextBottom = 0;
  while (nextBottom < byBottom.size()) {
    const int32_t bottomEdge = edgeOf(byBottom[nextBottom]);
    const int32_t edge =
        nextTop < byTop.size() ? std::min(edgeOf(byTop[nextTop]), bottomEdge) : bottomEdge;
    for (; nextBottom < byBottom.size() && edgeOf(byBottom[nextBottom]) == edge; ++nextBottom) {
      const uint32_t i = uint32_t(byBottom[nextBottom]);
      active.erase(std::lower_bound(active.begin(), active.end(),
                                    ActiveSpan{list[i].x, list[i].width, i}, inXOrder));
    }
    for (; nextTop < byTop.size() && edgeOf(byTop[nextTop]) == edge; ++nextTop) {
      const uint32_t i = uint32_t(byTop[nextTop]);
      const ActiveSpan span{list[i].x, list[i].width, i};
      active.insert(std::upper_bound(active.begin(), active.end(), span, inXOrder), span);
    }
    // The band from this edge to the next one; none after the last edge.
    band.clear();
    if (!active.empty()) {
      int32_t next = edgeOf(byBottom[nextBottom]);
      if (nextTop < byTop.size()) next = std::min(next, edgeOf(byTop[nextTop]));
      // Overlapping or touching spans become one (in x order a span that does not touch the
      // one being grown leaves no later span touching it).
      for (const ActiveSpan& r : active) {
        if (!band.empty() && r.x >= band.back().x && r.x <= band.back().x + band.back().width) {
          Rect& into = band.back();
          into.width = std::max(into.x + into.width, r.x + r.width) - into.x;
        } else {
          band.push_back({r.x, edge, r.width, next - edge});
        }
      }
    }
    // A span of the band above with the same columns as one of this band joins it; the others
    // end there, in x order. The spans of a band do not overlap and lie in x order, so the one
    // below is the first at or past its x, found walking both bands together.
    auto same = band.begin();
    for (const Rect& u : above) {
      while (same != band.end() && same->x < u.x) ++same;
      if (same != band.end() && same->x == u.x && same->width == u.width) {
        same->height += u.height;
        same->y = u.y;
      } else {
        out.push_back(u);
      }
    }
    above.swap(band);
  }
  out.insert(out.end(), above.begin(), above.end());
  dirtyList_.swap(out);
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
  RepaintRectInOrder(d, r, order.data(), nullptr, order.size());
}

void CSpriteManager::RepaintRectInOrder(ISurface* d, const Rect& r, const DrawOrderEntry* order,
                                        const uint32_t* which, size_t count) {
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
    const DrawOrderEntry& s = order[which != nullptr ? which[i] : i];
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
  // With many sprites and rectangles, each rectangle looks only at the sprites that reach the
  // screen rows it lies in: the rows are cut into buckets, and each bucket lists the sprites
  // over it by their place in the draw order. A rectangle over two or more buckets takes their
  // lists merged, each sprite once.
  constexpr int32_t kBucketRows = 32;
  const int32_t screenHeight = ScreenRect().height;
  if (order.size() < 16 || dirtyList_.size() < 4 || screenHeight <= 0) {
    for (const Rect& r : dirtyList_) RepaintRectInOrder(d, r, order.data(), nullptr, order.size());
    dirtyList_.clear();
    return;
  }
  std::vector<std::vector<uint32_t>>& rows = repaintRows_;
  rows.resize(size_t(screenHeight - 1) / kBucketRows + 1);
  for (std::vector<uint32_t>& row : rows) row.clear();
  for (uint32_t i = 0; i < order.size(); ++i) {
    const int64_t top = std::max<int64_t>(order[i].top, 0);
    const int64_t bottom = std::min<int64_t>(order[i].bottom, screenHeight);
    for (int64_t b = top / kBucketRows; top < bottom && b <= (bottom - 1) / kBucketRows; ++b) {
      rows[size_t(b)].push_back(i);
    }
  }
  std::vector<uint32_t>& merged = repaintMerged_;
  std::vector<uint32_t>& next = repaintNext_;
  for (const Rect& r : dirtyList_) {
    if (r.y < 0 || r.height <= 0 || int64_t(r.y) + r.height > screenHeight) {
      RepaintRectInOrder(d, r, order.data(), nullptr, order.size());
      continue;
    }
    const size_t first = size_t(r.y / kBucketRows);
    const size_t last = size_t((r.y + r.height - 1) / kBucketRows);
    merged.assign(rows[first].begin(), rows[first].end());
    for (size_t b = first + 1; b <= last; ++b) {
      next.clear();
      std::set_union(merged.begin(), merged.end(), rows[b].begin(), rows[b].end(),
                     std::back_inserter(next));
      merged.swap(next);
    }
    RepaintRectInOrder(d, r, order.data(), merged.data(), merged.size());
  }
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
