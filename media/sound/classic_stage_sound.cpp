// The numbered-sound layer. Per-number operations hold the number map's lock only for the lookup
// and call the player without it.
#include "media/sound/classic_stage_sound.h"

#include "foundation/common.h"
#include "foundation/ref.h"
#include "media/sound/sound_buffer.h"
#include "media/sound/sound_player.h"

namespace vosk {

// Loads, plays and controls sounds through channels that callers name by sound number or by set
// number. Init links the number and set lists to one shared channel list and belongs before any
// loading. A load opens the data in a channel and then applies the volume, while the control calls
// look a channel up by number and pass the request to its player. An unknown number is an ordinary
// case, answered with false or 0. Volume comes from the changer when there is one, otherwise from
// the channel itself.
CClassicStageSound::CClassicStageSound(IChannelVolume* changer) : changer_(changer) {}

CClassicStageSound::~CClassicStageSound() {
  // Withdraws the pointer to channels_ that Init handed out: the changer is not owned here and
  // could otherwise keep using the list after it is destroyed.
  if (changer_ != nullptr) changer_->SetChannelList(nullptr);
}

// Each step that can fail comes before the links, so a failed Init leaves the lists unlinked and
// the changer without a list. The flag is set last and makes a second call return false.
bool CClassicStageSound::Init(ISoundBufferFactory* factory, ITimer* clock, CStepClock* step_clock) {
  if (initialised_) return false;
  if (!files_.Init()) return false;
  if (channels_.HasFactory()) return false;
  if (!channels_.Init(factory, clock, step_clock)) return false;
  numbers_.Link(&channels_);
  sets_.Link(&channels_);
  if (changer_ != nullptr) changer_->SetChannelList(&channels_);
  initialised_ = true;
  return true;
}

void CClassicStageSound::ApplyChannelVolume(CSoundChannel* channel) {
  if (channel == nullptr) return;
  const float volume =
      changer_ != nullptr ? changer_->GetChannelVolume(channel) : channel->volume();
  // A fade of zero duration is how the volume is set at once.
  channel->player()->StartFade(0, volume, false, -1);
}

bool CClassicStageSound::LoadFileIntoChannel(CSoundChannel* channel, const std::string& name) {
  if (channel == nullptr) return false;
  const auto image = common::AdoptRef(files_.LoadFile(name));
  if (image == nullptr) return false;
  const bool opened = channel->Open(name, image->GetData(), image->GetSize());
  if (!opened) return false;
  // The list entry is optional: without one, the group and loop points are not touched here. The
  // group has to be set before ApplyChannelVolume, since the changer's result depends on it.
  if (const auto info = files_.FindInfo(name)) {
    if (info->group >= 0) channel->set_group(info->group);
    // Both ends must be non-negative before the casts, as -1 would turn into 4294967295.
    if (info->loopStart >= 0 && info->loopEnd >= 0) {
      channel->player()->SetLoopPoints(uint32_t(info->loopStart), uint32_t(info->loopEnd));
    }
  }
  ApplyChannelVolume(channel);
  return true;
}

bool CClassicStageSound::LoadFile(int32_t number, const std::string& name, bool streaming) {
  return LoadFileIntoChannel(numbers_.GetOrCreateChannel(number, streaming), name);
}

bool CClassicStageSound::LoadMemory(int32_t number, const void* data, int32_t size, int32_t group) {
  CSoundChannel* channel = numbers_.GetOrCreateChannel(number, true);
  if (channel == nullptr) return false;
  if (data == nullptr || size <= 0) return false;
  if (!channel->OpenMemory(data, uint32_t(size))) return false;
  // A negative group asks for the default, 1 for a streaming channel and 2 for another. The
  // request above is for streaming, but a number that already has a channel may keep a different
  // kind, so the channel itself is asked.
  channel->set_group(group >= 0 ? group : (channel->streaming() ? 1 : 2));
  ApplyChannelVolume(channel);
  return true;
}

bool CClassicStageSound::PlayInSet(int32_t set_number, const void* data, int32_t size,
                                   uint32_t start_ms) {
  if (data == nullptr || size <= 0) return false;
  CSoundChannel* channel = sets_.AcquireChannel(set_number, data);
  if (channel == nullptr) return false;
  if (!channel->OpenMemory(data, uint32_t(size))) return false;
  // Position and volume are set before Play, so that the sound starts at start_ms and at its
  // proper level.
  channel->player()->Seek(start_ms);
  ApplyChannelVolume(channel);
  return channel->player()->Play();
}

bool CClassicStageSound::PlayFileInSet(int32_t set_number, const std::string& name) {
  CSoundChannel* channel = nullptr;
  if (sets_.IsLinked()) {
    // The lock covers finding the set and picking its channel; loading the file and starting it
    // happen after its release, so they don't hold up other users of the sets. Before the sets are
    // linked, channel stays null and the load below returns false.
    thread::CCriticalLock lock(sets_.lock());
    channel = sets_.GetOrCreateSet(set_number)->AcquireChannelByName(name);
  }
  if (!LoadFileIntoChannel(channel, name)) return false;
  return channel->player()->Play();
}

bool CClassicStageSound::ExistSound(int32_t number) {
  return numbers_.Find(number) != nullptr;
}

bool CClassicStageSound::Play(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  if (channel == nullptr) return false;
  // Refreshes the volume, which may have changed since loading. A running fade is left alone,
  // because ApplyChannelVolume itself calls StartFade and would put a new fade in its place.
  if (!channel->player()->IsFading()) ApplyChannelVolume(channel);
  return channel->player()->Play();
}

bool CClassicStageSound::Stop(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->Stop();
}

bool CClassicStageSound::IsPlaying(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->IsPlaying();
}

int32_t CClassicStageSound::GetLoopCount(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr ? channel->player()->GetLoopCount() : 0;
}

bool CClassicStageSound::SetLoopCount(int32_t number, int32_t passes) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->SetLoopCount(passes);
}

