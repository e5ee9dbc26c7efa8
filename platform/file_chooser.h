// The save-file chooser: asks the person for a file to write, through the desktop's chooser
// program (zenity), started with an argument vector and read from its standard output.
//
// When notices go to the sink (headless runs, tests) or no chooser program exists, the proposed
// path is the answer at once, with filter 1, and nothing is started (or, when the request asks
// for it, the answer is a cancel). The same chooser also picks an existing file to open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileFilter {
  std::string name;                   // UTF-8, e.g. "Bitmap (*.bmp)"
  std::vector<std::string> patterns;  // e.g. {"*.bmp"}
};

struct SaveFileRequest {
  std::string title;          // UTF-8; empty: the chooser's own
  std::string initialFolder;  // host path
  std::string proposedName;   // file name (or host path) proposed
  std::vector<FileFilter> filters;
  std::string defaultExtension;       // without the dot; added to a chosen name that has none
  bool forOpening = false;            // an existing file to read: no overwrite question
  bool cancelWithoutChooser = false;  // headless or no chooser program: answer as cancelled
};

struct SaveFileResult {
  std::string path;          // host path
  uint32_t filterIndex = 1;  // 1-based: the first filter whose pattern the name matches, else 1
};

// Nothing when the person cancelled (or the chooser failed).
std::optional<SaveFileResult> ChooseSaveFile(const SaveFileRequest& request);

// The proposed host path: the name when it is a path itself, else the folder joined with it.
std::string ProposedSavePath(const SaveFileRequest& request);

// The arguments after the program name for a request.
std::vector<std::string> BuildZenityArguments(const SaveFileRequest& request);

// A folder to pick (the source export's target): zenity's directory selection. Headless, or with
// no chooser program, the initial folder is the answer at once (nothing when it is empty).
struct FolderRequest {
  std::string title;          // UTF-8; empty: the chooser's own
  std::string initialFolder;  // host path
};
// The chosen folder as a host path; nothing when the person cancelled or the chooser failed.
std::optional<std::string> ChooseFolder(const FolderRequest& request);
std::vector<std::string> BuildZenityFolderArguments(const FolderRequest& request);

// The 1-based index of the first filter with a pattern matching the path's file name (ASCII case
// ignored), 1 when none does.
uint32_t MatchingFilterIndex(const std::vector<FileFilter>& filters, const std::string& path);

}  // namespace platform
