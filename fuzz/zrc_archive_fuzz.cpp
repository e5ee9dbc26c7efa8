// Feeds arbitrary files to the 3D resource archive reader: the index, then every entry's lookups
// and whole reads (stored and packed). Seeds: archives of each version from the tests' writer.
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/resources/zrc_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "tests/support/zrc_writer.h"

namespace {

// Writes each input to one scratch file, opens it with a new loader, then runs the lookups and a
// load over the keys that loader lists. No result is compared with an expected one, so a bad input
// shows only as a crash or a report from the tools around the fuzzer. The seeds give this path a
// stored, a packed and a link entry per version.
std::vector<std::vector<uint8_t>> ZrcSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (uint32_t version : {0u, 1u, 2u}) {
    testsupport::ZRCArchiveDesc desc;
    desc.version = version;
    desc.entries.push_back({"Stored.bin", "stored bytes"});
    testsupport::ZRCEntryDesc packed{"packed.bin", std::string(200, 'p') + "tail"};
    packed.packed = true;
    desc.entries.push_back(packed);
    testsupport::ZRCEntryDesc link{"link.bin", ""};
    // Differs in case from the entry "Stored.bin", so the link reaches it only if names are
    // matched without regard to case.
    link.link = "stored.bin";
    link.noData = true;
    desc.entries.push_back(link);
    seeds.push_back(testsupport::BuildZRC(desc));
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(ZrcSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string host = fuzzsupport::ScratchFolder() + "/3DData.red";
  static const std::string path = platform::HostToEnginePath(host);
  if (!fuzzsupport::WriteScratchFile(host, data, size)) return 0;
  teskengine::CZRCLoader loader;
  loader.Open(path);
  std::vector<std::string> names;
  loader.ForEachEntry([&](const std::string& key, const teskengine::CZRCData&) {
    // Keys are copied so the lookups run after the walk has ended; the limit of 64 bounds the work
    // per input.
    if (names.size() < 64) names.push_back(key);
  });
  for (const std::string& name : names) {
    loader.Contains(name);
    loader.IsLink(name);
    loader.GetLinkName(name);
    if (IMemory* memory = loader.Load(name)) memory->Release();
  }
  return 0;
}
