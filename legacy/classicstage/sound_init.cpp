// Init's steps for sound.
#include "legacy/classicstage/sound_init.h"

#include "legacy/classicstage/sound_channels.h"

namespace classicstage {

void MakeSoundObjects() {
  GetWaveInfo();
}

void LoadWaveTables() {
  GetWaveInfo().LoadAll();
}

}  // namespace classicstage
