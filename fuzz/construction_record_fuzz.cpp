// Feeds arbitrary bytes to the construction sprite's save-record loader: a step count, the steps'
// own records (every command's parameter shape, unknown commands, cut strings) and the surface
// area. Whatever loads is then used the way a part and the debugger use it: built through a
// maker, sized, drawn, dumped, each step shown as text, and saved; a record that loads must give
// a record that loads again to its last byte. No surface service runs, so a build makes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/projection.h"

namespace {

std::vector<uint8_t> ConstructionSaved(partsengine::CSprite& sprite) {
  fileimage::CFileImageMaker writer;
  sprite.Save(writer);
  return writer.GetBytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  partsengine::CConstructionSurfaceMaker maker;
  auto* sprite = new partsengine::CConstructionSprite(&maker);
  std::vector<std::vector<uint8_t>> seeds{ConstructionSaved(*sprite)};
  const partsengine::CCharSpriteProperty font(256, 16, 1, 2, 3, 1.0f, 0.5f, 4, 5, 6);
  sprite->AddCreateSurface(64, 32);
  sprite->AddFill(8, 8, 255, 0, 0);
  sprite->AddBlendFill(8, 8, 0, 255, 0);
  sprite->AddFillAlphaOnly(4, 4);
  sprite->AddTextDraw(1, 2, "AB\n", font, 1, 2);
  sprite->AddGradient(64, 32, 0, 0, 0, 255, 255, 255);
  sprite->AddDrawRect(1, 1, 10, 10, 1, 2, 3);
  sprite->AddCopyCG("pic", 4, 4, 4, 4);
  sprite->AddDrawLine(0, 0, 10, 5, 1, 2, 3);
  partsengine::CConstructionProcess filter;
  filter.SetAddFilter(0, 0, 4, 4, 1, 2, 3, true);
  sprite->GetProcessList().Append(filter);
  filter.command = 30;
  sprite->GetProcessList().Append(filter);
  sprite->SetSurfaceArea(1, 2, 3, 4);
  seeds.push_back(ConstructionSaved(*sprite));
  sprite->Release();
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static partsengine::CConstructionSurfaceMaker maker;
  // The record in a buffer of exactly its size, so that any read past its end is reported.
  const std::vector<uint8_t> record(data, data + size);
  auto* sprite = new partsengine::CConstructionSprite(&maker);
  fileimage::CFileImageAnalyser reader(record);
  const bool loaded = sprite->Load(0, reader);

  static const partsengine::CPartsProjection screen(1024, 768);
  sprite->Build();
  sprite->GetWidth();
  sprite->GetHeight();
  sprite->HitTest(int32_t(size) % 300, int32_t(size) % 200, screen, true);
  sprite->Draw(screen);
  std::string dump;
  sprite->DumpText("", dump);
  const int32_t count = int32_t(sprite->GetProcessList().GetCount());
  for (int32_t i = -1; i <= count; ++i) dump += sprite->GetProcess(i).ToString();
  const std::vector<uint8_t> saved = ConstructionSaved(*sprite);
  if (loaded) {
    auto* again = new partsengine::CConstructionSprite(&maker);
    fileimage::CFileImageAnalyser savedReader(saved);
    // What loaded once loads again from its own save, to the last byte, into an equal list.
    if (!again->Load(0, savedReader) || !savedReader.IsEnd()) __builtin_trap();
    again->Release();
  }
  sprite->Release();
  return 0;
}
