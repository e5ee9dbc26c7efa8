// Where the helper programs find the game and its save data: the game folder, the save-folder
// choice ("InstallInfo\SaveFolderSetting.ini", read by the same rules as the engine's) and the
// save root under the documents folder, the application-data folder or the game folder.
//
// Paths are helper paths (code page 932, Windows form; see sjis_path.h). The save root is also
// kept as a base folder and the levels below it, so that the programs can walk it one component at
// a time without following a link (platform/folder_walk.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/folder_walk.h"

namespace helpers {

enum class HelperProgram { DirLauncher, SettingsWiper };

// The start ini's file name in the game folder.
extern const char kStartIniName[];

// Finds the game folder (without a trailing separator), making it current where the program's
// rule says so: the current folder when it holds the start ini as a file; otherwise SettingsWiper
// takes its own program's folder only when that holds one, and DirLauncher takes its own
// program's folder in any case.
std::string FindGameFolder(HelperProgram program);

enum SaveFolderChoice : uint32_t { kDocuments = 0, kAppData = 1, kGameFolder = 2 };

// The choice stored in the 12 bytes of "SaveFolderSetting.ini": "SFSF", an int32 0, a uint32 at
// most 2 (little-endian). Anything else gives 0.
uint32_t ParseSaveFolderSetting(const uint8_t* data, size_t size);
// The choice of the game folder's "InstallInfo\SaveFolderSetting.ini"; 0 when it is missing, a
// folder, or not readable as above.
uint32_t ReadSaveFolderSetting(const std::string& game_folder);

struct SaveRoot {
  std::string base;                 // the documents, application-data or game folder
  std::vector<std::string> levels;  // "Tolvane" and the game name, or nothing for the game folder
  // base + "\Tolvane\" + the game name (an empty name leaves it ending in "Tolvane\").
  std::string Path() const;
};

// The save root for a choice: documents (0) or application data (1) + "Tolvane" + the game name,
// each folder lookup falling back to the game folder; the game folder itself for any other choice.
SaveRoot LocateSaveRoot(uint32_t choice, const std::string& game_folder,
                        const std::string& game_name);
std::string GetSaveRoot(uint32_t choice, const std::string& game_folder,
                        const std::string& game_name);

// A game name is one folder name below "Tolvane": no separator, and neither "." nor "..".
// The empty name is allowed (the root is "Tolvane" itself).
bool IsSafeGameName(const std::string& name);
// A save folder is relative and stays below the save root: not absolute, no drive, no "." or ".."
// component.
bool IsSafeSaveFolder(const std::string& name);

// Opens the folder `components` (helper-path components) below `from`, one level at a time and
// never through a symbolic link; with `create`, missing levels are made on the way. No components
// give `from` itself.
platform::FolderHandle::Status OpenBelow(platform::FolderHandle from,
                                         const std::vector<std::string>& components, bool create,
                                         platform::FolderHandle& out);
// Opens the save root: its base folder by path, then its levels by OpenBelow.
platform::FolderHandle::Status OpenSaveRoot(const SaveRoot& root, bool create,
                                            platform::FolderHandle& out);

}  // namespace helpers
