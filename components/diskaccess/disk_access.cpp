// DiskAccess: a file reader and a file writer over a whole file held in memory, and the
// CreateInterface that makes a new one of either per call.
//
// Positions and lengths are 32-bit as the callers pass them; every bound is checked in 64 bits,
// so no sum wraps. A negative length copies nothing and fails. The writer grows to the larger of
// the write's end and its size + length + 2048, so a write after a seek past the end still lies
// inside the block. Saving replaces the file whole or leaves it as it was.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "components/common/component_frame.h"
#include "components/diskaccess/diskaccess_interfaces.h"
#include "components/diskaccess/memory_file.h"
#include "platform/atomic_file.h"
#include "platform/host_path.h"

namespace diskaccessdll {
namespace {

constexpr int64_t kGrowthStep = 2048;

// File names come in the components' code page, in the Windows form.
std::string HostPath(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return {};
  return platform::ResolveHostPath(fileName, platform::CodePage::ShiftJis);
}

class CReadFile final : public IReadFile {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    memory_.Clear();
    position_ = 0;
    delete this;
    return 0;
  }

  bool Load(const char* fileName) override {
    const std::string path = HostPath(fileName);
    if (path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool loaded = LoadFrom(file);
    std::fclose(file);
    if (loaded) position_ = 0;
    return loaded;
  }

  bool Read(void* destination, int32_t length) override {
    if (!ReadAt(position_, destination, length)) return false;
    position_ += length;
    return true;
  }
  bool ReadInt32(void* destination) override { return Read(destination, 4); }
  bool ReadInt8(void* destination) override { return Read(destination, 1); }
  bool ReadInt16(void* destination) override { return Read(destination, 2); }
  bool ReadValue32(void* destination) override { return Read(destination, 4); }

  bool ReadString(IString* text) override {
    int32_t length = 0;
    if (!TextAt(position_, text, &length)) return false;
    position_ += length + 1;
    return true;
  }

  bool ReadAt(int32_t offset, void* destination, int32_t length) override {
    if (offset < 0 || length < 0) return false;
    if (int64_t(memory_.GetSize()) < int64_t(offset) + length) return false;
    if (length > 0) std::memcpy(destination, memory_.GetData() + offset, size_t(length));
    return true;
  }
  bool ReadInt32At(int32_t offset, void* destination) override {
    return ReadAt(offset, destination, 4);
  }
  bool ReadInt8At(int32_t offset, void* destination) override {
    return ReadAt(offset, destination, 1);
  }
  bool ReadInt16At(int32_t offset, void* destination) override {
    return ReadAt(offset, destination, 2);
  }
  bool ReadValue32At(int32_t offset, void* destination) override {
    return ReadAt(offset, destination, 4);
  }
  bool ReadStringAt(int32_t offset, IString* text) override {
    int32_t length = 0;
    return TextAt(offset, text, &length);
  }

  int32_t GetSize() override { return memory_.GetSize(); }
  int32_t GetPosition() override { return position_; }
  bool Seek(int32_t offset) override {
    if (offset < 0 || offset >= memory_.GetSize()) return false;
    position_ = offset;
    return true;
  }
  // The position may go anywhere (reads there fail); it wraps as a 32-bit count does.
  bool Skip(int32_t count) override {
    position_ = int32_t(uint32_t(position_) + uint32_t(count));
    return true;
  }

 private:
  bool LoadFrom(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    memory_.Clear();
    if (size == 0 || size > INT32_MAX) return false;
    if (!memory_.Alloc(int32_t(size))) return false;
    return std::fread(memory_.GetData(), 1, size_t(size), file) == size_t(size);
  }

  // The zero-terminated text at `start`, whose zero byte must lie inside the block.
  bool TextAt(int32_t start, IString* text, int32_t* length) {
    if (text == nullptr || start < 0 || start >= memory_.GetSize()) return false;
    const uint8_t* begin = memory_.GetData() + start;
    const void* zero = std::memchr(begin, 0, size_t(memory_.GetSize() - start));
    if (zero == nullptr) return false;
    *length = int32_t(static_cast<const uint8_t*>(zero) - begin);
    text->Set(reinterpret_cast<const char*>(begin));
    return true;
  }

  CMemoryFile memory_;
  int32_t position_ = 0;
};

class CWriteFile final : public IWriteFile {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    memory_.Clear();
    position_ = 0;
    delete this;
    return 0;
  }

