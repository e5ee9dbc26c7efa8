// The interfaces of DiskAccess as its users call them: a reader that holds a whole file in memory
// and hands out bytes, values and texts, and a writer that collects bytes in a growing block and
// stores them in one write. The slot order of each class is the contract; no class has a
// destructor slot. Values are raw little-endian bytes; texts are zero-terminated.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

namespace diskaccessdll {

// The caller's text holder, the only outside interface the reader calls (its second slot).
class IString {
 public:
  virtual const char* GetText() = 0;
  virtual void Set(const char* text) = 0;

 protected:
  ~IString() = default;
};

// A memory block: the operations of the block each file object keeps its bytes in.
class IMemory {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool Alloc(int32_t size) = 0;
  virtual bool Resize(int32_t size) = 0;
  virtual void Clear() = 0;
  virtual int32_t GetSize() = 0;
  virtual uint8_t* GetData() = 0;

 protected:
  ~IMemory() = default;
};

class IReadFile {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;  // destroys the object
  virtual bool Load(const char* fileName) = 0;
  virtual bool Read(void* destination, int32_t length) = 0;
  virtual bool ReadInt32(void* destination) = 0;
  virtual bool ReadInt8(void* destination) = 0;
  virtual bool ReadInt16(void* destination) = 0;
  virtual bool ReadValue32(void* destination) = 0;
  virtual bool ReadString(IString* text) = 0;
  virtual bool ReadAt(int32_t offset, void* destination, int32_t length) = 0;
  virtual bool ReadInt32At(int32_t offset, void* destination) = 0;
  virtual bool ReadInt8At(int32_t offset, void* destination) = 0;
  virtual bool ReadInt16At(int32_t offset, void* destination) = 0;
  virtual bool ReadValue32At(int32_t offset, void* destination) = 0;
  virtual bool ReadStringAt(int32_t offset, IString* text) = 0;
  virtual int32_t GetSize() = 0;
  virtual int32_t GetPosition() = 0;
  virtual bool Seek(int32_t offset) = 0;
  virtual bool Skip(int32_t count) = 0;

 protected:
  ~IReadFile() = default;
};

class IWriteFile {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;  // destroys the object
  virtual bool Write(const void* source, int32_t length) = 0;
  virtual bool WriteInt32(int32_t value) = 0;
  virtual bool WriteInt8(int32_t value) = 0;
  virtual bool WriteInt16(int32_t value) = 0;
  virtual bool WriteValue32(int32_t value) = 0;
  virtual bool WriteString(const char* text) = 0;
  virtual bool WriteAt(int32_t offset, const void* source, int32_t length) = 0;
  virtual bool WriteInt32At(int32_t offset, int32_t value) = 0;
  virtual bool WriteInt8At(int32_t offset, int32_t value) = 0;
  virtual bool WriteInt16At(int32_t offset, int32_t value) = 0;
  virtual bool WriteValue32At(int32_t offset, int32_t value) = 0;
  virtual bool WriteStringAt(int32_t offset, const char* text) = 0;
  virtual int32_t GetPosition() = 0;
  virtual bool Seek(int32_t offset) = 0;
  virtual bool Skip(int32_t count) = 0;
  virtual bool Save(const char* fileName) = 0;

 protected:
  ~IWriteFile() = default;
};

inline constexpr componentcommon::ComponentId kReadFileId =
    componentcommon::MakeId("2E45D500-C5E8-11D4-ACBF-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kWriteFileId =
    componentcommon::MakeId("16BCB8C0-C5E0-11D4-ACBF-00C0F6B0E9BE");

}  // namespace diskaccessdll
