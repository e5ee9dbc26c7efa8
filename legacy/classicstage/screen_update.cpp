// The screen update: the spoiled areas of every sprite made into rectangles that do not overlap,
// each repainted from the wallpaper up and their bounding box shown; the frame loop of
// animations and moves; the wallpaper.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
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

namespace {

// The rectangles' indices with height in ascending order of an edge (top or bottom), equal edges
// in list order, as keys: the edge in the high half, offset so that keys sort as the edges do,
// the index low. Edges within a short range are counted into place; others are sorted.
template <class Edge>
void SortEdges(const std::vector<Rect>& list, Edge edgeOf, int64_t low, int64_t high,
               std::vector<uint32_t>& counts, std::vector<uint64_t>& keys) {
  const auto key = [](int32_t edge, uint32_t i) {
    return uint64_t(uint32_t(edge) ^ 0x80000000u) << 32 | i;
  };
  keys.clear();
  const uint32_t n = uint32_t(list.size());
  if (high - low > int64_t(4096) + 16 * int64_t(n)) {
    for (uint32_t i = 0; i < n; ++i) {
      if (list[i].height > 0) keys.push_back(key(edgeOf(list[i]), i));
    }
    std::sort(keys.begin(), keys.end());
    return;
  }
  counts.assign(size_t(high - low) + 2, 0);
  size_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i].height <= 0) continue;
    ++counts[size_t(int64_t(edgeOf(list[i])) - low) + 1];
    ++total;
  }
  for (size_t e = 1; e < counts.size(); ++e) counts[e] += counts[e - 1];
  keys.resize(total);
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i].height <= 0) continue;
    const int32_t edge = edgeOf(list[i]);
    keys[counts[size_t(int64_t(edge) - low)]++] = key(edge, i);
  }
}

}  // namespace

void CSpriteManager::NormaliseDirtyList() {
  if (dirtyList_.size() < 2) return;
  // The bands are swept from the top. Only the edges where a rectangle starts or ends change a
  // band's spans, and a band whose merged spans equal the one above joins it span by span, so
  // the bands between two such edges give what one band over them gives. The rectangles that
  // cover the current band are kept in x order (list order on equal x), which is the order the
  // spans of each band are merged in.
  const std::vector<Rect>& list = dirtyList_;
  const size_t n = list.size();
  // Each rectangle with height (one without overlaps no band) by its top and by its bottom.
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (const Rect& r : list) {
    if (r.height <= 0) continue;
    const int32_t bottom = int32_t(r.y + r.height);
    low = std::min<int64_t>(low, std::min(r.y, bottom));
    high = std::max<int64_t>(high, std::max(r.y, bottom));
  }
  std::vector<uint64_t>& byTop = sweepByTop_;
  std::vector<uint64_t>& byBottom = sweepByBottom_;
  if (low > high) {
    byTop.clear();
    byBottom.clear();
  } else {
    SortEdges(list, [](const Rect& r) { return r.y; }, low, high, sweepCounts_, byTop);
    SortEdges(list, [](const Rect& r) { return int32_t(r.y + r.height); }, low, high,
              sweepCounts_, byBottom);
  }
  const auto edgeOf = [](uint64_t k) { return int32_t(uint32_t(k >> 32) ^ 0x80000000u); };
  // The active rectangles, the band above and the band being made hold at most one entry per
  // rectangle; they live in arrays sized once.
  sweepActive_.resize(n);
  sweepAbove_.resize(n);
  sweepBand_.resize(n);
  ActiveSpan* const active = sweepActive_.data();
  Rect* above = sweepAbove_.data();
  Rect* band = sweepBand_.data();
  size_t activeCount = 0, aboveCount = 0;
  std::vector<Rect>& out = sweepOut_;
  out.clear();
  const auto before = [](const ActiveSpan& a, const ActiveSpan& b) {
    return a.x < b.x || (a.x == b.x && a.index < b.index);
  };
  const size_t tops = byTop.size(), bottoms = byBottom.size();
  size_t nextTop = 0, nextBottom = 0;
  while (nextBottom < bottoms) {
    const int32_t bottomEdge = edgeOf(byBottom[nextBottom]);
    const int32_t edge =
        nextTop < tops ? std::min(edgeOf(byTop[nextTop]), bottomEdge) : bottomEdge;
    for (; nextBottom < bottoms && edgeOf(byBottom[nextBottom]) == edge; ++nextBottom) {
      const uint32_t i = uint32_t(byBottom[nextBottom]);
      size_t at = 0;
      while (active[at].index != i) ++at;
      for (; at + 1 < activeCount; ++at) active[at] = active[at + 1];
      --activeCount;
    }
    for (; nextTop < tops && edgeOf(byTop[nextTop]) == edge; ++nextTop) {
      const uint32_t i = uint32_t(byTop[nextTop]);
      const ActiveSpan span{list[i].x, list[i].width, i};
      size_t at = activeCount++;
      for (; at > 0 && before(span, active[at - 1]); --at) active[at] = active[at - 1];
      active[at] = span;
    }
    // The band from this edge to the next one; none after the last edge.
    size_t bandCount = 0;
    if (activeCount > 0) {
      int32_t next = edgeOf(byBottom[nextBottom]);
      if (nextTop < tops) next = std::min(next, edgeOf(byTop[nextTop]));
      const int32_t height = next - edge;
      // Overlapping or touching spans become one (in x order a span that does not touch the
      // one being grown leaves no later span touching it).
      int32_t x = active[0].x, width = active[0].width;
      for (size_t a = 1; a < activeCount; ++a) {
        const ActiveSpan& r = active[a];
        if (r.x >= x && r.x <= x + width) {
          width = std::max(x + width, r.x + r.width) - x;
        } else {
          band[bandCount++] = {x, edge, width, height};
          x = r.x;
          width = r.width;
        }
      }
      band[bandCount++] = {x, edge, width, height};
    }
    // A span of the band above with the same columns as one of this band joins it; the others
    // end there, in x order. The spans of a band do not overlap and lie in x order, so the one
    // below is the first at or past its x, found walking both bands together.
    size_t same = 0;
    for (size_t u = 0; u < aboveCount; ++u) {
      const Rect& r = above[u];
      while (same < bandCount && band[same].x < r.x) ++same;
      if (same < bandCount && band[same].x == r.x && band[same].width == r.width) {
        band[same].height += r.height;
        band[same].y = r.y;
      } else {
        out.push_back(r);
      }
    }
    std::swap(above, band);
    aboveCount = bandCount;
  }
  out.insert(out.end(), above, above + aboveCount);
  dirtyList_.swap(out);
}

