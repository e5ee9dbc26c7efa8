// The looks of a control part's three states (1 normal, 2 cursor on, 3 key down), built the one
// way the button face, the check box and the scroll bar's bar share: each state shows its flat
// when the flat engine has it, else its CG when that exists, else the control's default look.
#pragma once

#include <cstdint>
#include <functional>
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

// The look of a state from its CG, which exists.
using StateCGLook = std::function<void(int32_t state, const std::string& cg)>;
// The default look of a state; `look` is the state less one (0 normal, 1 cursor on, 2 key down).
using StateDefaultLook = std::function<void(int32_t look, int32_t state)>;

// The flat look of a control state: when the flat engine exists and has the flat, the part's
// state shows it through a flat sprite (a new one only when the state shows another kind) and
// the answer is true; otherwise nothing changes and the answer is false. A state that cannot
// show a flat answers as `unshowable` says (true to keep the state). Flat looks carry no text.
bool ShowFlatLook(CFlatEngine* flats, CLLParts& part, const std::string& name, int32_t state,
                  UnshowableFlat unshowable = UnshowableFlat::kKeepState);

// Builds states 1..3 of the part in order from names[0..2]: the flat (flats may be null: no
// flats), else cgLook with the CG, else defaultLook.
void BuildStateLooks(CFlatEngine* flats, CLLParts& part, const StateLookNames (&names)[3],
                     const StateCGLook& cgLook, const StateDefaultLook& defaultLook,
                     UnshowableFlat unshowable = UnshowableFlat::kKeepState);

}  // namespace partsengine
