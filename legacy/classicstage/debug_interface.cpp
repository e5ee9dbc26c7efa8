// CreateDebugInterface and the object it makes; every answer is read from the sprite manager at
// the time of the call.
#include "legacy/classicstage/debug_interface.h"

#include <new>

#include "foundation/ref.h"

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/expsp.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {
namespace {

// Answers a debugging tool's questions about sprites by passing each one on to the sprite manager
// or the extra-sprite lists, keeping no state of its own. CreateDebugInterface checks the
// library's state and the ID, then hands out a new object. The object is reference counted, so the
// tool ends its life with Release.
class CDebugInterface final : public common::RefCounted<IClassicStageDebug> {
 public:
  bool SpriteExists(int32_t sprite) override { return GetSpriteManager().HasSprite(sprite); }
  bool GetSpriteInfo(int32_t sprite, DebugSpriteInfo* info) override {
    CSprite* s = GetSpriteManager().GetSprite(sprite);
    if (s == nullptr) return false;
    // A null info is allowed: the call then only tells whether the sprite exists.
    if (info != nullptr) {
      *info = {s->number,
               s->type,
               s->shown ? 1 : 0,
               s->x,
               s->y,
               s->priority,
               s->GetCurrentWidth(),
               s->GetCurrentHeight(),
               s->cgSet.slots[0].cgNumber,
               s->cgSet.slots[1].cgNumber,
               s->cgSet.slots[2].cgNumber,
               s->blendRate,
               s->cgSet.current,
               s->frozenCG};
    }
    // Gives back the reference GetSprite took, once the fields are copied.
    s->Release();
    return true;
  }
  int32_t SpriteUnderPointer() override {
    int32_t x = 0, y = 0;
    const bool inside = GetPointer(&x, &y);
    return GetSpriteManager().HitTestSprites(inside, x, y);
  }
  void Highlight(int32_t sprite) override { GetSpriteManager().SetHighlight(sprite); }
  int32_t ExtraSpriteCount(int32_t sprite) override { return GetExpSp().Count(sprite); }
  int32_t ExtraSpriteAt(int32_t sprite, int32_t index) override {
    return GetExpSp().At(sprite, index);
  }

 private:
  ~CDebugInterface() override = default;
};

}  // namespace

}  // namespace classicstage

CLASSICSTAGE_EXPORT void* CreateDebugInterface(const componentcommon::ComponentId* id) {
  using namespace classicstage;
  if (!IsInitialized() || id == nullptr || !componentcommon::SameId(*id, kClassicStageDebugId)) {
    return nullptr;
  }
  // The cast fixes which base the void pointer addresses, as the caller turns it back into
  // IClassicStageDebug; a failed allocation gives null.
  return static_cast<IClassicStageDebug*>(new (std::nothrow) CDebugInterface());
}
