// The display setting and its mode-list part, over the platform's display modes.
#include "foundation/win32_display_setting.h"

#include <utility>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"

namespace win32only {

namespace {

// Modes smaller than this are never offered to the game window.
constexpr uint32_t kSmallestWidth = 640;
constexpr uint32_t kSmallestHeight = 480;
// A size no screen mode reaches: the start of the smallest-fitting search.
constexpr uint32_t kNoChoice = 9999;
constexpr int kSettingsAttempts = 3;

}  // namespace

// ---- CDisplayModeDD -------------------------------------------------------------------------

CDisplayModeDD::CDisplayModeDD(std::shared_ptr<IDisplayModeSource> source)
    : directDraw_(std::move(source)) {}

CDisplayModeDD::~CDisplayModeDD() {
  RestoreMode();
  opened_ = false;
  modes_.clear();
}

bool CDisplayModeDD::Create() {
  if (opened_) return true;
  if (!directDraw_ || !directDraw_->Open()) {
    return usernotice::ShowError(ENGINE_TEXT("DirectDrawオブジェクトの作成に失敗しました"));
  }
  skipSmallModes_ = true;
  modes_.clear();
  std::vector<DisplayModeInfo> listed;
  if (!directDraw_->ListModes(listed)) {
    return usernotice::ShowError(ENGINE_TEXT("ディスプレイモードの列挙に失敗しました"));
  }
  for (const DisplayModeInfo& mode : listed) {
    if (skipSmallModes_ && (mode.width < kSmallestWidth || mode.height < kSmallestHeight)) continue;
    bool known = false;
    for (const DisplayModeInfo& m : modes_) known = known || m == mode;
    if (!known) modes_.push_back(mode);
  }
  opened_ = true;
  return true;
}

bool CDisplayModeDD::ChangeMode(int32_t width, int32_t height, int32_t& usedWidth,
                                int32_t& usedHeight) {
  if (!RestoreMode()) return false;
  if (!Create()) return false;

  const int64_t wantedDepth = directDraw_->GetDesktopMode().bitsPerPixel;
  // The best mode is the one none of whose values exceeds those of any other fitting mode seen
  // before it; the search starts from the largest values there are.
  const DisplayModeInfo* best = nullptr;
  uint32_t bestWidth = INT32_MAX, bestHeight = INT32_MAX, bestDepth = INT32_MAX;
  for (const DisplayModeInfo& mode : modes_) {
    if (int64_t(mode.width) < width || int64_t(mode.height) < height ||
        int64_t(mode.bitsPerPixel) < wantedDepth) {
      continue;
    }
    if (mode.width <= bestWidth && mode.height <= bestHeight && mode.bitsPerPixel <= bestDepth) {
      best = &mode;
      bestWidth = mode.width;
      bestHeight = mode.height;
      bestDepth = mode.bitsPerPixel;
    }
  }
  if (best == nullptr) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("画面モード(%d, %d, %d bpp)への切り替えに失敗しました"), width,
                       height, int32_t(wantedDepth)));
  }
  const DisplayModeInfo chosen = *best;
  if (!directDraw_->ApplyMode(&chosen)) {
    return usernotice::ShowError(FormatToString(
        ENGINE_TEXT("DirectDrawによる画面モード(%d, %d, %d bpp)切り替えに失敗しました"),
        int32_t(chosen.width), int32_t(chosen.height), int32_t(chosen.bitsPerPixel)));
  }
  usedWidth = int32_t(chosen.width);
  usedHeight = int32_t(chosen.height);
  changed_ = true;
  return true;
}

bool CDisplayModeDD::RestoreMode() {
  if (!changed_) return true;
  if (!directDraw_->ApplyMode(nullptr)) {
    return usernotice::ShowError(ENGINE_TEXT("DirectDrawによる画面モード復帰に失敗しました"));
  }
  changed_ = false;
  return true;
}

// ---- CDisplaySetting ------------------------------------------------------------------------

CDisplaySetting::CDisplaySetting(std::shared_ptr<IDisplayModeSource> source)
    : source_(source), directDraw_(std::move(source)) {}

CDisplaySetting::~CDisplaySetting() {
  Restore();
}

bool CDisplaySetting::ChangeMode(int32_t width, int32_t height, int32_t& usedWidth,
                                 int32_t& usedHeight) {
  if (!probed) {
    // A mode service that cannot be opened leaves the settings method for good; its notice
    // has been shown already.
    if (method == kMethodModeList && !directDraw_.Create()) method = kMethodChangeSettings;
    probed = true;
  }
  switch (method) {
    case kMethodModeList:
      if (!directDraw_.ChangeMode(width, height, usedWidth, usedHeight)) return false;
      changed = true;
      usedMethod = kMethodModeList;
      return true;
    case kMethodChangeSettings:
      return ChangeBySettings(width, height, usedWidth, usedHeight);
    case kMethodKeepDesktop: {
      const DisplayModeInfo desktop = source_->GetDesktopMode();
      usedWidth = int32_t(desktop.width);
      usedHeight = int32_t(desktop.height);
      return true;
    }
    default:
      return false;
  }
}

bool CDisplaySetting::ChangeBySettings(int32_t width, int32_t height, int32_t& usedWidth,
                                       int32_t& usedHeight) {
  std::vector<DisplayModeInfo> modes;
  source_->ListModes(modes);
  // The smallest mode that holds the wanted size: each new choice is narrower and lower.
  uint32_t chosenWidth = kNoChoice, chosenHeight = kNoChoice;
  for (const DisplayModeInfo& mode : modes) {
    if (int64_t(mode.width) >= width && int64_t(mode.height) >= height &&
        mode.width < chosenWidth && mode.height < chosenHeight) {
      chosenWidth = mode.width;
      chosenHeight = mode.height;
    }
  }
  if (chosenWidth == kNoChoice) return false;
  usedWidth = int32_t(chosenWidth);
  usedHeight = int32_t(chosenHeight);

  const DisplayModeInfo desktop = source_->GetDesktopMode();
  if (desktop.width == chosenWidth && desktop.height == chosenHeight) return true;
  // Only the size changes; the depth stays the desktop's.
  const DisplayModeInfo wanted{chosenWidth, chosenHeight, desktop.bitsPerPixel};
  for (int attempt = 0; attempt < kSettingsAttempts; ++attempt) {
    if (source_->ApplyMode(&wanted)) {
      changed = true;
      usedMethod = kMethodChangeSettings;
      return true;
    }
  }
  return false;
}

bool CDisplaySetting::Restore() {
  if (!changed) return true;
  switch (usedMethod) {
    case kMethodModeList:
      if (!directDraw_.RestoreMode()) return false;
      break;
    case kMethodChangeSettings:
      source_->ApplyMode(nullptr);
      break;
    case kMethodKeepDesktop:
      break;
    default:
      return false;
  }
  changed = false;
  return true;
}

}  // namespace win32only
