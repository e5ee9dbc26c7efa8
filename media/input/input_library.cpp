// The QuadeInputEngine script library: the cursor, the wheel, keys and joypads for scripts.
#include "media/input/input_engine.h"
#include "media/input/mouse_cursor.h"
#include "vm/hll.h"

namespace quadeinputengine_functions {

namespace t = hll::type;

// The functions of QuadeInputEngine, one row each: number, name, result type, parameter types.
#define QUADEINPUTENGINE_FUNCTIONS(F)                   \
  F(0, GetMousePos, t::kBool, t::kRefInt, t::kRefInt)   \
  F(1, SetMousePos, t::kBool, t::kInt, t::kInt)         \
  F(2, SetHideMouseCursor, t::kBool, t::kBool)          \
  F(3, IsHideMouseCursor, t::kBool)                     \
  F(4, HideCursorForScript, t::kVoid)                   \
  F(5, ClearMouseWheel, t::kVoid)                       \
  F(6, GetMouseWheel, t::kVoid, t::kRefInt, t::kRefInt) \
  F(7, IsKeyDown, t::kBool, t::kInt)                    \
  F(8, ClearJoypadCache, t::kVoid)                      \
  F(9, GetNumofJoypad, t::kInt)                         \
  F(10, IsJoypadKeyDown, t::kBool, t::kInt, t::kInt)    \
  F(11, GetJoypadAxis, t::kFloat, t::kInt, t::kInt)

// Turns numbered script calls into calls on the input engine. One macro list yields both the
// numbers the dispatcher switches on and the table handed over at registration, so the two cannot
// drift apart. Functions that need the host get the engine through Bound and answer false or zero
// without it. Pad keys and axes also go through PolledJoystick, which polls once and then lets the
// service's stored state answer until ClearJoypadCache.
enum Number : int32_t { QUADEINPUTENGINE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {QUADEINPUTENGINE_FUNCTIONS(HLL_FUNCTION_ROW)};
// Sized from kRows, so a new function needs only a row in the list and a case in the dispatcher.
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef QUADEINPUTENGINE_FUNCTIONS

}  // namespace quadeinputengine_functions

namespace {

using quade::CQuadeInputEngine;

// The engine, bound; null when there is none or binding fails.
CQuadeInputEngine* Bound() {
  CQuadeInputEngine* engine = quade::GetInputEngine();
  // Binding is tried on each call and returns at once when already done, so a host that appears
  // late is picked up without extra steps.
  return engine && engine->BindHostInterfaces() ? engine : nullptr;
}

// Polls the pads unless they were polled since the last ClearJoypadCache. False when there is no
// service to ask (or the poll fails).
bool PolledJoystick(CQuadeInputEngine* engine) {
  IJoystick* joystick = engine->Joystick();
  // The joystick service is optional in binding, so a bound engine may have none.
  if (!joystick) return false;
  if (!engine->JoypadsPolled()) {
    // A failed poll leaves the flag unset, so the next read polls again.
    if (!joystick->Poll()) return false;
    // From here on, reads share one poll: a script that asks for ten keys in a row polls the pads
    // once and sees one consistent state.
    engine->SetJoypadsPolled(true);
  }
  return true;
}

}  // namespace

bool QuadeInputEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace quadeinputengine_functions;
  // Number has a fixed underlying type, so casting an arbitrary int32_t to it is well defined; a
  // value without a case falls through to the final return.
  switch (Number(function)) {
    case kGetMousePos: {  // GetMousePos(ref x, ref y)
      // If binding fails, the script's x and y keep their old values.
      hll::SetBool(result, quade::GetMousePos(hll::IntRef(args, 0), hll::IntRef(args, 1)));
      return true;
    }
    case kSetMousePos: {  // SetMousePos(x, y)
      CQuadeInputEngine* engine = Bound();
      hll::SetBool(result,
                   engine && engine->CursorPos() &&
                       engine->CursorPos()->SetCursorPos(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    }
    case kSetHideMouseCursor: {  // SetHideMouseCursor(hide)
      CQuadeInputEngine* engine = Bound();
      // The result says whether the request could be passed on, not whether the cursor is now
      // hidden.
      const bool ok = engine && engine->HideCursorByGame();
      if (ok) engine->HideCursorByGame()->SetHiddenByGame(hll::Bool(args, 0));
      hll::SetBool(result, ok);
      return true;
    }
    case kIsHideMouseCursor: {  // IsHideMouseCursor()
      CQuadeInputEngine* engine = Bound();
      hll::SetBool(result, engine && engine->HideCursorByGame() &&
                               engine->HideCursorByGame()->IsHiddenByGame());
      return true;
    }
    case kHideCursorForScript:  // HideCursorForScript()
      // Goes to the cursor policy directly and not through Bound, because the policy belongs to
      // the engine and is reachable without a host.
      if (quade::CMouseCursor* cursor = quade::GetMouseCursor()) cursor->HideForScript();
      return true;
    case kClearMouseWheel:  // ClearMouseWheel()
      if (CQuadeInputEngine* engine = Bound(); engine && engine->MouseWheel()) {
        engine->MouseWheel()->Reset();
      }
      return true;
    case kGetMouseWheel: {  // GetMouseWheel(ref forward, ref backward)
      CQuadeInputEngine* engine = Bound();
      IMouseWheel* wheel = engine ? engine->MouseWheel() : nullptr;
      int32_t* forward = hll::IntRef(args, 0);
      int32_t* backward = hll::IntRef(args, 1);
      // Without a wheel the script's variables are set to 0, so it does not go on using old
      // counts. Reading does not reset the counts; ClearMouseWheel does.
      if (forward) *forward = wheel ? wheel->GetUpCount() : 0;
      if (backward) *backward = wheel ? wheel->GetDownCount() : 0;
      return true;
    }
    case kIsKeyDown:  // IsKeyDown(key)
      hll::SetBool(result, quade::IsKeyDown(hll::Int(args, 0)));
      return true;
    case kClearJoypadCache:  // ClearJoypadCache()
      // Clears only the engine's flag, which needs no binding. The poll itself happens at the next
      // key or axis read.
      if (CQuadeInputEngine* engine = quade::GetInputEngine()) engine->SetJoypadsPolled(false);
      return true;
    case kGetNumofJoypad: {  // GetNumofJoypad()
      CQuadeInputEngine* engine = Bound();
      // The count is asked without a poll, so it leaves the polled flag alone.
      hll::SetInt(result, engine && engine->Joystick() ? engine->Joystick()->GetCount() : 0);
      return true;
    }
    case kIsJoypadKeyDown: {  // IsJoypadKeyDown(pad, key)
      CQuadeInputEngine* engine = Bound();
      // PolledJoystick is true only when there is a service, so Joystick() needs no null check
      // after it. Pad and key ranges are left to the service to check.
      hll::SetBool(result,
                   engine && PolledJoystick(engine) &&
                       engine->Joystick()->IsButtonDown(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    }
    case kGetJoypadAxis: {  // GetJoypadAxis(pad, axis)
      CQuadeInputEngine* engine = Bound();
      hll::SetFloat(result, engine && PolledJoystick(engine)
                                ? engine->Joystick()->GetAxis(hll::Int(args, 0), hll::Int(args, 1))
                                : 0.0f);
      return true;
    }
  }
  return false;  // a number the table does not have
}

namespace quade {

bool RegisterQuadeInputEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("QuadeInputEngine", QuadeInputEngine_Dispatch,
                                            quadeinputengine_functions::kTable);
}

}  // namespace quade
