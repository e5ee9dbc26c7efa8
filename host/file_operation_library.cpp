// The FileOperation script library. It keeps no state: every call goes straight to the disk.
#include "host/file_operation_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/filesystem.h"
#include "foundation/strings.h"
#include "platform/host_path.h"
#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace fileoperation_functions {

namespace t = hll::type;

// The functions of FileOperation, one row each: number, name, result type, parameter types.
#define FILEOPERATION_FUNCTIONS(F)                                                              \
  F(0, ExistFile, t::kBool, t::kString)                                                         \
  F(1, DeleteFile, t::kBool, t::kString)                                                        \
  F(2, CopyFile, t::kBool, t::kString, t::kString)                                              \
  F(3, GetCreationTime, t::kBool, t::kString, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt,   \
    t::kRefInt, t::kRefInt, t::kRefInt)                                                         \
  F(4, GetLastAccessTime, t::kBool, t::kString, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, \
    t::kRefInt, t::kRefInt, t::kRefInt)                                                         \
  F(5, GetLastWriteTime, t::kBool, t::kString, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt,  \
    t::kRefInt, t::kRefInt, t::kRefInt)                                                         \
  F(6, GetFileSize, t::kBool, t::kString, t::kRefInt)                                           \
  F(7, ExistFolder, t::kBool, t::kString)                                                       \
  F(8, CreateFolder, t::kBool, t::kString)                                                      \
  F(9, DeleteFolder, t::kBool, t::kString)                                                      \
  F(10, GetFileList, t::kBool, t::kString, t::kRefArrayString)                                  \
  F(11, GetFolderList, t::kBool, t::kString, t::kRefArrayString)

