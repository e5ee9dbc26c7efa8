// The engine's per-user folders and the small binary settings files beside the save data: the
// save-root choice, the window setting "WindowSetting.sav" (and the face scripts reach it through),
// and the two screenshot files. Every file is little-endian, texts are engine text, and every
// write goes through a temporary file so a settings file is never left half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/host_interfaces.h"
#include "foundation/interface.h"

namespace tarn {

// The three engine paths, each ending with a separator once set.
class CDorvPath : public IDorvPath {
 public:
  // Sets the game folder from the base folder and the save root from the save-folder setting
  // ("InstallInfo\SaveFolderSetting.ini" in the game folder). Always true.
  bool Init(const std::string& gameName);

  const char* GetGameFolder() override { return gameFolder.c_str(); }
  const char* GetSecondFolder() override { return secondFolder.c_str(); }
  const char* GetSaveRoot() override { return saveRoot.c_str(); }

  std::string gameFolder;
  std::string secondFolder;
  std::string saveRoot;
};

// Where the save root lives. The file is binary despite its ".ini" name:
//   0  4  "SFSF" (no terminator)
//   4  4  u32 version, must be 0
//   8  4  u32 choice: 0 documents, 1 application data, 2 game folder
class CSaveFolderSetting {
 public:
  static constexpr uint32_t kDocuments = 0;
  static constexpr uint32_t kAppData = 1;
  static constexpr uint32_t kGameFolder = 2;

  virtual ~CSaveFolderSetting() = default;

  // A missing file (or a folder of that name) sets the documents choice and succeeds. A damaged
  // file returns false and leaves `choice` as it was.
  bool Load(const std::string& path);

  uint32_t choice = kDocuments;
};

// The window's remembered settings. "WindowSetting.sav", version 4 as written (50 bytes):
//   0  4  "TWS" and a NUL
//   4  4  u32 version
//   8  4  u32 keepDesktopMode
//  12  4  u32 presentMode
//  16  4  u32 dxOption1                    from version 1
//  20  4  u32 restorePlacement             from version 2
//  24  4  u32 minimizeInactiveFullScreen   from version 3
//  28  1  u8 confirmReturnToTitle          from version 4
//  29  1  u8 confirmQuit                   from version 4
//  30  4  u32 fullScreenAtStart
//  34 16  i32 left, top, clientWidth, clientHeight
// An older file lacks the rows of later versions; the rows after them follow directly.
class CWindowSetting {
 public:
  static constexpr uint32_t kVersion = 4;
  static constexpr size_t kFileSize = 50;

  virtual ~CWindowSetting() = default;

  // `folder` ends with a separator; the file is folder + fileName.
  // Missing file: true, members unchanged. Unreadable or empty file: error notice, false.
  // A wrong tag, a newer version or a short file: false without a notice; the members read
  // before the fault keep their new values.
  bool Load(const std::string& folder);
  // The file's bytes read into the members (what Load does once it has them), with the same
  // results for a wrong tag, a newer version or a short file.
  bool Read(const uint8_t* data, size_t size);
  // Error notice and false when the file cannot be written.
  bool Save(const std::string& folder) const;
  // True when there was nothing to delete.
  bool Delete(const std::string& folder) const;

  // The file's bytes for the current members (the version-4 layout).
  std::string Serialize() const;

  bool keepDesktopMode = true;
  uint32_t presentMode = 0;
  bool dxOption1 = false;
  bool restorePlacement = false;
  bool minimizeInactiveFullScreen = true;
  bool confirmReturnToTitle = true;
  bool confirmQuit = true;
  bool fullScreenAtStart = false;
  int32_t left = -1;
  int32_t top = -1;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  std::string fileName = "WindowSetting.sav";
};

// The window-setting face scripts see. Ids: 0 keepDesktopMode, 1 presentMode, 2 dxOption1,
// 3 restorePlacement, 4 minimizeInactiveFullScreen, 5 confirmReturnToTitle, 6 confirmQuit.
class IWindowSetting {
 public:
  virtual bool SetValue(uint32_t id, uint32_t value) = 0;
  virtual bool GetValue(uint32_t id, uint32_t* value) = 0;
  virtual ~IWindowSetting() = default;
};

inline constexpr InterfaceID IID_IWindowSetting =
    MakeInterfaceID("F66E7994-A2E7-4CA4-80E2-B96D709364DF");

// The three settings the main window applies at once when they change (a display-mode switch, a
// new present, a renderer rebuild). The window stores the value in its CWindowSetting itself.
class IWindowSettingTarget {
 public:
  virtual bool SetKeepDesktopMode(bool keep) = 0;
  virtual bool SetPresentMode(uint32_t mode) = 0;
  virtual bool SetDXOption1(bool on) = 0;
  virtual ~IWindowSettingTarget() = default;
};

class CWindowSettingProxy : public IWindowSetting {
 public:
  CWindowSettingProxy() = default;
  // `setting` is the one the window keeps (and applies ids 0 to 2 to).
  CWindowSettingProxy(IWindowSettingTarget* window, CWindowSetting* setting)
      : window_(window), setting_(setting) {}

  // Ids 0 to 2 go through the window; 3 to 6 are stored as bools (non-zero is true); any other
  // id, or a proxy without its window and setting, changes nothing and returns false.
  bool SetValue(uint32_t id, uint32_t value) override;
  // Bools come out as 0 or 1.
  bool GetValue(uint32_t id, uint32_t* value) override;

 private:
  IWindowSettingTarget* window_ = nullptr;
  CWindowSetting* setting_ = nullptr;
};

// The folder the last screenshot went to (without a trailing separator; empty when none).
//   0  4  "SSF" and a NUL
//   4  4  u32 version 0
//   8  ..  folderPath, NUL-terminated
class CScreenshotFolderPath {
 public:
  virtual ~CScreenshotFolderPath() = default;

  // `folder` ends with a separator. A wrong tag or version, or a short file: false and
  // `folderPath` unchanged.
  bool Load(const std::string& folder);
  bool Save(const std::string& folder) const;

  std::string folderPath;
  std::string fileName = "ScreenshotFolderPath.sav";
};

// The screenshot file type; 0 (BMP) is the only one.
//   0  4  "SST" and a NUL
//   4  4  u32 version 0
//   8  4  u32 save type
class CScreenshotSaveType {
 public:
  static constexpr uint32_t kBitmap = 0;

  virtual ~CScreenshotSaveType() = default;

  // False (type unchanged) for a wrong tag or version, a short file or a type other than 0.
  bool Load(const std::string& folder, uint32_t& type) const;
  // Writes type 0 whatever `type` says: no other type exists.
  bool Save(const std::string& folder, uint32_t type) const;

  std::string fileName = "ScreenshotSaveType.sav";
};

}  // namespace tarn
