// Init's steps for sound: the sound objects among the module objects, and the wave tables.
#pragma once

namespace classicstage {

void MakeSoundObjects();
void LoadWaveTables();

}  // namespace classicstage
