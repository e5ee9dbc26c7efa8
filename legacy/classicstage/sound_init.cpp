// Init's steps for sound.
#include "legacy/classicstage/sound_init.h"

#include "legacy/classicstage/music.h"
#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/sound_player.h"

namespace classicstage {

// Calls the player, music and wave-info getters for their effect alone and drops the references;
// loading the tables is a separate step.
void MakeSoundObjects() {
  GetSound();
  GetMusic();
  GetWaveInfo();
}

void LoadWaveTables() {
  GetWaveInfo().LoadAll();
}

}  // namespace classicstage
