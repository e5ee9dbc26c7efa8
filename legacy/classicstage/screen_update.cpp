// The screen update: the spoiled areas of every sprite made into rectangles that do not overlap,
// each repainted from the wallpaper up and their bounding box shown; the frame loop of
// animations and moves; the wallpaper.
#include <algorithm>
#include <cstddef>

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
  std::vector<int32_t> edges;
  for (const Rect& r : dirtyList_) {
    edges.push_back(r.y);
    edges.push_back(r.y + r.height);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::vector<Rect>> bands(edges.size() > 1 ? edges.size() - 1 : 0);
  for (size_t b = 0; b < bands.size(); ++b) {
    const int32_t bandTop = edges[b], bandBottom = edges[b + 1];
    std::vector<Rect>& spans = bands[b];
    for (const Rect& r : dirtyList_) {
      if (r.y < bandBottom && r.y + r.height > bandTop) {
        const int32_t top = std::max(r.y, bandTop);
        spans.push_back({r.x, top, r.width, std::min(r.y + r.height, bandBottom) - top});
      }
    }
    if (spans.size() < 2) continue;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Rect& a, const Rect& b) { return a.x < b.x; });
    // Overlapping or touching spans become one.
    for (size_t d = 0; d < spans.size(); ++d) {
      size_t f = d + 1;
      while (f < spans.size()) {
        Rect& into = spans[d];
        if (spans[f].x >= into.x && spans[f].x <= into.x + into.width) {
          into.width = std::max(into.x + into.width, spans[f].x + spans[f].width) - into.x;
          spans.erase(spans.begin() + std::ptrdiff_t(f));
        } else {
          ++f;
        }
      }
    }
  }
  // A span with the same columns as one in the band below joins it.
  for (size_t b = 0; b + 1 < bands.size(); ++b) {
    std::vector<Rect>& upper = bands[b];
    std::vector<Rect>& lower = bands[b + 1];
    size_t i = 0;
    while (i < upper.size()) {
      const auto same = std::find_if(lower.begin(), lower.end(), [&](const Rect& r) {
        return r.x == upper[i].x && r.width == upper[i].width;
      });
      if (same == lower.end()) {
        ++i;
        continue;
      }
      same->height += upper[i].height;
      same->y = upper[i].y;
      upper.erase(upper.begin() + std::ptrdiff_t(i));
      i = 0;
    }
  }
  dirtyList_.clear();
  for (const std::vector<Rect>& spans : bands) {
    dirtyList_.insert(dirtyList_.end(), spans.begin(), spans.end());
  }
}

void CSpriteManager::RepaintRect(ISurface* d, const Rect& r) {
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
  CSprite* held = nullptr;
  for (const auto& [number, sprite] : sprites_) {
    if (number == heldSprite) {
      held = sprite;
      continue;
    }
    sprite->DrawClipped(d, r.x, r.y, r.width, r.height);
  }
  if (held != nullptr) held->DrawClipped(d, r.x, r.y, r.width, r.height);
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
  for (const Rect& r : dirtyList_) RepaintRect(d, r);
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
