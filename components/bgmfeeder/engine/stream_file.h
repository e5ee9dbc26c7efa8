// The files BgmFeeder streams from: a file opened for reading whose every read holds one lock
// shared by all streams, and a region of such a file read through a large memory buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bgmfeeder {

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Fails for a missing file, a folder, or one of 2 GiB or more (sizes are 32-bit).
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Seek(int32_t offset);
  // All `count` bytes or failure (closed, or fewer than `count` left); position += count.
  bool Read(void* buffer, int32_t count);
  int32_t GetSize() const { return size_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetRemaining() const { return IsOpen() ? size_ - position_ : 0; }

 private:
  int fd_ = -1;
  int32_t size_ = 0;
  int32_t position_ = 0;
};

// A region of a file, read in chunks of the buffer's size. Offsets given to Seek and the end
// override are counted from the region's start.
class CStreamFile : public CFile {
 public:
  // Opens `name` and its region; a length of 0 means the whole file. A region that does not lie
  // inside the file, or a buffer size of 0, fails.
  bool OpenRegion(const std::string& name, int32_t regionOffset, int32_t regionLength,
                  int32_t bufferSize);
  void CloseRegion();
  // Moves to `offset` within the region and fills the buffer from there (nothing when the data
  // ends there).
  bool SeekRegion(int32_t offset);
  // Copies `count` bytes, refilling the buffer as it runs dry; at the end of the data it fails
  // with what it did copy in *copied.
  bool ReadBytes(uint8_t* out, int32_t count, int32_t* copied);
  // The data ends at this region offset from now on (0: at the region's end).
  void SetEndOverride(int32_t offset) { endOverride_ = offset; }
  int32_t regionLength() const { return regionLength_; }
  int32_t endOverride() const { return endOverride_; }

 private:
  bool Fill();

  std::vector<uint8_t> buffer_;
  int32_t bufferSize_ = 0;
  int32_t filled_ = 0;  // bytes of the buffer holding data
  int32_t readIndex_ = 0;
  int32_t regionOffset_ = 0;
  int32_t regionLength_ = 0;
  int32_t endOverride_ = 0;
  int32_t totalRead_ = 0;
};

}  // namespace bgmfeeder