// A sprite that can draw, with the screen area of its whole current CG and how it draws onto
// the destination of the repaint.
struct DrawOrderEntry {
  int64_t left, top, right, bottom;
  CResolvedBlock block;
};

// What the repaint of one or more rectangles onto one destination reads once: the sprites in the
// order they are drawn (ascending numbers, the held one last, leaving out those that draw
// nothing anywhere) and the wallpaper. The wallpaper holds a reference for as long as this lives.
struct RepaintScene {
  std::vector<DrawOrderEntry> order;
  ISurface* wallpaper = nullptr;
  bool wallpaperPixels = false;
  int64_t wallpaperWidth = 0, wallpaperHeight = 0;
  CResolvedBlock wallpaperCopy;

  RepaintScene(ISurface* d, const std::map<int32_t, CSprite*>& sprites, int32_t held)
      : wallpaper(GetWallPaper().surface) {
    if (wallpaper != nullptr) {
      wallpaper->AddRef();
      wallpaperPixels = wallpaper->HasPixelPlane();
      wallpaperWidth = wallpaper->GetWidth();
      wallpaperHeight = wallpaper->GetHeight();
      if (wallpaperPixels) wallpaperCopy = CResolvedBlock(d, wallpaper, BlockOp::kCopy);
    }
    order.reserve(sprites.size());
    CSprite* heldSprite = nullptr;
    auto add = [&](CSprite* s) {
      if (s->type == -1 || !s->shown || s->blendRate == 0) return;
      // The set holds the surface for as long as the repaint draws.
      ISurface* surface = s->cgSet.CurrentSurface(nullptr);
      if (surface == nullptr) return;
      order.push_back({s->x, s->y, int64_t(s->x) + surface->GetWidth(),
                       int64_t(s->y) + surface->GetHeight(), s->ResolveDraw(d, surface)});
    };
    for (const auto& [number, sprite] : sprites) {
      if (number == held) {
        heldSprite = sprite;
        continue;
      }
      add(sprite);
    }
    if (heldSprite != nullptr) add(heldSprite);
  }
  ~RepaintScene() {
    if (wallpaper != nullptr) wallpaper->Release();
  }
  RepaintScene(const RepaintScene&) = delete;
  RepaintScene& operator=(const RepaintScene&) = delete;
};

void CSpriteManager::RepaintRect(ISurface* d, const Rect& r) {
  const RepaintScene scene(d, sprites_, heldSprite);
  RepaintRectInScene(d, r, scene, nullptr, scene.order.size());
}

