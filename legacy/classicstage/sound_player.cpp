// The wave-number layer, the sound exports and the sprites' sound links.
#include "legacy/classicstage/sound_player.h"

#include <algorithm>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/sound_channels.h"

namespace classicstage {
namespace {

// Turns the wave numbers of scripts into channel numbers of the channel manager and remembers
// which channels belong to which wave. A prepared channel waits in a list until a play of the same
// wave and form takes it; from then on it is found through the wave's set, which the stop and wait
// calls walk. Sprites and the sprite manager hold channel numbers of their own, -1 for none, and
// hand them back by marking them for auto release. Channels the manager frees are reported through
// a hook, so the player's list and sets drop them.
void ForgetFreedChannel(int32_t channel) {
  GetSound().ForgetChannel(channel);
}

// The manager, telling the player of every channel it frees.
CClassicStageDSBuf& Channels() {
  CClassicStageDSBuf& channels = GetSoundChannels();
  // Set again on each call, so whichever function here reaches the channels first installs the
  // hook and no setup step is needed.
  channels.SetFreedHook(&ForgetFreedChannel);
  return channels;
}

// A script's time in units of 10 ms as a fade's milliseconds: never below 0, at most INT32_MAX.
int32_t FadeMs(int64_t ms) {
  // A time of -5 arrives as -50 and gives 0; 300000000 arrives as 3000000000 and gives 2147483647.
  return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

void Put(int16_t* out, int32_t value) {
  // A null pointer is skipped. Only the low 16 bits are kept, so 70000 is stored as 4464.
  if (out != nullptr) *out = int16_t(value);
}

}  // namespace

CSoundPlayer& GetSound() {
  return ModuleObject<CSoundPlayer>();
}

bool CSoundPlayer::Prepare(int32_t wave, bool lr) {
  CClassicStageDSBuf& channels = Channels();
  // Taken before any older channel is given up, so a failed New leaves the prepared list as it
  // was.
  const int32_t c = channels.New(wave, lr);
  if (c < 0) return false;
  // Makes room before the push: with 17 channels held, the front one, the oldest, is handed back
  // and the new one becomes the 17th.
  while (prepared_.size() > kPreparedKept - 1) {
    channels.MarkAutoRelease(prepared_.front());
    prepared_.pop_front();
  }
  prepared_.push_back(c);
  return true;
}

bool CSoundPlayer::PlayWave(int32_t wave, bool lr) {
  CClassicStageDSBuf& channels = Channels();
  int32_t c = -1;
  // Searches from the oldest, and both wave and form must match. The channel found leaves the
  // list, so Prepare can no longer hand it back as surplus and a second play needs another
  // prepared channel or a new one.
  const auto found = std::find_if(prepared_.begin(), prepared_.end(), [&](int32_t p) {
    return channels.GetWave(p) == wave && channels.IsLR(p) == lr;
  });
  if (found != prepared_.end()) {
    c = *found;
    prepared_.erase(found);
  } else {
    c = channels.New(wave, lr);
    if (c < 0) return false;
  }
  channels.Play(c);
  channels.MarkAutoRelease(c);
  // Collect tells the player when it frees the channel, and it leaves the set then.
  playing_[wave].insert(c);
  return true;
}

bool CSoundPlayer::StopWave(int32_t wave, int64_t ms) {
  const auto it = playing_.find(wave);
  if (it == playing_.end()) return false;
  CClassicStageDSBuf& channels = Channels();
  // A copy: nothing here collects, but the set is not walked while it could change.
  const std::set<int32_t> set = it->second;
  for (int32_t c : set) {
    channels.Fade(c, FadeMs(ms), 0, true);
    channels.MarkAutoRelease(c);
  }
  return true;
}

void CSoundPlayer::StopAll(int64_t ms) {
  // The wave numbers are gathered first because StopWave looks each one up again; a wave whose set
  // is already empty passes through without effect.
  std::vector<int32_t> waves;
  for (const auto& [wave, set] : playing_) waves.push_back(wave);
  for (int32_t wave : waves) StopWave(wave, ms);
}

void CSoundPlayer::WaitWave(int32_t wave) {
  const auto it = playing_.find(wave);
  if (it == playing_.end()) return;
  CClassicStageDSBuf& channels = Channels();
  // Walked as a copy: a channel freed during the wait is erased from the wave's own set by
  // ForgetChannel, which would invalidate an iterator standing on it.
  const std::set<int32_t> set = it->second;
  for (int32_t c : set) {
    // Channels are waited for one after another, so the call lasts until the longest has ended; a
    // false answer drops the rest of the wait.
    if (!channels.WaitFinished(c)) return;
  }
}

bool CSoundPlayer::AnyPlaying(int32_t wave) {
  const auto it = playing_.find(wave);
  if (it == playing_.end()) return false;
  CClassicStageDSBuf& channels = Channels();
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](int32_t c) { return channels.IsPlaying(c); });
}

