// The engine's binary encoding of primitive values, for the files and snapshots it writes and
// reads for itself. CFileImageMaker appends values to a byte vector; CFileImageAnalyser reads them
// back from a byte range the caller owns. Neither adds a header, magic, length or checksum: each
// file writes its own magic and version and reads its fields back in the same order.
//
// Encoding (little-endian, no alignment or padding):
//   u8             1 byte
//   bool           1 byte, written 1 or 0; read as true only when the byte is exactly 1
//   u16            2 bytes, low byte first
//   i32, u32       4 bytes, two's complement, low byte first
//   float          the 4 bytes of the IEEE single's bit pattern, low byte first
//   fixed string   n bytes without terminator; read as the bytes up to the first NUL among the n
//   string         the text's bytes and one NUL
//   raw bytes      n bytes as they are
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileimage {

// Reads values from a byte range that the caller keeps alive while reading. A read that would pass
// the end returns false and leaves the cursor and its output unchanged (ReadString documents its
// one exception).
class CFileImageAnalyser {
 public:
  CFileImageAnalyser(const void* data, size_t size)
      : cursor_(static_cast<const uint8_t*>(data)), end_(cursor_ + size) {}
  explicit CFileImageAnalyser(const std::vector<uint8_t>& bytes)
      : CFileImageAnalyser(bytes.data(), bytes.size()) {}
  virtual ~CFileImageAnalyser() = default;

  bool Skip(uint32_t n) {
    // Compared against what is left, so a huge n cannot form a pointer past the end.
    if (!Has(n)) return false;
    cursor_ += n;
    return true;
  }
  // The fixed-size reads are inline: records are read a field at a time, often hundreds of
  // thousands of fields per load.
  bool ReadU8(uint8_t& out) {
    if (!Has(1)) return false;
    out = *cursor_++;
    return true;
  }
  bool ReadBool(bool& out) {
    if (!Has(1)) return false;
    out = *cursor_++ == 1;
    return true;
  }
  bool ReadU16(uint16_t& out);
  bool ReadInt(int32_t& out) {
    if (!Has(4)) return false;
    out = int32_t(TakeU32());
    return true;
  }
  bool ReadUInt(uint32_t& out) {
    if (!Has(4)) return false;
    out = TakeU32();
    return true;
  }
  bool ReadFloat(float& out) {
    if (!Has(4)) return false;
    out = std::bit_cast<float>(TakeU32());
    return true;
  }
  // Consumes exactly n bytes; the text is the bytes up to the first NUL among them.
  bool ReadFixedString(std::string& out, uint32_t n);
  // The text up to the next NUL; the cursor ends after the NUL. Without a NUL before the end it
  // returns false with the cursor left at the end (the output stays unchanged). Most texts of a
  // record are empty: those take one byte inline.
  bool ReadString(std::string& out) {
    if (cursor_ != end_ && *cursor_ == 0) {
      out.clear();
      ++cursor_;
      return true;
    }
    return ReadTextToNul(out);
  }
  // Copies n bytes to `destination` (which may be null only when n is 0).
  bool ReadBytes(void* destination, uint32_t n);

  const uint8_t* GetPosition() const { return cursor_; }
  size_t GetRemaining() const { return size_t(end_ - cursor_); }
  bool IsEnd() const { return cursor_ == end_; }

 private:
  bool Has(size_t n) const { return n <= GetRemaining(); }
  bool ReadTextToNul(std::string& out);
  uint32_t TakeU32() {
    const uint32_t value = uint32_t(cursor_[0]) | (uint32_t(cursor_[1]) << 8) |
                           (uint32_t(cursor_[2]) << 16) | (uint32_t(cursor_[3]) << 24);
    cursor_ += 4;
    return value;
  }

  const uint8_t* cursor_;
  const uint8_t* end_;
};

// Appends values to an owned byte vector; no write can fail (memory exhaustion aside).
class CFileImageMaker {
 public:
  // A maker starts on the buffer the last one on its thread left behind (emptied), and leaves
  // its own for the next: records are written again and again at about the same size, and
  // growing a fresh buffer to that size each time cost as much as writing the record.
  CFileImageMaker();
  CFileImageMaker(const CFileImageMaker&) = default;
  CFileImageMaker& operator=(const CFileImageMaker&) = default;
  virtual ~CFileImageMaker();

  void WriteBool(bool value);
  void WriteInt(int32_t value);
  void WriteUInt(uint32_t value);
  void WriteFloat(float value);
  // The text's bytes without a terminator (magics and chunk tags).
  void WriteFixedString(const std::string& text);
  // The text up to its first NUL, then one NUL, so that ReadString gives the same text back.
  void WriteString(const std::string& text);
  // Nothing when `data` is null or n is 0 or below.
  void WriteBytes(const void* data, int32_t n);

  const uint8_t* GetData() const { return bytes_.data(); }
  size_t GetSize() const { return bytes_.size(); }
  const std::vector<uint8_t>& GetBytes() const { return bytes_; }

 private:
  // Room for n more bytes at the end; the caller writes them all.
  uint8_t* Extend(size_t n) {
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    return bytes_.data() + at;
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace fileimage
