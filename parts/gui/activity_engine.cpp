// Where activity files are read and written: the activity archive, and the loose-file folders in
// debug mode.
#include "parts/gui/activity_engine.h"

#include <cstdint>

#include "data/kpa_factory.h"
#include "foundation/common.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "parts/core/parts_utilities.h"

namespace partsengine {

namespace {

// Copies the entry's bytes into `out`, since the entry itself is released on return. `out` is
// written only on success.
bool ReadActivityEntry(IKPAFactory* factory, const std::string& name, std::vector<uint8_t>& out) {
  if (factory == nullptr) return false;
  IKPAFile* archive = factory->Get(kpafactory::kSetActivity);
  if (archive == nullptr || !archive->ExistEntry(name.c_str())) return false;
  const auto entry = common::AdoptRef(archive->LoadEntry(name.c_str()));
  if (entry == nullptr) return false;
  const uint8_t* data = entry->GetData();
  // An entry without data counts as an empty file: the range is empty, the size is not asked for,
  // and the result is true.
  out.assign(data, data + (data != nullptr ? entry->GetSize() : 0));
  return true;
}

// Splits a relative engine path at '\' and '/' (trail bytes of two-byte characters are never
// separators).
std::vector<std::string> SplitActivityName(const std::string& name) {
  // Starting with one empty part keeps back() valid. A name ending in a separator gives an empty
  // last part, which LoosePath relies on to refuse it.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Both bytes are copied together and the index moves past the second. A lead byte at the very
    // end has no partner and is copied as a plain character.
    if (common::IsLeadByte(c) && i + 1 < name.size()) {
      parts.back() += name.substr(i, 2);
      ++i;
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += char(c);
    }
  }
  return parts;
}

// The one entry `folder\name` names is a symbolic link.
bool IsLinkEntry(const std::string& folder, const std::string& name) {
  // FindFirst searches by pattern, so the name found is compared with the one asked for.
  // WriteActivityFile turns away names with pattern characters before it calls this.
  filesystem::CFindFile find;
  std::string found;
  const bool isLink =
      find.FindFirst(folder + "\\" + name, found) && found == name && find.IsSymbolicLink();
  find.Close();
  return isLink;
}

}  // namespace

CActivityEngine::CActivityEngine() = default;

CActivityEngine::~CActivityEngine() {
  Finalize();
}

// After this the archive lookup fails on the null factory and the loose folders are skipped, so
// reads find nothing until Initialize runs again.
void CActivityEngine::Finalize() {
  factory_.reset();
  debugMode_ = false;
}

bool CActivityEngine::Initialize() {
  Finalize();
  factory_ = common::AdoptRef(kpafactory::QueryKPAFactory(IID_IKPAFactory));
  if (factory_ == nullptr) return false;
  // The call fills in debugMode_, and nothing else here can turn it on. If it fails, the factory
  // is still held, so HasArchiveFactory can be true after a false result.
  return OpenCodeNameArchive(factory_.get(), kpafactory::kSetActivity, kArchiveSuffix, debugMode_);
}

std::string CActivityEngine::LoosePath(bool first, const std::string& name) {
  if (name.empty() || !common::IsNameInsideFolder(name)) return {};
  // The test is made per component: "a\..\b" is refused, while "a..b" passes as an ordinary name.
  for (const std::string& part : SplitActivityName(name)) {
    if (part == "..") return {};
  }
  const std::string stem = common::RemoveExtension(name);
  // Catches names that end in a folder: "sub\" has an empty last component and would otherwise
  // become a file called just ".pact".
  if (stem.empty() || SplitActivityName(stem).back().empty()) return {};
  return DebugDataPath(first, "Activity\\" + stem + kFileExtension);
}

bool CActivityEngine::ReadActivityFile(const std::string& name, std::vector<uint8_t>& out) const {
  out.clear();
  if (debugMode_) {
    const std::string first = LoosePath(true, name);
    // The first folder overrides the archive. Returning the load's result directly means a file
    // that exists but cannot be read is not replaced by the archive's version.
    if (!first.empty() && filesystem::IsExistFile(first)) return filesystem::LoadFile(first, out);
  }
  // The archive gets the name unchanged, while a loose path has its extension replaced. "menu"
  // therefore finds "menu.pact" in a debug folder but only an entry called "menu" in the archive.
  if (ReadActivityEntry(factory_.get(), name, out)) return true;
  out.clear();
  if (debugMode_) {
    const std::string last = LoosePath(false, name);
    if (!last.empty() && filesystem::IsExistFile(last)) return filesystem::LoadFile(last, out);
  }
  DebugOutputLine(FormatToString(ENGINE_TEXT("アクティビティファイルが存在しません【%s】"), name));
  return false;
}

// Looks in the same places as ReadActivityFile but opens nothing and prints no debug line, so true
// does not promise that the read will succeed.
bool CActivityEngine::ActivityFileExists(const std::string& name) const {
  if (debugMode_) {
    const std::string first = LoosePath(true, name);
    const std::string last = LoosePath(false, name);
    if ((!first.empty() && filesystem::IsExistFile(first)) ||
        (!last.empty() && filesystem::IsExistFile(last))) {
      return true;
    }
  }
  if (factory_ == nullptr) return false;
  IKPAFile* archive = factory_->Get(kpafactory::kSetActivity);
  return archive != nullptr && archive->ExistEntry(name.c_str());
}

bool CActivityEngine::WriteActivityFile(const std::string& name, const std::string& text) const {
  // SaveFile takes its length as an int32_t, so a longer text is refused before the cast.
  if (!debugMode_ || text.size() > size_t(INT32_MAX)) return false;
  const std::string path = LoosePath(true, name);
  if (path.empty()) return false;
  // Names with pattern characters could not be checked entry by entry below.
  if (name.find_first_of("*?") != std::string::npos) return false;
  filesystem::CFilePath root;
  root.SetDebugDataFirstFolder();
  root.AddSeparator();
  std::string folder = root.GetPath() + "Activity";
  if (!filesystem::CreateFolderRecursive(folder)) return false;
  // Every sub-folder below "Activity" and the file itself must be real entries: a link could
  // lead the write out of the folder.
  std::vector<std::string> parts = SplitActivityName(common::RemoveExtension(name));
  // The extension goes back on the last component, so the link check looks at the file that will
  // really be written.
  parts.back() += kFileExtension;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == ".") {
      if (i + 1 == parts.size()) return false;
      continue;
    }
    // Each component is checked before the path goes into it. For "a\b" the steps are: check
    // Activity\a, create it if needed, check Activity\a\b.pact, then stop. Creating first would
    // already follow a link.
    if (IsLinkEntry(folder, part)) return false;
    if (i + 1 == parts.size()) break;
    folder += "\\" + part;
    if (!filesystem::IsExistFolder(folder) && !filesystem::CreateFolderRecursive(folder)) {
      return false;
    }
  }
  return filesystem::SaveFile(path, text.data(), int32_t(text.size()));
}

}  // namespace partsengine
