// Part sounds: the counted sound objects of a part's states, made from a file or from memory in the
// sound engine's sets, and their playing.
#include "parts/core/part_sound.h"

#include <new>
#include <utility>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_engine.h"
#include "media/sound/sound_player.h"

namespace partsengine {

namespace {

vosk::CClassicStageSound* PartSoundLayer() {
  vosk::CVoskSoundEngine* engine = vosk::GetSoundEngine();
  return engine != nullptr ? engine->GetClassicStageSound() : nullptr;
}

void ClearPartSoundSets() {
  vosk::CClassicStageSound* layer = PartSoundLayer();
  if (layer == nullptr) return;
  layer->sets().ClearSet(kMemorySoundSet);
  layer->sets().ClearSet(kNamedSoundSet);
}

}  // namespace

CSound::CSound(int32_t set_number, std::string name, const uint8_t* image, int32_t size)
    : setNumber_(set_number), name_(std::move(name)), image_(image), imageSize_(size) {}

ISound* CSound::CreateFromFile(const std::string& name) {
  return new (std::nothrow) CSound(kNamedSoundSet, name, nullptr, 0);
}

ISound* CSound::CreateFromFileInSet(const std::string& name, int32_t set_number) {
  return new (std::nothrow) CSound(set_number, name, nullptr, 0);
}

ISound* CSound::Create(const uint8_t* image, int32_t size) {
  return new (std::nothrow) CSound(kMemorySoundSet, std::string(), image, size);
}

bool CSound::Play() {
  vosk::CClassicStageSound* layer = PartSoundLayer();
  if (layer == nullptr) return false;
  // Without an image the name is played, even in the memory set: an empty name fails there.
  if (image_ == nullptr) return layer->PlayFileInSet(setNumber_, name_);
  // The image's address identifies the sound inside the set.
  return layer->PlayInSet(setNumber_, image_, imageSize_, 0);
}

CSoundManager::CSoundManager() {
  ClearPartSoundSets();
}

CSoundManager::~CSoundManager() {
  ClearPartSoundSets();
}

void InitPartsSoundSets() {
  vosk::CClassicStageSound* layer = PartSoundLayer();
  if (layer == nullptr) return;
  thread::CCriticalLock lock(layer->sets().lock());
  for (int32_t number : {kMemorySoundSet, kNamedSoundSet}) {
    vosk::CMultiChannelSet* set = layer->sets().GetOrCreateSet(number);
    if (set == nullptr) continue;
    set->set_min_interval_ms(kPartSoundReplayIntervalMs);
    set->set_overlap(true);
  }
}

void FadeOutPartsSounds() {
  vosk::CClassicStageSound* layer = PartSoundLayer();
  if (layer == nullptr) return;
  thread::CCriticalLock lock(layer->sets().lock());
  for (int32_t number : {kMemorySoundSet, kNamedSoundSet}) {
    vosk::CMultiChannelSet* set = layer->sets().FindSet(number);
    if (set == nullptr) continue;
    set->ForEachMember([](vosk::CSoundChannel* channel) {
      vosk::ISoundPlayer* player = channel->player();
      if (player == nullptr || !player->IsPlaying()) return;
      // Linear curve to silence; the player stops itself at the end of the fade.
      if (!player->StartFade(kPartSoundFadeOutMs, 0.0f, true, 0)) player->Stop();
    });
  }
}

}  // namespace partsengine
