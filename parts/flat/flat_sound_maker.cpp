// The maker of flat playback's sound objects: the part sounds, or the maker installed in their
// place.
#include "parts/flat/flat_sound_maker.h"

#include "parts/core/part_sound.h"

namespace partsengine {

namespace {

IFlatSoundMaker* g_flatSoundMaker = nullptr;

}  // namespace

void SetFlatSoundMaker(IFlatSoundMaker* maker) {
  g_flatSoundMaker = maker;
}

ISound* MakeFlatSound(const uint8_t* image, int32_t size) {
  if (g_flatSoundMaker != nullptr) return g_flatSoundMaker->FromImage(image, size);
  return CSound::Create(image, size);
}

ISound* MakeFlatNamedSound(const std::string& name) {
  if (g_flatSoundMaker != nullptr) return g_flatSoundMaker->FromName(name);
  return CSound::CreateFromFileInSet(name, kMemorySoundSet);
}

}  // namespace partsengine
