// The model engine's faces: the registry of models that the script asks to restore their devices
// (after the renderer lost them). The 3D engine's models register here; the host implements the
// engine (glimber::CGlimberModelEngine) and hands it out through the component supplier. Neither
// face is reference-counted.
#pragma once

#include "foundation/interface.h"

// A model registered with the model engine.
class IGlimberModel {
 public:
  // False when the model failed.
  virtual bool RestoreDevice() = 0;

 protected:
  ~IGlimberModel() = default;
};

inline constexpr InterfaceID IID_IGlimberModelEngine =
    MakeInterfaceID("2B63D887-EBF3-41F7-BCF9-70B88E6651CD");

// Not an IInterface: no reference counting.
class IGlimberModelEngine {
 public:
  // Lists the model once, at the end (a repeated registration moves it there). Always true.
  virtual bool Register(IGlimberModel* model) = 0;
  // Removes the model; false when it was not listed.
  virtual bool Unregister(IGlimberModel* model) = 0;
  virtual ~IGlimberModelEngine() = default;
};
