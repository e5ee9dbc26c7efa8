// libFuzzer target for DiskAccess's reader: the input's head is a list of operations (sequential
// and offset reads of bytes, values and texts, seeks and skips), its tail the file the reader
// loads. Each answer is checked against the file's bytes: a read succeeds exactly when its bytes
// lie inside the file, and then gives those bytes. The component's sources are built in.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/common/component_id.h"
#include "components/diskaccess/diskaccess_interfaces.h"
#include "fuzz/fuzz_support.h"

extern "C" void* CreateInterface(const componentcommon::ComponentId* id) noexcept;

namespace {

class Text final : public diskaccessdll::IString {
 public:
  const char* GetText() override { return text.c_str(); }
  void Set(const char* t) override { text = t != nullptr ? t : ""; }
  std::string text;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whether [offset, offset + length) lies inside a file of `size` bytes.
bool Inside(int64_t offset, int64_t length, int64_t size) {
  return offset >= 0 && length >= 0 && offset + length <= size;
}

// One operation: a code byte and a 32-bit argument (also split into two 16-bit halves).
constexpr size_t kOpSize = 5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  // Two operations (a string read, then an offset read of 2 bytes at 1), then the file "ab\0c".
  seeds.push_back({2, 5, 0, 0, 0, 0, 6, 1, 0, 2, 0, 'a', 'b', 0, 'c'});
  seeds.push_back({3, 0, 9, 0, 0, 0, 2, 4, 0, 0, 0, 1, 0xfe, 0xff, 0xff, 0xff, '0', '1', '2', '3',
                   '4', '5', '6', '7', '8', '9'});
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t ops = data[0] % 32;
  if (size < 1 + ops * kOpSize) return 0;
  const uint8_t* file = data + 1 + ops * kOpSize;
  const size_t fileSize = size - 1 - ops * kOpSize;
  const std::string path = fuzzsupport::ScratchFolder() + "/disk_access.bin";
  if (!fuzzsupport::WriteScratchFile(path, file, fileSize)) std::abort();

  const componentcommon::ComponentId id = diskaccessdll::kReadFileId;
  auto* reader = static_cast<diskaccessdll::IReadFile*>(CreateInterface(&id));
  if (reader == nullptr) return 0;
  const bool loaded = reader->Load(path.c_str());
  Check(loaded == (fileSize > 0));
  const int64_t length = loaded ? int64_t(fileSize) : 0;
  Check(reader->GetSize() == length);
  int64_t position = 0;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < ops; ++i) {
    const uint8_t* op = data + 1 + i * kOpSize;
    int32_t arg;
    std::memcpy(&arg, op + 1, 4);
    const int32_t low = int16_t(uint16_t(arg & 0xFFFF));
    const int32_t high = int16_t(uint16_t(uint32_t(arg) >> 16));
    switch (op[0] % 8) {
      case 0:  // Seek
        Check(reader->Seek(arg) == (arg >= 0 && arg < length));
        if (arg >= 0 && arg < length) position = arg;
        break;
      case 1:  // Skip
        Check(reader->Skip(low));
        position = int32_t(uint32_t(position) + uint32_t(low));
        break;
      case 2:  // Read of `low` bytes at the position
      case 3: {  // ReadAt of `high` bytes at `low`
        const bool sequential = op[0] % 8 == 2;
        const int64_t at = sequential ? position : low;
        const int32_t count = sequential ? low : high;
        out.assign(count > 0 ? size_t(count) : 0, 0);
        const bool ok = sequential ? reader->Read(out.data(), count)
                                   : reader->ReadAt(low, out.data(), count);
        Check(ok == Inside(at, count, length));
        if (ok && count > 0) Check(std::memcmp(out.data(), file + at, size_t(count)) == 0);
        if (ok && sequential) position += count;
        break;
      }
      case 4: {  // the typed reads, 1, 2 or 4 bytes
        uint32_t value = 0;
        const int width = (arg & 3) == 0 ? 1 : (arg & 3) == 1 ? 2 : 4;
        const bool ok = width == 1   ? reader->ReadInt8(&value)
                        : width == 2 ? reader->ReadInt16(&value)
                                     : reader->ReadInt32(&value);
        Check(ok == Inside(position, width, length));
        if (ok) {
          Check(std::memcmp(&value, file + position, size_t(width)) == 0);
          position += width;
        }
        break;
      }
      case 5:  // ReadString
      case 6: {  // ReadStringAt `low`
        const bool sequential = op[0] % 8 == 5;
        const int64_t at = sequential ? position : low;
        Text text;
        const bool ok = sequential ? reader->ReadString(&text) : reader->ReadStringAt(low, &text);
        const bool expected =
            at >= 0 && at < length && std::memchr(file + at, 0, size_t(length - at)) != nullptr;
        Check(ok == expected);
        if (ok) {
          Check(text.text == reinterpret_cast<const char*>(file + at));
          if (sequential) position += int64_t(text.text.size()) + 1;
        }
        break;
      }
      default:
        break;
    }
    Check(reader->GetPosition() == position);
  }
  reader->Release();
  return 0;
}
