// The looks of a control part's three states (1 normal, 2 cursor on, 3 key down), built the one
// way the button face, the check box and the scroll bar's bar share: each state shows its flat
// when the flat engine has it, else its CG when that exists, else the control's default look.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

class CFlatEngine;
class CLLParts;

// The names one state looks up: its flat, then its CG.
struct StateLookNames {
  const std::string& flat;
  const std::string& cg;
};

// A state whose flat the engine has while the part's state cannot show a flat (the part has no
// flat sprite kind): either the flat still counts as the look and the state keeps what it had,
// or the state goes on to its CG and default look.
enum class UnshowableFlat { kKeepState, kTryCG };

// The flat look of a control state: when the flat engine exists and has the flat, the part's
// state shows it through a flat sprite (a new one only when the state shows another kind) and
// the answer is true; otherwise nothing changes and the answer is false. A state that cannot
// show a flat answers as `unshowable` says (true to keep the state). Flat looks carry no text.
bool ShowFlatLook(CFlatEngine* flats, CLLParts& part, const std::string& name, int32_t state,
                  UnshowableFlat unshowable = UnshowableFlat::kKeepState);

// Whether the CG manager has a CG of that name.
bool StateCGExists(const std::string& name);

// Builds states 1..3 of the part in order from names[0..2]: the flat (flats may be null: no
// flats), else cgLook(state, cg) when the CG exists, else defaultLook(look, state), where `look`
// is the state less one (0 normal, 1 cursor on, 2 key down).
template <class CGLook, class DefaultLook>
void BuildStateLooks(CFlatEngine* flats, CLLParts& part, const StateLookNames (&names)[3],
                     CGLook&& cgLook, DefaultLook&& defaultLook,
                     UnshowableFlat unshowable = UnshowableFlat::kKeepState) {
  for (int32_t look = 0; look < 3; ++look) {
    const int32_t state = look + 1;
    if (ShowFlatLook(flats, part, names[look].flat, state, unshowable)) continue;
    if (StateCGExists(names[look].cg)) {
      cgLook(state, names[look].cg);
      continue;
    }
    defaultLook(look, state);
  }
}

}  // namespace partsengine
