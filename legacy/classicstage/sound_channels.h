// Sound effects: the wave-information table read through PicPlugin, and the channel manager that
// loads numbered waves on the host's channels, applies its group volumes, clocks how long each
// channel has played and frees finished channels.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/host_interfaces.h"

namespace classicstage {

// The sub-interfaces a sound channel answers through its slot 7 (host channels and LegacyTunes'
// music channels alike). No destructor slot; the channel owns them.
class IChannelSetup {
 public:
  virtual void Setup(int32_t value) = 0;

 protected:
  ~IChannelSetup() = default;
};

class IChannelVolume {
 public:
  // Fades to volume (0 to 100) over ms, stopping at the end when asked; 0 ms sets it at once.
  // False when the fade is refused.
  virtual bool Fade(int32_t ms, int32_t volume, bool stopAtEnd) = 0;

 protected:
  ~IChannelVolume() = default;
};

class IChannelPosition {
 public:
  virtual int32_t GetPosition() = 0;
  virtual int32_t GetLength() = 0;

 protected:
  ~IChannelPosition() = default;
};

class IChannelStereo {
 public:
  // True when the channel can play the left-right form.
  virtual bool CanPlayLR() = 0;

 protected:
  ~IChannelStereo() = default;
};

template <class T>
T* ChannelPart(IHostSoundChannel* channel, const ComponentId& id) {
  return channel != nullptr ? static_cast<T*>(channel->QueryInterface(&id)) : nullptr;
}

// The wave-information table: per wave number a setup value, a play duration (0 or less: the
// channel's length) and a volume group.
class CClassicStageWAI {
 public:
  struct Row {
    int32_t setup = 1;
    int32_t durationMs = 0;
    int32_t group = 1;
  };
  // Reads "WA.WAI" after the host's data-folder prefix, else "AWAVE.WAI", through a PicPlugin
  // binary loader.
  void LoadAll();
  // The row of a wave; a wave not in the table gets (1, 0, 1), kept from then on.
  const Row& Get(int32_t wave);
  size_t Size() const { return rows_.size(); }

 private:
  std::map<int32_t, Row> rows_;
};

CClassicStageWAI& GetWaveInfo();

class CClassicStageDSBuf final : public IHostVolumeListener {
 public:
  static constexpr int32_t kChannelCount = 1024;

  // Registers itself for the host's group-volume changes, when the host has group volumes.
  CClassicStageDSBuf();

  // A new channel holding wave (its LR form when lr), or -1.
  int32_t New(int32_t wave, bool lr);
  bool Play(int32_t channel);
  bool Stop(int32_t channel);
  bool Fade(int32_t channel, int32_t ms, int32_t volume, bool stopAfter);
  bool MarkAutoRelease(int32_t channel);
  bool IsFinished(int32_t channel);
  // Pumps until the channel has finished; false when the pump said leave.
  bool WaitFinished(int32_t channel);
  bool IsPlaying(int32_t channel);
  int32_t GetWave(int32_t channel) const;
  bool IsLR(int32_t channel) const;
  bool HasEntry(int32_t channel) const { return Find(channel) != nullptr; }
  size_t EntryCount() const { return entries_.size(); }
  // Frees every channel marked for release that has finished and is not playing.
  void Collect();

  // Told of every channel Collect frees, before its number can be given out again.
  using FreedHook = void (*)(int32_t channel);
  void SetFreedHook(FreedHook hook) { freedHook_ = hook; }

  void VolumeChanged(int32_t group, int32_t value) override;
  void MuteChanged(int32_t group, bool muted) override;
  void Ignored(int32_t, int32_t) override {}

 private:
  struct Entry {
    int32_t wave = 0;
    int32_t durationMs = 0;
    // The wave's whole duration, which a new play counts again after a stop or a fade.
    int32_t fullDurationMs = 0;
    bool lr = false;
    bool autoRelease = false;
    int32_t group = -1;
    CStopwatch clock;
  };
  static IHostSoundChannel* Channel(int32_t channel);
  static bool Finished(Entry& entry);
  Entry* Find(int32_t channel);
  const Entry* Find(int32_t channel) const;
  // The volume a group's channels have now: 100 for a group the host does not have, 0 muted.
  static int32_t GroupVolume(int32_t group);
  void ApplyGroupVolume(int32_t group);

  // The channels in use with their numbers, in ascending order: one block that Collect and the
  // group volumes walk in channel order.
  std::vector<std::pair<int32_t, Entry>> entries_;
  // The numbers one Collect frees, told to the hook once the list is whole again.
  std::vector<int32_t> freed_;
  FreedHook freedHook_ = nullptr;
};

CClassicStageDSBuf& GetSoundChannels();

}  // namespace classicstage
