// Channels, the channel lists and multi-channel sets.
#include "media/sound/sound_channel.h"

#include <algorithm>

#include "media/sound/sound_buffer.h"
#include "media/sound/sound_player.h"

namespace vosk {

namespace {

// The first number from `start` that is not a key, stopping (with 0) when `end` is reached.
template <class Map>
int32_t FirstFreeKey(const Map& map, int32_t start, int32_t end) {
  // The range is half open: with 5 and 6 taken, start 5 and end 8 give 7, while end 7 gives 0. A
  // start above end wraps past the largest number and goes on from the smallest. If the range
  // contains 0, a result of 0 can also mean that key 0 is free.
  if (start == end) return 0;
  // Unsigned steps: a search that passes the largest number wraps instead of overflowing.
  for (uint32_t n = uint32_t(start); int32_t(n) != end; ++n) {
    if (map.find(int32_t(n)) == map.end()) return int32_t(n);
  }
  return 0;
}

}  // namespace

// ---- CSoundChannel

CSoundChannel::CSoundChannel(ISoundPlayer* player, bool streaming)
    : player_(common::AdoptRef(player)), streaming_(streaming), group_(streaming ? 1 : 2) {}

CSoundChannel::~CSoundChannel() = default;

bool CSoundChannel::OpenBytes(const void* data, uint32_t size) {
  // A failed Create returns before the group, the loop count or the callers' name changes.
  if (!player_->Create(data, size)) return false;
  // A group set earlier through set_group is lost at each successful open.
  group_ = streaming_ ? 1 : 2;
  player_->SetLoopCount(streaming_ ? 0 : 1);
  return true;
}

bool CSoundChannel::Open(const std::string& name, const void* data, uint32_t size) {
  if (!OpenBytes(data, size)) return false;
  name_ = name;
  return true;
}

bool CSoundChannel::OpenMemory(const void* data, uint32_t size) {
  if (!OpenBytes(data, size)) return false;
  name_.clear();
  return true;
}

// The id and low_level fields are left to the calling list, since a channel does not know its
// number. The volume reported is the player's, not volume_.
void CSoundChannel::Describe(SoundChannelInfo& info) const {
  info.name = name_;
  info.group = group_;
  info.volume = player_->GetVolume();
  info.playing = player_->IsPlaying();
  info.position_ms = player_->GetPosition();
  info.length_ms = player_->GetLength();
}

// ---- CSoundChannelList

CSoundChannelList::~CSoundChannelList() {
  {
    thread::CCriticalLock lock(lock_);
    // Multi-channel sets call DestroyChannel from their destructor, so the high-level list must be
    // destroyed before this one.
    for (CSoundChannel* channel : channels_) {
      channel->player()->Free();
      delete channel;
    }
    channels_.clear();
  }
}

bool CSoundChannelList::Init(ISoundBufferFactory* factory, ITimer* clock, CStepClock* step_clock) {
  // The held factory doubles as the "initialised" mark, so a second call changes nothing. The
  // clocks are kept as bare pointers and handed to each new player.
  if (factory_ != nullptr || factory == nullptr) return false;
  factory_ = common::RetainRef(factory);
  clock_ = clock;
  stepClock_ = step_clock;
  return true;
}

CSoundChannel* CSoundChannelList::CreateChannel(bool streaming) {
  if (factory_ == nullptr) return nullptr;
  ISoundBuffer* buffer = factory_->CreateBuffer(streaming);  // the player adopts it
  if (buffer == nullptr) return nullptr;
  auto* channel = new CSoundChannel(new CSoundPlayer(buffer, clock_, stepClock_), streaming);
  // The lock covers only the insertion; the buffer and player are built outside it.
  thread::CCriticalLock lock(lock_);
  channels_.push_back(channel);
  return channel;
}

// The pointer is not checked against the list, so it must be a live channel that is destroyed
// once. The result is the player's Free result; the channel is deleted either way.
bool CSoundChannelList::DestroyChannel(CSoundChannel* channel) {
  if (channel == nullptr) return false;
  thread::CCriticalLock lock(lock_);
  const bool freed = channel->player()->Free();
  channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
  delete channel;
  return freed;
}

void CSoundChannelList::ForEachChannel(Visitor visitor, void* context) {
  thread::CCriticalLock lock(lock_);
  // A visitor must not create or destroy channels, because both take this lock and change the
  // vector being walked.
  for (CSoundChannel* channel : channels_) visitor(context, channel);
}

size_t CSoundChannelList::Count() {
  thread::CCriticalLock lock(lock_);
  return channels_.size();
}

// ---- CLowLevelChannelList

CSoundChannel* CLowLevelChannelList::GetOrCreateChannel(int32_t number, bool streaming) {
  thread::CCriticalLock lock(lock_);
  const auto it = byNumber_.find(number);
  if (it != byNumber_.end()) return it->second;
  // Without a linked list nothing is stored, so the number stays free.
  if (channels_ == nullptr) return nullptr;
  CSoundChannel* channel = channels_->CreateChannel(streaming);
  // A null stored here makes later calls return null without another attempt, and keeps the number
  // taken, until DeleteChannel removes it.
  byNumber_[number] = channel;
  return channel;
}

CSoundChannel* CLowLevelChannelList::Find(int32_t number) {
  thread::CCriticalLock lock(lock_);
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : it->second;
}

bool CLowLevelChannelList::DeleteChannel(int32_t number) {
  CSoundChannel* channel = nullptr;
  {
    thread::CCriticalLock lock(lock_);
    const auto it = byNumber_.find(number);
    if (it == byNumber_.end()) return false;
    channel = it->second;
    // The entry goes first, under the map's lock, so no later lookup can return the channel while
    // it is being destroyed.
    byNumber_.erase(it);
  }
  if (channels_ == nullptr) return false;
  // An entry that held null is removed too, but the result is then false.
  return channels_->DestroyChannel(channel);
}

int32_t CLowLevelChannelList::FindFreeNumber(int32_t start, int32_t end) {
  thread::CCriticalLock lock(lock_);
  return FirstFreeKey(byNumber_, start, end);
}

void CLowLevelChannelList::CollectSoundInfo(std::vector<SoundChannelInfo>& out) {
  thread::CCriticalLock lock(lock_);
  for (const auto& [number, channel] : byNumber_) {
    if (channel == nullptr) continue;
    SoundChannelInfo info;
    info.id = number;
    info.low_level = true;
    channel->Describe(info);
    out.push_back(info);
  }
}

// ---- CMultiChannelSet

template <class Map>
CSoundChannel* CMultiChannelSet::Acquire(Map& members, const typename Map::key_type& key) {
  const auto range = members.equal_range(key);
  if (range.first != range.second) {
    // With an interval of 50, a playing member at 30 ms refuses the request and one at 50 ms does
    // not. An interval of 0 turns the test off. Members are never null here, since only created
    // channels are inserted.
    if (minIntervalMs_ > 0) {
      for (auto it = range.first; it != range.second; ++it) {
        ISoundPlayer* player = it->second->player();
        if (player->IsPlaying() && player->GetPosition() < minIntervalMs_) {
          RemoveStopped(nullptr);
          return nullptr;
        }
      }
    }
    // Without overlap the key's first member is stopped and reused. It is passed as the one to
    // keep because the sweep would destroy it if it had already stopped. Other members of the key
    // that still play are left alone.
    if (!overlap_) {
      CSoundChannel* first = range.first->second;
      RemoveStopped(first);
      first->player()->Stop();
      return first;
    }
  }
  // This may erase entries inside the range found above, so the range must not be used afterwards.
  // Sweeping before the insertion also spares the new channel, which is not playing yet; the
  // caller has to start it before the next acquire on this set sweeps again.
  RemoveStopped(nullptr);
  CSoundChannel* channel = channels_ != nullptr ? channels_->CreateChannel(false) : nullptr;
  if (channel == nullptr) return nullptr;
  members.emplace(key, channel);
  return channel;
}

CSoundChannel* CMultiChannelSet::AcquireChannelByName(const std::string& name) {
  return Acquire(byName_, name);
}

CSoundChannel* CMultiChannelSet::AcquireChannelByData(const void* data) {
  // The key is the address, not the contents: equal bytes at two addresses count as different
  // sounds, with separate intervals.
  return Acquire(byData_, data);
}

void CMultiChannelSet::RemoveStopped(CSoundChannel* keep) {
  // Generic because the two maps have different key types.
  auto sweep = [&](auto& members) {
    for (auto it = members.begin(); it != members.end();) {
      CSoundChannel* channel = it->second;
      if (channel != nullptr && channel != keep && !channel->player()->IsPlaying()) {
        if (channels_ != nullptr) channels_->DestroyChannel(channel);
        // Erasing returns the next entry, which keeps the walk valid.
        it = members.erase(it);
      } else {
        ++it;
      }
    }
  };
  sweep(byName_);
  sweep(byData_);
}

// Destroys playing members as well, unlike RemoveStopped.
void CMultiChannelSet::Clear() {
  for (auto& [key, channel] : byName_) {
    if (channels_ != nullptr) channels_->DestroyChannel(channel);
  }
  for (auto& [key, channel] : byData_) {
    if (channels_ != nullptr) channels_->DestroyChannel(channel);
  }
  // Emptying the maps lets the destructor call Clear again after ClearSet without destroying a
  // channel twice.
  byName_.clear();
  byData_.clear();
}

bool CMultiChannelSet::IsAnyPlaying() {
  for (const auto& [key, channel] : byName_) {
    if (channel != nullptr && channel->player()->IsPlaying()) return true;
  }
  for (const auto& [key, channel] : byData_) {
    if (channel != nullptr && channel->player()->IsPlaying()) return true;
  }
  return false;
}

void CMultiChannelSet::CollectSoundInfo(int32_t set_number, std::vector<SoundChannelInfo>& out) {
  auto add = [&](CSoundChannel* channel) {
    if (channel == nullptr) return;
    SoundChannelInfo info;
    // Each member adds its own row, so several rows can share one id.
    info.id = set_number;
    info.low_level = false;
    channel->Describe(info);
    out.push_back(info);
  };
  for (const auto& [key, channel] : byName_) add(channel);
  for (const auto& [key, channel] : byData_) add(channel);
}

// ---- CHighLevelChannelList

CHighLevelChannelList::~CHighLevelChannelList() {
  thread::CCriticalLock lock(lock_);
  // Deleting a set destroys its channels through the channel list, whose lock is taken inside this
  // one.
  for (auto& [number, set] : sets_) delete set;
  sets_.clear();
}

CMultiChannelSet* CHighLevelChannelList::GetOrCreateSet(int32_t number) {
  // A new number gets a null slot, filled through the reference. The defaults are copied at that
  // moment, so changing them later does not affect existing sets.
  CMultiChannelSet*& set = sets_[number];
  if (set == nullptr)
    set = new CMultiChannelSet(channels_, default_min_interval_ms, default_overlap);
  return set;
}

CMultiChannelSet* CHighLevelChannelList::FindSet(int32_t number) {
  const auto it = sets_.find(number);
  return it == sets_.end() ? nullptr : it->second;
}

CSoundChannel* CHighLevelChannelList::AcquireChannel(int32_t set_number, const void* data) {
  if (channels_ == nullptr) return nullptr;
  thread::CCriticalLock lock(lock_);
  return GetOrCreateSet(set_number)->AcquireChannelByData(data);
}

bool CHighLevelChannelList::ClearSet(int32_t number) {
  thread::CCriticalLock lock(lock_);
  CMultiChannelSet* set = FindSet(number);
  if (set == nullptr) return false;
  // The set stays in the map with its interval and overlap settings, so FindFreeNumber still
  // counts its number as taken.
  set->Clear();
  return true;
}

bool CHighLevelChannelList::IsAnyPlaying() {
  thread::CCriticalLock lock(lock_);
  for (const auto& [number, set] : sets_) {
    if (set->IsAnyPlaying()) return true;
  }
  return false;
}

int32_t CHighLevelChannelList::FindFreeNumber(int32_t start, int32_t end) {
  thread::CCriticalLock lock(lock_);
  return FirstFreeKey(sets_, start, end);
}

void CHighLevelChannelList::CollectSoundInfo(std::vector<SoundChannelInfo>& out) {
  thread::CCriticalLock lock(lock_);
  for (const auto& [number, set] : sets_) set->CollectSoundInfo(number, out);
}

}  // namespace vosk
