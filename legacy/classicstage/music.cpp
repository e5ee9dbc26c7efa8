// Music over LegacyTunes, and the Music exports.
#include "legacy/classicstage/music.h"

#include <algorithm>
#include <string>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"

namespace classicstage {
namespace {

// Plays music on sound channels reached through the LegacyTunes library and gives scripts the
// Music exports. Play and GetLength first collect finished channels, then take a number from New,
// which retires the channels handed out longest ago when more than two are listed. A map of
// entries ties a channel to its music; fades, waits and position queries search it by music
// number. Scripts use times in units of 10 ms, the class works in milliseconds.
int32_t ClampMs(int64_t ms) {
  return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

int32_t ClampVolume(int32_t volume) {
  return std::clamp(volume, 0, 100);
}

void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

}  // namespace

// Binding is attempted once: tried_ is set beforehand, so a failure is not retried and later calls
// return whatever the binding holds.
ILegacyTunes* CLegacyTunes::Tunes() {
  if (!tried_) {
    tried_ = true;
    binding_.Bind<ILegacyTunes>("LegacyTunes.dll", "GetInterface", kLegacyTunesId);
  }
  return static_cast<ILegacyTunes*>(binding_.Interface());
}

CLegacyTunes& GetLegacyTunes() {
  return ModuleObject<CLegacyTunes>();
}

CClassicStageMusic::CClassicStageMusic() {
  if (ILegacyTunes* tunes = GetLegacyTunes().Tunes()) tunes->SetHost(HostObject());
}

CClassicStageMusic& GetMusic() {
  return ModuleObject<CClassicStageMusic>();
}

// A number out of range and an absent library both give null, so callers need only one check.
IHostSoundChannel* CClassicStageMusic::Channel(int32_t c) {
  ILegacyTunes* tunes = GetLegacyTunes().Tunes();
  if (tunes == nullptr || c < 0 || c >= kChannels) return nullptr;
  return tunes->GetChannel(c);
}

void CClassicStageMusic::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    IHostSoundChannel* channel = Channel(it->first);
    // An entry whose channel can't be reached falls through and is erased too, only without the
    // Unload.
    if (!it->second.played || (channel != nullptr && channel->IsPlaying())) {
      ++it;
      continue;
    }
    if (channel != nullptr) channel->Unload();
    it = entries_.erase(it);
  }
}

int32_t CClassicStageMusic::New() {
  // Leaves at most two numbers before one is added. With 4, 5 and 6 listed, 4 is stopped, unloaded
  // and loses its entry, even if it was still playing.
  while (order_.size() > 2) {
    const int32_t c = order_.front();
    order_.pop_front();
    if (IHostSoundChannel* channel = Channel(c)) {
      channel->Stop();
      channel->Unload();
    }
    entries_.erase(c);
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    // An entry marks a channel as taken; order_ may still list numbers whose entries Collect has
    // erased.
    if (entries_.contains(c)) continue;
    // A number handed out again moves to the newest place, so the oldest in the list is always
    // the channel handed out longest ago.
    order_.remove(c);
    order_.push_back(c);
    return c;
  }
  ShowErrorDialog(Text932("CClassicStageMusic::New()\n確保チャンネル数オーバー\n"));
  return -1;
}

bool CClassicStageMusic::Play(int32_t music, int32_t fadeInMs, int32_t volume) {
  Collect();
  const int32_t c = New();
  if (c < 0) return false;
  IHostSoundChannel* channel = Channel(c);
  if (channel == nullptr) return false;
  if (!channel->Load(music)) {
    ShowErrorDialog(Text932("MUSIC_PLAY\nMusic") + std::to_string(music) +
                    Text932("番の準備に失敗しました(ロードできなかった等)\n[CClassicStageMusic::Play()]\n"));
    return false;
  }
  // Noted while the music is loaded, so a later GetLength needs no channel of its own.
  if (auto* position = ChannelPart<IChannelPosition>(channel, kChannelPositionId)) {
    lengths_[music] = position->GetLength();
  }
  auto* fader = ChannelPart<IChannelVolume>(channel, kChannelVolumeId);
  volume = ClampVolume(volume);
  fadeInMs = std::max(fadeInMs, 0);
  // The starting volume is set before Play, so that nothing sounds at the wrong level. With
  // fadeInMs 500 and volume 80 it is 0 here, and the second Fade raises it to 80 over 500 ms.
  if (fader != nullptr) fader->Fade(0, fadeInMs != 0 ? 0 : volume, false);
  if (!channel->Play()) return false;
  if (fadeInMs != 0 && fader != nullptr) fader->Fade(fadeInMs, volume, false);
  // Recorded only after a successful start; a number from a failed attempt has no entry and can be
  // handed out again.
  entries_[c] = {music, true};
  return true;
}

void CClassicStageMusic::FadeMusic(int32_t music, int32_t ms, int32_t volume, bool stop) {
  // The same music may occupy several channels, so the search goes on after a match. Entries stay
  // until Collect finds their channels silent.
  for (const auto& [c, entry] : entries_) {
    if (entry.music != music) continue;
    if (auto* fader = ChannelPart<IChannelVolume>(Channel(c), kChannelVolumeId)) {
      fader->Fade(ms, ClampVolume(volume), stop);
    }
  }
}

