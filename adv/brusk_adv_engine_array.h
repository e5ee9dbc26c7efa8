// The two ends of the BruskADVEngine images in script int arrays: a bounded reader over an
// array's elements and the writer that re-allocates an array and fills it. Both go element by
// element through the array's own interface and take bytes in little-endian order explicitly,
// so nothing depends on how the host lays out memory, and no count read from an image is ever
// trusted beyond the elements that are really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IVMArray;

namespace brusk {

// The VM reports a one-dimensional array in two ways: by its element type with rank 1 once it
// has elements, or by rank -1 before it has any (with its own array type code, or, in this VM,
// with the element type as well). False for a null array.
bool IsOneDimensional(IVMArray* array, int32_t element_type, int32_t array_type);
// A one-dimensional int array: the only kind an image is read from or written into.
bool IsIntList(IVMArray* array);

// Reads an int array from element 0 on, either as 32-bit ints or as the bytes of its elements
// (element i holds bytes 4i to 4i+3, lowest first). Every read checks the end first; a failed
// read changes no position and leaves the reader failed.
class CArrayImageReader {
 public:
  // A null array reads as an empty one.
  explicit CArrayImageReader(IVMArray* array);

  // Elements (or bytes) not read yet.
  size_t RemainingInts() const { return failed_ ? 0 : count_ - intPos_; }
  size_t RemainingBytes() const { return failed_ ? 0 : size_t(count_) * 4 - bytePos_; }
  bool Failed() const { return failed_; }

  // Int reads (the scene-history form).
  bool ReadInt(int32_t& value);
  // Text ints up to and including the first 0; the text is their low bytes up to the first zero
  // byte. Fails when no 0 comes before the end.
  bool ReadTextInts(std::string& text);

  // Byte reads (the message-log form).
  bool ReadByte(uint8_t& value);
  bool ReadInt32LE(int32_t& value);
  // Bytes up to a NUL, which is consumed; fails when no NUL comes before the end.
  bool ReadCString(std::string& text);

 private:
  bool Element(size_t index, uint32_t& word);
  bool Fail() {
    failed_ = true;
    return false;
  }

  IVMArray* array_;
  size_t count_;
  size_t intPos_ = 0;
  size_t bytePos_ = 0;
  bool failed_ = false;
  // The element the byte reads are in, fetched once for its four bytes.
  size_t cachedIndex_ = SIZE_MAX;
  uint32_t cachedWord_ = 0;
};

// An image under construction, as bytes (the log) or as ints (the history).
class CByteImage {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void I32(int32_t v);
  // The text's bytes and a NUL.
  void CString(const std::string& text);
  // Zero bytes up to a multiple of 4.
  void Pad();
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Re-allocates `array` as a one-dimensional int array of bytes.size() / 4 elements and stores
// the bytes, four to an element, lowest first (bytes.size() is a multiple of 4). False when the
// array is missing, refuses the size or an element; an array of another type or rank is refused
// before anything is written.
bool WriteBytesToArray(IVMArray* array, const std::vector<uint8_t>& bytes);
// The same with one element per int.
bool WriteIntsToArray(IVMArray* array, const std::vector<int32_t>& ints);

}  // namespace brusk
