/*
 * Adapts the numbered channels of a CClassicStageSound to the interface the movie player calls,
 * keeping no state but the layer pointer. Sizes and times change signedness on the way through:
 * values that do not fit are refused going in and capped coming out.
 */
#include "media/sound/movie_sound_layer.h"

#include <limits>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_player.h"

namespace vosk {

bool CMovieSoundLayer::LoadMemory(int32_t number, const uint8_t* data, uint32_t size,
                                  int32_t group) {
  // The layer takes a signed size; a sound chunk that large is refused rather than cut.
  if (size > uint32_t(std::numeric_limits<int32_t>::max())) return false;
  return layer_->LoadMemory(number, data, int32_t(size), group);
}

bool CMovieSoundLayer::SetPlayOnce(int32_t number) {
  // Creates the channel if the number has none yet, so this can succeed before any sound is
  // loaded.
  CSoundChannel* channel = layer_->numbers().GetOrCreateChannel(number, true);
  return channel != nullptr && channel->player()->SetLoopCount(1);
}

bool CMovieSoundLayer::DeleteChannel(int32_t number) {
  return layer_->numbers().DeleteChannel(number);
}

bool CMovieSoundLayer::Play(int32_t number) {
  return layer_->Play(number);
}

bool CMovieSoundLayer::Seek(int32_t number, int32_t position_ms) {
  // Cast to unsigned, -1 would become a seek to 4294967295 ms.
  if (position_ms < 0) return false;
  return layer_->Seek(number, uint32_t(position_ms));
}

bool CMovieSoundLayer::Stop(int32_t number) {
  return layer_->Stop(number);
}

bool CMovieSoundLayer::IsPlaying(int32_t number) {
  return layer_->IsPlaying(number);
}

int32_t CMovieSoundLayer::GetPosition(int32_t number) {
  const uint32_t ms = layer_->GetPosition(number);
  // A plain cast could turn a large position negative; 3000000000 ms is reported as 2147483647.
  return ms > uint32_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                            : int32_t(ms);
}

}  // namespace vosk
