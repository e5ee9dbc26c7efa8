// The wave-number layer of the sound exports over the channel manager, and the sprites' sound
// links.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "legacy/classicstage/sprite.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {

class CSoundPlayer {
 public:
  static constexpr size_t kPreparedKept = 17;

  // A channel loaded with the wave ahead of its play; the oldest beyond 17 is handed back.
  bool Prepare(int32_t wave, bool lr);
  // Plays the wave on a prepared channel of the same form, else on a new one.
  bool PlayWave(int32_t wave, bool lr);
  // Fades out every channel that played the wave and hands it back; false for a wave never
  // played.
  bool StopWave(int32_t wave, int64_t ms);
  void StopAll(int64_t ms);
  void WaitWave(int32_t wave);
  // The key wait that also ends when no channel of the wave plays (outKey 0), or with 255 on
  // Ctrl held or message skip.
  void WaitWaveKey(int32_t wave, int16_t* outKey);

  // A channel the manager freed leaves the sets, so its number given to another wave is never
  // reached through this one.
  void ForgetChannel(int32_t channel);

  const std::map<int32_t, std::set<int32_t>>& Playing() const { return playing_; }
  const std::list<int32_t>& Prepared() const { return prepared_; }

 private:
  bool AnyPlaying(int32_t wave);

  std::map<int32_t, std::set<int32_t>> playing_;
  std::list<int32_t> prepared_;
};

CSoundPlayer& GetSound();

// The sprites' sound links (three per sprite, and the manager's outside sound).
void SetSpriteSounds(CSprite* sprite, int32_t a, int32_t b, int32_t c);
void PlaySpriteSound(CSprite* sprite, int32_t link);
bool IsSpriteSoundPlaying(const CSprite* sprite);
// A sprite going away hands its links back.
void HandBackSpriteSounds(CSprite* sprite);
void SetSoundsRange(CSpriteManager& manager, int32_t first, int32_t count, int32_t a, int32_t b,
                    int32_t c);
bool SetOutsideSound(CSpriteManager& manager, int32_t wave);
bool ClearOutsideSound(CSpriteManager& manager);
bool PlayOutsideSound(CSpriteManager& manager);
// Waits, drawing, until no sprite has a sound link still playing; false when the host says stop.
bool WaitSpriteSounds(CSpriteManager& manager);

}  // namespace classicstage