bool CClassicStageMusic::Wait(int32_t music, uint64_t limitMs) {
  CStopwatch watch;
  watch.Restart();
  auto over = [&] { return limitMs != kNoLimit && watch.Elapsed() > limitMs; };
  std::vector<int32_t> channels;
  // The numbers are copied and looked up again after each pump, so the loop holds no iterator into
  // entries_ while pumping, and an entry that has gone is skipped.
  for (const auto& [c, entry] : entries_) channels.push_back(c);
  for (int32_t c : channels) {
    if (!Pump() || over()) return false;
    const auto it = entries_.find(c);
    if (it == entries_.end() || it->second.music != music) continue;
    IHostSoundChannel* channel = Channel(c);
    if (channel == nullptr) return false;
    if (!Pump()) return false;
    while (channel->IsPlaying()) {
      if (over() || !Pump()) return false;
    }
  }
  // Also reached when no entry has this music, since there is nothing to wait for.
  return true;
}

void CClassicStageMusic::WaitPosition(int32_t music, int64_t positionMs) {
  // The channel is searched for afresh on each pass, so no pointer is kept across a pump. The wait
  // ends when the music stops, is no longer listed or reaches the position.
  for (;;) {
    IHostSoundChannel* playing = nullptr;
    for (const auto& [c, entry] : entries_) {
      IHostSoundChannel* channel = entry.music == music ? Channel(c) : nullptr;
      if (channel != nullptr && ChannelPart<IChannelPosition>(channel, kChannelPositionId)) {
        playing = channel;
        break;
      }
    }
    if (playing == nullptr || !playing->IsPlaying()) return;
    auto* position = ChannelPart<IChannelPosition>(playing, kChannelPositionId);
    if (int64_t(position->GetPosition()) >= positionMs) return;
    if (!Pump()) return;
  }
}

int32_t CClassicStageMusic::GetLength(int32_t music) {
  const auto known = lengths_.find(music);
  if (known != lengths_.end()) return known->second;
  Collect();
  // An unknown length needs a channel number like Play does, so New may retire an older channel
  // here.
  const int32_t c = New();
  if (c < 0) return 0;
  IHostSoundChannel* channel = Channel(c);
  if (channel == nullptr || !channel->Load(music)) return 0;
  auto* position = ChannelPart<IChannelPosition>(channel, kChannelPositionId);
  if (position == nullptr) {
    channel->Unload();
    return 0;
  }
  const int32_t length = position->GetLength();
  lengths_[music] = length;
  // The channel was only borrowed for measuring: no entry is made, and its number stays free.
  channel->Unload();
  return length;
}

int32_t CClassicStageMusic::GetPosition(int32_t music) {
  for (const auto& [c, entry] : entries_) {
    if (entry.music != music) continue;
    if (auto* position = ChannelPart<IChannelPosition>(Channel(c), kChannelPositionId)) {
      return position->GetPosition();
    }
  }
  return 0;
}

bool CClassicStageMusic::Exists(int32_t music) {
  ILegacyTunes* tunes = GetLegacyTunes().Tunes();
  return tunes != nullptr && tunes->MusicExists(music);
}

}  // namespace classicstage

// ---- Exports ---------------------------------------------------------------------------------

using namespace classicstage;

CLASSICSTAGE_EXPORT int32_t MusicPlay(int32_t music, int32_t fadeIn, int32_t volume) {
  // Multiplied in 64 bits so that a large value is clamped rather than wrapped: 150 gives 1500 ms,
  // a negative fade-in gives 0.
  return IsInitialized() && GetMusic().Play(music, ClampMs(int64_t(fadeIn) * 10), volume) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t MusicStop(int32_t music, int32_t time) {
  if (!IsInitialized()) return 0;
  // Fades to volume 0 with the stop flag set, where MusicFade passes false.
  GetMusic().FadeMusic(music, ClampMs(int64_t(time) * 10), 0, true);
  return 1;
}
CLASSICSTAGE_EXPORT int32_t MusicFade(int32_t music, int32_t time, int32_t volume) {
  if (!IsInitialized()) return 0;
  GetMusic().FadeMusic(music, ClampMs(int64_t(time) * 10), volume, false);
  return 1;
}
CLASSICSTAGE_EXPORT int32_t MusicWait(int32_t music, int32_t limit) {
  return IsInitialized() && GetMusic().Wait(music, LimitOfScriptTime(limit)) ? 1 : 0;
}
CLASSICSTAGE_EXPORT int32_t MusicWaitPos(int32_t music, int32_t position) {
  if (!IsInitialized()) return 0;
  // The position in the units MusicGetPos reports (10 ms).
  GetMusic().WaitPosition(music, int64_t(position) * 10);
  return 1;
}
CLASSICSTAGE_EXPORT void MusicCheck(int32_t music, int16_t* out) {
  // Written first, so that out holds 0 whichever condition below fails.
  Put(out, 0);
  if (IsInitialized() && GetMusic().Exists(music)) Put(out, 1);
}
CLASSICSTAGE_EXPORT void MusicGetLength(int32_t music, int16_t* out) {
  // Milliseconds back to script units, rounded down: 12345 ms gives 1234.
  Put(out, IsInitialized() ? GetMusic().GetLength(music) / 10 : 0);
}
CLASSICSTAGE_EXPORT void MusicGetPos(int32_t music, int16_t* out) {
  Put(out, IsInitialized() ? GetMusic().GetPosition(music) / 10 : 0);
}
