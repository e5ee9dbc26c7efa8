// The pass registers, their files and the process's manager.
#include "data/pass_register.h"

#include <new>

#include "data/common_system_data_save_folder.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"

namespace passregister {

namespace {

// Keeps numbered registers, each a set of numbers and a set of strings backed by a save file.
// SetFileName must come first; the next query or change loads the file through EnsureLoaded, and
// each real change writes the whole register back at once. ParseImage and BuildInnerImage are the
// two halves of one layout and must change together. The manager owns the registers and creates
// them on request; this pointer holds the process's one manager.
CManager* g_manager = nullptr;

}  // namespace

bool CPassRegister::SetFileName(const std::string& name) {
  const bool allowed = common::IsNameInsideFolder(name);
  if (!allowed) {
    DebugOutputLine(FormatToString(
        "PassRegister.SetFileName: the name must lie inside the save folder: %s", name));
  }
  // A refused name is replaced by an empty one, so later calls fail in EnsureLoaded rather than
  // carry on with the previous file.
  const std::string& newName = allowed ? name : std::string();
  // Setting the same name again keeps the loaded contents and causes no second read.
  if (newName == fileName_) return allowed;
  // Another file: what was read from the old one must not be written into the new one.
  fileName_ = newName;
  loaded_ = false;
  numbers_.clear();
  strings_.clear();
  return allowed;
}

std::string CPassRegister::GetFilePath() const {
  return commonsystemdata::GetSaveFilePath(fileName_);
}

bool CPassRegister::AddNumber(int32_t number) {
  if (!EnsureLoaded()) return false;
  // A number already present counts as success and skips the file write.
  if (!numbers_.insert(number).second) return true;
  return Save();
}

bool CPassRegister::AddString(const std::string& text) {
  if (!EnsureLoaded()) return false;
  if (!strings_.insert(text).second) return true;
  return Save();
}

bool CPassRegister::RemoveNumber(int32_t number) {
  if (!EnsureLoaded()) return false;
  // Removing something that is absent succeeds too, without a write.
  if (numbers_.erase(number) == 0) return true;
  return Save();
}

bool CPassRegister::RemoveString(const std::string& text) {
  if (!EnsureLoaded()) return false;
  if (strings_.erase(text) == 0) return true;
  return Save();
}

bool CPassRegister::Clear() {
  if (!EnsureLoaded()) return false;
  if (numbers_.empty() && strings_.empty()) return true;
  numbers_.clear();
  strings_.clear();
  return Save();
}

bool CPassRegister::HasNumber(int32_t number) {
  // False also when no file name is set or the file cannot be loaded, not only when the number is
  // absent.
  return EnsureLoaded() && numbers_.count(number) != 0;
}

bool CPassRegister::HasString(const std::string& text) {
  return EnsureLoaded() && strings_.count(text) != 0;
}

bool CPassRegister::EnsureLoaded() {
  if (fileName_.empty()) {
    return usernotice::ShowError(
        ENGINE_TEXT("ファイル名が登録されていない状態で機能が呼び出されました"));
  }
  if (loaded_) return true;
  if (!Load()) return false;
  // Set only after a successful load. A failed one is tried again on the next call, and no change
  // is saved over a file that could not be read.
  loaded_ = true;
  return true;
}

bool CPassRegister::Load() {
  const std::string path = GetFilePath();
  if (path.empty()) return false;
  if (!filesystem::IsExistFile(path)) {
    // No file yet (or a folder in its place): the register starts empty.
    numbers_.clear();
    strings_.clear();
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes)) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの読み込みに失敗しました"), path));
  }
  return ParseFile(bytes.data(), bytes.size());
}

// An empty file or one without a body gives an empty register; any other unpacking failure returns
// false and leaves the sets untouched.
bool CPassRegister::ParseFile(const uint8_t* data, size_t size) {
  std::vector<uint8_t> inner;
  if (size > 0) {
    switch (commonsystemdata::UnpackStoreFile(kFileMagic, data, size, inner)) {
      case commonsystemdata::StoreFileStatus::kUnpacked:
        return ParseImage(inner.data(), inner.size());
      case commonsystemdata::StoreFileStatus::kNoBody:
        break;
      default:
        return false;
    }
  }
  numbers_.clear();
  strings_.clear();
  return true;
}

// Reads into local sets and swaps them in at the end, so an image that breaks off midway changes
// nothing. The numbers 3 and 7 with the string "a" are stored as 2, 3, 7, 1, "a".
bool CPassRegister::ParseImage(const uint8_t* data, size_t size) {
  fileimage::CFileImageAnalyser reader(data, size);
  std::set<int32_t> numbers;
  std::set<std::string> strings;
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t number = 0;
    if (!reader.ReadInt(number)) return false;
    numbers.insert(number);
  }
  if (!reader.ReadInt(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    if (!reader.ReadString(text)) return false;
    strings.insert(std::move(text));
  }
  numbers_.swap(numbers);
  strings_.swap(strings);
  return true;
}

bool CPassRegister::Save() {
  if (!loaded_) return true;
  const std::string path = GetFilePath();
  if (path.empty()) return false;
  std::vector<uint8_t> file;
  if (!BuildImage(file)) return false;
  if (!filesystem::SaveVectorToFile(path, file)) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの保存に失敗しました"), path));
  }
  return true;
}

// The sets iterate in sorted order, so equal contents give the same inner image whatever the order
// of insertion.
std::vector<uint8_t> CPassRegister::BuildInnerImage() const {
  fileimage::CFileImageMaker maker;
  maker.WriteInt(int32_t(numbers_.size()));
  for (int32_t number : numbers_) maker.WriteInt(number);
  maker.WriteInt(int32_t(strings_.size()));
  for (const std::string& text : strings_) maker.WriteString(text);
  return maker.GetBytes();
}

bool CPassRegister::BuildImage(std::vector<uint8_t>& file) const {
  return commonsystemdata::PackStoreFile(kFileMagic, BuildInnerImage(), file);
}

CPassRegister* CManager::GetRegister(int32_t number) {
  // Indexing creates an empty slot for a new number. If the allocation fails the slot is erased
  // again, so the map keeps no null entries and the caller gets null.
  auto& slot = registers_[number];
  if (!slot) slot.reset(new (std::nothrow) CPassRegister());
  if (!slot) registers_.erase(number);
  return FindRegister(number);
}

CPassRegister* CManager::FindRegister(int32_t number) const {
  auto found = registers_.find(number);
  return found != registers_.end() ? found->second.get() : nullptr;
}

bool CreateManager() {
  // Frees an earlier manager with its registers, so pointers obtained from it must not be used
  // afterwards.
  DestroyManager();
  g_manager = new (std::nothrow) CManager();
  return true;
}

void DestroyManager() {
  delete g_manager;
  g_manager = nullptr;
}

CManager* GetManager() {
  return g_manager;
}

}  // namespace passregister
