// The script's sprite exports: creation, the changes to one sprite or a range, the queries, and
// the screen update's Draw and SetWallPaper.
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {
namespace {

// A sprite reference from the manager, released when it goes.
class HeldSprite {
 public:
  // Takes over a reference the caller already has and adds none. Null is accepted, so the result
  // must be tested before use.
  explicit HeldSprite(CSprite* sprite) : sprite_(sprite) {}
  ~HeldSprite() {
    if (sprite_ != nullptr) sprite_->Release();
  }
  // A copy would release the same reference twice.
  HeldSprite(const HeldSprite&) = delete;
  HeldSprite& operator=(const HeldSprite&) = delete;
  CSprite* operator->() const { return sprite_; }
  explicit operator bool() const { return sprite_ != nullptr; }

 private:
  CSprite* sprite_;
};

// The script's variables are 16 bits wide: a result is stored truncated.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

// A sprite the script names without a dialog when it is absent: null then.
CSprite* Existing(int32_t n) {
  CSpriteManager& manager = GetSpriteManager();
  // The check comes first because at() throws on an absent number. The pointer is borrowed, with
  // no reference added, so it must not be put in a HeldSprite or kept past a deletion.
  return manager.HasSprite(n) ? manager.Sprites().at(n) : nullptr;
}

}  // namespace
}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void SetOrigin(int32_t x, int32_t y) {
  if (!IsInitialized()) return;
  // Applies to text sprites created and positions or move targets given from now on; sprites
  // already placed stay where they are.
  Origin() = {x, y};
}

CLASSICSTAGE_EXPORT int32_t CreateSprite(int32_t n, int32_t cg1, int32_t cg2, int32_t cg3,
                                         int32_t type) {
  if (!IsInitialized()) return 0;
  return GetSpriteManager().CreateSprite(n, cg1, cg2, cg3, type) ? 1 : 0;
}

CLASSICSTAGE_EXPORT int32_t CreateTextSprite(int32_t n, int32_t x, int32_t y, int32_t width,
                                             int32_t height) {
  if (!IsInitialized()) return 0;
  // The priority follows from the number, so text sprite 10 gets 30. Unsigned arithmetic makes an
  // overflow wrap instead of being undefined.
  const int32_t priority = int32_t(uint32_t(n) * 3u);
  return GetSpriteManager().CreateText(n, priority, int32_t(uint32_t(x) - uint32_t(Origin().x)),
                                       int32_t(uint32_t(y) - uint32_t(Origin().y)), width, height)
             ? 1
             : 0;
}

CLASSICSTAGE_EXPORT void SetShow(int32_t first, int32_t count, int32_t show) {
  if (!IsInitialized()) return;
  CSpriteManager& manager = GetSpriteManager();
  if (show == 2) {
    ShowFormattedError(
        Text932("SP_SHOW %d,%d\n表示状態2(半透明)の指定は廃止されました\nSP_BLEND_RATEを使用してください")
            .c_str(),
        first, 2);
    // Showing must come before the rate, since CSprite::SetRate ignores a hidden sprite. After the
    // message the old request still works, as a sprite shown at rate 128.
    manager.SetShownRange(first, count, true);
    manager.SetRateRange(first, count, 128);
    return;
  }
  manager.SetShownRange(first, count, show != 0);
}

CLASSICSTAGE_EXPORT void SetBlendRate(int32_t first, int32_t count, int32_t rate) {
  if (!IsInitialized()) return;
  if (rate >= 256) {
    ShowFormattedError(
        Text932("SET_BLEND_RATE　%d,%d\nブレンド率は(0～255)でなければいけません").c_str(), first,
        rate);
    // The call is carried out after the message, with the rate lowered: 300 becomes 255, the value
    // ResolveDraw takes as opaque.
    rate = 255;
  }
  GetSpriteManager().SetRateRange(first, count, rate);
}

CLASSICSTAGE_EXPORT void SetPos(int32_t n, int32_t x, int32_t y) {
  if (!IsInitialized()) return;
  if (CSprite* s = Existing(n)) {
    // With the origin at 100, 50, the script's 150, 80 places the sprite at 50, 30. The
    // subtraction is unsigned so that extreme values wrap.
    s->SetPosition(int32_t(uint32_t(x) - uint32_t(Origin().x)),
                   int32_t(uint32_t(y) - uint32_t(Origin().y)));
  }
}

CLASSICSTAGE_EXPORT void SetMove(int32_t n, int32_t x, int32_t y) {
  if (!IsInitialized()) return;
  if (CSprite* s = Existing(n)) {
    // The duration is fixed here, so a move time or speed set afterwards affects only the next
    // move.
    s->StartMove(int32_t(uint32_t(x) - uint32_t(Origin().x)),
                 int32_t(uint32_t(y) - uint32_t(Origin().y)));
  }
}

// A time of 50 means 500 ms and replaces any speed. A time of 0 leaves neither set, so the next
// move reaches its target in one step.
CLASSICSTAGE_EXPORT void SetMoveTime(int32_t n, int32_t time) {
  if (!IsInitialized()) return;
  // In units of 10 ms.
  if (CSprite* s = Existing(n)) s->UseMoveTime(int32_t(uint32_t(time) * 10u));
}

CLASSICSTAGE_EXPORT void SetMoveSpeed(int32_t n, int32_t speed) {
  if (!IsInitialized()) return;
  // The single form is a range of one, so both forms share the manager's range call.
  GetSpriteManager().UseMoveSpeedRange(n, 1, speed);
}

