// The bounded reader and the writer of the BruskADVEngine int-array images.
#include "adv/brusk_adv_engine_array.h"

#include <limits>

#include "vm/script_types.h"
#include "vm/vm_interfaces.h"

namespace brusk {

// An array of higher rank is refused even when its element type matches. The array's own type code
// counts only together with rank -1.
bool IsOneDimensional(IVMArray* array, int32_t element_type, int32_t array_type) {
  if (array == nullptr) return false;
  const int32_t type = array->GetElementType();
  const int32_t rank = array->GetRank();
  if (type == element_type && rank == 1) return true;
  return rank == -1 && (type == array_type || type == element_type);
}

bool IsIntList(IVMArray* array) {
  return IsOneDimensional(array, brelvm::kTypeInt, brelvm::kTypeArrayInt);
}

// The element count is taken once, here. The reader keeps the plain pointer, so the array has to
// outlive it and must not be re-allocated while it is being read.
CArrayImageReader::CArrayImageReader(IVMArray* array)
    : array_(array), count_(array != nullptr ? array->GetNumof() : 0) {}

bool CArrayImageReader::Element(size_t index, uint32_t& word) {
  // The second test keeps the cast to the array's 32-bit index from overflowing.
  if (index >= count_ || index > size_t(std::numeric_limits<int32_t>::max())) return false;
  const int32_t* element = array_->GetIntPtr(int32_t(index));
  if (element == nullptr) return false;
  word = uint32_t(*element);
  return true;
}

bool CArrayImageReader::ReadInt(int32_t& value) {
  uint32_t word = 0;
  if (failed_ || !Element(intPos_, word)) return Fail();
  ++intPos_;
  value = int32_t(word);
  return true;
}

// The ints 0x41, 0x100, 0x42, 0 give "A": 0x100 has a zero low byte and ends the text, 0x42 is
// read but dropped, and the int 0 ends the loop. `text` changes only on success.
bool CArrayImageReader::ReadTextInts(std::string& text) {
  std::string bytes;
  bool ended = false;  // a zero low byte ends the text; the ints run on to the int 0
  for (;;) {
    int32_t value = 0;
    if (!ReadInt(value)) return false;
    if (value == 0) break;
    const char byte = char(uint8_t(uint32_t(value)));
    if (byte == 0) ended = true;
    if (!ended) bytes.push_back(byte);
  }
  text = std::move(bytes);
  return true;
}

bool CArrayImageReader::ReadByte(uint8_t& value) {
  if (failed_) return false;
  const size_t index = bytePos_ / 4;
  // The index starts at SIZE_MAX, which no real element has, so the first read always fetches.
  // Byte 6 lies in element 1 and is shifted down by 16 bits.
  if (index != cachedIndex_) {
    uint32_t word = 0;
    if (!Element(index, word)) return Fail();
    cachedIndex_ = index;
    cachedWord_ = word;
  }
  value = uint8_t(cachedWord_ >> (8 * (bytePos_ % 4)));
  ++bytePos_;
  return true;
}

bool CArrayImageReader::ReadInt32LE(int32_t& value) {
  // Checked up front, so a number cut off by the end consumes none of its bytes. A reader that has
  // already failed reports 0 bytes left and stops here too.
  if (RemainingBytes() < 4) return Fail();
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t byte = 0;
    if (!ReadByte(byte)) return false;
    word |= uint32_t(byte) << (8 * i);
  }
  value = int32_t(word);
  return true;
}

bool CArrayImageReader::ReadCString(std::string& text) {
  std::string bytes;
  for (;;) {
    uint8_t byte = 0;
    if (!ReadByte(byte)) return false;
    if (byte == 0) break;
    bytes.push_back(char(byte));
  }
  text = std::move(bytes);
  return true;
}

void CByteImage::I32(int32_t v) {
  // Unsigned shifts make negative values well defined: -2 becomes FE FF FF FF.
  const uint32_t word = uint32_t(v);
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(word >> (8 * i)));
}

void CByteImage::CString(const std::string& text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
}

// Five bytes get three zeros, eight get none. WriteBytesToArray refuses an image whose size is not
// a multiple of 4.
void CByteImage::Pad() {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
}

namespace {

// Frees the elements and allocates `count` new ones, one dimension.
bool Reallocate(IVMArray* array, size_t count) {
  if (!IsIntList(array) || count > size_t(std::numeric_limits<int32_t>::max())) return false;
  const int32_t sizes[1] = {int32_t(count)};
  // The count is compared as well, so an Alloc that reports success with another size still fails.
  return array->Alloc(sizes, 1) && array->GetNumof() == count;
}

bool Store(IVMArray* array, size_t index, uint32_t word) {
  int32_t* element = array->GetIntPtr(int32_t(index));
  if (element == nullptr) return false;
  *element = int32_t(word);
  return true;
}

}  // namespace

bool WriteBytesToArray(IVMArray* array, const std::vector<uint8_t>& bytes) {
  // The size is tested before the re-allocation, so an image of uneven length leaves the script's
  // array as it was.
  if (bytes.size() % 4 != 0 || !Reallocate(array, bytes.size() / 4)) return false;
  for (size_t i = 0; i < bytes.size() / 4; ++i) {
    const uint32_t word = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                          uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    // By now the old elements are gone: a failure here leaves the array at its new size and only
    // partly filled.
    if (!Store(array, i, word)) return false;
  }
  return true;
}

bool WriteIntsToArray(IVMArray* array, const std::vector<int32_t>& ints) {
  if (!Reallocate(array, ints.size())) return false;
  for (size_t i = 0; i < ints.size(); ++i) {
    if (!Store(array, i, uint32_t(ints[i]))) return false;
  }
  return true;
}

}  // namespace brusk
