// One sprite of the screen: up to three CGs of which one shows, or a surface of its own; its
// place, visibility, blend rate and move; and the areas of the screen it has spoiled since the
// last screen update.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref.h"
#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/text_writer.h"

namespace classicstage {

// A screen rectangle; all four values 0 is the empty one.
struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return x == 0 && y == 0 && width == 0 && height == 0; }
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
Rect UnionOf(const Rect& a, const Rect& b);

// Entry i is i * i, for i up to 46339 (the largest square below 2^31); made on first use.
const std::vector<int32_t>& GetSqrtTable();
// The largest i with i * i <= n, 46339 at most; 0 for n <= 0.
int32_t IntSqrt(int64_t n);

// The CGs a sprite can show, or its own surface.
class CSpriteCGSet {
 public:
  static constexpr int32_t kOwnSurface = -1;

  CSpriteCGSet() = default;
  CSpriteCGSet(const CSpriteCGSet&) = delete;
  CSpriteCGSet& operator=(const CSpriteCGSet&) = delete;
  ~CSpriteCGSet();

  // Slot i shows CG n (0 leaves it unset); the first slot becomes current.
  void SetCGs(int32_t cg1, int32_t cg2, int32_t cg3);
  // A 24-bit surface with pixels and alpha from the sprite surface table, which becomes current.
  void MakeOwnSurface(int32_t width, int32_t height);
  // One reference for the caller, and the rectangle of what shows; null without a picture.
  ISurface* GetCurrent(OpaqueRect* rect) const;
  // The same without a reference: valid while the set holds it.
  ISurface* CurrentSurface(OpaqueRect* rect) const;
  int32_t GetCurrentWidth() const;
  int32_t GetCurrentHeight() const;
  int32_t CountCGs() const;

  int32_t current = kOwnSurface;
  struct Slot {
    int32_t cgNumber = -1;
    ISurface* surface = nullptr;
    OpaqueRect opaque;
  };
  Slot slots[3];
  int32_t ownNumber = -1;
  ISurface* ownSurface = nullptr;
  OpaqueRect ownRect;
};

// A text sprite (type 100) is the text cursor's target: its own surface, its place and its
// text fields. Counted by reference (one for its maker); the last Release destroys it, handing
// its sound channels back first.
class CSprite : public common::RefCounted<ITextTarget> {
 public:
  CSprite() = default;

  // The constructions; each sets number, priority and type.
  bool InitPicture(int32_t number, int32_t priority, int32_t cg1);
  bool InitButton(int32_t number, int32_t priority, int32_t cg1, int32_t cg2, int32_t cg3,
                  int32_t type);
  bool InitText(int32_t number, int32_t priority, int32_t x, int32_t y, int32_t width,
                int32_t height);
  bool InitFrame(int32_t number, int32_t priority, int32_t x, int32_t y, int32_t width,
                 int32_t height);

  // The current CG's opaque rectangle at (px, py); empty without a current picture.
  Rect AreaAt(int32_t px, int32_t py) const;
  Rect Area() const { return AreaAt(x, y); }

  void SetCurrentCG(int32_t index);
  void SetPosition(int32_t nx, int32_t ny);
  void StartMove(int32_t tx, int32_t ty);
  // True while the sprite is on its way.
  bool StepMove();
  void SetShown(bool value);
  void SetRate(int32_t rate);
  void UseMoveTime(int32_t milliseconds);
  void UseMoveSpeed(int32_t speed);

  // The areas to repaint since the last call; false when there are none.
  bool CollectDirty(std::vector<Rect>* out);
  // Draws the part of the current picture inside the clip rectangle; false when nothing drew.
  bool DrawClipped(ISurface* destination, int32_t cx, int32_t cy, int32_t cw, int32_t ch);
  // How DrawClipped draws the current picture s onto a destination, for drawing it in many
  // blocks; it draws nothing when the sprite draws nothing.
  CResolvedBlock ResolveDraw(ISurface* destination, ISurface* s) const;

  bool IsButton() const;
  bool IsAnimated() const;
  bool ContainsPoint(int32_t px, int32_t py) const;
  bool HitTest(int32_t px, int32_t py) const;

  ISurface* Surface() override { return cgSet.ownSurface; }
  int32_t SpriteX() override { return x; }
  int32_t SpriteY() override { return y; }
  TextCursor& Cursor() override { return text; }
  void PushOldRect(const TextRect& r) override { Push({r.x, r.y, r.w, r.h}); }
  void MarkArea() override { Mark(Area()); }

  int32_t GetCurrentWidth() const { return cgSet.GetCurrentWidth(); }
  int32_t GetCurrentHeight() const { return cgSet.GetCurrentHeight(); }

  CSpriteCGSet cgSet;
  int32_t frozenCG = -1;
  int32_t soundLinks[3] = {-1, -1, -1};
  std::vector<Rect> oldRects;
  Rect dirtyRect;
  int32_t number = -1;
  int32_t type = -1;
  int32_t priority = 0;
  int32_t x = 0, y = 0;
  bool shown = true;
  int32_t blendRate = 255;
  int32_t moveTime = 0;
  int32_t moveSpeed = 100;
  int32_t moveStart = 0, moveEnd = 0, moveDuration = 0;
  int32_t moveFromX = 0, moveFromY = 0, moveToX = 0, moveToY = 0;
  TextCursor text{0, 0, 0, {255, 255, 255}, {255, 255, 255}};
  int32_t animeInterval = 500;

 protected:
  ~CSprite() override;

 private:
  void Mark(const Rect& r) { dirtyRect = UnionOf(dirtyRect, r); }
  void Push(const Rect& r) { oldRects.push_back(r); }
  void InitOwn(int32_t number, int32_t priority, int32_t type, int32_t x, int32_t y,
               int32_t width, int32_t height);
};

}  // namespace classicstage
