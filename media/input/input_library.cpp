// The QuadeInputEngine script library: the cursor, the wheel, keys and joypads for scripts.
#include "media/input/input_engine.h"
#include "media/input/mouse_cursor.h"
#include "vm/hll.h"

namespace {

using quade::CQuadeInputEngine;

// The engine, bound; null when there is none or binding fails.
CQuadeInputEngine* Bound() {
  CQuadeInputEngine* engine = quade::GetInputEngine();
  return engine && engine->BindHostInterfaces() ? engine : nullptr;
}

// Polls the pads unless they were polled since the last ClearJoypadCache. False when there is no
// service to ask (or the poll fails).
bool PolledJoystick(CQuadeInputEngine* engine) {
  IJoystick* joystick = engine->Joystick();
  if (!joystick) return false;
  if (!engine->JoypadsPolled()) {
    if (!joystick->Poll()) return false;
    engine->SetJoypadsPolled(true);
  }
  return true;
}

namespace t = hll::type;

constexpr hll::Signature kQuadeInputEngineFunctions[] = {
    /*  0 GetMousePos         */ {t::kBool, {t::kRefInt, t::kRefInt}},
    /*  1 SetMousePos         */ {t::kBool, {t::kInt, t::kInt}},
    /*  2 SetHideMouseCursor  */ {t::kBool, {t::kBool}},
    /*  3 IsHideMouseCursor   */ {t::kBool, {}},
    /*  4 HideCursorForScript */ {t::kVoid, {}},
    /*  5 ClearMouseWheel     */ {t::kVoid, {}},
    /*  6 GetMouseWheel       */ {t::kVoid, {t::kRefInt, t::kRefInt}},
    /*  7 IsKeyDown           */ {t::kBool, {t::kInt}},
    /*  8 ClearJoypadCache    */ {t::kVoid, {}},
    /*  9 GetNumofJoypad      */ {t::kInt, {}},
    /* 10 IsJoypadKeyDown     */ {t::kBool, {t::kInt, t::kInt}},
    /* 11 GetJoypadAxis       */ {t::kFloat, {t::kInt, t::kInt}},
};

}  // namespace

bool QuadeInputEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  switch (function) {
    case 0: {  // GetMousePos(ref x, ref y)
      hll::SetBool(result, quade::GetMousePos(hll::IntRef(args, 0), hll::IntRef(args, 1)));
      return true;
    }
    case 1: {  // SetMousePos(x, y)
      CQuadeInputEngine* engine = Bound();
      hll::SetBool(result,
                   engine && engine->CursorPos() &&
                       engine->CursorPos()->SetCursorPos(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    }
    case 2: {  // SetHideMouseCursor(hide)
      CQuadeInputEngine* engine = Bound();
      const bool ok = engine && engine->HideCursorByGame();
      if (ok) engine->HideCursorByGame()->SetHiddenByGame(hll::Bool(args, 0));
      hll::SetBool(result, ok);
      return true;
    }
    case 3: {  // IsHideMouseCursor()
      CQuadeInputEngine* engine = Bound();
      hll::SetBool(result, engine && engine->HideCursorByGame() &&
                               engine->HideCursorByGame()->IsHiddenByGame());
      return true;
    }
    case 4:  // HideCursorForScript()
      if (quade::CMouseCursor* cursor = quade::GetMouseCursor()) cursor->HideForScript();
      return true;
    case 5:  // ClearMouseWheel()
      if (CQuadeInputEngine* engine = Bound(); engine && engine->MouseWheel()) {
        engine->MouseWheel()->Reset();
      }
      return true;
    case 6: {  // GetMouseWheel(ref forward, ref backward)
      CQuadeInputEngine* engine = Bound();
      IMouseWheel* wheel = engine ? engine->MouseWheel() : nullptr;
      int32_t* forward = hll::IntRef(args, 0);
      int32_t* backward = hll::IntRef(args, 1);
      if (forward) *forward = wheel ? wheel->GetUpCount() : 0;
      if (backward) *backward = wheel ? wheel->GetDownCount() : 0;
      return true;
    }
    case 7:  // IsKeyDown(key)
      hll::SetBool(result, quade::IsKeyDown(hll::Int(args, 0)));
      return true;
    case 8:  // ClearJoypadCache()
      if (CQuadeInputEngine* engine = quade::GetInputEngine()) engine->SetJoypadsPolled(false);
      return true;
    case 9: {  // GetNumofJoypad()
      CQuadeInputEngine* engine = Bound();
      hll::SetInt(result, engine && engine->Joystick() ? engine->Joystick()->GetCount() : 0);
      return true;
    }
    case 10: {  // IsJoypadKeyDown(pad, key)
      CQuadeInputEngine* engine = Bound();
      hll::SetBool(result,
                   engine && PolledJoystick(engine) &&
                       engine->Joystick()->IsButtonDown(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    }
    case 11: {  // GetJoypadAxis(pad, axis)
      CQuadeInputEngine* engine = Bound();
      hll::SetFloat(result, engine && PolledJoystick(engine)
                                ? engine->Joystick()->GetAxis(hll::Int(args, 0), hll::Int(args, 1))
                                : 0.0f);
      return true;
    }
    default:
      return false;
  }
}

namespace quade {

bool RegisterQuadeInputEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("QuadeInputEngine", QuadeInputEngine_Dispatch,
                                            kQuadeInputEngineFunctions);
}

}  // namespace quade
