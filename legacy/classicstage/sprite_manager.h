// Every sprite by number, the script's changes to one sprite or a range of numbers, the pointer
// support of the sprite waits, and the screen update: the spoiled areas collected into
// rectangles that do not overlap, each repainted from the wallpaper up, the bounding box shown.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/sprite.h"

namespace classicstage {

// What a repaint onto one destination reads once: the sprites in the order it draws them and the
// wallpaper.
struct RepaintScene;

class CSpriteManager {
 public:
  CSpriteManager();
  ~CSpriteManager();
  CSpriteManager(const CSpriteManager&) = delete;
  CSpriteManager& operator=(const CSpriteManager&) = delete;

  // Each replaces a sprite of the same number (its area is marked first).
  bool CreatePicture(int32_t number, int32_t priority, int32_t cg1);
  bool CreateButton(int32_t number, int32_t priority, int32_t cg1, int32_t cg2, int32_t cg3,
                    int32_t type);
  bool CreateText(int32_t number, int32_t priority, int32_t x, int32_t y, int32_t width,
                  int32_t height);
  bool CreateFrame(int32_t number, int32_t priority, int32_t x, int32_t y, int32_t width,
                   int32_t height);
  // The script's creation: the CG numbers the type needs are checked (a warning each), then a
  // picture or button is made; any other type is reported and makes nothing.
  bool CreateSprite(int32_t number, int32_t cg1, int32_t cg2, int32_t cg3, int32_t type);

  // One reference for the caller; null with the error dialog when there is no such sprite.
  CSprite* GetSprite(int32_t number);
  bool HasSprite(int32_t number) const;
  // The smallest number >= start without a sprite; -1 past 2,147,483,646.
  int32_t FindFreeNumber(int32_t start) const;
  // Ascending numbers of the sprites naming the CG in any slot.
  std::vector<int32_t> SpritesUsingCG(int32_t cgNumber) const;
  int32_t CountSpriteCGs(int32_t number) const;

  // On every sprite with first <= number < first + count.
  void DeleteRange(int32_t first, int32_t count);
  void SetShownRange(int32_t first, int32_t count, bool shown);
  void SetRateRange(int32_t first, int32_t count, int32_t rate);
  void UseMoveSpeedRange(int32_t first, int32_t count, int32_t speed);
  void SetAnimeIntervalRange(int32_t first, int32_t count, int32_t milliseconds);
  void FreezeRange(int32_t first, int32_t count, int32_t cg);
  void ThawRange(int32_t first, int32_t count);
  void ClearAll();

  // The button under the point, or -1.
  int32_t HitTestSprites(bool enabled, int32_t px, int32_t py) const;
  void UpdateButtons(int32_t pointerSprite, bool pressed);
  // The sprite's area clipped to the screen, onto the dirty list.
  void MarkSpriteArea(const CSprite* sprite);

  // The screen update.
  bool CollectDirtyAreas(Rect* box);
  void NormaliseDirtyList();
  void RepaintRect(ISurface* destination, const Rect& r);
  void RepaintDirty(ISurface* destination);
  // The surface that already holds, at the same place, every pixel RepaintRect of `area` would
  // write onto `destination`, or null: the wallpaper when nothing else is drawn there, or the
  // topmost sprite drawn there when it covers the area with its own pixels (a copy, or an alpha
  // blend whose alphas there are all 255). Only a 24-bit surface of the destination's size that
  // is drawn at (0, 0) counts, so it can stand in for the destination as a picture of the scene;
  // and only when every rectangle of the dirty list lies inside the area.
  ISurface* SceneSurfaceOver(ISurface* destination, const Rect& area);
  bool UpdateScreen();
  void RepaintAll();
  void MarkAll();
  // Animates and moves until nothing moves; false when the host says stop.
  bool AnimateAndMove();
  void SetHighlight(int32_t number);

  // Releases every sprite in ascending number order.
  void Teardown();

  const std::vector<Rect>& DirtyList() const { return dirtyList_; }
  // Forgets the spoiled areas: what a caller does once it has shown them some other way, or
  // when there is nowhere to show them.
  void ClearDirtyList() { dirtyList_.clear(); }
  // The spoiled areas replaced by `list` as it stands, not yet normalised.
  void SetDirtyList(std::vector<Rect> list) { dirtyList_ = std::move(list); }
  const std::map<int32_t, CSprite*>& Sprites() const { return sprites_; }
  CStopwatch& AnimeClock() { return animeClock_; }

  int32_t heldSprite = -1;
  int32_t outsideSound = -1;
  int32_t highlighted = 0;

 private:
  // RepaintRect over a scene read once for several rectangles: the sprites which[0 .. count) of
  // its draw order in that order, or its first count sprites when which is null.
  void RepaintRectInScene(ISurface* destination, const Rect& r, const RepaintScene& scene,
                          const uint32_t* which, size_t count);
  // Stores a made sprite under its number, releasing one it replaces.
  void Store(int32_t number, CSprite* sprite);
  // Makes a sprite, constructs it with init (CSprite& -> bool) and stores it; when init answers
  // false the sprite is released and nothing stored, unless keepWhenInitFails.
  template <class Init>
  bool MakeSprite(int32_t number, bool keepWhenInitFails, Init&& init);
  template <class F>
  void ForRange(int32_t first, int32_t count, F&& f);

  std::map<int32_t, CSprite*> sprites_;
  std::vector<Rect> dirtyList_;
  CStopwatch animeClock_;
  // What the normalisation works in, kept between calls.
  std::vector<uint64_t> sweepByTop_, sweepByBottom_;
  std::vector<uint32_t> sweepCounts_;
  // A rectangle over the band being swept: its columns and its place in the dirty list.
  struct ActiveSpan {
    int32_t x, width;
    uint32_t index;
  };
  std::vector<ActiveSpan> sweepActive_;
  std::vector<Rect> sweepAbove_, sweepBand_, sweepOut_;
  // What the repaint of the dirty list works in.
  std::vector<uint32_t> repaintCellStarts_, repaintCellLists_, repaintMerged_, repaintNext_,
      repaintSeen_;
};

CSpriteManager& GetSpriteManager();

// The script's origin, subtracted from the positions it gives.
struct ScriptOrigin {
  int32_t x = 0, y = 0;
};
ScriptOrigin& Origin();

// What the screen shows below every sprite.
class CWallPaper {
 public:
  CWallPaper() = default;
  CWallPaper(const CWallPaper&) = delete;
  CWallPaper& operator=(const CWallPaper&) = delete;
  ~CWallPaper() { Teardown(); }

  // A black 24-bit surface of the screen's size; the whole screen is marked.
  void InitWallPaper(int32_t width, int32_t height);
  // CG n, or a black surface for 0; false when that cannot be made.
  bool SetWallPaperCG(int32_t cgNumber);
  void Teardown();

  ISurface* surface = nullptr;
  int32_t width = 0, height = 0;
};

CWallPaper& GetWallPaper();

// The screen: the host's main surface's size, (0, 0, 0, 0) without one.
Rect ScreenRect();

}  // namespace classicstage
