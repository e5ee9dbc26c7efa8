// The message-page wait, the sprite wait and the listed sprites they show and hide.
#include "legacy/classicstage/sprite_waits.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/sprite_lists.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {
namespace {

// Two blocking loops serve the script: one waits on a message page with up to two alternating
// sprites, the other follows the pointer over buttons, drags and drop targets. Both call Pump to
// let the host run and return as soon as it answers false. A pass reads the input, changes sprites
// and redraws through DrawStep. The page wait holds references to its sprites, while the sprite
// wait looks them up by number and shares the dragged one with the manager through heldSprite. The
// exports at the end run a loop and, for the sprite wait, copy its result to 16-bit outputs.
SpriteSoundFunction g_spriteSound = nullptr;
OutsideSoundFunction g_outsideSound = nullptr;

void PlaySpriteSound(CSprite* sprite, int32_t index) {
  if (sprite != nullptr && g_spriteSound != nullptr) g_spriteSound(sprite, index);
}

void PlayOutsideSound() {
  if (g_outsideSound != nullptr) g_outsideSound();
}

// One reference to a sprite taken through the manager (which reports a missing one).
class Held {
 public:
  // An unknown number brings up the manager's dialog and leaves the handle empty, so test it
  // before use.
  explicit Held(int32_t number) : sprite_(GetSpriteManager().GetSprite(number)) {}
  Held() = default;
  ~Held() { Reset(); }
  // A copy would release the same reference twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void Take(int32_t number) {
    Reset();
    sprite_ = GetSpriteManager().GetSprite(number);
  }
  void Reset() {
    if (sprite_ != nullptr) sprite_->Release();
    sprite_ = nullptr;
  }
  CSprite* get() const { return sprite_; }
  CSprite* operator->() const { return sprite_; }
  explicit operator bool() const { return sprite_ != nullptr; }

 private:
  CSprite* sprite_ = nullptr;
};

// The sprite of a number the wait already found, borrowed; null when there is none.
CSprite* Find(int32_t number) {
  const auto& sprites = GetSpriteManager().Sprites();
  const auto it = sprites.find(number);
  return it != sprites.end() ? it->second : nullptr;
}

// The -1 for no sprite matches none of the types the wait tests, so its conditions need no
// separate check for an empty hover.
int32_t TypeOf(int32_t number) {
  const CSprite* s = number != -1 ? Find(number) : nullptr;
  return s != nullptr ? s->type : -1;
}

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Goes through GetSprite, so a listed number whose sprite has been deleted raises the error
// dialog.
void SetShownOf(int32_t number, bool shown) {
  Held s(number);
  if (s) s->SetShown(shown);
}

}  // namespace

void SetSpriteSoundFunctions(SpriteSoundFunction sprite, OutsideSoundFunction outside) {
  g_spriteSound = sprite;
  g_outsideSound = outside;
}

// The other groups are hidden before the chosen one is shown, so a sprite listed in both ends up
// shown. A number without a group, such as the usual -1 for no hover, just hides the rest.
void ShowExpSpGroup(int32_t group) {
  const auto& groups = GetExpSp().Groups();
  for (const auto& [number, sprites] : groups) {
    if (number == group) continue;
    for (int32_t sprite : sprites) SetShownOf(sprite, false);
  }
  const auto it = groups.find(group);
  if (it == groups.end()) return;
  for (int32_t sprite : it->second) SetShownOf(sprite, true);
}

void HideZKeySprites() {
  for (auto& [number, saved] : GetZKeyHide().Entries()) {
    Held s(number);
    if (!s) continue;
    // saved refers into the list itself, so the state survives until RestoreZKeySprites reads it.
    // It must be taken before the sprite is hidden, or every state would be false.
    saved = s->shown;
    s->SetShown(false);
  }
}

// Needs a preceding HideZKeySprites: Add stores false, so restoring alone would hide the listed
// sprites.
void RestoreZKeySprites() {
  for (const auto& [number, saved] : GetZKeyHide().Entries()) SetShownOf(number, saved);
}

