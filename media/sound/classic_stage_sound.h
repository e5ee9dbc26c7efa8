// The numbered-sound layer: sound files found by name, channels by sound number, multi-channel
// sets by set number. Every user of sound inside the engine (script library, part sounds,
// particle effects, movie audio) works through this one object of the sound engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/sound_channel.h"
#include "media/sound/sound_file_list.h"

class ITimer;

namespace vosk {

class CStepClock;
class ISoundBufferFactory;

// What decides the volume a channel plays at: the engine's volume changer.
class IChannelVolume {
 public:
  // The channel's group factor, its own volume and the engine's activity flags, combined.
  virtual float GetChannelVolume(CSoundChannel* channel) = 0;
  // The channels to re-apply on a change; null before the layer is initialised and after.
  virtual void SetChannelList(CSoundChannelList* channels) = 0;

 protected:
  ~IChannelVolume() = default;
};

class CClassicStageSound {
 public:
  // The changer (not owned) decides each channel's volume; null: the channel's own volume.
  explicit CClassicStageSound(IChannelVolume* changer);
  ~CClassicStageSound();
  CClassicStageSound(const CClassicStageSound&) = delete;
  CClassicStageSound& operator=(const CClassicStageSound&) = delete;

  // Reads the sound file list and links the lists to the factory; once only.
  bool Init(ISoundBufferFactory* factory, ITimer* clock, CStepClock* step_clock = nullptr);
  bool IsInitialised() const { return initialised_; }

  bool LoadFileIntoChannel(CSoundChannel* channel, const std::string& name);
  // A number's channel (created as asked when new) with the named file; false when not found.
  bool LoadFile(int32_t number, const std::string& name, bool streaming);
  bool LoadMemory(int32_t number, const void* data, int32_t size, int32_t group);
  bool PlayInSet(int32_t set_number, const void* data, int32_t size, uint32_t start_ms);
  bool PlayFileInSet(int32_t set_number, const std::string& name);

  bool ExistSound(int32_t number);
  bool Play(int32_t number);
  bool Stop(int32_t number);
  bool IsPlaying(int32_t number);
  int32_t GetLoopCount(int32_t number);
  bool SetLoopCount(int32_t number, int32_t passes);
  bool Pause(int32_t number);
  bool Resume(int32_t number);
  bool IsPaused(int32_t number);
  bool Fade(int32_t number, int32_t duration_ms, float volume, bool stop_after, int32_t curve);
  bool StopFade(int32_t number);
  bool IsFading(int32_t number);
  bool Seek(int32_t number, uint32_t ms);
  uint32_t GetPosition(int32_t number);
  uint32_t GetLength(int32_t number);
  int32_t GetGroup(int32_t number);

  // The channel's volume from its group, its own volume and the engine's flags, set at once.
  void ApplyChannelVolume(CSoundChannel* channel);
  // Every channel with its sound number or set number.
  std::vector<SoundChannelInfo> CollectSoundInfo();

  CSoundFileList& file_list() { return files_; }
  CSoundChannelList& channels() { return channels_; }
  CLowLevelChannelList& numbers() { return numbers_; }
  CHighLevelChannelList& sets() { return sets_; }

 private:
  CSoundFileList files_;
  CSoundChannelList channels_;
  CLowLevelChannelList numbers_;
  CHighLevelChannelList sets_;
  IChannelVolume* changer_;
  bool initialised_ = false;
};

}  // namespace vosk
