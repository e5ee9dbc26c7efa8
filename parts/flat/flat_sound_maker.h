// Where flat playback gets its sound objects: the sounds of a flat's own library (bytes kept by
// the flat data) and the replacement sounds of a flat sprite (by name). By default both are part
// sounds of set 2; a test installs a maker of its own to record what plays.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

class ISound;

class IFlatSoundMaker {
 public:
  virtual ~IFlatSoundMaker() = default;
  // A sound over bytes it does not own; null when it cannot be made.
  virtual ISound* FromImage(const uint8_t* image, int32_t size) = 0;
  // A sound played by name; null when it cannot be made.
  virtual ISound* FromName(const std::string& name) = 0;
};

// Installs the maker (not owned); null restores the part sounds.
void SetFlatSoundMaker(IFlatSoundMaker* maker);
ISound* MakeFlatSound(const uint8_t* image, int32_t size);
ISound* MakeFlatNamedSound(const std::string& name);

}  // namespace partsengine
