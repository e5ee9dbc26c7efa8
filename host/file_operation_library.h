// The FileOperation script library: file and folder tests, copies, deletions, file times, sizes
// and folder listings on any path the script names (absolute, or relative to the game folder).
#pragma once

#include <cstdint>
#include <string>

// Functions 0 to 11 store a bool result and return true; any other number returns false and
// touches nothing.
//   0 ExistFile(path)            1 DeleteFile(path)          2 CopyFile(destination, source)
//   3 GetCreationTime(path, out year, month, day, day of week, hour, minute, second)
//   4 GetLastAccessTime(...)     5 GetLastWriteTime(...)     6 GetFileSize(path, out size)
//   7 ExistFolder(path)          8 CreateFolder(path)        9 DeleteFolder(path)
//  10 GetFileList(folder, out array of texts)   11 GetFolderList(folder, out array of texts)
bool FileOperation_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace fileoperation {

// Deletes a folder tree: the sub-folders first, then the listed files, then the folder itself.
// Hidden files are not listed, so a folder holding one stays (with everything else deleted) and
// the result is false. A symbolic link met on the way is removed as a link; what it points to is
// never entered.
class CDeleteFolder {
 public:
  virtual ~CDeleteFolder() = default;
  bool Delete(const std::string& path);
};

}  // namespace fileoperation

namespace tarn {

// Installs FileOperation_Dispatch as the built-in library "FileOperation".
bool RegisterFileOperationLibrary();

}  // namespace tarn
