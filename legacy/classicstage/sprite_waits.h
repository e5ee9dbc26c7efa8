// The waits on sprites: the message-page wait with its blinking page sprites and the hide key,
// and the sprite wait with hover, click, drag and drop; and what they do to the listed sprites
// (the extra-sprite groups, the hide list).
#pragma once

#include <cstdint>

#include "legacy/classicstage/key_input.h"

namespace classicstage {

class CSprite;

// How a wait ended: the pump said leave (unwritten results stay unwritten), the player ended it,
// or its time limit did.
enum class WaitEnd { Left, Ended, TimedOut };

// The sprite sounds the sprite wait plays: sound index 0 (the pointer comes onto a sprite), 1
// (picked up or clicked), 2 (let go or dropped on); and the sound of a press outside every
// sprite. The sound player registers them; until then the waits are silent.
using SpriteSoundFunction = void (*)(CSprite* sprite, int32_t index);
using OutsideSoundFunction = void (*)();
void SetSpriteSoundFunctions(SpriteSoundFunction sprite, OutsideSoundFunction outside);

// Shows the sprites of group and hides those of every other group (-1: hides them all).
void ShowExpSpGroup(int32_t group);
// Hides every sprite of the hide list, keeping its shown state; restores the kept states.
void HideZKeySprites();
void RestoreZKeySprites();

// The message-page wait on page sprites a and b (0: none).
void WaitMessagePage(int32_t a, int32_t b);

// The sprite wait; the four results as the script gets them.
struct SpriteWaitResult {
  int32_t kind = 0;
  int32_t sprite = 0;
  int32_t dragged = 0;
  int32_t target = 0;
};
WaitEnd WaitSprite(SpriteWaitResult* result, uint64_t limit_ms);

}  // namespace classicstage
