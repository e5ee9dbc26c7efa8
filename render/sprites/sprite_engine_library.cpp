// The PirrowSpriteEngine script library: frames, pacing, skipping and screen transitions of the
// sprite engine, for the game script.
#include "foundation/interface.h"
#include "render/sprites/sprite_engine.h"
#include "vm/hll.h"

namespace pirrowspriteengine_functions {

namespace t = hll::type;

// The functions of PirrowSpriteEngine, one row each: number, name, result type, parameter types.
#define PIRROWSPRITEENGINE_FUNCTIONS(F)            \
  F(0, DrawFrame, t::kBool)                        \
  F(1, GetFPS, t::kFloat)                          \
  F(2, BeginTransition, t::kBool, t::kInt)         \
  F(3, UpdateTransition, t::kBool, t::kFloat)      \
  F(4, EndTransition, t::kBool)                    \
  F(5, SetViewOffset, t::kVoid, t::kInt, t::kInt)  \
  F(6, SetKeepSnapshot, t::kInt, t::kBool)         \
  F(7, GetKeepSnapshot, t::kBool)                  \
  F(8, WaitNextFrame, t::kVoid)                    \
  F(9, SetLimiterEnabled, t::kVoid, t::kBool)      \
  F(10, GetLimiterEnabled, t::kBool)               \
  F(11, SetPauseWhileInactive, t::kVoid, t::kBool) \
  F(12, GetPauseWhileInactive, t::kBool)           \
  F(13, SetSkipMode, t::kVoid, t::kBool)           \
  F(14, GetSkipMode, t::kBool)                     \
  F(15, SetSkipAllowed, t::kVoid, t::kBool)        \
  F(16, SetDrawSuspended, t::kVoid, t::kBool)      \
  F(17, GetSkipAllowed, t::kBool)                  \
  F(18, SetDrawForced, t::kVoid, t::kBool)         \
  F(19, GetDrawForced, t::kBool)                   \
  F(20, AlwaysFalse, t::kInt)

// Script calls reach the sprite engine here as a function number with raw argument and result
// slots. One macro list expands twice, into the Number constants and into the table rows, so the
// numbers the dispatcher switches on and the signatures it registers come from the same row. The
// dispatcher checks the number against the table, fetches the engine, then either calls a method
// or reads or writes a public field. It keeps no state of its own: settings live in the engine
// between calls.
enum Number : int32_t { PIRROWSPRITEENGINE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {PIRROWSPRITEENGINE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef PIRROWSPRITEENGINE_FUNCTIONS

}  // namespace pirrowspriteengine_functions

bool PirrowSpriteEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace pirrowspriteengine_functions;
  // This is the one path that returns false, so false means an unknown number and nothing else. It
  // also keeps the cast to Number below within the listed values.
  if (!hll::IsFunction(kTable, function)) return false;
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  if (engine == nullptr) {
    // Only when the component could not be made: bool and float results read as false and 0.
    if (function == kGetFPS) hll::SetFloat(result, 0.0f);
    // Void functions are left out because they have no result slot to fill. A new function that
    // returns a bool has to be added here too, or its result stays unwritten when there is no
    // engine.
    if (function == kDrawFrame || function == kBeginTransition || function == kUpdateTransition ||
        function == kEndTransition || function == kGetKeepSnapshot ||
        function == kGetLimiterEnabled || function == kGetPauseWhileInactive ||
        function == kGetSkipMode || function == kGetSkipAllowed || function == kGetDrawForced) {
      hll::SetBool(result, false);
    }
    // The same 1 as in the live case below, so a script cannot tell from this result that the
    // engine is absent.
    if (function == kSetKeepSnapshot) hll::SetInt(result, 1);
    if (function == kAlwaysFalse) hll::SetInt(result, 0);
    return true;
  }
  // The switch has no default: a row added to the macro list without a case here would pass the
  // number check, do nothing and still return true.
  switch (Number(function)) {
    case kDrawFrame:
      hll::SetBool(result, engine->DrawFrame());
      break;
    case kGetFPS:
      hll::SetFloat(result, engine->fps.framesPerSecond);
      break;
    case kBeginTransition:
      hll::SetBool(result, engine->BeginTransition(hll::Int(args, 0)));
      break;
    case kUpdateTransition:
      // Counted before the call and whatever it returns, so a transition step that reports false
      // still adds one to limiterFrames.
      engine->limiterFrames += 1;
      hll::SetBool(result, engine->UpdateTransition(hll::Float(args, 0)));
      break;
    case kEndTransition:
      hll::SetBool(result, engine->EndTransition());
      break;
    case kSetViewOffset:
      engine->viewOffsetX = hll::Int(args, 0);
      engine->viewOffsetY = hll::Int(args, 1);
      break;
    case kSetKeepSnapshot:
      engine->SetKeepSnapshot(hll::Bool(args, 0));
      // The row declares an int result, so a constant 1 is written with SetInt rather than the
      // flag that was set.
      hll::SetInt(result, 1);
      break;
    case kGetKeepSnapshot:
      hll::SetBool(result, engine->keepSnapshot);
      break;
    case kWaitNextFrame:
      engine->WaitNextFrame();
      break;
    case kSetLimiterEnabled:
      engine->SetLimiterEnabled(hll::Bool(args, 0));
      break;
    case kGetLimiterEnabled:
      hll::SetBool(result, engine->limiterEnabled);
      break;
    case kSetPauseWhileInactive:
      engine->pauseWhileInactive = hll::Bool(args, 0);
      break;
    case kGetPauseWhileInactive:
      hll::SetBool(result, engine->pauseWhileInactive);
      break;
    case kSetSkipMode:
      engine->skipMode = hll::Bool(args, 0);
      break;
    case kGetSkipMode:
      hll::SetBool(result, engine->skipMode);
      break;
    case kSetSkipAllowed:
      // Separate from skipMode: this setter stores its own flag and leaves the mode as it was.
      engine->skipAllowed = hll::Bool(args, 0);
      break;
    case kSetDrawSuspended:
      engine->drawSuspended = hll::Bool(args, 0);
      break;
    case kGetSkipAllowed:
      hll::SetBool(result, engine->skipAllowed);
      break;
    case kSetDrawForced:
      engine->drawForced = hll::Bool(args, 0);
      break;
    case kGetDrawForced:
      hll::SetBool(result, engine->drawForced);
      break;
    case kAlwaysFalse:
      hll::SetInt(result, 0);
      break;
  }
  // True says that the number was handled. A method's own failure travels in the result slot
  // instead, as with DrawFrame.
  return true;
}

namespace pirrow {

bool RegisterPirrowSpriteEngineLibrary() {
  // The table goes along with the dispatcher so that the binder has the names and signatures for
  // the numbers the dispatcher accepts.
  return hllbinder::RegisterBuiltinDispatch("PirrowSpriteEngine", PirrowSpriteEngine_Dispatch,
                                            pirrowspriteengine_functions::kTable);
}

}  // namespace pirrow
