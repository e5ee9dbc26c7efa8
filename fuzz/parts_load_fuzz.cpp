// libFuzzer target for the part's record: the clip byte, the state count and per state a type
// code and the sprite's record, over every sprite kind this build makes (the 3D layer, movie and
// flat kinds among them, a flat state naming its flat with replacement pairs too). The input is
// read at the oldest record version and at the current one; a record that loads is saved, loaded
// into a fresh part as the current version and saved again: both saves must be equal.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "parts/core/ll_parts.h"
#include "parts/core/text_sprite.h"
#include "parts/flat/flat_sprite.h"
#include "parts/gui/gui_save.h"
#include "tests/support/le_bytes.h"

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
  // A text state with tags, a highlight and a window.
  part->SetSpriteType(partsengine::kSpriteText, 1);
  if (auto* text = part->GetSpriteAs<partsengine::CTextSprite>(1)) {
    text->SetTagsEnabled(true);
    text->SetText("a@ruby text=b ruby=c@\n@pos 9@d@time 5@e\x81\x5C\x81\x5C");
    text->AddHighlight(1, 2, 3, 4, 5);
    text->SetSurfaceArea(1, 0, 20, 10);
  }
  seeds.push_back(PartsFuzzSaved(part));
  // A 3D layer without engine and an empty movie (their records need no engine or file).
  part->SetSpriteType(partsengine::kSprite3DLayer, 2);
  part->SetSpriteType(partsengine::kSpriteMovie, 3);
  seeds.push_back(PartsFuzzSaved(part));
  // A flat state: without a flat engine the record keeps its name and area and shows nothing.
  part->SetSpriteType(partsengine::kSpriteFlat, 0);
  if (partsengine::CSprite* flat = part->GetFlatSprite(0);
      flat != nullptr && flat->GetType() == partsengine::kSpriteFlat) {
    auto* sprite = static_cast<partsengine::CFlatSprite*>(flat);
    sprite->SetSurfaceArea(2, 3, 40, 30);
    sprite->Proxy().SetSpeedFactor(0.5f);
  }
  seeds.push_back(PartsFuzzSaved(part));
  part->Release();
  // A flat state that names its flat and carries a CG pair and a sound pair, laid down by hand
  // (without a flat engine a sprite cannot take a name): it loads without the flat, keeping them.
  testsupport::LeBytes flat;
  flat.Raw({1}).U32(4);
  auto emptyCG = [&flat] { flat.U32(11).Text("").U32(0).I32(0).I32(0).I32(0).I32(0); };
  emptyCG();
  flat.U32(20).Text("anim").U32(1).U32(2).U32(30).U32(40);
  flat.U32(1).Text("pic").Text("alt").U32(1).Text("se").Text("boom").F32(0.5f);
  emptyCG();
  emptyCG();
  seeds.push_back(flat.bytes);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  partsengine::RegisterFlatSpriteKind();
  fuzzsupport::WriteSeeds(PartsFuzzSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  // The input is read as a record of the oldest version and of the current one; a save is always
  // written in the current form, so the record saved is read back as the current version.
  for (const int32_t version : {0, partsengine::kGUISaveVersion}) {
    auto* part = new partsengine::CLLParts(1, nullptr, nullptr, nullptr);
    fileimage::CFileImageAnalyser in(bytes);
    if (part->Load(version, in)) {
      const std::vector<uint8_t> saved = PartsFuzzSaved(part);
      auto* again = new partsengine::CLLParts(1, nullptr, nullptr, nullptr);
      fileimage::CFileImageAnalyser reread(saved);
      if (!again->Load(partsengine::kGUISaveVersion, reread) || !reread.IsEnd() ||
          PartsFuzzSaved(again) != saved) {
        std::abort();
      }
      again->Release();
    }
    part->Release();
  }
  return 0;
}
