// The joystick service over the platform's game pads.
#include "media/input/joystick.h"

#include "media/input/mouse_cursor.h"
#include "platform/joystick.h"

namespace quade {

namespace {

// Presents game pads as digital keys and scaled axes. Poll refreshes what each device stores, and
// IsButtonDown and GetAxis answer from that store, so they show the state of the last poll.
// Opening the devices can be put off: InitializeOnFirstUse only notes its arguments, and
// StartPending later opens the devices with them. Activity found in a poll is passed on to the
// screensaver and cursor objects, where they are set.
constexpr int32_t kLowThreshold = 21845;   // a third of 65535
constexpr int32_t kHighThreshold = 43690;  // two thirds
// Deflection up to a fifth of the range is not activity, so a stick resting slightly off centre
// does not count as use.
constexpr float kActivityLimit = 0.2f;

// The classic raw axis (0..65535, centre 32768) as -1 up to just below 1.
float ScaledAxis(int32_t raw) {
  // The factor is 1/32768: raw 0 gives -1, 32768 gives 0 and 65535 gives about 0.99997.
  return float(raw - 32768) * 0.000030517578f;
}

}  // namespace

CJoystickDevice::CJoystickDevice(std::unique_ptr<platform::JoypadDevice> device)
    : device_(std::move(device)) {}

CJoystickDevice::~CJoystickDevice() = default;

bool CJoystickDevice::Poll(bool* activity) {
  *activity = false;
  platform::JoypadState state;
  // Acquiring works while the device is there (it is read in the background too); a device that
  // went away reads as all keys up.
  acquired_ = device_ && device_->IsAttached();
  if (!acquired_ || !device_->Read(&state)) {
    for (int32_t& key : keys_) key = 0;
    return false;
  }
  keys_[0] = 0;
  // The first two axes also act as direction keys 1 to 4. On axis 0, raw 10000 sets key 1, 50000
  // sets key 2 and the centre sets neither.
  keys_[1] = state.axes[0] < kLowThreshold ? 1 : 0;
  keys_[2] = state.axes[0] > kHighThreshold ? 1 : 0;
  keys_[3] = state.axes[1] < kLowThreshold ? 1 : 0;
  keys_[4] = state.axes[1] > kHighThreshold ? 1 : 0;
  // Buttons 0 to 31 become keys 5 to 36, which fills the 37 keys.
  for (int i = 0; i < 32; ++i) keys_[5 + i] = (state.buttons[i] & 0x80) ? 1 : 0;
  for (int32_t key : keys_) {
    if (key != 0) *activity = true;
  }
  const int kSlots[4] = {0, 1, 2, 5};  // X, Y, Z, Rz of the classic state
  for (int i = 0; i < 4; ++i) {
    axes_[i] = ScaledAxis(state.axes[kSlots[i]]);
    // Raw 40000 scales to about 0.22 and counts as activity, though it is still below the 43690
    // that sets a direction key.
    if (axes_[i] < -kActivityLimit || axes_[i] > kActivityLimit) *activity = true;
  }
  return true;
}

CJoystick::CJoystick() = default;

CJoystick::~CJoystick() {
  Destroy();
}

void CJoystick::Destroy() {
  // Also cancels a postponed start, so a destroyed service does not open devices at a later use.
  pending_ = false;
  devices_.clear();
  system_.reset();
}

bool CJoystick::Initialize(platform::HWND, void*) {
  Destroy();
  auto system = std::make_unique<platform::JoypadSystem>();
  // The system stays in a local until the end, so this failure leaves the service empty.
  if (!system->IsReady()) return false;
  const int count = system->Count();
  // Pad numbers follow the devices that opened: if device 0 fails, device 1 becomes pad 0.
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<platform::JoypadDevice> device = platform::JoypadDevice::Open(i);
    // A device that cannot be opened is skipped.
    if (device) devices_.push_back(std::make_unique<CJoystickDevice>(std::move(device)));
  }
  system_ = std::move(system);
  return true;
}

void CJoystick::InitializeOnFirstUse(platform::HWND window, void* instance) {
  // Must come before the lines below, because Destroy clears pending_.
  Destroy();
  pending_ = true;
  pendingWindow_ = window;
  pendingInstance_ = instance;
}

void CJoystick::StartPending() {
  // Cleared whatever the outcome, so a failed start is not repeated at every use.
  pending_ = false;
  Initialize(pendingWindow_, pendingInstance_);
}

void CJoystick::SetAcquired(bool acquired) {
  for (auto& device : devices_) device->SetAcquired(acquired);
}

bool CJoystick::Poll() {
  StartIfPending();
  if (system_) system_->Update();
  bool anyActivity = false;
  for (auto& device : devices_) {
    bool activity = false;
    // The result can be ignored: a pad that cannot be read reports no activity and its keys are
    // already cleared.
    device->Poll(&activity);
    anyActivity = anyActivity || activity;
  }
  if (anyActivity) {
    if (screensaver_) screensaver_->SetDisableScreensaver(true);
    if (cursor_) cursor_->HideForKeyInput();
  }
  return true;
}

bool CJoystick::IsButtonDown(int32_t pad, int32_t key) {
  if (pad < 0 || pad >= GetCount() || key < 0 || key >= CJoystickDevice::kKeyCount) return false;
  return devices_[size_t(pad)]->Key(key) != 0;
}

float CJoystick::GetAxis(int32_t pad, int32_t axis) {
  if (pad < 0 || pad >= GetCount()) return 0.0f;
  const CJoystickDevice& device = *devices_[size_t(pad)];
  switch (axis) {
    case 0:
      return device.Axis(0);
    case 1:
      return device.Axis(1);
    case 2:
      return device.Axis(2);
    case 5:
      // Axis 5 is stored at index 3, as Poll packs the four axes; 3 and 4 are not axis numbers
      // here and give 0.
      return device.Axis(3);
    default:
      return 0.0f;
  }
}

}  // namespace quade
