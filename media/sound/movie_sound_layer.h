// The movie player's view of the numbered sounds: a movie's sound is a streaming channel under a
// number that plays once, and its position is the movie's clock. The sound engine registers one
// of these with the movie player while it runs.
#pragma once

#include <cstdint>

#include "media/movie/movie_sound.h"

namespace vosk {

class CClassicStageSound;

class CMovieSoundLayer final : public vidra::IMovieSoundLayer {
 public:
  explicit CMovieSoundLayer(CClassicStageSound* layer) : layer_(layer) {}

  bool LoadMemory(int32_t number, const uint8_t* data, uint32_t size, int32_t group) override;
  bool SetPlayOnce(int32_t number) override;
  bool DeleteChannel(int32_t number) override;
  bool Play(int32_t number) override;
  bool Seek(int32_t number, int32_t position_ms) override;
  bool Stop(int32_t number) override;
  bool IsPlaying(int32_t number) override;
  int32_t GetPosition(int32_t number) override;

 private:
  CClassicStageSound* layer_;  // not owned; outlived by the engine's layer
};

}  // namespace vosk