// The constants used by the switch in Run and the rows of the table come from one list, so the
// numbers agree. A new row also needs its case in Run.
enum Number : int32_t { FILEOPERATION_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {FILEOPERATION_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef FILEOPERATION_FUNCTIONS

}  // namespace fileoperation_functions

namespace {

// A missing argument and a null text both become an empty string, so the functions below need no
// null checks for their paths.
std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// The host path of an engine path without trailing '/' (empty when there is none).
std::string HostOf(const std::string& path) {
  // Trailing slashes matter to lstat: with one, it would follow a link to its folder and not see
  // the link itself. The length test in the loop keeps the root "/" from becoming empty.
  std::string host = platform::ResolveHostPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

// lstat describes the link and not its target, which is what lets Delete stop at a link. A path
// that can't be examined counts as no link.
bool IsSymbolicLink(const std::string& path) {
  const std::string host = HostOf(path);
  struct stat st {};
  return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The destination comes first, matching the script's argument order. The source is read completely
// into memory before the destination is written, so a failed read leaves the destination
// untouched.
bool CopyFile(const std::string& destination, const std::string& source) {
  if (!filesystem::IsExistFile(source)) return false;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(source, bytes)) return false;
  return filesystem::SaveVectorToFile(destination, bytes);
}

enum class FileTime { kCreation, kLastAccess, kLastWrite };

// The seven calendar fields of one of the file's times, in local time.
bool GetFileTime(const std::string& path, FileTime which, int32_t fields[7]) {
  const std::string host = HostOf(path);
  if (host.empty()) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not stall
  if (fd < 0) return false;
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor opened above, so the times belong
  // to that very file even if the path changes meanwhile. Folders are refused.
  bool ok = statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0 &&
            !S_ISDIR(sx.stx_mode);
  time_t seconds = 0;
  if (ok) {
    switch (which) {
      case FileTime::kCreation:
        // A file system that keeps no birth time gives the last write time, the oldest time
        // it still knows for the contents.
        seconds =
            (sx.stx_mask & STATX_BTIME) ? time_t(sx.stx_btime.tv_sec) : time_t(sx.stx_mtime.tv_sec);
        break;
      case FileTime::kLastAccess:
        seconds = time_t(sx.stx_atime.tv_sec);
        break;
      case FileTime::kLastWrite:
        seconds = time_t(sx.stx_mtime.tv_sec);
        break;
    }
  }
  struct tm local {};
  // localtime_r gives null when the year doesn't fit its field.
  if (ok && localtime_r(&seconds, &local) == nullptr) ok = false;
  // The descriptor is closed whether or not the steps before succeeded, which is why they set ok
  // and don't return early.
  if (close(fd) != 0) ok = false;
  if (!ok) return false;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. The weekday, 0 for
  // Sunday, sits between the day and the hour; scripts depend on this order.
  fields[0] = local.tm_year + 1900;
  fields[1] = local.tm_mon + 1;
  fields[2] = local.tm_mday;
  fields[3] = local.tm_wday;
  fields[4] = local.tm_hour;
  fields[5] = local.tm_min;
  fields[6] = local.tm_sec;
  return true;
}

// Argument 0 is the path and arguments 1 to 7 receive the fields. On failure they are set to 0, so
// a script doesn't keep old values; a missing reference is skipped.
bool StoreFileTime(uint64_t* args, FileTime which) {
  int32_t fields[7] = {};
  const bool ok = GetFileTime(TextOf(args, 0), which, fields);
  for (int i = 0; i < 7; ++i) {
    if (int32_t* out = hll::IntRef(args, i + 1)) *out = ok ? fields[i] : 0;
  }
  return ok;
}

// A missing file stores 0 and returns false, so the result tells it apart from an empty file,
// which stores 0 with true.
bool StoreFileSize(uint64_t* args) {
  const std::string path = TextOf(args, 0);
  const bool exists = filesystem::IsExistFile(path);
  if (int32_t* out = hll::IntRef(args, 1)) {
    *out = exists ? int32_t(filesystem::GetFileSize(path)) : 0;
  }
  return exists;
}

// Sizes the script's array as one dimension with an element per name, then fills it. If an element
// is missing partway, the array keeps its new size and the names stored so far.
bool StoreList(const std::vector<std::string>& names, IVMArray* array) {
  if (array == nullptr) return false;
  const int32_t size = int32_t(names.size());
  if (!array->Alloc(&size, 1)) return false;
  for (int32_t i = 0; i < size; ++i) {
    IString* element = array->GetString(i);
    if (element == nullptr) return false;
    element->Set(names[size_t(i)].c_str());
  }
  return true;
}

bool Run(int32_t function, uint64_t* args) {
  using namespace fileoperation_functions;
  // The cast is meaningful because FileOperation_Dispatch has already checked the number against
  // the table. The return after the switch covers a value without a case.
  switch (Number(function)) {
    case kExistFile:
      return filesystem::IsExistFile(TextOf(args, 0));
    case kDeleteFile:
      return filesystem::DeleteFile(TextOf(args, 0));
    case kCopyFile:
      return CopyFile(TextOf(args, 0), TextOf(args, 1));
    case kGetCreationTime:
      return StoreFileTime(args, FileTime::kCreation);
    case kGetLastAccessTime:
      return StoreFileTime(args, FileTime::kLastAccess);
    case kGetLastWriteTime:
      return StoreFileTime(args, FileTime::kLastWrite);
    case kGetFileSize:
      return StoreFileSize(args);
    case kExistFolder:
      return filesystem::IsExistFolder(TextOf(args, 0));
    case kCreateFolder:
      return filesystem::CreateFolderRecursive(common::RemoveSeparator(TextOf(args, 0)));
    case kDeleteFolder:
      return fileoperation::CDeleteFolder().Delete(TextOf(args, 0));
    case kGetFileList: {
      std::vector<std::string> names;
      filesystem::GetFileList(TextOf(args, 0), names);
      return StoreList(names, hll::Array(args, 1));
    }
    case kGetFolderList: {
      std::vector<std::string> names;
      filesystem::GetFolderList(TextOf(args, 0), names);
      return StoreList(names, hll::Array(args, 1));
    }
  }
  return false;
}

}  // namespace

// An unknown number returns false and leaves result alone. For a known one the return is true even
// when the operation failed; that outcome is in result.
bool FileOperation_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace fileoperation_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  hll::SetBool(result, Run(function, args));
  return true;
}

namespace fileoperation {

// Works depth first: subfolders, then files, then the folder itself, because rmdir removes only an
// empty directory. The first failure ends the walk, and what was deleted up to then stays deleted.
// For "a" holding "a/b" and "a/x.txt", the order is b, x.txt, a.
bool CDeleteFolder::Delete(const std::string& path) {
  // A link (given, or met on the way down) loses only the link: the walk never leaves the tree.
  if (IsSymbolicLink(path)) {
    // Only a link that counts as an existing folder is removed; any other link gives false, as
    // this function is meant for folders.
    return filesystem::IsExistFolder(path) && filesystem::DeleteFile(path);
  }
  const std::string folder = common::AddSeparator(path);
  std::vector<std::string> names;
  filesystem::GetFolderList(path, names);
  for (const std::string& name : names) {
    const std::string child = folder + name;
    // The listing counts a link to a folder as a folder: Delete removes it as a link.
    if (!Delete(child)) return false;
  }
  filesystem::GetFileList(path, names);
  for (const std::string& name : names) {
    if (!filesystem::DeleteFile(folder + name)) return false;
  }
  const std::string host = HostOf(path);
  // An unresolved path and the root are refused before rmdir. If the folder still holds an entry
  // that neither listing returned, rmdir fails and so does the whole call.
  return !host.empty() && host != "/" && rmdir(host.c_str()) == 0;
}

}  // namespace fileoperation

namespace tarn {

// Passes the dispatcher together with the table it checks numbers against, so both describe the
// same set of functions.
bool RegisterFileOperationLibrary() {
  return hllbinder::RegisterBuiltinDispatch("FileOperation", FileOperation_Dispatch,
                                            fileoperation_functions::kTable);
}

}  // namespace tarn
