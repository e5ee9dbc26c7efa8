// libFuzzer target for the part's record: the clip byte, the state count and per state a type
// code and the sprite's record, over every sprite kind this build makes. A record that loads is
// saved, loaded into a fresh part and saved again: both saves must be equal.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "parts/core/ll_parts.h"

namespace {

std::vector<uint8_t> PartsFuzzSaved(partsengine::CLLParts* part) {
  fileimage::CFileImageMaker out;
  if (!part->Save(out)) std::abort();
  return out.GetBytes();
}

std::vector<std::vector<uint8_t>> PartsFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto* part = new partsengine::CLLParts(1, nullptr, nullptr, nullptr);
  seeds.push_back(PartsFuzzSaved(part));
  part->SetSpriteType(0, 2);
  part->SetClipAllowed(false);
  seeds.push_back(PartsFuzzSaved(part));
  part->Release();
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(PartsFuzzSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  auto* part = new partsengine::CLLParts(1, nullptr, nullptr, nullptr);
  fileimage::CFileImageAnalyser in(bytes);
  if (part->Load(0, in)) {
    const std::vector<uint8_t> saved = PartsFuzzSaved(part);
    auto* again = new partsengine::CLLParts(1, nullptr, nullptr, nullptr);
    fileimage::CFileImageAnalyser reread(saved);
    if (!again->Load(0, reread) || !reread.IsEnd() || PartsFuzzSaved(again) != saved) std::abort();
    again->Release();
  }
  part->Release();
  return 0;
}
