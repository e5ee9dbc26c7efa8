// Feeds arbitrary SLK shader archives to the archive reader in memory and file modes, then reads
// every entry of the table and a few indexes that are not there. Reads must fail or succeed
// without touching memory outside the archive, and an entry is never larger than the cap.
//
// The first byte picks the form: even, the rest is the whole archive; odd, the rest is a table of
// rows (each 20 bytes) followed by payload bytes, framed in a valid header so that the row
// checks are reached at once. Seeds: the packer's archives of a raw and a packed entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "render/shader_archive.h"
#include "render/slk_writer.h"

namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Frame(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {'S', 'L', 'K', 0};
  PutLe32(out, 2);
  const uint32_t rows = uint32_t(size / 20 > 64 ? 64 : size / 20);
  PutLe32(out, 4 + 20 * rows);
  PutLe32(out, rows);
  out.insert(out.end(), data, data + size);
  return out;
}

void Exercise(graphengine::CShaderArchive& archive) {
  std::vector<uint8_t> out;
  for (const auto& [index, entry] : archive.GetTable()) {
    if (archive.Read(index, out) && out.size() > graphengine::CShaderArchive::kMaxEntrySize) {
      std::abort();
    }
  }
  for (uint32_t index : {0u, 1u, 259u, 0xFFFFFFFFu}) archive.Read(index, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<graphengine::ShaderArchiveEntry> entries = {
      {0, fuzzsupport::Bytes("// stage: pixel\nvoid main() {}\n")},
      {259, fuzzsupport::Bytes("// stage: vertex\nvoid main() { gl_Position = vec4(0.0); }\n")}};
  std::vector<std::vector<uint8_t>> seeds;
  for (bool compress : {false, true}) {
    std::vector<uint8_t> archive;
    if (!graphengine::WriteShaderArchive(entries, compress, archive)) std::abort();
    archive.insert(archive.begin(), 0);
    seeds.push_back(archive);
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string host = fuzzsupport::ScratchFolder() + "/f.slk";
  static const std::string path = platform::HostToEnginePath(host);
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes =
      (data[0] & 1) != 0 ? Frame(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  graphengine::CShaderArchive memory;
  if (memory.OpenMemory(bytes)) Exercise(memory);
  if (!fuzzsupport::WriteScratchFile(host, bytes.data(), bytes.size())) return 0;
  graphengine::CShaderArchive file;
  if (file.OpenFile(path)) Exercise(file);
  return 0;
}