void CSoundPlayer::WaitWaveKey(int32_t wave, int16_t* outKey) {
  // Written first, so each way out that stores nothing else reports 0.
  Put(outKey, 0);
  const CKeyManager& keys = GetKeyManager();
  // A probe: Leave ends the wait (with what outKey holds), Held and Free answer the key.
  enum class Probe { Leave, Free, Held };
  // Each probe pumps, checks the wave and the skip keys and draws one step before it looks at a
  // single key code, so the wait can end in the middle of a sweep.
  auto probe = [&](int32_t code) {
    if (!Pump()) return Probe::Leave;
    if (!AnyPlaying(wave)) return Probe::Leave;
    if (keys.IsGroupDown(kGroupSkipHeld) || IsMessageSkip()) {
      Put(outKey, 255);
      return Probe::Leave;
    }
    DrawStep();
    return keys.IsKeyDown(code) ? Probe::Held : Probe::Free;
  };
  // Every key free first.
  for (int32_t code = 0; code < kKeyCodeCount;) {
    const Probe p = probe(code);
    if (p == Probe::Leave) return;
    // One held key sends the scan back to code 0, so only an unbroken pass over all codes counts
    // as free. A key already down when the wait began therefore cannot be taken as the answer.
    code = p == Probe::Held ? 0 : code + 1;
  }
  // Sweeps until one sees a held key; the highest held code of that sweep is the key.
  int32_t key = -1;
  while (key < 0) {
    for (int32_t code = 0; code < kKeyCodeCount; ++code) {
      const Probe p = probe(code);
      if (p == Probe::Leave) return;
      if (p == Probe::Held) key = code;
    }
  }
  // The key counts when it is let go.
  for (;;) {
    // The wave is still checked here: if it ends while the key is held, outKey stays 0 and the
    // press is lost.
    const Probe p = probe(key);
    if (p == Probe::Leave) return;
    if (p == Probe::Free) {
      Put(outKey, key);
      return;
    }
  }
}

void CSoundPlayer::ForgetChannel(int32_t channel) {
  // Only the channel number is known, so every wave's set is tried; erasing an absent number does
  // nothing.
  for (auto it = playing_.begin(); it != playing_.end();) {
    it->second.erase(channel);
    // A wave keeps its (empty) set: it has been played, so SoundStop still answers true.
    ++it;
  }
  prepared_.remove(channel);
}

// ---- Sprites' sound links --------------------------------------------------------------------

void SetSpriteSounds(CSprite* sprite, int32_t a, int32_t b, int32_t c) {
  if (sprite == nullptr) return;
  CClassicStageDSBuf& channels = Channels();
  // All old links go back before new channels are taken, so a slot given wave 0 ends as -1. Waves
  // (12, 0, 7) fill links 0 and 2 only.
  for (int32_t& link : sprite->soundLinks) {
    if (link != -1) channels.MarkAutoRelease(link);
    link = -1;
  }
  const int32_t waves[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (waves[i] != 0) sprite->soundLinks[i] = channels.New(waves[i], false);
  }
}

// Called from the sprite's destructor, so the pointer must not be null. Resetting each link to -1
// keeps a second call from marking a channel twice.
void HandBackSpriteSounds(CSprite* sprite) {
  for (int32_t& link : sprite->soundLinks) {
    if (link != -1) GetSoundChannels().MarkAutoRelease(link);
    link = -1;
  }
}

void PlaySpriteSound(CSprite* sprite, int32_t link) {
  if (sprite == nullptr || link < 0 || link > 2) return;
  const int32_t channel = sprite->soundLinks[link];
  if (channel < 0) return;
  CClassicStageDSBuf& channels = Channels();
  // A channel that still sounds is stopped before it is played again.
  if (channels.IsPlaying(channel)) channels.Stop(channel);
  channels.Play(channel);
}

bool IsSpriteSoundPlaying(const CSprite* sprite) {
  if (sprite == nullptr) return false;
  CClassicStageDSBuf& channels = Channels();
  return std::any_of(std::begin(sprite->soundLinks), std::end(sprite->soundLinks),
                     [&](int32_t link) { return link != -1 && !channels.IsFinished(link); });
}

