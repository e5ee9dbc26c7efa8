// Feeds random rectangle sequences to the texture-atlas packer: surfaces of any size and kind go
// into an atlas list of 1024 x 1024 (or a smaller atlas the first byte picks), then the list is
// finished. Every placement must lie inside its atlas, hold its surface and overlap no other
// placement or free rectangle; after Finish each atlas still covers what it holds.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine3d/core/resources/combine_surface.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/size_only_surface.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Overlap(const common::CRect& a, const common::CRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void CheckAtlas(const teskengine::CCombineSurface& atlas, int32_t width, int32_t height,
                bool finished) {
  std::vector<common::CRect> all;
  for (const auto& placed : atlas.GetSurfaces()) {
    Check(placed.rect.width >= placed.surface->GetWidth());
    Check(placed.rect.height >= placed.surface->GetHeight());
    Check(placed.surface->GetWidth() <= width / 2 && placed.surface->GetHeight() <= height / 2);
    // After compacting the atlas may be smaller than the rectangle, never than the surface.
    Check(placed.rect.x + placed.surface->GetWidth() <= atlas.GetWidth());
    Check(placed.rect.y + placed.surface->GetHeight() <= atlas.GetHeight());
    float us = 0, uo = 0, vs = 0, vo = 0;
    Check(atlas.GetUVTransform(placed.surface, us, uo, vs, vo));
    Check(uo >= 0 && vo >= 0 && uo + us <= 1.000001f && vo + vs <= 1.000001f);
    all.push_back(placed.rect);
  }
  if (finished) Check(atlas.GetFreeRects().empty());
  const std::vector<common::CRect> free = atlas.GetFreeRects();
  all.insert(all.end(), free.begin(), free.end());
  for (size_t i = 0; i < all.size(); ++i) {
    const common::CRect& r = all[i];
    Check(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= width &&
          r.y + r.height <= height);
    for (size_t j = i + 1; j < all.size(); ++j) Check(!Overlap(r, all[j]));
  }
}

std::vector<std::vector<uint8_t>> Seeds() {
  // 100 x 60, 512 x 512, 16 x 500, 513 x 16 (refused), an alpha one, 0 x 0.
  return {{0, 100, 0, 60, 0, 1, 2, 0, 2, 0, 1, 0, 16, 1, 244, 1,
           2, 1,   0, 16, 1, 0, 8, 0, 8, 3, 0, 0, 0,  0, 1}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(Seeds());
  return 0;
}

// Byte 0: the atlas side (1024, or 1 to 255 for small odd atlases); then five bytes per
// surface: width and height (u16, high byte first, up to 1100) and its kind (colour, alpha, both).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t side = data[0] == 0 ? 1024 : int32_t(data[0]);
  teskengine::CCombineSurfaceList list(side, side);
  std::vector<common::Ref<ISurface>> surfaces;
  for (size_t at = 1; at + 5 <= size && surfaces.size() < 400; at += 5) {
    const int32_t w = int32_t((data[at] << 8 | data[at + 1]) % 1101);
    const int32_t h = int32_t((data[at + 2] << 8 | data[at + 3]) % 1101);
    const uint8_t kind = data[at + 4] % 3;
    surfaces.push_back(
        common::AdoptRef<ISurface>(new testsupport::SizeOnlySurface(w, h, kind != 1, kind != 0)));
    const bool added = list.Add(surfaces.back().get());
    Check(added == list.Contains(surfaces.back().get()));
    if (w < 1 || h < 1 || w > side / 2 || h > side / 2) Check(!added);
  }
  for (size_t i = 0; i < list.GetCount(); ++i) CheckAtlas(*list.Get(i), side, side, false);
  list.Finish();
  for (size_t i = 0; i < list.GetCount(); ++i) {
    Check(list.Get(i)->GetSurfaces().size() >= 2);
    Check(list.Get(i)->GetWidth() <= side && list.Get(i)->GetHeight() <= side);
    CheckAtlas(*list.Get(i), side, side, true);
  }
  return 0;
}
