// What the movie player needs of the sound engine's numbered sounds: the movie's sound file is
// bound to a number as a streaming channel that plays once, and its position is the movie's
// clock. The sound engine registers its numbered-sound layer here while it runs; null means there
// is no sound engine, and every operation that needs one fails.
#pragma once

#include <cstdint>

namespace vidra {

class IMovieSoundLayer {
 public:
  virtual ~IMovieSoundLayer() = default;
  // Binds the number to a streaming channel holding the whole sound file (the bytes stay alive
  // until DeleteChannel).
  virtual bool LoadMemory(int32_t number, const uint8_t* data, uint32_t size, int32_t group) = 0;
  // The number's channel (made streaming when missing) plays its sound once.
  virtual bool SetPlayOnce(int32_t number) = 0;
  virtual bool DeleteChannel(int32_t number) = 0;
  virtual bool Play(int32_t number) = 0;
  virtual bool Seek(int32_t number, int32_t position_ms) = 0;
  // Stops the number's sound (it then no longer counts as playing).
  virtual bool Stop(int32_t number) = 0;
  virtual bool IsPlaying(int32_t number) = 0;
  virtual int32_t GetPosition(int32_t number) = 0;
};

// Set by the sound engine on the main thread when it starts (null when it goes).
void SetMovieSoundLayer(IMovieSoundLayer* layer);
IMovieSoundLayer* GetMovieSoundLayer();

}  // namespace vidra
