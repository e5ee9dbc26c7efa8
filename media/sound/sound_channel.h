// Channels and the lists that hold them: a channel is one player with its group, its own volume
// and the name of the file it holds. The sound channel list creates and destroys every channel;
// the low-level list maps sound numbers to channels; the high-level list maps set numbers to
// multi-channel sets, which start the same sound on several channels with a minimum interval.
//
// Lock order: a map's lock (numbers or sets) is taken before the channel list's lock, never after.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/thread.h"

class ITimer;

namespace vosk {

class CStepClock;
class ISoundBufferFactory;
class ISoundPlayer;

// One row of the debugger's sound information.
struct SoundChannelInfo {
  int32_t id = 0;         // sound number, or set number for a set member
  bool low_level = true;  // a numbered sound (false: a set member)
  std::string name;
  int32_t group = 0;
  float volume = 0.0f;
  bool playing = false;
  uint32_t position_ms = 0;
  uint32_t length_ms = 0;
};

class CSoundChannel {
 public:
  CSoundChannel(ISoundPlayer* player, bool streaming);  // takes the player's reference
  ~CSoundChannel();
  CSoundChannel(const CSoundChannel&) = delete;
  CSoundChannel& operator=(const CSoundChannel&) = delete;

  // The whole file in memory; the name is kept (Open) or emptied (OpenMemory).
  bool Open(const std::string& name, const void* data, uint32_t size);
  bool OpenMemory(const void* data, uint32_t size);

  ISoundPlayer* player() const { return player_.get(); }
  bool streaming() const { return streaming_; }
  int32_t group() const { return group_; }
  void set_group(int32_t group) { group_ = group; }
  float volume() const { return volume_; }
  void set_volume(float volume) { volume_ = volume; }
  const std::string& name() const { return name_; }
  void Describe(SoundChannelInfo& info) const;

 private:
  bool OpenBytes(const void* data, uint32_t size);

  common::Ref<ISoundPlayer> player_;
  bool streaming_;
  int32_t group_;
  float volume_ = 1.0f;
  std::string name_;
};

class CSoundChannelList {
 public:
  using Visitor = void (*)(void* context, CSoundChannel* channel);

  CSoundChannelList() = default;
  ~CSoundChannelList();
  CSoundChannelList(const CSoundChannelList&) = delete;
  CSoundChannelList& operator=(const CSoundChannelList&) = delete;

  // Takes a reference to the factory; false when one is held already.
  bool Init(ISoundBufferFactory* factory, ITimer* clock, CStepClock* step_clock);
  bool HasFactory() const { return factory_ != nullptr; }

  CSoundChannel* CreateChannel(bool streaming);
  bool DestroyChannel(CSoundChannel* channel);
  // Holds the list's lock while it visits; the visitor must not take a map lock.
  void ForEachChannel(Visitor visitor, void* context);
  size_t Count();

 private:
  common::Ref<ISoundBufferFactory> factory_;
  ITimer* clock_ = nullptr;
  CStepClock* stepClock_ = nullptr;
  thread::CCriticalSection lock_;
  std::vector<CSoundChannel*> channels_;
};

class CLowLevelChannelList {
 public:
  CLowLevelChannelList() = default;
  CLowLevelChannelList(const CLowLevelChannelList&) = delete;
  CLowLevelChannelList& operator=(const CLowLevelChannelList&) = delete;

  void Link(CSoundChannelList* channels) { channels_ = channels; }
  // The number's channel; created with the kind asked when the number is new (and stored even
  // when creation failed).
  CSoundChannel* GetOrCreateChannel(int32_t number, bool streaming);
  // The number's channel or null; the lock is held only for the lookup.
  CSoundChannel* Find(int32_t number);
  bool DeleteChannel(int32_t number);
  int32_t FindFreeNumber(int32_t start, int32_t end);
  void CollectSoundInfo(std::vector<SoundChannelInfo>& out);

 private:
  CSoundChannelList* channels_ = nullptr;
  thread::CCriticalSection lock_;
  std::map<int32_t, CSoundChannel*> byNumber_;
};

class CMultiChannelSet {
 public:
  CMultiChannelSet(CSoundChannelList* channels, uint32_t min_interval_ms, bool overlap)
      : channels_(channels), minIntervalMs_(min_interval_ms), overlap_(overlap) {}
  ~CMultiChannelSet() { Clear(); }
  CMultiChannelSet(const CMultiChannelSet&) = delete;
  CMultiChannelSet& operator=(const CMultiChannelSet&) = delete;

  // A channel for the sound, or null when the sound started less than the minimum interval ago
  // (or no channel could be made).
  CSoundChannel* AcquireChannelByName(const std::string& name);
  CSoundChannel* AcquireChannelByData(const void* data);
  // Destroys the members that are not playing, except `keep`.
  void RemoveStopped(CSoundChannel* keep);
  void Clear();
  bool IsAnyPlaying();
  void CollectSoundInfo(int32_t set_number, std::vector<SoundChannelInfo>& out);

  uint32_t min_interval_ms() const { return minIntervalMs_; }
  void set_min_interval_ms(uint32_t ms) { minIntervalMs_ = ms; }
  bool overlap() const { return overlap_; }
  void set_overlap(bool overlap) { overlap_ = overlap; }
  size_t MemberCount() const { return byName_.size() + byData_.size(); }
  // Visits every member (the caller holds the set map's lock).
  template <class Visit>
  void ForEachMember(Visit visit) {
    for (auto& [key, channel] : byName_) {
      if (channel != nullptr) visit(channel);
    }
    for (auto& [key, channel] : byData_) {
      if (channel != nullptr) visit(channel);
    }
  }

 private:
  template <class Map>
  CSoundChannel* Acquire(Map& members, const typename Map::key_type& key);

  CSoundChannelList* channels_;
  uint32_t minIntervalMs_;
  bool overlap_;
  std::multimap<std::string, CSoundChannel*> byName_;
  std::multimap<const void*, CSoundChannel*> byData_;
};

class CHighLevelChannelList {
 public:
  CHighLevelChannelList() = default;
  ~CHighLevelChannelList();
  CHighLevelChannelList(const CHighLevelChannelList&) = delete;
  CHighLevelChannelList& operator=(const CHighLevelChannelList&) = delete;

  void Link(CSoundChannelList* channels) { channels_ = channels; }
  bool IsLinked() const { return channels_ != nullptr; }
  // The set map's lock, for callers that configure sets or acquire members in one go.
  thread::CCriticalSection& lock() { return lock_; }
  // The caller holds lock().
  CMultiChannelSet* GetOrCreateSet(int32_t number);
  CMultiChannelSet* FindSet(int32_t number);  // the caller holds lock()
  CSoundChannel* AcquireChannel(int32_t set_number, const void* data);
  bool ClearSet(int32_t number);
  bool IsAnyPlaying();
  int32_t FindFreeNumber(int32_t start, int32_t end);
  void CollectSoundInfo(std::vector<SoundChannelInfo>& out);

  uint32_t default_min_interval_ms = 0;
  bool default_overlap = true;

 private:
  CSoundChannelList* channels_ = nullptr;
  thread::CCriticalSection lock_;
  std::map<int32_t, CMultiChannelSet*> sets_;
};

}  // namespace vosk
