// Paths built from the engine's named roots, the position-tracking file, and whole-file reads and
// writes. Engine paths are mapped to host paths only at the moment a file is opened.
#include "foundation/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/common.h"
#include "foundation/strings.h"
#include "platform/atomic_file.h"
#include "platform/host_path.h"
#include "platform/known_folders.h"

namespace filesystem {

namespace {

std::string& BaseFolder() {
  static std::string base;
  return base;
}

// The index of the first byte of the last character, stepping over double-byte characters; -1 for
// an empty text.
int32_t LastCharacterStart(const std::string& text) {
  int32_t last = -1;
  for (size_t i = 0; i < text.size();) {
    last = int32_t(i);
    i += common::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return last;
}

bool EndsWithSeparator(const std::string& text) {
  const int32_t last = LastCharacterStart(text);
  return last >= 0 && size_t(last) == text.size() - 1 && text[size_t(last)] == '\\';
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An engine path of a known folder, or the empty text when the host folder cannot be had or has a
// name the engine's code page cannot spell (the engine could never reopen it).
std::string KnownFolderAsEnginePath(const std::string& host, bool create) {
  if (host.empty()) return {};
  if (create) {
    // Like the "create" flag of the shell call: make the folder chain when it is missing.
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
      pos = host.find('/', pos + 1);
      partial = host.substr(0, pos);
      if (!partial.empty()) mkdir(partial.c_str(), 0700);
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  }
  std::string engine = platform::HostToEnginePath(host);
  if (platform::EngineToHostPath(engine) != host) return {};
  return engine;
}

ssize_t PreadFully(int fd, void* buffer, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? ssize_t(done) : -1;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

}  // namespace

void SetBaseFolderPath(const std::string& path) {
  BaseFolder() = path;
}
const std::string& GetBaseFolderPath() {
  return BaseFolder();
}

// ---------------------------------------------------------------------------------------------
// CFilePath

void CFilePath::SetBaseFolder() {
  path_ = GetBaseFolderPath();
  Normalize();
}

void CFilePath::SetModulePath() {
  path_ = platform::HostToEnginePath(platform::ExecutablePath());
  Normalize();
}

void CFilePath::SetMyDocumentsFolder() {
  path_ = KnownFolderAsEnginePath(platform::DocumentsFolder(), true);
  if (path_.empty()) path_ = GetBaseFolderPath();
  Normalize();
}

void CFilePath::SetAppDataFolder() {
  path_ = KnownFolderAsEnginePath(platform::AppDataFolder(), true);
  if (path_.empty()) path_ = GetBaseFolderPath();
  Normalize();
}

void CFilePath::SetDebugDataFirstFolder() {
  SetBaseFolder();
  AddSeparator();
  path_ += "DebugData";
  AddSeparator();
  path_ += "01_First";
}

void CFilePath::SetDebugDataLastFolder() {
  SetBaseFolder();
  AddSeparator();
  path_ += "DebugData";
  AddSeparator();
  path_ += "02_Last";
}

int32_t CFilePath::FindLastSeparator() const {
  int32_t found = -1;
  for (size_t i = 0; i < path_.size();) {
    const unsigned char c = static_cast<unsigned char>(path_[i]);
    if (common::IsLeadByte(c)) {
      i += 2;
      continue;
    }
    if (c == '\\') found = int32_t(i);
    ++i;
  }
  return found;
}

std::string CFilePath::GetFolderPart() const {
  const int32_t sep = FindLastSeparator();
  return sep < 0 ? std::string() : path_.substr(0, size_t(sep));
}

std::string CFilePath::GetNamePart() const {
  const int32_t sep = FindLastSeparator();
  return sep < 0 ? path_ : path_.substr(size_t(sep) + 1);
}

void CFilePath::AddSeparator() {
  if (path_.empty() || EndsWithSeparator(path_)) return;
  path_ += '\\';
}

void CFilePath::Normalize() {
  const bool drive_root =
      path_.size() == 3 && IsAsciiLetter(path_[0]) && path_[1] == ':' && path_[2] == '\\';
  if (drive_root || !EndsWithSeparator(path_)) return;
  path_.pop_back();
}

// ---------------------------------------------------------------------------------------------
// CFile

CFile::CFile() = default;

CFile::~CFile() {
  Close();
}

bool CFile::Create(const std::string& path) {
  if (!Close()) return false;
  const std::string host = platform::ResolveHostPath(path);
  if (host.empty()) return false;
  auto created = std::make_unique<platform::AtomicFile>();
  if (!created->Open(host)) return false;
  created_ = std::move(created);
  position_ = 0;
  size_ = 0xFFFFFFFFu;
  return true;
}

bool CFile::Open(const std::string& path) {
  if (!Close()) return false;
  const std::string host = platform::ResolveHostPath(path);
  if (host.empty()) return false;
  // O_NONBLOCK keeps a FIFO from stalling the open; such an entry is refused below anyway.
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Only regular files; one whose size does not fit the 32-bit size is refused rather than read
  // with a size that lies.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > 0xFFFFFFFFull) {
    close(fd);
    return false;
  }
  fd_ = fd;
  position_ = 0;
  size_ = uint32_t(st.st_size);
  return true;
}

bool CFile::Close() {
  if (created_ != nullptr) {
    const bool ok = created_->Commit();
    created_.reset();
    return ok;
  }
  if (fd_ < 0) return true;
  // The descriptor is gone after close() even when it reports an error, so it is never kept.
  const int result = close(fd_);
  fd_ = -1;
  return result == 0;
}

bool CFile::Read(void* buffer, uint32_t n) {
  if (fd_ < 0) return false;
  if (uint64_t(position_) + n > size_) return false;
  if (n == 0) return true;
  if (PreadFully(fd_, buffer, n, off_t(position_)) != ssize_t(n)) return false;
  position_ += n;
  return true;
}

bool CFile::ReadUInt(uint32_t& out) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Reads byte by byte in effect: the position advances over every byte that could be read, and a
// failure leaves `out` unchanged. The bytes are fetched in blocks only to save system calls.
bool CFile::ReadString(std::string& out) {
  if (fd_ < 0) return false;
  std::string text;
  char block[256];
  for (;;) {
    const uint32_t want = std::min<uint32_t>(sizeof block, size_ - position_);
    if (want == 0) return false;
    const ssize_t got = PreadFully(fd_, block, want, off_t(position_));
    if (got <= 0) return false;
    const void* nul = std::memchr(block, 0, size_t(got));
    if (nul != nullptr) {
      const size_t len = size_t(static_cast<const char*>(nul) - block);
      text.append(block, len);
      position_ += uint32_t(len + 1);
      out.swap(text);
      return true;
    }
    text.append(block, size_t(got));
    position_ += uint32_t(got);
    if (uint32_t(got) < want) return false;
  }
}

bool CFile::ReadFixedString(std::string& out, int32_t n) {
  if (n <= 0) {
    out.clear();
    return true;
  }
  if (fd_ < 0) return false;
  const uint32_t want = std::min<uint32_t>(uint32_t(n), size_ - position_);
  std::string bytes(want, '\0');
  ssize_t got = want == 0 ? 0 : PreadFully(fd_, bytes.data(), want, off_t(position_));
  if (got < 0) got = 0;
  position_ += uint32_t(got);
  if (uint32_t(got) < uint32_t(n)) return false;
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  out.swap(bytes);
  return true;
}

bool CFile::Write(const void* buffer, uint32_t n) {
  if (created_ == nullptr) return false;
  if (uint64_t(position_) + n > 0xFFFFFFFFull) return false;
  if (n == 0) return true;
  if (!created_->WriteAt(position_, buffer, n)) return false;
  position_ += n;
  return true;
}

bool CFile::WriteUInt(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
  return Write(b, 4);
}

bool CFile::WriteString(const std::string& text, bool terminate) {
  // c_str() carries the NUL that a terminated text needs.
  return Write(text.c_str(), uint32_t(text.size() + (terminate ? 1 : 0)));
}

bool CFile::Seek(uint32_t pos) {
  if (fd_ < 0 || pos >= size_) return false;
  position_ = pos;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Whole files

bool LoadFile(const std::string& path, std::vector<uint8_t>& out) {
  CFile file;
  if (!file.Open(path)) return false;
  out.resize(file.GetSize());
  if (!out.empty() && !file.Read(out.data(), uint32_t(out.size()))) return false;
  return file.Close();
}

IMemory* LoadFileToMemory(const std::string& path) {
  CFile file;
  if (!file.Open(path)) return nullptr;
  IMemory* memory = new common::CIMemory();
  const uint32_t size = file.GetSize();
  bool ok = true;
  if (size > 0) {
    ok = size <= uint32_t(INT32_MAX) && memory->Alloc(int32_t(size)) &&
         file.Read(memory->GetData(), size);
  }
  if (!file.Close()) ok = false;
  if (!ok) {
    memory->Release();
    return nullptr;
  }
  return memory;
}

bool SaveFile(const std::string& path, const void* data, int32_t size) {
  if (size > 0 && data == nullptr) return false;
  const std::string host = platform::ResolveHostPath(path);
  if (host.empty() || host.back() == '/') return false;
  return platform::WriteFileAtomically(host, data, size > 0 ? size_t(size) : 0);
}

bool SaveVectorToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_t(INT32_MAX)) return false;
  return SaveFile(path, bytes.data(), int32_t(bytes.size()));
}

namespace {

// The file at `path` holds exactly `bytes` (false when it cannot be read).
bool FileHolds(const std::string& path, const std::vector<uint8_t>& bytes) {
  CFile file;
  if (!file.Open(path) || file.GetSize() != bytes.size()) return false;
  std::vector<uint8_t> held(bytes.size());
  const bool read = held.empty() || file.Read(held.data(), uint32_t(held.size()));
  return file.Close() && read && held == bytes;
}

}  // namespace

bool SaveVectorToFileIfChanged(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FileHolds(path, bytes)) return true;
  return SaveVectorToFile(path, bytes);
}

uint32_t GetFileSize(const std::string& path) {
  CFile file;
  if (!file.Open(path)) return 0;
  return file.GetSize();
}

}  // namespace filesystem
