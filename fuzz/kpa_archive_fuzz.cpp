// Feeds arbitrary archives to the KPA reader, then looks up, reads and lists every entry.
//
// The first byte picks the form: even, the rest is the whole file; odd, the rest is a data base,
// an entry count and an unpacked table of contents followed by entry bytes, which are framed in
// a valid header with the table packed, so the table reader sees the input without zlib in the
// way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/kpa_archive.h"
#include "foundation/codec.h"
#include "foundation/filesystem.h"
#include "platform/host_path.h"

namespace {

void PutLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// [data base][count][table length][table][entry bytes] -> a framed archive.
std::string Frame(const uint8_t* data, size_t size) {
  if (size < 12) return std::string(reinterpret_cast<const char*>(data), size);
  const uint32_t dataBase = Le32(data);
  const uint32_t count = Le32(data + 4);
  const size_t tableSize = std::min<size_t>(Le32(data + 8), size - 12);
  sprock::CZlibCompressor compressor(1);
  IMemory* packed = compressor.Compress(data + 12, uint32_t(tableSize));
  if (packed == nullptr) return {};
  std::string out = "12345678VareArch";
  PutLe32(out, 2);
  PutLe32(out, 1);
  // A small data base counts from the end of the table, so entries can reach real bytes.
  PutLe32(out, dataBase < 0x10000u ? 44 + packed->GetSize() + dataBase : dataBase);
  PutLe32(out, 0);
  PutLe32(out, 16 + packed->GetSize());
  PutLe32(out, uint32_t(tableSize));
  PutLe32(out, count);
  out.append(reinterpret_cast<const char*>(packed->GetData()), packed->GetSize());
  packed->Release();
  out.append(reinterpret_cast<const char*>(data + 12 + tableSize), size - 12 - tableSize);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string archive = [] {
    char tmpl[] = "/tmp/playhost-fuzz-XXXXXX";
    std::string host(mkdtemp(tmpl));
    filesystem::SetBaseFolderPath(platform::HostToEnginePath(host));
    return host + "/f.kpa";
  }();
  if (size == 0) return 0;
  const std::string file = (data[0] & 1) != 0
                               ? Frame(data + 1, size - 1)
                               : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  // A plain write: the engine's safe save would sync the disk at every input.
  if (FILE* out = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }

  kpafactory::CKPAFile set;
  set.AddArchive("f");
  const int32_t count = set.GetEntryCount();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const std::string name = set.GetEntryName(i);
    set.ExistEntry(name.c_str());
    if (IMemory* block = set.LoadEntry(name.c_str())) block->Release();
  }
  if (count > 0) {
    const std::string first = set.GetEntryName(0);
    set.FindEntries(first.c_str());
    set.FindEntriesByPrefix(first.substr(0, first.size() / 2).c_str());
    set.FindEntriesBySuffix(first.substr(first.size() / 2).c_str());
    if (set.GetFoundCount() > count) std::abort();  // a find lists each entry at most once
    set.GetFoundName(set.GetFoundCount() - 1);
  }
  kpafactory::NormalizeEntryName(
      std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256)));
  return 0;
}
