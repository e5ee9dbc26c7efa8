// Saving the current picture as a BMP file (menu item and Alt+S): a name from the game name and
// the local time in the remembered screenshot folder, confirmed in a save dialog, captured at the
// view size. The folder used and the file type are remembered in the save folder.
#pragma once

#include <functional>
#include <string>

#include "platform/win_types.h"

namespace tarn {

class CSurfaceUpdater;

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

using LocalClock = std::function<LocalTime()>;

LocalTime CurrentLocalTime();

// "<game>_YYYYMMDD_hhmmss.bmp".
std::string ProposedScreenshotName(const std::string& gameName, const LocalTime& time);

// `saveFolder` is the engine's save folder with its separator. Everything is reported to the
// player; nothing comes back.
void SaveScreenshot(platform::HWND owner, const std::string& saveFolder,
                    const std::string& gameName, CSurfaceUpdater& presenter);
// The same with another clock (tests).
void SaveScreenshot(platform::HWND owner, const std::string& saveFolder,
                    const std::string& gameName, CSurfaceUpdater& presenter,
                    const LocalClock& clock);

}  // namespace tarn
