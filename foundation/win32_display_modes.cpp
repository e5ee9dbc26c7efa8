// The display setting's default mode source: the platform's display modes. Kept apart so that
// code handing in its own source does not pull in the window layer.
#include "foundation/win32_display_setting.h"

#include "platform/window.h"

namespace win32only {

namespace {

class CPlatformDisplayModeSource : public IDisplayModeSource {
 public:
  bool Open() override { return platform::GetDesktopDisplayMode().width != 0; }

  bool ListModes(std::vector<DisplayModeInfo>& modes) override {
    modes.clear();
    for (const platform::DisplayMode& m : platform::ListDisplayModes()) {
      modes.push_back({m.width, m.height, m.bitsPerPixel});
    }
    return !modes.empty();
  }

  DisplayModeInfo GetDesktopMode() override {
    const platform::DisplayMode m = platform::GetDesktopDisplayMode();
    return {m.width, m.height, m.bitsPerPixel};
  }

  bool ApplyMode(const DisplayModeInfo* mode) override {
    if (mode == nullptr) return platform::SetFullScreenDisplayMode(nullptr);
    const platform::DisplayMode m{mode->width, mode->height, mode->bitsPerPixel};
    return platform::SetFullScreenDisplayMode(&m);
  }
};

}  // namespace

std::shared_ptr<IDisplayModeSource> CreatePlatformDisplayModeSource() {
  return std::make_shared<CPlatformDisplayModeSource>();
}

CDisplayModeDD::CDisplayModeDD() : CDisplayModeDD(CreatePlatformDisplayModeSource()) {}

CDisplaySetting::CDisplaySetting() : CDisplaySetting(CreatePlatformDisplayModeSource()) {}

}  // namespace win32only