void WaitMessagePage(int32_t a, int32_t b) {
  if (!Pump() || !Pump()) return;
  CKeyManager& keys = GetKeyManager();
  auto skipping = [&] { return keys.IsGroupDown(kGroupSkipHeld) || IsMessageSkip(); };
  if (skipping()) return;
  CSpriteManager& manager = GetSpriteManager();
  Held spriteA, spriteB;
  // 0 means no sprite in this place; passing it on would ask the manager for sprite 0.
  if (a != 0) spriteA.Take(a);
  if (b != 0) spriteB.Take(b);
  // Shows the one and hides the other (either may be absent).
  auto show = [&](CSprite* on, CSprite* off) {
    if (on != nullptr) on->SetShown(true);
    if (off != nullptr) off->SetShown(false);
  };
  show(spriteA.get(), spriteB.get());
  // Presses made before the page appeared must not advance it.
  keys.ForgetPresses();

  for (;;) {
    // A pump saying leave ends the wait as it stands, the page sprite still up.
    if (!Pump()) return;
    // With one sprite or none there is nothing to alternate, and the state set before the loop
    // stands.
    if (spriteA && spriteB) {
      // One entry a CG frame, a's frames then b's, each ending at the running total of the
      // intervals.
      struct Frame {
        int64_t end;
        bool isB;
      };
      std::vector<Frame> frames;
      int64_t total = 0;
      for (int32_t i = manager.CountSpriteCGs(a); i > 0; --i) {
        total += spriteA->animeInterval;
        frames.push_back({total, false});
      }
      for (int32_t i = manager.CountSpriteCGs(b); i > 0; --i) {
        total += spriteB->animeInterval;
        frames.push_back({total, true});
      }
      // Without a positive total no frame has a time of its own: the first sprite shows.
      bool showB = false;
      if (total > 0) {
        // The remainder finds the place within one cycle. If a has two CGs at interval 100 and b
        // has one at 200, the frames end at 100, 200 and 400; an elapsed time of 1050 leaves 250,
        // which falls in b's frame. The clock belongs to the manager, so the cycle does not start
        // afresh with each page.
        const int64_t r = int64_t(manager.AnimeClock().Elapsed()) % total;
        const auto it =
            std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.end > r; });
        showB = it != frames.end() && it->isB;
      }
      if (showB) {
        show(spriteB.get(), spriteA.get());
      } else {
        show(spriteA.get(), spriteB.get());
      }
    }
    DrawStep();
    if (keys.IsGroupPressed(kGroupAdvance) || skipping()) break;
    if (keys.IsGroupDown(kGroupHideMessage)) {
      // Without this, the press that hid the message could also count as the key that brings it
      // back.
      keys.ForgetPresses();
      HideZKeySprites();
      // The inner loop only pumps and draws nothing, so the hidden state has to be put on the
      // screen here.
      manager.UpdateScreen();
      while (!keys.IsGroupPressed(kGroupAnyKey)) {
        // Leaving at this point skips the restore, and the listed sprites stay hidden.
        if (!Pump()) return;
      }
      RestoreZKeySprites();
      manager.UpdateScreen();
    }
  }
  if (spriteA) spriteA->SetShown(false);
  if (spriteB) spriteB->SetShown(false);
  DrawStep();
}

