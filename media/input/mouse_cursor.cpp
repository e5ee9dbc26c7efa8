// The mouse cursor policy and its setting file.
#include "media/input/mouse_cursor.h"

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/usernotice.h"
#include "media/input/detail/pointer_source.h"
#include "platform/window.h"

namespace quade {

namespace detail {

namespace {

IPointerSource*& InstalledSource() {
  static IPointerSource* source = nullptr;
  return source;
}

}  // namespace

void SetPointerSource(IPointerSource* source) {
  InstalledSource() = source;
}

IPointerSource* GetPointerSource() {
  return InstalledSource();
}

PointerReading ReadPointer(platform::HWND window) {
  if (IPointerSource* source = InstalledSource()) return source->ReadPointer(window);
  PointerReading reading;
  if (!window) return reading;
  reading.foreground = platform::GetForegroundWindow() == window;
  platform::POINT point;
  if (!platform::GetCursorClientPos(window, &point)) return reading;
  reading.known = true;
  reading.x = point.x;
  reading.y = point.y;
  platform::RECT client;
  reading.inside = platform::GetClientRect(window, &client) && point.x >= client.left &&
                   point.y >= client.top && point.x < client.right && point.y < client.bottom;
  return reading;
}

}  // namespace detail

uint32_t CMouseCursor::Now() const {
  return clock_ ? clock_->GetTime() : 0;
}

void CMouseCursor::Show() {
  if (shown_) return;
  platform::ShowCursor(true);
  shown_ = true;
}

void CMouseCursor::Hide() {
  if (!shown_) return;
  platform::ShowCursor(false);
  shown_ = false;
}

void CMouseCursor::Update(platform::HWND window) {
  window_ = window;
  const detail::PointerReading pointer = detail::ReadPointer(window);
  // An unknown position reads as the last one: no movement.
  const int32_t x = pointer.known ? pointer.x : lastX_;
  const int32_t y = pointer.known ? pointer.y : lastY_;
  const bool moved = x != lastX_ || y != lastY_;
  lastX_ = x;
  lastY_ = y;

  if (!pointer.foreground || !pointer.inside) {
    // Another window in front, or the pointer elsewhere: the player must see the cursor. The
    // key, script and game hiding come back with the pointer.
    Show();
    idleHidden_ = false;
    lastMoveTime_ = Now();
    return;
  }
  if (menuOpen_) {
    Show();
    ResetIdleTimer();
    return;
  }
  if (hiddenByGame_) {
    Hide();
    return;
  }
  if (idleHide_) {
    if (moved) {
      if (idleHidden_) {
        idleHidden_ = false;
        Show();
      }
      lastMoveTime_ = Now();
    } else if (!idleHidden_ && Now() - lastMoveTime_ >= idleDelay_) {
      idleHidden_ = true;
      Hide();
    }
  }
  if (keyHide_ && hiddenByKey_ && moved) {
    hiddenByKey_ = false;
    hiddenByScript_ = false;
    Show();
    ResetIdleTimer();
  }
  if (scriptHide_ && hiddenByScript_ && moved) {
    hiddenByKey_ = false;
    hiddenByScript_ = false;
    Show();
    ResetIdleTimer();
  }
}

void CMouseCursor::HideForKeyInput() {
  if (!keyHide_ || hiddenByKey_) return;
  const uint32_t now = Now();
  if (now - lastInputHideTime_ < kInputHideIntervalMs) return;
  hiddenByKey_ = true;
  Hide();
  lastInputHideTime_ = now;
}

void CMouseCursor::HideForScript() {
  if (!scriptHide_ || hiddenByScript_) return;
  const uint32_t now = Now();
  if (now - lastInputHideTime_ < kInputHideIntervalMs) return;
  hiddenByScript_ = true;
  Hide();
  lastInputHideTime_ = now;
}

void CMouseCursor::ResetIdleTimer() {
  const detail::PointerReading pointer = detail::ReadPointer(window_);
  if (pointer.known) {
    lastX_ = pointer.x;
    lastY_ = pointer.y;
  }
  idleHidden_ = false;
  lastMoveTime_ = Now();
}

void CMouseCursor::SetHiddenByGame(bool hidden) {
  if (hidden == hiddenByGame_) return;
  if (hidden) {
    Hide();
    hiddenByGame_ = true;
    return;
  }
  if (!hiddenByKey_ && !idleHidden_) Show();
  ResetIdleTimer();
  hiddenByGame_ = false;
}

bool CMouseCursor::SetConfig(uint32_t index, bool flag) {
  switch (index) {
    case 0:
      if (flag == idleHide_) return true;
      if (!flag && hiddenByGame_) {
        idleHide_ = flag;
        return true;
      }
      if (!flag) Show();
      ResetIdleTimer();
      idleHide_ = flag;
      return true;
    case 1:
      if (flag == keyHide_) return true;
      if (!flag && hiddenByKey_) {
        hiddenByKey_ = false;
        Show();
      }
      keyHide_ = flag;
      return true;
    case 2:
      if (flag == scriptHide_) return true;
      if (!flag && hiddenByScript_) {
        hiddenByScript_ = false;
        Show();
      }
      scriptHide_ = flag;
      return true;
    default:
      return false;
  }
}

bool CMouseCursor::GetConfig(uint32_t index, bool* flag) const {
  if (index > 2 || !flag) return false;
  *flag = index == 0 ? idleHide_ : index == 1 ? keyHide_ : scriptHide_;
  return true;
}

void CMouseCursor::Release() {
  hiddenByGame_ = false;
  Show();
}

// ---- the setting file ---------------------------------------------------------------------------
//
// "MouseCursorSetting.sav", little-endian, 20 bytes as written:
//   0  "TMC" and a NUL byte
//   4  version (2)
//   8  idle hide (1 or 0)
//  12  key hide (1 or 0)       not in version 0
//  16  script hide (1 or 0)    not in versions 0 and 1

namespace {

// The longest file the format has; nothing after it is read.
constexpr uint32_t kSettingFileBytes = 20;

}  // namespace

std::string CMouseCursor::SerializeSetting() const {
  fileimage::CFileImageMaker maker;
  maker.WriteString("TMC");
  maker.WriteUInt(kSettingVersion);
  maker.WriteUInt(idleHide_ ? 1 : 0);
  maker.WriteUInt(keyHide_ ? 1 : 0);
  maker.WriteUInt(scriptHide_ ? 1 : 0);
  const auto& bytes = maker.GetBytes();
  return std::string(bytes.begin(), bytes.end());
}

bool CMouseCursor::SaveSetting(const std::string& folder) const {
  const std::string path = folder + kSettingFileName;
  const std::string bytes = SerializeSetting();
  // Written beside the old file and renamed over it (a failed write keeps the player's settings),
  // and only when it changed.
  if (!filesystem::SaveVectorToFileIfChanged(path,
                                             std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの保存に失敗しました"), path));
  }
  return true;
}

bool CMouseCursor::LoadSetting(const std::string& folder) {
  const std::string path = folder + kSettingFileName;
  // A folder of that name counts as no file.
  if (!filesystem::IsExistFile(path)) return true;
  const std::string failure =
      FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの読み込みに失敗しました"), path);
  filesystem::CFile file;
  if (!file.Open(path) || file.GetSize() == 0) return usernotice::ShowError(failure);
  // Only the bytes the format can hold are read, whatever size the file claims.
  uint8_t bytes[kSettingFileBytes];
  const uint32_t size = file.GetSize() < kSettingFileBytes ? file.GetSize() : kSettingFileBytes;
  if (!file.Read(bytes, size)) return usernotice::ShowError(failure);
  return ReadSetting(bytes, size);
}

bool CMouseCursor::ReadSetting(const uint8_t* data, size_t size) {
  // Each flag is stored as soon as it is read: a file cut short keeps what came before.
  fileimage::CFileImageAnalyser reader(data, size);
  std::string magic;
  uint32_t version = 0;
  uint32_t value = 0;
  if (!reader.ReadString(magic) || magic != "TMC") return false;
  if (!reader.ReadUInt(version) || version > kSettingVersion) return false;
  if (!reader.ReadUInt(value)) return false;
  idleHide_ = value != 0;
  if (version >= 1) {
    if (!reader.ReadUInt(value)) return false;
    keyHide_ = value != 0;
  } else {
    hiddenByKey_ = false;
  }
  if (version >= 2) {
    if (!reader.ReadUInt(value)) return false;
    scriptHide_ = value != 0;
  } else {
    scriptHide_ = false;
  }
  return true;
}

}  // namespace quade
