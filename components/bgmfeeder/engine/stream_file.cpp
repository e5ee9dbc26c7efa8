/*
 * Serves a region of a file in pieces of any size out of a large buffer. OpenRegion checks the
 * region against the file's size, and SeekRegion sets the file position and fills the buffer.
 * ReadBytes then copies from the buffer, calling Fill whenever it runs dry, until Fill finds no
 * data left. Fill reads through CFile::Read, where one lock makes all streams take turns. That
 * lock covers a single read and not the buffer's indices, so the caller must keep calls on one
 * object apart.
 */
#include "components/bgmfeeder/engine/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace bgmfeeder {

namespace {
// Every file read of every stream takes turns.
std::mutex& FileReadLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

CFile::~CFile() {
  Close();
}

bool CFile::Open(const std::string& name) {
  Close();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > std::numeric_limits<int32_t>::max()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = int32_t(st.st_size);
  position_ = 0;
  return true;
}

void CFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  position_ = 0;
}

bool CFile::Seek(int32_t offset) {
  if (!IsOpen() || offset < 0) return false;
  position_ = offset;
  return true;
}

bool CFile::Read(void* buffer, int32_t count) {
  std::lock_guard<std::mutex> lock(FileReadLock());
  // Seek accepts offsets past the end, so the range is checked here, in 64 bits because position
  // plus count can exceed 32.
  if (!IsOpen() || count < 0 || int64_t(size_) < int64_t(position_) + count) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // pread may deliver fewer bytes than asked, hence the loop; 0 before `count` is reached means
    // the file has shrunk since Open, and the position then stays where it was.
    const ssize_t n = ::pread(fd_, out + done, size_t(count - done), off_t(position_) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += int32_t(n);
  }
  position_ += count;
  return true;
}

bool CStreamFile::OpenRegion(const std::string& name, int32_t regionOffset, int32_t regionLength,
                             int32_t bufferSize) {
  CloseRegion();
  if (bufferSize <= 0 || regionOffset < 0 || regionLength < 0 || !Open(name)) return false;
  if (regionLength == 0) regionLength = GetSize();
  // The region must lie inside the file: nothing past its end is ever asked for.
  if (int64_t(regionOffset) + regionLength > GetSize()) {
    Close();
    return false;
  }
  bufferSize_ = bufferSize;
  buffer_.assign(size_t(bufferSize), 0);
  regionOffset_ = regionOffset;
  regionLength_ = regionLength;
  endOverride_ = 0;
  return SeekRegion(0);
}

void CStreamFile::CloseRegion() {
  Close();
  buffer_.clear();
  bufferSize_ = filled_ = readIndex_ = 0;
  regionOffset_ = regionLength_ = endOverride_ = totalRead_ = 0;
}

bool CStreamFile::Fill() {
  readIndex_ = 0;
  filled_ = 0;
  const int64_t end = int64_t(regionOffset_) + (endOverride_ != 0 ? endOverride_ : regionLength_);
  const int64_t left = end - GetPosition();
  if (left <= 0 || totalRead_ >= regionLength_) return false;
  // The last chunk is cut to what is left: with a buffer of 1000 and a region of 1200 the fills
  // are 1000 and 200.
  const int32_t n = int32_t(std::min<int64_t>(bufferSize_, left));
  if (!Read(buffer_.data(), n)) return false;
  filled_ = n;
  totalRead_ += n;
  return true;
}

bool CStreamFile::SeekRegion(int32_t offset) {
  if (!IsOpen() || offset < 0 || int64_t(regionOffset_) + offset > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  Seek(regionOffset_ + offset);
  // Counted from the region's start, so a seek sets it to the offset and not to 0.
  totalRead_ = offset;
  // At the end of the data the buffer stays empty; the next read reports it.
  Fill();
  return true;
}

bool CStreamFile::ReadBytes(uint8_t* out, int32_t count, int32_t* copied) {
  int32_t done = 0;
  while (done < count) {
    if (readIndex_ >= filled_ && !Fill()) {
      if (copied != nullptr) *copied = done;
      return false;
    }
    const int32_t n = std::min(count - done, filled_ - readIndex_);
    std::memcpy(out + done, buffer_.data() + readIndex_, size_t(n));
    readIndex_ += n;
    done += n;
  }
  if (copied != nullptr) *copied = done;
  return true;
}

}  // namespace bgmfeeder