WaitEnd WaitSprite(SpriteWaitResult* result, uint64_t limit_ms) {
  CStopwatch watch;
  watch.Restart();
  SetMessageSkip(0);
  CSpriteManager& manager = GetSpriteManager();
  const CKeyManager& keys = GetKeyManager();
  // A drop ends the wait with heldSprite still set, so it is cleared before the first hit test,
  // which would otherwise accept only drop targets.
  manager.heldSprite = -1;
  *result = {};
  // These hold the previous pass, and changes are found by comparing with them. As lastLeft starts
  // false, a left button already down on entry counts as a new press.
  int32_t lastX = -1, lastY = -1, lastHover = -1, lastHeld = -1;
  bool lastLeft = false, lastRight = false;
  int32_t originX = -1, originY = -1, pressed = -1;
  if (!Pump()) return WaitEnd::Left;

  // A type-2 sprite goes back to where it was picked up.
  auto returnHome = [&](int32_t held) {
    CSprite* s = Find(held);
    // Other types, such as the draggable type 3, stay where they were let go.
    if (s == nullptr || s->type != 2) return;
    s->StartMove(originX, originY);
    DrawStep();
  };

  for (;;) {
    int32_t x = -1, y = -1;
    const bool inside = GetPointer(&x, &y);
    // Taken once per pass: a sprite picked up below is treated as held from the next pass on,
    // although heldSprite changes at once.
    const int32_t held = manager.heldSprite;
    bool left = false, right = false;
    // Outside the window both buttons read as up and nothing is hit. Dragging a sprite out
    // therefore counts as letting it go outside every target, and leaving with the right button
    // down counts as a cancel.
    if (inside) {
      left = keys.IsKeyDown(kKeyLeftButton);
      right = keys.IsKeyDown(kKeyRightButton);
    }
    const int32_t hover = manager.HitTestSprites(inside, x, y);
    const int32_t hoverType = TypeOf(hover);

    // The held sprite follows the pointer.
    if (held != -1 && left && lastX != -1) {
      if (CSprite* s = Find(held)) {
        // Moving by the pointer's change keeps the grabbed spot under it: a sprite at 100 goes to
        // 108 when the pointer goes from 50 to 58. The sum is made in 64 bits and clamped.
        s->SetPosition(Clamp32(int64_t(s->x) - lastX + x), Clamp32(int64_t(s->y) - lastY + y));
      }
      DrawStep();
    }
    // The sound plays on entering a sprite, not while resting on it. The lastHeld test keeps a
    // sprite just let go from sounding again when it becomes the hover sprite once more.
    if (hover != -1 && hover != lastHover && hover != lastHeld) PlaySpriteSound(Find(hover), 0);

    if (left != lastLeft) {
      if (left) {
        if (hover == -1) {
          PlayOutsideSound();
          pressed = -1;
        } else if (held == -1 && (hoverType == 2 || hoverType == 3)) {
          manager.heldSprite = hover;
          CSprite* s = Find(hover);
          originX = s->x;
          originY = s->y;
          PlaySpriteSound(s, 1);
          pressed = hover;
        } else {
          pressed = hover;
        }
      } else if (held != -1 && (hoverType == 4 || hoverType == 6)) {
        // Dropped on a target: the dragged sprite fades out over it.
        *result = {1, 0, held, hover};
        // The result is filled in before the fade, so a pump that ends the wait midway still hands
        // back the dragged and target numbers.
        CSprite* target = Find(hover);
        PlaySpriteSound(target, 2);
        CStopwatch fade;
        fade.Restart();
        CSprite* dragged = Find(held);
        for (int32_t rate = 255; rate >= 0; --rate) {
          if (dragged != nullptr) dragged->SetRate(rate);
          DrawStep();
          while (fade.Elapsed() < uint32_t(rate)) {
            if (!Pump()) return WaitEnd::Left;
          }
        }
        // The full rate back before hiding: a hidden sprite keeps its rate, so the other
        // order left a dropped sprite invisible when the script showed it again.
        if (dragged != nullptr) {
          dragged->SetRate(255);
          dragged->SetShown(false);
        }
        DrawStep();
        if (target != nullptr) target->SetCurrentCG(0);
        return WaitEnd::Ended;
      } else if (held == -1 && hover == pressed && (hoverType == 1 || hoverType == 6)) {
        *result = {1, hover, 0, 0};
        CSprite* clicked = Find(hover);
        PlaySpriteSound(clicked, 1);
        DrawStep();
        if (clicked != nullptr) clicked->SetCurrentCG(0);
        return WaitEnd::Ended;
      }
    }

    ShowExpSpGroup(hover);
    // Runs after the press handling so that a sprite picked up in this pass already shows its held
    // CG.
    manager.UpdateButtons(hover, left);
    DrawStep();

    // Let go outside every target.
    if (held != -1 && !left) {
      PlaySpriteSound(Find(held), 2);
      returnHome(held);
      manager.heldSprite = -1;
    }
    // The right button let go cancels.
    if (lastRight && !right) {
      if (held != -1) returnHome(held);
      *result = {};
      DrawStep();
      return WaitEnd::Ended;
    }
    // A drag in progress puts off the timeout until the sprite has been let go.
    if (held == -1 && limit_ms != kNoLimit && watch.Elapsed() >= limit_ms) {
      *result = {1, hover, 0, 0};
      DrawStep();
      return WaitEnd::TimedOut;
    }
    lastRight = right;
    lastLeft = left;
    lastX = x;
    lastY = y;
    lastHover = hover;
    lastHeld = held;
    if (!Pump()) return WaitEnd::Left;
  }
}

}  // namespace classicstage

using namespace classicstage;

namespace {

// Only 16 bits reach the script, so 70000 arrives as 4464; a null pointer means that output is not
// wanted.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

void PutResult(const SpriteWaitResult& r, int16_t* kind, int16_t* sprite, int16_t* dragged,
               int16_t* target) {
  Put(kind, r.kind);
  Put(sprite, r.sprite);
  Put(dragged, r.dragged);
  Put(target, r.target);
}

}  // namespace

CLASSICSTAGE_EXPORT void WaitKeyMessage(int32_t a, int32_t b) {
  if (!IsInitialized()) return;
  WaitMessagePage(a, b);
}

CLASSICSTAGE_EXPORT void WaitKeySprite(int16_t* outKind, int16_t* outSprite, int16_t* outDragged,
                                       int16_t* outTarget) {
  SpriteWaitResult result;
  // The outputs are written even before initialisation, from the untouched result.
  if (IsInitialized()) WaitSprite(&result, kNoLimit);
  PutResult(result, outKind, outSprite, outDragged, outTarget);
}

CLASSICSTAGE_EXPORT void WaitKeySpriteTimeOut(int16_t* outKind, int16_t* outSprite,
                                              int16_t* outDragged, int16_t* outTarget,
                                              int16_t* outTimedOut, int32_t time) {
  if (!IsInitialized()) {
    PutResult({}, outKind, outSprite, outDragged, outTarget);
    Put(outTimedOut, 0);
    return;
  }
  SpriteWaitResult result;
  const WaitEnd end = WaitSprite(&result, LimitOfScriptTime(time));
  // On a timeout the wait reports the sprite under the pointer, but the script is given 0 for it.
  if (end == WaitEnd::TimedOut) result = {1, 0, 0, 0};
  PutResult(result, outKind, outSprite, outDragged, outTarget);
  // When the host ends the wait, the timeout flag keeps its previous value while the other four
  // outputs are still written.
  if (end != WaitEnd::Left) Put(outTimedOut, end == WaitEnd::TimedOut ? 1 : 0);
}