void CSpriteManager::RepaintRectInScene(ISurface* d, const Rect& r, const RepaintScene& scene,
                                        const uint32_t* which, size_t count) {
  // Where the wallpaper has no pixels (none at all, an alpha-only CG, or one smaller than the
  // screen) the screen is black, not what was drawn there before.
  const bool covers = scene.wallpaperPixels && int64_t(r.x) + r.width <= scene.wallpaperWidth &&
                      int64_t(r.y) + r.height <= scene.wallpaperHeight;
  if (!covers) ClippedFill(d, r.x, r.y, r.width, r.height, 0, 0, 0);
  scene.wallpaperCopy.Draw(r.x, r.y, r.x, r.y, r.width, r.height);
  const int64_t right = int64_t(r.x) + r.width, bottom = int64_t(r.y) + r.height;
  const DrawOrderEntry* order = scene.order.data();
  for (size_t i = 0; i < count; ++i) {
    const DrawOrderEntry& s = order[which != nullptr ? which[i] : i];
    // The part of the sprite inside the rectangle.
    const int64_t left = std::max<int64_t>(r.x, s.left), top = std::max<int64_t>(r.y, s.top);
    const int64_t partRight = std::min(right, s.right), partBottom = std::min(bottom, s.bottom);
    if (partRight <= left || partBottom <= top) continue;
    s.block.Draw(int32_t(left), int32_t(top), int32_t(left - s.left), int32_t(top - s.top),
                 int32_t(partRight - left), int32_t(partBottom - top));
  }
  if (highlighted != 0) {
    const auto it = sprites_.find(highlighted);
    if (it != sprites_.end()) {
      const CSprite* s = it->second;
      ClippedBlendFill(d, s->x, s->y, s->GetCurrentWidth(), s->GetCurrentHeight(), 255, 0, 255,
                       160);
    }
  }
}

void CSpriteManager::RepaintDirty(ISurface* d) {
  const RepaintScene scene(d, sprites_, heldSprite);
  const std::vector<DrawOrderEntry>& order = scene.order;
  // With many sprites and rectangles, each rectangle looks only at the sprites that reach the
  // cells of the screen it lies in: the screen is cut into cells, and each cell lists the
  // sprites over it by their place in the draw order. A rectangle over two or more cells takes
  // their lists joined, each sprite once, in draw order.
  constexpr int32_t kCellWidth = 64, kCellHeight = 32;
  const Rect screen = ScreenRect();
  if (order.size() < 16 || dirtyList_.size() < 4 || screen.width <= 0 || screen.height <= 0) {
    for (const Rect& r : dirtyList_) RepaintRectInScene(d, r, scene, nullptr, order.size());
    dirtyList_.clear();
    return;
  }
  const int64_t columns = (int64_t(screen.width) - 1) / kCellWidth + 1;
  const int64_t rows = (int64_t(screen.height) - 1) / kCellHeight + 1;
  // The cells of a sprite's area on the screen; false when it lies off the screen.
  const auto cellsOf = [&](const DrawOrderEntry& e, int64_t* c0, int64_t* c1, int64_t* r0,
                           int64_t* r1) {
    const int64_t left = std::max<int64_t>(e.left, 0), top = std::max<int64_t>(e.top, 0);
    const int64_t right = std::min<int64_t>(e.right, screen.width);
    const int64_t bottom = std::min<int64_t>(e.bottom, screen.height);
    if (left >= right || top >= bottom) return false;
    *c0 = left / kCellWidth;
    *c1 = (right - 1) / kCellWidth;
    *r0 = top / kCellHeight;
    *r1 = (bottom - 1) / kCellHeight;
    return true;
  };
  // Each cell's list as a run of one array, counted first.
  std::vector<uint32_t>& starts = repaintCellStarts_;
  std::vector<uint32_t>& lists = repaintCellLists_;
  starts.assign(size_t(columns * rows) + 1, 0);
  for (const DrawOrderEntry& e : order) {
    int64_t c0, c1, r0, r1;
    if (!cellsOf(e, &c0, &c1, &r0, &r1)) continue;
    for (int64_t row = r0; row <= r1; ++row) {
      for (int64_t c = c0; c <= c1; ++c) ++starts[size_t(row * columns + c) + 1];
    }
  }
  for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
  lists.resize(starts.back());
  std::vector<uint32_t>& fill = repaintMerged_;
  fill.assign(starts.begin(), starts.end() - 1);
  for (uint32_t i = 0; i < order.size(); ++i) {
    int64_t c0, c1, r0, r1;
    if (!cellsOf(order[i], &c0, &c1, &r0, &r1)) continue;
    for (int64_t row = r0; row <= r1; ++row) {
      for (int64_t c = c0; c <= c1; ++c) lists[fill[size_t(row * columns + c)]++] = i;
    }
  }
  // The sprites a rectangle over several cells takes, each marked with the rectangle's turn.
  std::vector<uint32_t>& seen = repaintSeen_;
  seen.assign(order.size(), 0);
  std::vector<uint32_t>& joined = repaintNext_;
  uint32_t turn = 0;
  for (const Rect& r : dirtyList_) {
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 ||
        int64_t(r.x) + r.width > screen.width || int64_t(r.y) + r.height > screen.height) {
      RepaintRectInScene(d, r, scene, nullptr, order.size());
      continue;
    }
    const int64_t c0 = r.x / kCellWidth, c1 = (int64_t(r.x) + r.width - 1) / kCellWidth;
    const int64_t r0 = r.y / kCellHeight, r1 = (int64_t(r.y) + r.height - 1) / kCellHeight;
    if (c0 == c1 && r0 == r1) {
      const size_t cell = size_t(r0 * columns + c0);
      RepaintRectInScene(d, r, scene, lists.data() + starts[cell], starts[cell + 1] - starts[cell]);
      continue;
    }
    ++turn;
    joined.clear();
    for (int64_t row = r0; row <= r1; ++row) {
      for (int64_t c = c0; c <= c1; ++c) {
        const size_t cell = size_t(row * columns + c);
        for (uint32_t k = starts[cell]; k < starts[cell + 1]; ++k) {
          const uint32_t i = lists[k];
          if (seen[i] == turn) continue;
          seen[i] = turn;
          joined.push_back(i);
        }
      }
    }
    // Back into draw order: the lists are short, each already in order.
    for (size_t k = 1; k < joined.size(); ++k) {
      const uint32_t i = joined[k];
      size_t at = k;
      for (; at > 0 && joined[at - 1] > i; --at) joined[at] = joined[at - 1];
      joined[at] = i;
    }
    RepaintRectInScene(d, r, scene, joined.data(), joined.size());
  }
  dirtyList_.clear();
}

