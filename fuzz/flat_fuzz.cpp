// libFuzzer target for flat animation files. The first byte picks the data version (0 to 12) a
// header chunk in front declares, in the first or the second form, and whether the names are
// scrambled; the rest is the file's chunks. Every loaded flat is walked through its queries.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/common.h"
#include "fuzz/fuzz_support.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/flat/flat_data.h"
#include "tests/support/flat_writer.h"
#include "tests/support/png_writer.h"

namespace {

// The version is the remainder of the whole byte, so the two flag bits shift it too: 0x04 gives
// version 4 in the 32 form, while 0x84 (132) gives version 2 in the 64 form. Bit 0x40 adds an
// empty ELNA chunk after the header.
std::vector<uint8_t> FlatFuzzPrefix(uint8_t selector) {
  testsupport::FlatHeader h;
  h.version = selector % 13;
  std::vector<uint8_t> prefix = (selector & 0x80) != 0 ? testsupport::FlatHeaderChunk64(h)
                                                       : testsupport::FlatHeaderChunk32(h);
  if ((selector & 0x40) != 0) {
    const std::vector<uint8_t> elna = testsupport::FlatChunk("ELNA", {});
    prefix.insert(prefix.end(), elna.begin(), elna.end());
  }
  return prefix;
}

// A seed is a selector byte followed by chunks without a header, because the target puts the
// header in front itself.
std::vector<std::vector<uint8_t>> FlatFuzzSeeds() {
  testsupport::PngDesc png;
  png.width = 2;
  png.height = 2;
  png.colourType = 6;
  // Colour type 6 has four channels, so 2 x 2 pixels at one byte per channel take 16 bytes.
  png.rows.assign(16, 0x40);
  const std::vector<uint8_t> picture = testsupport::PngFile(png);
  std::vector<std::vector<uint8_t>> seeds;
  for (int32_t v : {0, 4, 9, 12}) {
    testsupport::FlatLayer graphic;
    graphic.kind = 3;
    graphic.frameCount = 2;
    // One key per frame, which is the rule the target enforces for layers of kind 3 after loading.
    graphic.graphicKeys.resize(2);
    testsupport::FlatLayer script;
    script.kind = 5;
    script.frameCount = 1;
    // Carries the label that the target looks up after each successful load.
    script.scriptKeys.push_back({0, {7}, true, 3, true, "label"});
    testsupport::FlatEmitter emitter;
    emitter.pictureName = "p";
    testsupport::FlatAtlas atlas{picture, {{"s", 0, 0, 1, 1}}};
    std::vector<uint8_t> seed = {uint8_t(v | (v >= 12 ? 0xC0 : 0))};
    // The library holds one entry of each kind from 2 to 7 except 3. The stop motion and the
    // emitter both refer to the picture "p", so their references resolve within the same file.
    const std::vector<uint8_t> body = testsupport::FlatJoin(
        {testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({graphic, script}, v)),
         testsupport::FlatAtlasChunk({atlas}),
         testsupport::FlatLibraryChunk({{"p", 2, testsupport::FlatPictureData(picture, 1, v)},
                                        {"se", 4, {1, 2}},
                                        {"tl", 5, testsupport::FlatTimeLinePayload({graphic}, v)},
                                        {"sm", 6, testsupport::FlatStopMotionRecord({"p", 2, 1})},
                                        {"em", 7, testsupport::FlatEmitterRecord(emitter, v)}},
                                       v >= 12)});
    seed.insert(seed.end(), body.begin(), body.end());
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  // Both are created once per process, before the first input runs, and not again for each input.
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  fuzzsupport::WriteSeeds(FlatFuzzSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At least the selector byte is needed, and inputs above 4 MiB (1 << 22 bytes) are skipped to
  // bound the work per run. A single byte still gives a file with just the prefix.
  if (size < 1 || size > (1u << 22)) return 0;
  std::vector<uint8_t> file = FlatFuzzPrefix(data[0]);
  file.insert(file.end(), data + 1, data + size);
  auto* flat = new partsengine::CFlatData;
  // A refused file is a normal outcome; only what loads is held to the rules below. Release() is
  // reached either way.
  if (flat->Load(file.data(), int64_t(file.size()))) {
    std::vector<std::string> names;
    flat->GetImageNames(names);
    for (const std::string& name : names) {
      int32_t width = 0, height = 0;
      flat->GetImageSize(name, width, height);
      // Lookups normalise '/' to '\\' but stored names stay as written, so only a name that
      // is its own normal form must be found.
      const bool normal = partsengine::CFlatData::NormalizeName(name) == name;
      if (normal && flat->GetSurface(name) == nullptr) std::abort();
    }
    flat->GetSoundNames(names);
    for (const std::string& name : names) {
      // Sounds follow the same rule as images: a name stored with '/' is listed but need not be
      // found.
      const bool normal = partsengine::CFlatData::NormalizeName(name) == name;
      if (normal && flat->GetSound(name) == nullptr) std::abort();
    }
    if (flat->TimeLine != nullptr) {
      for (const auto& layer : flat->TimeLine->Layers) {
        // Code that indexes the keys by frame number depends on this equality: a layer of 2 frames
        // must hold exactly 2 graphic keys.
        if (layer->Kind == 3 && layer->GraphicKeys.size() != size_t(layer->FrameCount)) {
          std::abort();
        }
      }
    }
    // The answers are ignored, as any result is acceptable here; the calls only have to finish on
    // whatever was loaded.
    flat->FindScriptLabelFrame("label");
    flat->GetInfoText();
  }
  flat->Release();
  return 0;
}
