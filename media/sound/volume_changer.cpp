// The volume changer. A channel's volume = (group factor along its parent chain, or 0 while the
// window is inactive and background play is off) x its own volume x the group's internal volume
// (x the movie volume for a streaming channel loaded from memory), all in single precision.
#include "media/sound/volume_changer.h"

#include "media/sound/group_tree.h"
#include "media/sound/sound_player.h"

namespace vosk {

CVolumeChanger::CVolumeChanger(bool play_in_background, bool window_active, IGroupTree* tree)
    : groups_(tree), playInBackground_(play_in_background), windowActive_(window_active) {}

void CVolumeChanger::OnVolumeChanged(int32_t group, int32_t volume) {
  groups_.GetState(group).volume = float(volume) * 0.01f;
  ApplyToAll();
}

void CVolumeChanger::OnMuteChanged(int32_t group, uint8_t mute) {
  groups_.GetState(group).muted = mute != 0;
  ApplyToAll();
}

float CVolumeChanger::GetChannelVolume(CSoundChannel* channel) {
  if (channel == nullptr) return 1.0f;
  const int32_t group = channel->group();
  const float factor =
      playInBackground_ || windowActive_ ? groups_.GetEffectiveVolume(group) : 0.0f;
  float volume = factor * channel->volume();
  IGroupTree* tree = groups_.GetTree();
  volume *= tree != nullptr ? tree->GetInternalVolume(group) : 1.0f;
  if (channel->name().empty() && channel->streaming()) {
    volume *= tree != nullptr ? tree->GetMovieInternalVolume() : 1.0f;
  }
  return volume;
}

void CVolumeChanger::ApplyToChannel(CSoundChannel* channel) {
  if (channel == nullptr) return;
  channel->player()->StartFade(0, GetChannelVolume(channel), false, -1);
}

void CVolumeChanger::ApplyToAll() {
  if (channels_ == nullptr) return;
  channels_->ForEachChannel(
      [](void* self, CSoundChannel* channel) {
        static_cast<CVolumeChanger*>(self)->ApplyToChannel(channel);
      },
      this);
}

}  // namespace vosk
