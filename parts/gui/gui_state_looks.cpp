// The flat look of a control state, and whether a state's CG exists, for the state looks the
// controls share.
#include "parts/gui/gui_state_looks.h"

#include "image/cg_manager.h"
#include "parts/core/ll_parts.h"
#include "parts/core/sprite.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_sprite.h"

namespace partsengine {

bool ShowFlatLook(CFlatEngine* flats, CLLParts& part, const std::string& name, int32_t state,
                  UnshowableFlat unshowable) {
  if (flats == nullptr || !flats->ExistsFlat(name)) return false;
  CSprite* sprite = part.GetFlatSprite(uint32_t(state));
  if (sprite == nullptr || sprite->GetType() != kSpriteFlat) {
    return unshowable == UnshowableFlat::kKeepState;
  }
  static_cast<CFlatSprite*>(sprite)->SetFlatName(name);
  return true;
}

bool StateCGExists(const std::string& name) {
  return cgmanager::ExistCG(name.c_str());
}

}  // namespace partsengine
