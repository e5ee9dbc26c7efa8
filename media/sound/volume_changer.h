// The volume changer: listens to the volume manager, keeps the groups' factors, and sets on each
// channel's player the volume that its group, its own volume and the engine's activity flags
// give.
#pragma once

#include <cstdint>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/volume_manager.h"

namespace vosk {

class CVolumeChanger : public IChangeVolumeCallback, public IChannelVolume {
 public:
  CVolumeChanger(bool play_in_background, bool window_active, IGroupTree* tree);

  // IChangeVolumeCallback: the group's factor changes, then every channel is re-applied.
  void OnVolumeChanged(int32_t group, int32_t volume) override;
  void OnMuteChanged(int32_t group, uint8_t mute) override;

  // IChannelVolume
  float GetChannelVolume(CSoundChannel* channel) override;
  void SetChannelList(CSoundChannelList* channels) override { channels_ = channels; }

  // Sets the channel's volume at once (a fade of 0 ms).
  void ApplyToChannel(CSoundChannel* channel);
  // Every channel of the list, under the list's lock.
  void ApplyToAll();

  void set_play_in_background(bool play) { playInBackground_ = play; }
  void set_window_active(bool active) { windowActive_ = active; }
  bool has_channel_list() const { return channels_ != nullptr; }
  CGroupVolume& group_volume() { return groups_; }

 private:
  CGroupVolume groups_;
  CSoundChannelList* channels_ = nullptr;
  bool playInBackground_;
  bool windowActive_;
};

}  // namespace vosk