bool CClassicStageSound::Pause(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->Pause();
}

bool CClassicStageSound::Resume(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->Resume();
}

bool CClassicStageSound::IsPaused(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->IsPaused();
}

bool CClassicStageSound::Fade(int32_t number, int32_t duration_ms, float volume, bool stop_after,
                              int32_t curve) {
  CSoundChannel* channel = numbers_.Find(number);
  if (channel == nullptr) return false;
  // Stored first, because the changer works out the target from the channel's own volume. The fade
  // therefore ends at the combined level, which can differ from the volume passed in, and later
  // calls to ApplyChannelVolume start from the new value.
  channel->set_volume(volume);
  const float target =
      changer_ != nullptr ? changer_->GetChannelVolume(channel) : channel->volume();
  return channel->player()->StartFade(duration_ms, target, stop_after, curve);
}

bool CClassicStageSound::StopFade(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->StopFade();
}

bool CClassicStageSound::IsFading(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->IsFading();
}

bool CClassicStageSound::Seek(int32_t number, uint32_t ms) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr && channel->player()->Seek(ms);
}

uint32_t CClassicStageSound::GetPosition(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  // 0 also stands for an unknown number, so a caller that must tell it from a sound at its start
  // needs ExistSound.
  return channel != nullptr ? channel->player()->GetPosition() : 0;
}

uint32_t CClassicStageSound::GetLength(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  return channel != nullptr ? channel->player()->GetLength() : 0;
}

int32_t CClassicStageSound::GetGroup(int32_t number) {
  CSoundChannel* channel = numbers_.Find(number);
  // Group 0 can also be a real group, as LoadMemory accepts it; the result alone does not show
  // that the number exists.
  return channel != nullptr ? channel->group() : 0;
}

std::vector<SoundChannelInfo> CClassicStageSound::CollectSoundInfo() {
  std::vector<SoundChannelInfo> out;
  // Numbered channels and set channels are gathered in two separate calls with no lock held across
  // them here, so the result is not one snapshot of both lists.
  numbers_.CollectSoundInfo(out);
  sets_.CollectSoundInfo(out);
  return out;
}

}  // namespace vosk
