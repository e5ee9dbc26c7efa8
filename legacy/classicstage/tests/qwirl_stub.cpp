// The test-only Qwirl shared object (build/bin/Qwirl.so): "CreateInterface" gives a new archive
// for its ID. Open reads the whole file (at most 64 MiB) and checks that its table and entries lie
// inside it; an archive that fails to open gives no entries.
#include "legacy/classicstage/tests/qwirl_stub.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "components/common/component_id.h"
#include "legacy/classicstage/qwirl_interfaces.h"

namespace {

using namespace classicstage;
using qwirlstub::StubState;

// One state for the whole shared object, written by every archive and entry. Nothing here resets
// it, so log and count run on until a test clears them.
StubState g_state;

constexpr uint64_t kFileLimit = uint64_t(64) << 20;

// Needs four bytes from at onwards; Load checks the sizes before it calls this. Each byte is
// widened first, so the shift by 24 stays unsigned.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// Holds its own copy of the bytes, so it outlives the archive it came from. It starts with one
// reference, the caller's, counted in live as well.
class Entry final : public IQwirlEntry {
 public:
  Entry(int32_t number, std::vector<uint8_t> bytes) : number_(number), bytes_(std::move(bytes)) {
    ++g_state.live;
  }
  int32_t AddRef() override {
    ++g_state.live;
    return ++count_;
  }
  int32_t Release() override {
    g_state.log.push_back("release entry " + std::to_string(number_));
    --g_state.live;
    // Kept in a local because count_ is gone once the object deletes itself.
    const int32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  void Placeholder2() override {}
  void Placeholder3() override {}
  void Placeholder4() override {}
  int32_t GetByteCount() override { return int32_t(bytes_.size()); }
  const void* GetBytes() override { return bytes_.data(); }

 private:
  // Private, so that Release is the only way to end an entry.
  ~Entry() = default;
  int32_t number_;
  std::vector<uint8_t> bytes_;
  int32_t count_ = 1;
};

class Archive final : public IQwirlArchive {
 public:
  Archive() { ++g_state.live; }
  int32_t AddRef() override {
    ++g_state.live;
    return ++count_;
  }
  int32_t Release() override {
    g_state.log.push_back("release archive");
    --g_state.live;
    const int32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  bool Open(const char* fileName) override {
    const std::string name = fileName != nullptr ? fileName : "";
    const bool ok = Load(name);
    g_state.log.push_back("open " + name + (ok ? " ok" : " failed"));
    return ok;
  }
  IQwirlEntry* GetEntry(int32_t number) override {
    g_state.log.push_back("entry " + std::to_string(number));
    const auto it = entries_.find(number);
    if (it == entries_.end()) return nullptr;
    return new Entry(number, it->second);
  }

 private:
  ~Archive() = default;

  bool Load(const std::string& name) {
    // Cleared before anything can fail, so a failed Open also drops the entries of an earlier one.
    entries_.clear();
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, which the first test catches before the cast to unsigned. Eight
    // bytes are the least that hold the mark and the count.
    if (size < 8 || uint64_t(size) > kFileLimit) return false;
    in.seekg(0);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (std::memcmp(file.data(), "QWRL", 4) != 0) return false;
    const uint64_t count = Read32(file, 4);
    // In 64 bits the product cannot wrap, even for the largest 32-bit count.
    if (8 + count * 8 > file.size()) return false;
    // The bytes start right behind the table: with two entries, at 8 + 2 * 8 = 24.
    uint64_t at = 8 + count * 8;
    // Filled apart and moved over only at the end, so an archive that breaks off halfway leaves no
    // entries.
    std::map<int32_t, std::vector<uint8_t>> entries;
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t number = int32_t(Read32(file, size_t(8 + i * 8)));
      const uint64_t bytes = Read32(file, size_t(12 + i * 8));
      if (at + bytes > file.size()) return false;
      // A number that occurs twice keeps the bytes of its last entry.
      entries[number].assign(file.begin() + std::ptrdiff_t(at),
                             file.begin() + std::ptrdiff_t(at + bytes));
      at += bytes;
    }
    entries_ = std::move(entries);
    return true;
  }

  std::map<int32_t, std::vector<uint8_t>> entries_;
  int32_t count_ = 1;
};

}  // namespace

// The caller owns the one reference the new archive starts with. Another ID, or null, gives null
// and is not logged.
extern "C" __attribute__((visibility("default"))) void* CreateInterface(
    const componentcommon::ComponentId* id) {
  if (id == nullptr || !componentcommon::SameId(*id, kQwirlId)) return nullptr;
  g_state.log.push_back("create");
  return static_cast<IQwirlArchive*>(new Archive());
}

extern "C" __attribute__((visibility("default"))) StubState* QwirlStubState() {
  return &g_state;
}
