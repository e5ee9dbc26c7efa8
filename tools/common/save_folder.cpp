// The game folder, the save-folder choice and the save root of the helper programs.
#include "tools/common/save_folder.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/folder_walk.h"
#include "platform/host_path.h"
#include "platform/known_folders.h"
#include "tools/common/sjis_path.h"

namespace helpers {

const char kStartIniName[] = "VarelStart.ini";

namespace {

// The setting's layout: a four-byte tag, a 32-bit zero and the 32-bit choice, both numbers
// little-endian.
constexpr size_t kSettingBytes = 12;

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool HoldsStartIni(const std::string& folder) {
  return platform::IsRegularFile(ToHostPath(folder + "\\" + kStartIniName));
}

// A known folder (host path) in the helpers' form; empty when the lookup gave nothing or the
// path cannot be written in code page 932 (it would name another folder).
std::string KnownFolder(const std::string& host) {
  if (host.empty()) return std::string();
  const std::string path = FromHostPath(host);
  // Converting back must give the same host path; a character lost in code page 932 shows up here
  // as a difference.
  if (platform::EngineToHostPath(path, platform::CodePage::ShiftJis) != host) return std::string();
  return path;
}

}  // namespace

// The current folder wins if it holds the start file; otherwise the program's own folder is tried.
// This can change the current folder of the process, so relative paths may mean something else
// after the call.
std::string FindGameFolder(HelperProgram program) {
  const std::string current = FromHostPath(platform::CurrentFolder());
  if (HoldsStartIni(current)) return current;
  const std::string own = ParentFolder(FromHostPath(platform::ExecutablePath()));
  if (own.empty()) return current;
  if (program == HelperProgram::SettingsWiper) {
    // The wiper accepts its own folder only if the start file is there and the move succeeds;
    // otherwise it stays with the current folder.
    if (!HoldsStartIni(own) || !platform::SetCurrentFolder(ToHostPath(own))) return current;
    return own;
  }
  platform::SetCurrentFolder(ToHostPath(own));
  // Read again rather than returning `own`, so the answer is the folder the process is really in,
  // even if the move failed.
  return FromHostPath(platform::CurrentFolder());
}

// Anything malformed means the Documents folder: too few bytes, a wrong tag, a nonzero second
// field or a choice above kGameFolder. The size test comes first because the reads below need all
// 12 bytes.
uint32_t ParseSaveFolderSetting(const uint8_t* data, size_t size) {
  if (size < kSettingBytes || std::memcmp(data, "SFSF", 4) != 0) return kDocuments;
  if (ReadLe32(data + 4) != 0) return kDocuments;
  const uint32_t choice = ReadLe32(data + 8);
  return choice <= kGameFolder ? choice : kDocuments;
}

uint32_t ReadSaveFolderSetting(const std::string& game_folder) {
  const std::string path = game_folder + "\\InstallInfo\\SaveFolderSetting.ini";
  std::vector<uint8_t> bytes;
  // A setting file that cannot be read gives the same default as a malformed one.
  if (!platform::ReadWholeFile(ToHostPath(path), bytes, kSettingBytes)) return kDocuments;
  return ParseSaveFolderSetting(bytes.data(), bytes.size());
}

std::string SaveRoot::Path() const {
  std::string path = base;
  for (const std::string& level : levels) path = AppendSeparator(path) + level;
  // An empty game name leaves the root ending in "Tolvane\".
  if (levels.size() == 1) path = AppendSeparator(path);
  return path;
}

SaveRoot LocateSaveRoot(uint32_t choice, const std::string& game_folder,
                        const std::string& game_name) {
  SaveRoot root;
  // Unknown choices are treated like the game folder: the root is that folder itself, with no
  // levels below it.
  if (choice != kDocuments && choice != kAppData) {
    root.base = game_folder;
    return root;
  }
  root.base =
      KnownFolder(choice == kAppData ? platform::AppDataFolder() : platform::DocumentsFolder());
  // Unlike the game-folder choice, this fallback still gets the levels below, so the saves go
  // under "Tolvane" inside the game folder.
  if (root.base.empty()) root.base = game_folder;
  root.levels.push_back("Tolvane");
  if (!game_name.empty()) root.levels.push_back(game_name);
  return root;
}

std::string GetSaveRoot(uint32_t choice, const std::string& game_folder,
                        const std::string& game_name) {
  return LocateSaveRoot(choice, game_folder, game_name).Path();
}

bool IsSafeGameName(const std::string& name) {
  if (name == "." || name == "..") return false;
  const std::vector<std::string> parts = SplitPath(name);
  // An empty name is allowed because LocateSaveRoot then adds no level for it. Any other name must
  // be a single component that splitting leaves unchanged.
  return name.empty() || (parts.size() == 1 && parts[0] == name);
}

bool IsSafeSaveFolder(const std::string& name) {
  if (!IsNameInsideFolder(name)) return false;
  for (const std::string& part : SplitPath(name)) {
    // A "." part names the folder it stands in, so the path would not lead to a folder of its own.
    if (part == ".") return false;
  }
  return true;
}

// Walks down one component at a time, opening each folder from its parent's handle instead of from
// a joined path. If a step fails, `out` stays closed, but folders already created on the way
// remain.
platform::FolderHandle::Status OpenBelow(platform::FolderHandle from,
                                         const std::vector<std::string>& components, bool create,
                                         platform::FolderHandle& out) {
  using Status = platform::FolderHandle::Status;
  out = platform::FolderHandle();
  for (const std::string& component : components) {
    platform::FolderHandle child;
    const Status status = from.OpenChild(ComponentToHost(component), create, child);
    if (status != Status::Ok) return status;
    from = std::move(child);
  }
  out = std::move(from);
  // With no components, `out` is the starting handle itself, so this check catches one that was
  // not open.
  return out.IsOpen() ? Status::Ok : Status::Failed;
}

platform::FolderHandle::Status OpenSaveRoot(const SaveRoot& root, bool create,
                                            platform::FolderHandle& out) {
  platform::FolderHandle base;
  const platform::FolderHandle::Status status =
      platform::FolderHandle::Open(ToHostPath(root.base), base);
  if (status != platform::FolderHandle::Status::Ok) return status;
  return OpenBelow(std::move(base), root.levels, create, out);
}

}  // namespace helpers
