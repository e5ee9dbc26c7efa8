// Game pads and joysticks over SDL2's joystick and game-controller functions.
#include "platform/joystick.h"

#include <SDL.h>

#include <iterator>

namespace platform {

namespace {

constexpr uint8_t kPressed = 0x80;

// SDL's signed axis value on the classic scale 0..65535 (centre 32768).
int32_t ClassicAxis(int16_t value) {
  return int32_t(value) + 32768;
}

// The controller buttons in the order the classic reader numbers them.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
constexpr int kFirstTriggerButton = int(std::size(kControllerButtons));

void ReadController(SDL_GameController* pad, JoypadState* state) {
  *state = JoypadState();
  state->axes[0] = ClassicAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  state->axes[1] = ClassicAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  state->axes[2] = ClassicAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
  const int16_t left = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  const int16_t right = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  state->axes[3] = ClassicAxis(left);
  state->axes[4] = ClassicAxis(right);
  state->axes[5] = ClassicAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
  int index = 0;
  for (SDL_GameControllerButton button : kControllerButtons) {
    if (SDL_GameControllerGetButton(pad, button)) state->buttons[index] = kPressed;
    ++index;
  }
  // Triggers rest at 0 and reach 32767: past half way they count as pressed.
  if (left > 16383) state->buttons[kFirstTriggerButton] = kPressed;
  if (right > 16383) state->buttons[kFirstTriggerButton + 1] = kPressed;
}

void ReadJoystick(SDL_Joystick* stick, JoypadState* state) {
  *state = JoypadState();
  const int axes = SDL_JoystickNumAxes(stick);
  for (int i = 0; i < 6 && i < axes; ++i)
    state->axes[i] = ClassicAxis(SDL_JoystickGetAxis(stick, i));
  const int buttons = SDL_JoystickNumButtons(stick);
  for (int i = 0; i < 32 && i < buttons; ++i) {
    if (SDL_JoystickGetButton(stick, i)) state->buttons[i] = kPressed;
  }
}

}  // namespace

JoypadSystem::JoypadSystem() {
  // Pads are read in the background too: SDL would drop presses while no window of ours has the
  // keyboard focus (and a headless window never has it).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!ready_) return;
  // Devices are read when asked; their events would only pile up in the queue.
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
}

JoypadSystem::~JoypadSystem() {
  if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

int JoypadSystem::Count() const {
  if (!ready_) return 0;
  const int count = SDL_NumJoysticks();
  return count > 0 ? count : 0;
}

void JoypadSystem::Update() {
  if (!ready_) return;
  SDL_GameControllerUpdate();  // updates the joysticks under the controllers too
}

std::unique_ptr<JoypadDevice> JoypadDevice::Open(int index) {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return nullptr;
  std::unique_ptr<JoypadDevice> device(new JoypadDevice());
  if (SDL_IsGameController(index)) {
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (pad) {
      device->controller_ = pad;
      device->joystick_ = SDL_GameControllerGetJoystick(pad);
      return device;
    }
  }
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  if (!stick) return nullptr;
  device->joystick_ = stick;
  return device;
}

JoypadDevice::~JoypadDevice() {
  if (controller_) {
    SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
  } else if (joystick_) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  }
}

bool JoypadDevice::IsAttached() const {
  return joystick_ && SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick_));
}

bool JoypadDevice::Read(JoypadState* state) const {
  if (!state || !IsAttached()) return false;
  if (controller_) {
    ReadController(static_cast<SDL_GameController*>(controller_), state);
  } else {
    ReadJoystick(static_cast<SDL_Joystick*>(joystick_), state);
  }
  return true;
}

}  // namespace platform
