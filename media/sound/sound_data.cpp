// The sound data factory: RIFF/WAVE or Ogg Vorbis by the first 12 bytes.
#include "media/sound/sound_data.h"

#include <cstring>

#include "foundation/ref.h"
#include "media/sound/sound_data_ogg.h"
#include "media/sound/sound_data_wav.h"

namespace vosk {

int DetectSoundFileType(const void* first_bytes) {
  const auto* p = static_cast<const uint8_t*>(first_bytes);
  if (std::memcmp(p, "Ogg", 3) == 0) return 1;
  // Bytes 4 to 7, the RIFF size, are not compared.
  if (std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0) return 0;
  return -1;
}

ISoundData* CreateSoundDataFromMemory(const void* data, uint32_t size, IWaveFormat* format) {
  if (format == nullptr) return nullptr;
  // Detection reads 12 bytes, so shorter input is rejected before it is touched.
  const int type = size < 12 || data == nullptr ? -1 : DetectSoundFileType(data);
  common::Ref<ISoundData> sound;
  if (type == 1) {
    sound = common::AdoptRef(decodeogg::CreateSoundDataOgg(decodeogg::IID_SoundDataOgg));
  } else if (type == 0) {
    sound = common::AdoptRef<ISoundData>(new CSoundDataWav());
  }
  if (sound == nullptr) return nullptr;
  // On failure the Ref releases the object as it goes out of scope, though the format may already
  // have been partly written.
  if (!sound->OpenMemory(data, size) || !sound->GetFormat(format)) return nullptr;
  // Detach hands the reference to the caller, who must release it.
  return sound.Detach();
}

}  // namespace vosk
