// The engine paths and the small settings files (layouts in settings_files.h).
#include "host/settings_files.h"

#include <cstring>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"

namespace tarn {

namespace {

// The per-user folder under the documents or application-data root: root\Tolvane\<game>\ .
std::string UserSaveRoot(bool appData, const std::string& gameName) {
  filesystem::CFilePath path;
  if (appData) {
    path.SetAppDataFolder();
  } else {
    path.SetMyDocumentsFolder();
  }
  path.AddSeparator();
  path.Append("Tolvane");
  path.AddSeparator();
  path.Append(gameName);
  // The folder is created from the path without its closing separator. The separator is added
  // afterwards, so callers can append a file name to the result directly.
  filesystem::CreateFolderRecursive(path.GetPath());
  path.AddSeparator();
  return path.GetPath();
}

// A file that exists as a regular file; a folder of that name counts as missing.
bool IsSettingsFile(const std::string& path) {
  return filesystem::IsExistFile(path);
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return filesystem::SaveVectorToFileIfChanged(path, bytes);
}

// Reads the four bytes of a tag such as "SSF\0" and compares them.
bool ReadTag(fileimage::CFileImageAnalyser& reader, const char (&tag)[5]) {
  // The parameter type takes a literal of exactly five chars, terminator included. "SFSF" fits as
  // it stands, while a three-letter tag needs its NUL spelled out ("SSF\0") to compile and to have
  // that fourth byte compared.
  char bytes[4];
  return reader.ReadBytes(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDorvPath

bool CDorvPath::Init(const std::string& gameName) {
  filesystem::CFilePath base;
  base.SetBaseFolder();
  base.AddSeparator();
  gameFolder = base.GetPath();
  secondFolder = gameFolder;

  // Whatever the load says, `choice` decides: a damaged file leaves the documents default.
  CSaveFolderSetting setting;
  setting.Load(gameFolder + "InstallInfo\\SaveFolderSetting.ini");
  switch (setting.choice) {
    case CSaveFolderSetting::kAppData:
      saveRoot = UserSaveRoot(true, gameName);
      break;
    case CSaveFolderSetting::kGameFolder:
      // gameFolder already ends with a separator, and no per-game folder is appended or created
      // here, so gameName plays no part in this choice.
      saveRoot = gameFolder;
      break;
    default:
      saveRoot = UserSaveRoot(false, gameName);
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// CSaveFolderSetting

bool CSaveFolderSetting::Load(const std::string& path) {
  if (!IsSettingsFile(path)) {
    // Set explicitly, so an object that loaded another file earlier falls back to documents too.
    choice = kDocuments;
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes)) return false;
  fileimage::CFileImageAnalyser reader(bytes);
  uint32_t version = 0;
  uint32_t value = 0;
  // The checks run in file order and stop at the first failure; `choice` is assigned after the
  // last of them. A stored 2 selects the game folder, while a 3 is refused, so the switch in
  // CDorvPath::Init needs no case for it.
  if (!ReadTag(reader, "SFSF") || !reader.ReadUInt(version) || version != 0 ||
      !reader.ReadUInt(value) || value >= 3) {
    return false;
  }
  choice = value;
  return true;
}

// ---------------------------------------------------------------------------------------------
// CWindowSetting

bool CWindowSetting::Load(const std::string& folder) {
  const std::string path = folder + fileName;
  if (!IsSettingsFile(path)) return true;

  std::vector<uint8_t> bytes;
  // An empty file is caught here so that the player gets the notice; passed on to Read, it would
  // fail the tag check silently.
  if (!filesystem::LoadFile(path, bytes) || bytes.empty()) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの読み込みに失敗しました"), path));
  }
  return Read(bytes.data(), bytes.size());
}

// Rows added by later versions sit in the middle of the file, so the version checks also decide
// where the following rows are found. In a version 0 file fullScreenAtStart is at offset 16 and
// the file is 36 bytes long; in version 4 it is at offset 30 of 50. Reading must therefore follow
// the order in Serialize exactly.
bool CWindowSetting::Read(const uint8_t* data, size_t size) {
  // Each member is stored as soon as it is read: a file cut short keeps what came before.
  fileimage::CFileImageAnalyser reader(data, size);
  std::string tag;
  uint32_t version = 0;
  uint32_t u = 0;
  if (!reader.ReadString(tag) || tag != "TWS") return false;
  // A newer version may have rows this code cannot step over, so it is refused before a member
  // changes.
  if (!reader.ReadUInt(version) || version > kVersion) return false;
  if (!reader.ReadUInt(u)) return false;
  keepDesktopMode = u != 0;
  if (!reader.ReadUInt(presentMode)) return false;
  // The default goes in before the version check, here and for the later rows, so loading an older
  // file into a used object resets the member instead of keeping a value from an earlier load.
  dxOption1 = false;
  if (version >= 1) {
    if (!reader.ReadUInt(u)) return false;
    dxOption1 = u != 0;
  }
  restorePlacement = false;
  if (version >= 2) {
    if (!reader.ReadUInt(u)) return false;
    restorePlacement = u != 0;
  }
  minimizeInactiveFullScreen = true;
  if (version >= 3) {
    if (!reader.ReadUInt(u)) return false;
    minimizeInactiveFullScreen = u != 0;
  }
  confirmReturnToTitle = true;
  confirmQuit = true;
  if (version >= 4) {
    // These two flags take one byte each, unlike the four-byte flags around them. Reading them
    // with ReadUInt would shift every row that follows.
    if (!reader.ReadBool(confirmReturnToTitle)) return false;
    if (!reader.ReadBool(confirmQuit)) return false;
  }
  if (!reader.ReadUInt(u)) return false;
  fullScreenAtStart = u != 0;
  // Each value goes straight into its member, and the chain stops at the first short read: a file
  // that ends after `top` has changed left and top, and the result is still false.
  return reader.ReadInt(left) && reader.ReadInt(top) && reader.ReadInt(clientWidth) &&
         reader.ReadInt(clientHeight);
}

// Writes the current layout whatever version was loaded, so saving upgrades an older file. The
// sizes add up to kFileSize: 8 for tag and version, 20 for five u32 rows, 2 for the byte flags, 4
// for fullScreenAtStart and 16 for the placement. A new row needs a higher kVersion and a matching
// version check at the same place in Read.
std::string CWindowSetting::Serialize() const {
  fileimage::CFileImageMaker maker;
  maker.WriteString("TWS");
  maker.WriteUInt(kVersion);
  maker.WriteUInt(keepDesktopMode ? 1 : 0);
  maker.WriteUInt(presentMode);
  maker.WriteUInt(dxOption1 ? 1 : 0);
  maker.WriteUInt(restorePlacement ? 1 : 0);
  maker.WriteUInt(minimizeInactiveFullScreen ? 1 : 0);
  maker.WriteBool(confirmReturnToTitle);
  maker.WriteBool(confirmQuit);
  maker.WriteUInt(fullScreenAtStart ? 1 : 0);
  maker.WriteInt(left);
  maker.WriteInt(top);
  maker.WriteInt(clientWidth);
  maker.WriteInt(clientHeight);
  const auto& bytes = maker.GetBytes();
  // The string is a plain byte container with NULs inside, so use its size and not c_str() as
  // text.
  return std::string(bytes.begin(), bytes.end());
}

bool CWindowSetting::Save(const std::string& folder) const {
  const std::string path = folder + fileName;
  const std::string bytes = Serialize();
  if (!filesystem::SaveVectorToFileIfChanged(path,
                                             std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの保存に失敗しました"), path));
  }
  return true;
}

bool CWindowSetting::Delete(const std::string& folder) const {
  const std::string path = folder + fileName;
  if (!IsSettingsFile(path)) return true;
  return filesystem::DeleteFile(path);
}

// ---------------------------------------------------------------------------------------------
// CWindowSettingProxy

bool CWindowSettingProxy::SetValue(uint32_t id, uint32_t value) {
  // Both pointers are required even for ids that use just one of them, so a half-connected proxy
  // refuses everything.
  if (window_ == nullptr || setting_ == nullptr) return false;
  CWindowSetting& setting = *setting_;
  switch (id) {
    case 0:
      // For ids 0 to 2 the window's own result is passed back and the setting is not written here;
      // the window does that.
      return window_->SetKeepDesktopMode(value != 0);
    case 1:
      return window_->SetPresentMode(value);
    case 2:
      return window_->SetDXOption1(value != 0);
    case 3:
      // Ids 3 to 6 change the member in memory; reaching the file takes a separate
      // CWindowSetting::Save. Setting 7 stores true, and GetValue then gives 1.
      setting.restorePlacement = value != 0;
      return true;
    case 4:
      setting.minimizeInactiveFullScreen = value != 0;
      return true;
    case 5:
      setting.confirmReturnToTitle = value != 0;
      return true;
    case 6:
      setting.confirmQuit = value != 0;
      return true;
    default:
      return false;
  }
}

// Reads the setting for ids 0 to 2 as well, since the window keeps its applied values there. When
// the result is false, `*value` has not been written.
bool CWindowSettingProxy::GetValue(uint32_t id, uint32_t* value) {
  if (window_ == nullptr || setting_ == nullptr || value == nullptr) return false;
  const CWindowSetting& setting = *setting_;
  switch (id) {
    case 0:
      *value = setting.keepDesktopMode ? 1 : 0;
      return true;
    case 1:
      *value = setting.presentMode;
      return true;
    case 2:
      *value = setting.dxOption1 ? 1 : 0;
      return true;
    case 3:
      *value = setting.restorePlacement ? 1 : 0;
      return true;
    case 4:
      *value = setting.minimizeInactiveFullScreen ? 1 : 0;
      return true;
    case 5:
      *value = setting.confirmReturnToTitle ? 1 : 0;
      return true;
    case 6:
      *value = setting.confirmQuit ? 1 : 0;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Screenshot files

bool CScreenshotFolderPath::Load(const std::string& folder) {
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(folder + fileName, bytes)) return false;
  fileimage::CFileImageAnalyser reader(bytes);
  uint32_t version = 0;
  // Read into a local first, so that a failure part-way leaves folderPath as it was.
  std::string path;
  if (!ReadTag(reader, "SSF\0") || !reader.ReadUInt(version) || version != 0 ||
      !reader.ReadString(path)) {
    return false;
  }
  folderPath = path;
  return true;
}

bool CScreenshotFolderPath::Save(const std::string& folder) const {
  fileimage::CFileImageMaker maker;
  // The three letters plus the terminator make up the four bytes ReadTag compares in Load.
  maker.WriteString("SSF");
  maker.WriteUInt(0);
  maker.WriteString(folderPath);
  return SaveBytes(folder + fileName, maker.GetBytes());
}

bool CScreenshotSaveType::Load(const std::string& folder, uint32_t& type) const {
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(folder + fileName, bytes)) return false;
  fileimage::CFileImageAnalyser reader(bytes);
  uint32_t version = 0;
  uint32_t stored = 0;
  // The stored type must be kBitmap, so Save and Load agree on a single 12-byte file content. The
  // caller's `type` is assigned after this check has passed.
  if (!ReadTag(reader, "SST\0") || !reader.ReadUInt(version) || version != 0 ||
      !reader.ReadUInt(stored) || stored != kBitmap) {
    return false;
  }
  type = kBitmap;
  return true;
}

bool CScreenshotSaveType::Save(const std::string& folder, uint32_t /*type*/) const {
  fileimage::CFileImageMaker maker;
  maker.WriteString("SST");
  maker.WriteUInt(0);
  maker.WriteUInt(kBitmap);
  return SaveBytes(folder + fileName, maker.GetBytes());
}

}  // namespace tarn
