// Where the script stores keep their files: names chosen by scripts, joined to the save folder.
#pragma once

#include <string>

namespace commonsystemdata {

// The engine's save root (the third engine path) followed by the start ini's save folder name
// and a separator. Empty when the main system, its paths or its start ini cannot be found.
std::string GetSaveFolderPath();

// The save folder followed by the name; empty when the name is empty or the save folder cannot
// be found. The caller has checked the name with common::IsNameInsideFolder.
std::string GetSaveFilePath(const std::string& name);

}  // namespace commonsystemdata
