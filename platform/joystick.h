// Game pads and joysticks over SDL2, read in the layout of a classic joystick state: six axes
// (X, Y, Z, Rx, Ry, Rz) on the scale 0 to 65535 with the centre at 32768, and 32 buttons.
//
// A device SDL knows as a game controller is read through its controller mapping, laid out the
// way a pad of that kind appears to a classic joystick reader: buttons 0 to 9 are A, B, X, Y,
// left and right shoulder, back, start, left and right stick; 10 guide; 11 to 14 the d-pad up,
// down, left, right; 15 the extra button; 16 to 19 the paddles; 20 the touchpad; 21 and 22 the
// left and right trigger pressed past half way. X and Y are the left stick, Z and Rz the right
// stick, Rx and Ry the triggers. Any other device is read raw: SDL's axes 0 to 5 are X, Y, Z, Rx,
// Ry, Rz and its buttons 0 to 31 are buttons 0 to 31.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

struct JoypadState {
  int32_t axes[6] = {32768, 32768, 32768, 32768, 32768, 32768};  // X, Y, Z, Rx, Ry, Rz
  uint8_t buttons[32] = {};                                      // 0x80 while pressed
};

// SDL's joystick and game-controller support, started while an instance lives (instances
// nest). Joystick events are not queued: devices are read when asked.
class JoypadSystem {
 public:
  JoypadSystem();
  ~JoypadSystem();
  JoypadSystem(const JoypadSystem&) = delete;
  JoypadSystem& operator=(const JoypadSystem&) = delete;

  bool IsReady() const { return ready_; }
  // The devices attached now, in SDL's enumeration order (0 when not ready).
  int Count() const;
  // Reads new values from every opened device (and notices devices that went away).
  void Update();

 private:
  bool ready_ = false;
};

class JoypadDevice {
 public:
  // The device at this enumeration index, opened; null when it cannot be opened.
  static std::unique_ptr<JoypadDevice> Open(int index);
  ~JoypadDevice();
  JoypadDevice(const JoypadDevice&) = delete;
  JoypadDevice& operator=(const JoypadDevice&) = delete;

  bool IsGameController() const { return controller_ != nullptr; }
  // Still attached.
  bool IsAttached() const;
  // The values read by the last update; false (state untouched) when the device is gone.
  bool Read(JoypadState* state) const;

 private:
  JoypadDevice() = default;
  void* controller_ = nullptr;  // SDL_GameController
  void* joystick_ = nullptr;    // SDL_Joystick (the controller's own when there is one)
};

}  // namespace platform