namespace {

// True when every alpha of the block is 255.
bool AlphasAllFull(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* row = s->GetAlphaAddress(x, y + i);
    uint64_t all = ~uint64_t(0);
    int32_t k = 0;
    for (; k + 32 <= w; k += 32) {
      uint64_t q[4];
      std::memcpy(q, row + k, sizeof q);
      all &= q[0] & q[1] & q[2] & q[3];
    }
    if (all != ~uint64_t(0)) return false;
    for (; k < w; ++k) {
      if (row[k] != 255) return false;
    }
  }
  return true;
}

// A surface that can stand in for `d`: 24-bit pixels, the same size.
bool SameForm(ISurface* s, ISurface* d) {
  return s != nullptr && s->HasPixelPlane() && s->GetBitsPerPixel() == 24 &&
         s->GetWidth() == d->GetWidth() && s->GetHeight() == d->GetHeight();
}

}  // namespace

ISurface* CSpriteManager::SceneSurfaceOver(ISurface* d, const Rect& area) {
  if (d == nullptr || area.width <= 0 || area.height <= 0 || highlighted != 0) return nullptr;
  const int64_t right = int64_t(area.x) + area.width, bottom = int64_t(area.y) + area.height;
  if (area.x < 0 || area.y < 0 || right > d->GetWidth() || bottom > d->GetHeight()) return nullptr;
  // A blend's rows go in groups of pixels, and a group that reaches past the area could draw
  // its pixels inside by another rule: every rectangle drawn lies inside the area.
  for (const Rect& r : dirtyList_) {
    if (r.x < area.x || r.y < area.y || int64_t(r.x) + r.width > right ||
        int64_t(r.y) + r.height > bottom) {
      return nullptr;
    }
  }
  const RepaintScene scene(d, sprites_, heldSprite);
  // The last sprite in draw order that draws anything over the area decides it.
  for (auto it = scene.order.rbegin(); it != scene.order.rend(); ++it) {
    const DrawOrderEntry& e = *it;
    if (!e.block.Draws() || e.right <= area.x || e.left >= right || e.bottom <= area.y ||
        e.top >= bottom) {
      continue;
    }
    ISurface* s = e.block.Source();
    if (e.left != 0 || e.top != 0 || !SameForm(s, d)) return nullptr;
    if (e.block.Op() == BlockOp::kCopy) return s;
    // An alpha blend writes the source's own bytes only where a whole block's alphas are 255.
    if (e.block.Op() == BlockOp::kAlphaBlend && s->HasAlphaPlane() &&
        AlphasAllFull(s, area.x, area.y, area.width, area.height)) {
      return s;
    }
    return nullptr;
  }
  // Nothing but the wallpaper, copied from the same place, over the whole area.
  if (!scene.wallpaperCopy.Draws() || !SameForm(scene.wallpaper, d)) return nullptr;
  return scene.wallpaper;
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