CLASSICSTAGE_EXPORT void SetMoveSpeedCount(int32_t first, int32_t count, int32_t speed) {
  if (!IsInitialized()) return;
  GetSpriteManager().UseMoveSpeedRange(first, count, speed);
}

CLASSICSTAGE_EXPORT void SetSpriteAnimeTimeInterval(int32_t first, int32_t count,
                                                    int32_t interval) {
  if (!IsInitialized()) return;
  // Also in units of 10: an interval of 50 is passed on as 500, the value a new sprite starts
  // with.
  GetSpriteManager().SetAnimeIntervalRange(first, count, int32_t(uint32_t(interval) * 10u));
}

CLASSICSTAGE_EXPORT void SpriteFreeze(int32_t n, int32_t cg) {
  if (!IsInitialized()) return;
  GetSpriteManager().FreezeRange(n, 1, cg);
}

CLASSICSTAGE_EXPORT void SpriteFreezeCount(int32_t first, int32_t count, int32_t cg) {
  if (!IsInitialized()) return;
  GetSpriteManager().FreezeRange(first, count, cg);
}

CLASSICSTAGE_EXPORT void SpriteThaw(int32_t n) {
  if (!IsInitialized()) return;
  GetSpriteManager().ThawRange(n, 1);
}

CLASSICSTAGE_EXPORT void SpriteThawCount(int32_t first, int32_t count) {
  if (!IsInitialized()) return;
  GetSpriteManager().ThawRange(first, count);
}

CLASSICSTAGE_EXPORT void Delete(int32_t n) {
  if (!IsInitialized()) return;
  GetSpriteManager().DeleteRange(n, 1);
}

CLASSICSTAGE_EXPORT void SpriteDeleteCount(int32_t first, int32_t count) {
  if (!IsInitialized()) return;
  GetSpriteManager().DeleteRange(first, count);
}

CLASSICSTAGE_EXPORT void Clear() {
  if (!IsInitialized()) return;
  GetSpriteManager().ClearAll();
}

CLASSICSTAGE_EXPORT void QuerySpriteIsExist(int32_t n, int16_t* out) {
  if (!IsInitialized()) return Put(out, 0);
  // Numbers of 0 and below are reported as absent without asking the manager.
  Put(out, n > 0 && GetSpriteManager().HasSprite(n) ? 1 : 0);
}

CLASSICSTAGE_EXPORT void QuerySpriteInfo(int32_t n, int16_t* outType, int16_t* outCG1,
                                         int16_t* outCG2, int16_t* outCG3) {
  // All four are cleared before anything can return, so a missing sprite reads as zeros.
  Put(outType, 0);
  Put(outCG1, 0);
  Put(outCG2, 0);
  Put(outCG3, 0);
  if (!IsInitialized()) return;
  const HeldSprite s(GetSpriteManager().GetSprite(n));
  if (!s) return;
  Put(outType, s->type);
  int16_t* outs[3] = {outCG1, outCG2, outCG3};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t cg = s->cgSet.slots[i].cgNumber;
    // An unset slot holds -1 but is reported as 0, the number that means no CG on creation.
    Put(outs[i], cg == -1 ? 0 : cg);
  }
}

CLASSICSTAGE_EXPORT void QuerySpriteShow(int32_t n, int16_t* out) {
  if (!IsInitialized()) return Put(out, 0);
  const HeldSprite s(GetSpriteManager().GetSprite(n));
  // Here, and in the position and size queries, a missing sprite leaves the script's variable as
  // it was.
  if (!s) return;
  // Answers 0 for hidden, 1 for shown at rate 255 and 2 for shown at another rate, so a sprite set
  // with show value 2 reads back as 2.
  Put(out, !s->shown ? 0 : (s->blendRate == 255 ? 1 : 2));
}

CLASSICSTAGE_EXPORT void QuerySpritePos(int32_t n, int16_t* outX, int16_t* outY) {
  if (!IsInitialized()) {
    Put(outX, 0);
    return Put(outY, 0);
  }
  const HeldSprite s(GetSpriteManager().GetSprite(n));
  if (!s) return;
  // The place as the sprite stores it: the origin subtracted when it was set is not added back.
  Put(outX, s->x);
  Put(outY, s->y);
}

CLASSICSTAGE_EXPORT void QuerySpriteSize(int32_t n, int16_t* outWidth, int16_t* outHeight) {
  if (!IsInitialized()) {
    Put(outWidth, 0);
    return Put(outHeight, 0);
  }
  const HeldSprite s(GetSpriteManager().GetSprite(n));
  if (!s) return;
  // The full size of the picture now showing, not its opaque rectangle; both values are 0 without
  // a picture.
  Put(outWidth, s->GetCurrentWidth());
  Put(outHeight, s->GetCurrentHeight());
}

CLASSICSTAGE_EXPORT void Draw() {
  if (!IsInitialized()) return;
  CSpriteManager& manager = GetSpriteManager();
  // Runs before the update, so the changes it makes are on the screen in the same call; its answer
  // is not used here.
  manager.AnimateAndMove();
  manager.UpdateScreen();
}

CLASSICSTAGE_EXPORT int32_t SetWallPaper(int32_t cgNumber) {
  if (!IsInitialized()) return 0;
  return GetWallPaper().SetWallPaperCG(cgNumber) ? 1 : 0;
}
