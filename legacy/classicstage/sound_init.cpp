// Init's steps for sound.
#include "legacy/classicstage/sound_init.h"

#include "legacy/classicstage/music.h"
#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/sound_player.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/sprite_waits.h"

namespace classicstage {

void MakeSoundObjects() {
  GetSound();
  GetMusic();
  GetWaveInfo();
  // The sprite waits play the sprites' sound links and the outside press's sound.
  SetSpriteSoundFunctions([](CSprite* sprite, int32_t index) { PlaySpriteSound(sprite, index); },
                          [] { PlayOutsideSound(GetSpriteManager()); });
}

void LoadWaveTables() {
  GetWaveInfo().LoadAll();
}

}  // namespace classicstage