void SetSoundsRange(CSpriteManager& manager, int32_t first, int32_t count, int32_t a, int32_t b,
                    int32_t c) {
  // Summed in 64 bits, so a range near the top of int32 does not wrap. First 10 and count 3 reach
  // sprites 10 to 12; numbers without a sprite are passed over, and a count of 0 or less reaches
  // none.
  const int64_t end = int64_t(first) + count;
  const auto& sprites = manager.Sprites();
  for (auto it = sprites.lower_bound(first); it != sprites.end() && it->first < end; ++it) {
    SetSpriteSounds(it->second, a, b, c);
  }
}

bool SetOutsideSound(CSpriteManager& manager, int32_t wave) {
  CClassicStageDSBuf& channels = Channels();
  // The old channel is given up before the new one is known to exist, so a failure leaves no
  // outside sound.
  if (manager.outsideSound != -1) channels.MarkAutoRelease(manager.outsideSound);
  manager.outsideSound = -1;
  const int32_t c = channels.New(wave, false);
  if (c < 0) return false;
  manager.outsideSound = c;
  return true;
}

bool ClearOutsideSound(CSpriteManager& manager) {
  if (manager.outsideSound != -1) Channels().MarkAutoRelease(manager.outsideSound);
  manager.outsideSound = -1;
  return true;
}

bool PlayOutsideSound(CSpriteManager& manager) {
  // Having no outside sound is no error: the answer is true either way.
  if (manager.outsideSound != -1) Channels().Play(manager.outsideSound);
  return true;
}

bool WaitSpriteSounds(CSpriteManager& manager) {
  const auto& sprites = manager.Sprites();
  for (auto it = sprites.begin(); it != sprites.end();) {
    if (!Pump()) return false;
    const int32_t number = it->first;
    if (!manager.AnimateAndMove()) return false;
    manager.UpdateScreen();
    // Moves may have changed the sprites: find the sprite again by its number.
    it = sprites.find(number);
    if (it == sprites.end()) {
      it = sprites.upper_bound(number);
      continue;
    }
    // A sprite still sounding restarts the walk at the first sprite, so true needs one unbroken
    // pass of silent ones. With sprites 3, 5 and 9, a sound on 9 sends it back to 3, while a
    // vanished 5 just leads on to 9.
    it = IsSpriteSoundPlaying(it->second) ? sprites.begin() : std::next(it);
  }
  return true;
}

}  // namespace classicstage

// ---- Exports ---------------------------------------------------------------------------------

using namespace classicstage;

CLASSICSTAGE_EXPORT int32_t SoundPrepare(int32_t wave) {
  return IsInitialized() && GetSound().Prepare(wave, false) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SoundPrepareLR(int32_t wave) {
  return IsInitialized() && GetSound().Prepare(wave, true) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SoundPlay(int32_t wave) {
  return IsInitialized() && GetSound().PlayWave(wave, false) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SoundPlayLR(int32_t wave) {
  return IsInitialized() && GetSound().PlayWave(wave, true) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SoundStop(int32_t wave, int32_t time) {
  // Widened before the multiplication, so a large time reaches FadeMs intact and is limited there
  // instead of overflowing.
  return IsInitialized() && GetSound().StopWave(wave, int64_t(time) * 10) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SoundStopAll(int32_t time) {
  if (!IsInitialized()) return 0;
  GetSound().StopAll(int64_t(time) * 10);
  return 1;
}
CLASSICSTAGE_EXPORT void SoundWait(int32_t wave) {
  if (IsInitialized()) GetSound().WaitWave(wave);
}
CLASSICSTAGE_EXPORT void SoundWaitKey(int32_t wave, int16_t* outKey) {
  if (!IsInitialized()) {
    // The script's variable is set even before initialization, so it never reads a stale key.
    Put(outKey, 0);
    return;
  }
  GetSound().WaitWaveKey(wave, outKey);
}
CLASSICSTAGE_EXPORT void SoundGetLinkNum(int32_t channel, int16_t* out) {
  Put(out, IsInitialized() ? GetSoundChannels().GetWave(channel) : 0);
}
CLASSICSTAGE_EXPORT void SpriteSound(int32_t first, int32_t count, int32_t sound1, int32_t sound2,
                                     int32_t sound3) {
  if (IsInitialized()) SetSoundsRange(GetSpriteManager(), first, count, sound1, sound2, sound3);
}
CLASSICSTAGE_EXPORT int32_t SpriteSoundOB(int32_t wave) {
  if (!IsInitialized()) return 0;
  CSpriteManager& manager = GetSpriteManager();
  // Wave 0 removes the outside sound and answers 1; another wave answers 1 only if it got a
  // channel.
  return (wave != 0 ? SetOutsideSound(manager, wave) : ClearOutsideSound(manager)) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t SpriteSoundWait() {
  return IsInitialized() && WaitSpriteSounds(GetSpriteManager()) ? 1 : 0;
}
