// The PirrowSpriteEngine script library: frames, pacing, skipping and screen transitions of the
// sprite engine, for the game script.
#include "foundation/interface.h"
#include "render/sprites/sprite_engine.h"
#include "vm/hll.h"

bool PirrowSpriteEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  if (function < 0 || function > 20) return false;
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  if (engine == nullptr) {
    // Only when the component could not be made: bool and float results read as false and 0.
    if (function == 1) hll::SetFloat(result, 0.0f);
    if (function == 0 || function == 2 || function == 3 || function == 4 || function == 7 ||
        function == 10 || function == 12 || function == 14 || function == 17 || function == 19) {
      hll::SetBool(result, false);
    }
    if (function == 6) hll::SetInt(result, 1);
    if (function == 20) hll::SetInt(result, 0);
    return true;
  }
  switch (function) {
    case 0:
      hll::SetBool(result, engine->DrawFrame());
      break;
    case 1:
      hll::SetFloat(result, engine->GetFPS());
      break;
    case 2:
      hll::SetBool(result, engine->BeginTransition(hll::Int(args, 0)));
      break;
    case 3:
      hll::SetBool(result, engine->StepTransition(hll::Float(args, 0)));
      break;
    case 4:
      hll::SetBool(result, engine->EndTransition());
      break;
    case 5:
      engine->SetViewOffset(hll::Int(args, 0), hll::Int(args, 1));
      break;
    case 6:
      engine->SetKeepSnapshot(hll::Bool(args, 0));
      hll::SetInt(result, 1);
      break;
    case 7:
      hll::SetBool(result, engine->GetKeepSnapshot());
      break;
    case 8:
      engine->WaitNextFrame();
      break;
    case 9:
      engine->SetLimiterEnabled(hll::Bool(args, 0));
      break;
    case 10:
      hll::SetBool(result, engine->GetLimiterEnabled());
      break;
    case 11:
      engine->SetPauseWhileInactive(hll::Bool(args, 0));
      break;
    case 12:
      hll::SetBool(result, engine->GetPauseWhileInactive());
      break;
    case 13:
      engine->SetSkipMode(hll::Bool(args, 0));
      break;
    case 14:
      hll::SetBool(result, engine->GetSkipMode());
      break;
    case 15:
      engine->SetSkipAllowed(hll::Bool(args, 0));
      break;
    case 16:
      engine->SetDrawSuspended(hll::Bool(args, 0));
      break;
    case 17:
      hll::SetBool(result, engine->GetSkipAllowed());
      break;
    case 18:
      engine->SetDrawForced(hll::Bool(args, 0));
      break;
    case 19:
      hll::SetBool(result, engine->GetDrawForced());
      break;
    case 20:
      hll::SetInt(result, 0);
      break;
  }
  return true;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kPirrowSpriteEngineFunctions[] = {
    /* 0 DrawFrame             */ {t::kBool, {}},
    /* 1 GetFPS                */ {t::kFloat, {}},
    /* 2 BeginTransition       */ {t::kBool, {t::kInt}},
    /* 3 UpdateTransition      */ {t::kBool, {t::kFloat}},
    /* 4 EndTransition         */ {t::kBool, {}},
    /* 5 SetViewOffset         */ {t::kVoid, {t::kInt, t::kInt}},
    /* 6 SetKeepSnapshot       */ {t::kInt, {t::kBool}},
    /* 7 GetKeepSnapshot       */ {t::kBool, {}},
    /* 8 WaitNextFrame         */ {t::kVoid, {}},
    /* 9 SetLimiterEnabled     */ {t::kVoid, {t::kBool}},
    /* 10 GetLimiterEnabled    */ {t::kBool, {}},
    /* 11 SetPauseWhileInactive */ {t::kVoid, {t::kBool}},
    /* 12 GetPauseWhileInactive */ {t::kBool, {}},
    /* 13 SetSkipMode          */ {t::kVoid, {t::kBool}},
    /* 14 GetSkipMode          */ {t::kBool, {}},
    /* 15 SetSkipAllowed       */ {t::kVoid, {t::kBool}},
    /* 16 SetDrawSuspended     */ {t::kVoid, {t::kBool}},
    /* 17 GetSkipAllowed       */ {t::kBool, {}},
    /* 18 SetDrawForced        */ {t::kVoid, {t::kBool}},
    /* 19 GetDrawForced        */ {t::kBool, {}},
    /* 20 AlwaysFalse          */ {t::kInt, {}},
};

}  // namespace

namespace pirrow {

bool RegisterPirrowSpriteEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("PirrowSpriteEngine", PirrowSpriteEngine_Dispatch,
                                            kPirrowSpriteEngineFunctions);
}

}  // namespace pirrow
