// The alpha clipper record (which parts clip and how many use each), its save and load, and the
// other small shared helpers of the parts engine.
#include "parts/core/parts_utilities.h"

#include <algorithm>

#include "data/kpa_factory.h"
#include "foundation/common.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/system_helpers.h"
#include "vm/host_interfaces.h"

namespace partsengine {

// Counts the users of each alpha clipper, saves and loads these counts, and wraps clipboard,
// colour, settings, path and archive calls in free functions. ChangeClipper moves one user from
// one clipper number to another, where zero or less means no clipper; a first use creates the
// entry, and a count that drops to zero keeps it, so Save writes it too. Load reads the number and
// count pairs in the order Save writes them.
void CAlphaClipperManager::ChangeClipper(int32_t from, int32_t to) {
  if (from > 0) {
    auto it = users_.find(from);
    if (it != users_.end()) --it->second;
  }
  if (to > 0) ++users_[to];
}

bool CAlphaClipperManager::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteUInt(uint32_t(users_.size()));
  for (const auto& [number, count] : users_) {
    writer.WriteUInt(uint32_t(number));
    writer.WriteUInt(uint32_t(count));
  }
  return true;
}

// The table is cleared first, so a read that fails halfway returns false and leaves the pairs read
// until then. A repeated number keeps its first count.
bool CAlphaClipperManager::Load(fileimage::CFileImageAnalyser& reader) {
  users_.clear();
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t key = 0, value = 0;
    if (!reader.ReadUInt(key) || !reader.ReadUInt(value)) return false;
    users_.emplace(int32_t(key), int32_t(value));
  }
  return true;
}

void CopyTextToClipboard(const std::string& text) {
  win32only::CClipboard clipboard;
  clipboard.SetText(text);
}

std::string PasteTextFromClipboard() {
  win32only::CClipboard clipboard;
  return clipboard.GetText();
}

// For example, (300, -5, 128) gives 255, 0, 128; the fourth component is fixed at 255.
common::Color MakeColor(int32_t r, int32_t g, int32_t b) {
  return common::Color{std::clamp<int32_t>(r, 0, 255), std::clamp<int32_t>(g, 0, 255),
                       std::clamp<int32_t>(b, 0, 255), 255};
}

std::string GetSaveFolderSetting() {
  auto* ini = mainsystem::QueryMain<ITarnIni2>(IID_ITarnIni2);
  // Missing settings and a null folder both give the empty string, so the caller cannot tell them
  // apart.
  if (ini == nullptr) return std::string();
  const char* folder = ini->GetSaveFolder();
  return folder != nullptr ? std::string(folder) : std::string();
}

std::string DebugDataPath(bool first, const std::string& relative) {
  filesystem::CFilePath path;
  if (first) {
    path.SetDebugDataFirstFolder();
  } else {
    path.SetDebugDataLastFolder();
  }
  path.AddSeparator();
  path.Append(relative);
  return path.GetPath();
}

// True means that the main system and its settings were found, not that an archive was opened: a
// missing file also gives true. debugMode stays untouched without a main system, but is already
// set when only the settings are missing.
bool OpenCodeNameArchive(IKPAFactory* factory, int32_t set, const std::string& suffix,
                         bool& debugMode) {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  auto* mode = static_cast<IDebugMode*>(main->QueryInterface(&IID_IDebugMode));
  debugMode = mode != nullptr && mode->IsDebugMode();
  auto* ini = static_cast<ITarnIni*>(main->QueryInterface(&IID_ITarnIni2));
  if (ini == nullptr) return false;
  const char* codeName = ini->GetCodeName();
  const std::string relative =
      common::RemoveExtension(codeName != nullptr ? codeName : "") + suffix;
  filesystem::CFilePath base;
  base.SetBaseFolder();
  base.Normalize();
  // The base folder carries no separator of its own: the archive name is joined with one.
  const std::string path = common::RemoveSeparator(base.GetPath()) + "\\" + relative;
  if (filesystem::IsExistFile(path)) factory->Open(set, relative.c_str());
  return true;
}

}  // namespace partsengine