  bool Write(const void* source, int32_t length) override {
    if (!WriteAt(position_, source, length)) return false;
    position_ += length;
    return true;
  }
  bool WriteInt32(int32_t value) override { return Write(&value, 4); }
  bool WriteInt8(int32_t value) override { return Write(&value, 1); }
  bool WriteInt16(int32_t value) override { return Write(&value, 2); }
  bool WriteValue32(int32_t value) override { return Write(&value, 4); }
  bool WriteString(const char* text) override {
    if (text == nullptr) return false;
    return Write(text, int32_t(std::strlen(text) + 1));
  }

  bool WriteAt(int32_t offset, const void* source, int32_t length) override {
    if (offset < 0 || length < 0) return false;
    if (!Fit(int64_t(offset) + length, length)) return false;
    if (length > 0) std::memcpy(memory_.GetData() + offset, source, size_t(length));
    return true;
  }
  bool WriteInt32At(int32_t offset, int32_t value) override { return WriteAt(offset, &value, 4); }
  bool WriteInt8At(int32_t offset, int32_t value) override { return WriteAt(offset, &value, 1); }
  bool WriteInt16At(int32_t offset, int32_t value) override { return WriteAt(offset, &value, 2); }
  bool WriteValue32At(int32_t offset, int32_t value) override {
    return WriteAt(offset, &value, 4);
  }
  bool WriteStringAt(int32_t offset, const char* text) override {
    if (text == nullptr) return false;
    return WriteAt(offset, text, int32_t(std::strlen(text) + 1));
  }

  int32_t GetPosition() override { return position_; }
  bool Seek(int32_t offset) override {
    if (offset < 0) return false;
    position_ = offset;
    return true;
  }
  // Grows as a write of `count` bytes does; a position that would leave 0..INT32_MAX fails.
  bool Skip(int32_t count) override {
    const int64_t end = int64_t(position_) + count;
    if (end < 0 || end > INT32_MAX) return false;
    if (count > 0 && !Fit(end, count)) return false;
    position_ = int32_t(end);
    return true;
  }

  bool Save(const char* fileName) override {
    if (position_ >= 1) {
      if (!memory_.Resize(position_)) return false;
    } else {
      memory_.Clear();
    }
    const std::string path = HostPath(fileName);
    if (path.empty()) return false;
    return platform::WriteFileAtomically(path, memory_.GetData(), size_t(memory_.GetSize()));
  }

 private:
  // Makes the block reach `end` bytes: when it is shorter, grows to the larger of `end` and
  // size + length + 2048. Nothing changes when that fails or passes 32 bits.
  bool Fit(int64_t end, int32_t length) {
    const int64_t size = memory_.GetSize();
    if (end <= size) return true;
    int64_t grown = size + length + kGrowthStep;
    if (grown < end) grown = end;
    if (grown > INT32_MAX) grown = end;
    if (grown > INT32_MAX) return false;
    return memory_.Resize(int32_t(grown));
  }

  CMemoryFile memory_;
  int32_t position_ = 0;
};

void* NewReader() { return static_cast<IReadFile*>(new (std::nothrow) CReadFile); }
void* NewWriter() { return static_cast<IWriteFile*>(new (std::nothrow) CWriteFile); }

const componentcommon::InterfaceRow kInterfaces[] = {
    {kReadFileId, NewReader},
    {kWriteFileId, NewWriter},
};

}  // namespace
}  // namespace diskaccessdll

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, diskaccessdll::kInterfaces);
}
