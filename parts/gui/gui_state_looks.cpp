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

void BuildStateLooks(CFlatEngine* flats, CLLParts& part, const StateLookNames (&names)[3],
                     const StateCGLook& cgLook, const StateDefaultLook& defaultLook,
                     UnshowableFlat unshowable) {
  for (int32_t look = 0; look < 3; ++look) {
    const int32_t state = look + 1;
    if (ShowFlatLook(flats, part, names[look].flat, state, unshowable)) continue;
    const std::string& cg = names[look].cg;
    if (cgmanager::ExistCG(cg.c_str())) {
      cgLook(state, cg);
      continue;
    }
    defaultLook(look, state);
  }
}

}  // namespace partsengine
