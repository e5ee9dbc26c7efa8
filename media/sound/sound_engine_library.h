// The VoskSoundEngine script library and the debugger's sound queries.
#pragma once

#include <cstdint>

bool VoskSoundEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace vosk {

bool RegisterVoskSoundEngineLibrary();

// The debugger's queries over the sound information (see SoundInformation): out-of-range indexes
// give false, -1, -1.0 or the empty text.
void Sound_UpdateList();
int32_t Sound_GetNumofSound();
bool Sound_IsLowLevel(int32_t index);
int32_t Sound_GetID(int32_t index);
const char* Sound_GetSoundName(int32_t index);
int32_t Sound_GetGroup(int32_t index);
bool Sound_IsPlay(int32_t index);
float Sound_GetVolume(int32_t index);
int32_t Sound_GetPlayPos(int32_t index);
int32_t Sound_GetLength(int32_t index);
int32_t Sound_GetParentGroup(int32_t group);

}  // namespace vosk
