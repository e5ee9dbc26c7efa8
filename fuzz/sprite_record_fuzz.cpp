// Feeds arbitrary bytes to the save-record loaders of the numeral, gauge, loop CG and detection
// sprites. The first byte picks the kind; the rest is the record. Whatever loads is then used the
// way a part uses it: sized, hit-tested, drawn, dumped and saved; a record that loads must give a
// record that loads again. No CG manager runs, so names load nothing and are only carried.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/projection.h"

namespace {

constexpr int kKinds = 6;

partsengine::CSprite* MakeKind(int kind) {
  switch (kind) {
    case 0:
      return new partsengine::CNumeralSprite();
    case 1:
      return new partsengine::CHGaugeSprite();
    case 2:
      return new partsengine::CVGaugeSprite();
    case 3:
      return new partsengine::CLoopCGSprite();
    case 4:
      return new partsengine::CCGDetectionSprite();
    default:
      return new partsengine::CRectangleDetectionSprite();
  }
}

std::vector<uint8_t> SavedOf(partsengine::CSprite& sprite) {
  fileimage::CFileImageMaker writer;
  sprite.Save(writer);
  return writer.GetBytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  for (int kind = 0; kind < kKinds; ++kind) {
    partsengine::CSprite* sprite = MakeKind(kind);
    std::vector<uint8_t> seed{uint8_t(kind)};
    const std::vector<uint8_t> record = SavedOf(*sprite);
    seed.insert(seed.end(), record.begin(), record.end());
    seeds.push_back(seed);
    sprite->Release();
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % kKinds;
  // The record in a buffer of exactly its size, so that any read past its end is reported.
  const std::vector<uint8_t> record(data + 1, data + size);
  partsengine::CSprite* sprite = MakeKind(kind);
  fileimage::CFileImageAnalyser reader(record);
  const bool loaded = sprite->Load(0, reader);

  static const partsengine::CPartsProjection screen(1024, 768);
  sprite->GetWidth();
  sprite->GetHeight();
  sprite->AdvanceTime(int32_t(size) * 977);
  sprite->HitTest(int32_t(size) % 300, int32_t(size) % 200, screen, true);
  sprite->Draw(screen);
  std::string dump;
  sprite->DumpText("", dump);
  const std::vector<uint8_t> saved = SavedOf(*sprite);
  if (loaded) {
    partsengine::CSprite* again = MakeKind(kind);
    fileimage::CFileImageAnalyser savedReader(saved);
    // What loaded once loads again from its own save, to the last byte.
    if (!again->Load(0, savedReader) || !savedReader.IsEnd()) __builtin_trap();
    again->Release();
  }
  sprite->Release();
  return 0;
}
