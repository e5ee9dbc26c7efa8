// The common system data store, its file and the process's instance.
#include "data/common_system_data.h"

#include <cstring>
#include <new>

#include "data/common_system_data_save_folder.h"
#include "data/common_system_data_zlib.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"

namespace commonsystemdata {

namespace {

// Keeps typed values by name in an ordered map and moves them to and from one packed file in the
// save folder. Saving runs Serialize, then PackStoreFile, then the write; loading unpacks, parses
// into a fresh map and swaps it in last. The Set and Get calls look names up through PropertyToSet
// and PropertyToGet, which compare kinds, so the first Set of a name fixes its kind until a load
// replaces the map. The process's one instance hangs on this pointer, which is null before
// CreateCommonSystemData and after DestroyCommonSystemData.
CCommonSystemData* g_commonSystemData = nullptr;

// The kind decides how many bytes follow, so an unknown kind has to fail: without the value's
// length the next property could not be found. Kind 0 (kKindFresh) is refused the same way.
bool ReadProperty(fileimage::CFileImageAnalyser& reader, std::string& name, CProperty& property) {
  if (!reader.ReadString(name) || !reader.ReadUInt(property.kind)) return false;
  switch (property.kind) {
    case kKindInt:
      return reader.ReadInt(property.intValue);
    case kKindFloat:
      return reader.ReadFloat(property.floatValue);
    case kKindString:
      return reader.ReadString(property.stringValue);
    case kKindBool: {
      uint32_t value = 0;
      if (!reader.ReadUInt(value)) return false;
      property.boolValue = value != 0 ? 1 : 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool CCommonSystemData::SetFileName(const std::string& name) {
  // GetSaveFilePath joins the name to the folder without looking at it, so the check has to come
  // before fileName_ is set.
  if (!common::IsNameInsideFolder(name)) {
    DebugOutputLine(FormatToString(
        "CommonSystemData.SetFileName: the name must lie inside the save folder: %s", name));
    fileName_.clear();
    return false;
  }
  fileName_ = name;
  return true;
}

std::string CCommonSystemData::GetFilePath() const {
  return GetSaveFilePath(fileName_);
}

bool CCommonSystemData::Load() {
  if (fileName_.empty()) return true;
  const std::string path = GetFilePath();
  // A name is set but the save folder cannot be found: a failure, unlike the missing name above.
  if (path.empty()) return false;
  // A first run has no file yet: the properties set so far stay.
  if (!filesystem::IsExistFile(path)) return true;
  std::vector<uint8_t> bytes;
  // A file of no bytes counts as a failed read, since UnpackStoreFile needs a size above 0.
  if (!filesystem::LoadFile(path, bytes) || bytes.empty()) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの読み込みに失敗しました"), path));
  }
  return LoadImage(bytes.data(), bytes.size());
}

bool CCommonSystemData::LoadImage(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream;
  switch (UnpackStoreFile(kFileMagic, data, size, stream)) {
    case StoreFileStatus::kUnpacked:
      return Deserialize(stream.data(), stream.size());
    // Save does not produce this case itself: even an empty map serializes to the 4-byte count, so
    // the unpacked size is at least 4.
    case StoreFileStatus::kNoBody:
      return true;
    default:
      return false;
  }
}

bool CCommonSystemData::Save() {
  if (fileName_.empty()) return true;
  const std::string path = GetFilePath();
  if (path.empty()) return false;
  std::vector<uint8_t> file;
  // The whole image is built in memory first, so a failed compression leaves the file on disk as
  // it was.
  if (!BuildImage(file)) return false;
  if (!filesystem::SaveVectorToFileIfChanged(path, file)) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの保存に失敗しました"), path));
  }
  return true;
}

bool CCommonSystemData::BuildImage(std::vector<uint8_t>& file) const {
  return PackStoreFile(kFileMagic, Serialize(), file);
}

std::vector<uint8_t> CCommonSystemData::Serialize() const {
  fileimage::CFileImageMaker maker;
  maker.WriteInt(int32_t(properties_.size()));
  // The map's order makes the stream depend only on the contents, not on the order of the Set
  // calls. One int property named "a" takes 14 bytes: count 4, name and NUL 2, kind 4, value 4.
  for (const auto& [name, property] : properties_) {
    maker.WriteString(name);
    maker.WriteUInt(property.kind);
    // No default is needed: the Set calls and ReadProperty let in only kinds 1 to 4. A new kind
    // needs a case here and in ReadProperty, or its missing value would shift everything after it.
    switch (property.kind) {
      case kKindInt:
        maker.WriteInt(property.intValue);
        break;
      case kKindFloat:
        maker.WriteFloat(property.floatValue);
        break;
      case kKindString:
        maker.WriteString(property.stringValue);
        break;
      case kKindBool:
        maker.WriteUInt(property.boolValue != 0 ? 1u : 0u);
        break;
    }
  }
  return maker.GetBytes();
}

bool CCommonSystemData::Deserialize(const uint8_t* data, size_t size) {
  // Read into a fresh map and take it only when the whole stream has been read: a damaged file
  // must not leave a partial set that the next save would write over the good file.
  std::map<std::string, CProperty> read;
  if (size > 0) {
    fileimage::CFileImageAnalyser reader(data, size);
    int32_t count = 0;
    if (!reader.ReadInt(count)) return false;
    // The count only bounds the loop and sizes no allocation. Bytes after the last property are
    // not looked at.
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      CProperty property;
      if (!ReadProperty(reader, name, property)) return false;
      // A name stored twice keeps the later entry, its kind included.
      read[name] = std::move(property);
    }
  }
  properties_.swap(read);
  return true;
}

// A new entry is in the map before its value is, so the caller assigns at once. After SetInt("x",
// 1), SetFloat("x", 2.0f) gets null here and the int 1 stays. The pointer outlasts later inserts,
// as map nodes do not move, but not a successful Deserialize.
CProperty* CCommonSystemData::PropertyToSet(const std::string& name, uint32_t kind) {
  auto found = properties_.find(name);
  if (found == properties_.end()) {
    CProperty& property = properties_[name];
    property.kind = kind;
    return &property;
  }
  return found->second.kind == kind ? &found->second : nullptr;
}

// Uses find rather than operator[], so asking for a missing name does not add it to the next save.
const CProperty* CCommonSystemData::PropertyToGet(const std::string& name, uint32_t kind) const {
  auto found = properties_.find(name);
  if (found == properties_.end() || found->second.kind != kind) return nullptr;
  return &found->second;
}

bool CCommonSystemData::SetInt(const std::string& name, int32_t value) {
  CProperty* property = PropertyToSet(name, kKindInt);
  if (property == nullptr) return false;
  property->intValue = value;
  return true;
}

bool CCommonSystemData::SetFloat(const std::string& name, float value) {
  CProperty* property = PropertyToSet(name, kKindFloat);
  if (property == nullptr) return false;
  property->floatValue = value;
  return true;
}

bool CCommonSystemData::SetString(const std::string& name, const std::string& value) {
  CProperty* property = PropertyToSet(name, kKindString);
  if (property == nullptr) return false;
  property->stringValue = value;
  return true;
}

bool CCommonSystemData::SetBool(const std::string& name, bool value) {
  CProperty* property = PropertyToSet(name, kKindBool);
  if (property == nullptr) return false;
  property->boolValue = value ? 1 : 0;
  return true;
}

bool CCommonSystemData::GetInt(const std::string& name, int32_t& out) const {
  const CProperty* property = PropertyToGet(name, kKindInt);
  if (property == nullptr) return false;
  out = property->intValue;
  return true;
}

bool CCommonSystemData::GetFloat(const std::string& name, float& out) const {
  const CProperty* property = PropertyToGet(name, kKindFloat);
  if (property == nullptr) return false;
  out = property->floatValue;
  return true;
}

bool CCommonSystemData::GetString(const std::string& name, std::string& out) const {
  const CProperty* property = PropertyToGet(name, kKindString);
  if (property == nullptr) return false;
  out = property->stringValue;
  return true;
}

bool CCommonSystemData::GetBool(const std::string& name, bool& out) const {
  const CProperty* property = PropertyToGet(name, kKindBool);
  if (property == nullptr) return false;
  out = property->boolValue != 0;
  return true;
}

// The old store is destroyed without being saved, so SaveCommonSystemData has to run first if its
// values are to last. Pointers taken earlier from GetCommonSystemData are dead afterwards.
bool CreateCommonSystemData() {
  DestroyCommonSystemData();
  g_commonSystemData = new (std::nothrow) CCommonSystemData();
  return true;
}

void DestroyCommonSystemData() {
  delete g_commonSystemData;
  g_commonSystemData = nullptr;
}

CCommonSystemData* GetCommonSystemData() {
  return g_commonSystemData;
}

bool SaveCommonSystemData() {
  return g_commonSystemData == nullptr || g_commonSystemData->Save();
}

}  // namespace commonsystemdata
