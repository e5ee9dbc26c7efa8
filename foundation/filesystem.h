// Everything that touches the disk. Paths are engine paths (code page 936 bytes, '\' separators,
// see platform/host_path.h); they are mapped to host paths, case-insensitively where the exact
// name is missing, at the moment the disk is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMemory;

namespace platform {
class AtomicFile;
}

namespace filesystem {

// The game's base folder (engine path, no trailing separator except for a drive root). Set once by
// the program entry before any other thread exists.
void SetBaseFolderPath(const std::string& path);
const std::string& GetBaseFolderPath();

class CFilePath {
 public:
  CFilePath() = default;
  explicit CFilePath(std::string path) : path_(std::move(path)) {}
  virtual ~CFilePath() = default;

  void SetBaseFolder();
  void SetModulePath();
  void SetMyDocumentsFolder();
  void SetAppDataFolder();
  void SetDebugDataFirstFolder();
  void SetDebugDataLastFolder();

  std::string GetFolderPart() const;
  std::string GetNamePart() const;
  int32_t FindLastSeparator() const;
  void AddSeparator();
  void Normalize();

  void Append(const std::string& text) { path_ += text; }
  const std::string& GetPath() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
};

// A file opened for reading, or created for writing. A created file is written beside the target
// and appears whole when it is closed (the destructor closes too); until then the old file is
// untouched. A write that fails makes the close fail and keep the old file.
class CFile {
 public:
  CFile();
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool Create(const std::string& path);
  bool Open(const std::string& path);
  bool Close();
  bool Read(void* buffer, uint32_t n);
  bool ReadUInt(uint32_t& out);
  bool ReadString(std::string& out);
  bool ReadFixedString(std::string& out, int32_t n);
  bool Write(const void* buffer, uint32_t n);
  bool WriteUInt(uint32_t value);
  bool WriteString(const std::string& text, bool terminate);
  bool Seek(uint32_t pos);

  bool IsOpen() const { return fd_ >= 0 || created_ != nullptr; }
  uint32_t GetPosition() const { return position_; }
  uint32_t GetSize() const { return size_; }

 private:
  int fd_ = -1;                                    // a file open for reading
  std::unique_ptr<platform::AtomicFile> created_;  // a file being written
  uint32_t position_ = 0;
  uint32_t size_ = 0;
};

class CFindFile {
 public:
  class CImpl;
  CFindFile();
  virtual ~CFindFile();
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  // The pattern is a folder followed by '\' and a name that may hold '*' and '?'.
  bool FindFirst(const std::string& pattern, std::string& name);
  bool FindNext(std::string& name);
  bool IsFolder() const;          // the last entry found (a link to a folder counts)
  bool IsHiddenOrSystem() const;  // a name that starts with '.'
  bool IsSymbolicLink() const;    // the last entry found is a symbolic link
  bool Close();

 private:
  CImpl* impl_;
};

bool LoadFile(const std::string& path, std::vector<uint8_t>& out);
IMemory* LoadFileToMemory(const std::string& path);
// Written to a temporary file beside the target, flushed and renamed over it: an old file is never
// lost to a failed write.
bool SaveFile(const std::string& path, const void* data, int32_t size);
bool SaveVectorToFile(const std::string& path, const std::vector<uint8_t>& bytes);
// SaveVectorToFile for a file that is saved again and again with mostly the same content (the
// settings saved at every quit): when the file already holds exactly these bytes nothing is
// written, which spares the temporary file, its flushes and the rename.
bool SaveVectorToFileIfChanged(const std::string& path, const std::vector<uint8_t>& bytes);
uint32_t GetFileSize(const std::string& path);
// The one entry the path names (a regular file, respectively a folder; links are followed).
// '*' and '?' are ordinary characters here, never a search pattern.
bool IsExistFile(const std::string& path);
bool IsExistFolder(const std::string& path);
// Deletes one file. A folder is never deleted; a symbolic link is removed as a link. False when
// there is no such file or it cannot be removed.
bool DeleteFile(const std::string& path);
// Names only, sorted by byte value. Files: regular files not hidden (a name starting with '.');
// folders: hidden ones included. Entries whose host name has no code page 936 spelling are left
// out, since the engine could not open them again.
void GetFileList(const std::string& folder, std::vector<std::string>& out);
void GetFolderList(const std::string& folder, std::vector<std::string>& out);
// Full paths, depth first, each folder before its contents. The file list holds the files of the
// sub-folders first (in that folder order) and the folder's own files last. Neither lists nor
// enters a symbolic link.
void GetFolderListRecursive(const std::string& folder, std::vector<std::string>& out);
void GetFileListRecursive(const std::string& folder, std::vector<std::string>& out);
// A drive ("X:" or "X:\") counts as existing; missing parents are made first.
bool CreateFolderRecursive(const std::string& path);
// Deletes a folder with everything in it. Symbolic links inside are removed as links (what they
// point to is never touched); a path that is itself a link loses only the link. False when anything
// could not be removed (whatever could be is removed).
bool DeleteFolderRecursive(const std::string& path);

}  // namespace filesystem
