// Full-screen display-mode switching: the display setting picks one of three ways to give the
// game window the screen size it wants (the display-mode list with the best-fitting depth, the
// smallest fitting size at the current depth, or the desktop mode as it is) and restores the
// desktop afterwards. Every failure is told to the user through a notice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace win32only {

struct DisplayModeInfo {
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
  friend bool operator==(const DisplayModeInfo&, const DisplayModeInfo&) = default;
};

// Where the modes come from and where a chosen one goes. The platform's display modes by
// default; tests hand in their own list.
class IDisplayModeSource {
 public:
  virtual ~IDisplayModeSource() = default;
  // The mode service is there at all (a display exists).
  virtual bool Open() = 0;
  // Every mode the display offers, in its own order; false when they cannot be listed.
  virtual bool ListModes(std::vector<DisplayModeInfo>& modes) = 0;
  virtual DisplayModeInfo GetDesktopMode() = 0;
  // The mode for full screen; null goes back to the desktop mode.
  virtual bool ApplyMode(const DisplayModeInfo* mode) = 0;
};

std::shared_ptr<IDisplayModeSource> CreatePlatformDisplayModeSource();

// Switching through the mode list, the depth chosen to match the desktop's.
class CDisplayModeDD {
 public:
  CDisplayModeDD();
  explicit CDisplayModeDD(std::shared_ptr<IDisplayModeSource> source);
  virtual ~CDisplayModeDD();
  CDisplayModeDD(const CDisplayModeDD&) = delete;
  CDisplayModeDD& operator=(const CDisplayModeDD&) = delete;

  // Opens the mode service and lists its modes (once; later calls answer true).
  bool Create();
  bool ChangeMode(int32_t width, int32_t height, int32_t& usedWidth, int32_t& usedHeight);
  bool RestoreMode();

  const std::vector<DisplayModeInfo>& Modes() const { return modes_; }
  bool IsChanged() const { return changed_; }

 private:
  std::shared_ptr<IDisplayModeSource> directDraw_;  // the mode service
  bool opened_ = false;
  std::vector<DisplayModeInfo> modes_;  // no duplicates
  bool changed_ = false;
  bool skipSmallModes_ = true;
};

class CDisplaySetting {
 public:
  enum Method : uint32_t { kMethodModeList = 0, kMethodChangeSettings = 1, kMethodKeepDesktop = 2 };

  CDisplaySetting();
  explicit CDisplaySetting(std::shared_ptr<IDisplayModeSource> source);
  // Restores the desktop mode, then lets the mode-list part go.
  virtual ~CDisplaySetting();
  CDisplaySetting(const CDisplaySetting&) = delete;
  CDisplaySetting& operator=(const CDisplaySetting&) = delete;

  // True when the screen has a size of at least width x height; that size in usedWidth/Height.
  bool ChangeMode(int32_t width, int32_t height, int32_t& usedWidth, int32_t& usedHeight);
  bool Restore();

  // The method the game window asks for; the mode-list method may turn into 1 on first use.
  bool probed = false;
  uint32_t method = kMethodModeList;
  bool changed = false;
  uint32_t usedMethod = kMethodModeList;

 private:
  bool ChangeBySettings(int32_t width, int32_t height, int32_t& usedWidth, int32_t& usedHeight);

  std::shared_ptr<IDisplayModeSource> source_;
  CDisplayModeDD directDraw_;
};

}  // namespace win32only
