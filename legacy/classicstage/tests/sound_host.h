// A host with sound for ClassicStage's tests: fake wave channels that record every call in one
// log and answer IsPlaying as the test scripts, group volumes that fire the library's listener on
// request, a data-folder prefix, over the plain test host for everything else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/tests/test_host.h"

namespace classicstagetest {

// Plays the sound side of the host: the library asks SoundHost for interfaces by id and fetches
// channels by number, and each load, unload, play, stop, setup or fade becomes a line such as "0:
// play" in the one log that the host owns and its channels write to. Position, length and playing
// state are plain fields that a test sets, and reading them logs nothing. Time does not end a
// channel: `playing` stays true until Stop, Unload or the test clears it. Clock and pump come from
// `base`.
class FakeChannel final : public IHostSoundChannel,
                          public IChannelSetup,
                          public IChannelVolume,
                          public IChannelPosition,
                          public IChannelStereo {
 public:
  // The log is borrowed: it must outlive the channel and stay at the same address.
  FakeChannel(int32_t number, std::vector<std::string>* log) : number_(number), log_(log) {}

  void Placeholder0() override {}
  void Placeholder1() override {}
  bool Load(int32_t wave) override {
    Note("load " + std::to_string(wave));
    loaded = wave;
    // A failing wave is still logged and still becomes `loaded`; only the result tells the caller.
    return !failingWaves.contains(wave);
  }
  void Unload() override {
    Note("unload");
    loaded = -1;
    playing = false;
  }
  bool Play() override {
    Note("play");
    playing = true;
    return true;
  }
  void Stop() override {
    Note("stop");
    playing = false;
  }
  bool IsPlaying() override { return playing; }
  void* QueryInterface(const ComponentId* id) override {
    // Each has... flag takes one interface away, so a test can offer a channel without it. The
    // casts matter: with several bases, each interface has its own address inside the object.
    auto is = [&](const ComponentId& want) { return componentcommon::SameId(*id, want); };
    if (is(kChannelSetupId) && hasSetup) return static_cast<IChannelSetup*>(this);
    if (is(kChannelVolumeId) && hasVolume) return static_cast<IChannelVolume*>(this);
    if (is(kChannelPositionId) && hasPosition) return static_cast<IChannelPosition*>(this);
    if (is(kChannelStereoId) && hasStereo) return static_cast<IChannelStereo*>(this);
    return nullptr;
  }
  void Setup(int32_t value) override { Note("setup " + std::to_string(value)); }
  bool Fade(int32_t ms, int32_t volume, bool stopAtEnd) override {
    // Records the request and does no more: even with stopAtEnd the channel keeps playing.
    // Fade(50, 0, true) on channel 0 gives "0: volume 50 0 stop".
    Note("volume " + std::to_string(ms) + " " + std::to_string(volume) + (stopAtEnd ? " stop" : ""));
    return true;
  }
  int32_t GetPosition() override { return position; }
  int32_t GetLength() override { return length; }
  bool CanPlayLR() override { return canPlayLR; }

  int32_t loaded = -1;
  bool playing = false;
  bool hasSetup = true, hasVolume = true, hasPosition = true, hasStereo = true;
  bool canPlayLR = true;
  int32_t position = 0;
  // Counts when a wave's table row has duration 0, as wave 1 has in the fixture.
  int32_t length = 500;
  std::set<int32_t> failingWaves;

 private:
  void Note(const std::string& what) { log_->push_back(std::to_string(number_) + ": " + what); }
  int32_t number_;
  std::vector<std::string>* log_;
};

class SoundHost final : public IHostObject,
                        public IHostWaveLoader,
                        public IHostSoundChannels,
                        public IHostFileAccess,
                        public IHostKeyInput,
                        public IHostScreenUpdate {
 public:
  void* QueryInterface(const ComponentId* id) override {
    auto is = [&](const ComponentId& want) { return componentcommon::SameId(*id, want); };
    // A switched-off interface is not refused here: the request falls through to `base`, which
    // gives the answer.
    if (is(kHostWaveLoaderId) && withWaveLoader) return static_cast<IHostWaveLoader*>(this);
    if (is(kHostSoundChannelsId) && withGroups) return static_cast<IHostSoundChannels*>(this);
    if (is(kHostFileAccessId)) return static_cast<IHostFileAccess*>(this);
    if (is(kHostKeyInputId) && !keysFromBase) return static_cast<IHostKeyInput*>(this);
    if (is(kHostScreenUpdateId)) return static_cast<IHostScreenUpdate*>(this);
    return base.QueryInterface(id);
  }

  // Channels exist below `channelLimit`, made on first ask.
  IHostSoundChannel* GetChannel(int32_t n) override {
    if (n < 0 || n >= channelLimit) return nullptr;
    return &Channel(n);
  }
  // Ignores `channelLimit`, so a test can reach a channel directly; n must not be negative.
  // Growing the vector moves only the pointers, so references handed out earlier stay valid.
  FakeChannel& Channel(int32_t n) {
    if (size_t(n) >= channels.size()) channels.resize(size_t(n) + 1);
    auto& slot = channels[size_t(n)];
    if (slot == nullptr) slot = std::make_unique<FakeChannel>(n, &log);
    return *slot;
  }

  void Placeholder0() override {}
  void Placeholder1() override {}
  void Placeholder2() override {}
  void Placeholder3() override {}
  void Placeholder4() override {}
  int32_t GetGroupCount() override { return int32_t(volumes.size()); }
  void Placeholder6() override {}
  int32_t GetGroupVolume(int32_t group) override {
    // The ask is recorded before the lookup, so a group outside 0 to 3 is noted even though at()
    // then throws.
    groupAsks.push_back(group);
    return volumes.at(size_t(group));
  }
  bool IsGroupMuted(int32_t group) override { return muted.contains(group); }
  void Placeholder9() override {}
  // Borrowed pointers with no removal: a listener must be alive whenever ChangeVolume or Mute
  // runs.
  void RegisterListener(IHostVolumeListener* l) override { listeners.push_back(l); }

  // The host's mixer changes a group: the listeners hear of it.
  void ChangeVolume(int32_t group, int32_t value) {
    // Stored before the calls, so a listener that asks for the group's volume gets the new value.
    volumes.at(size_t(group)) = value;
    for (IHostVolumeListener* l : listeners) l->VolumeChanged(group, value);
  }
  void Mute(int32_t group, bool on) {
    if (on) muted.insert(group); else muted.erase(group);
    for (IHostVolumeListener* l : listeners) l->MuteChanged(group, on);
  }

  const char* GetDataFolderPrefix() override { return prefix.c_str(); }

  // Keys held as the test says.
  void ForgetPresses() override {}
  void ForgetPressesToo() override {}
  bool IsHeld(int32_t code) override { return held.contains(code); }
  // Same answer as IsHeld: a key counts as pressed for as long as the test leaves it in `held`.
  bool WasPressed(int32_t code) override { return held.contains(code); }
  bool GetCursor(int32_t* x, int32_t* y) override {
    *x = 0;
    *y = 0;
    return false;
  }
  void SetCursor(int32_t, int32_t) override {}

  // The plain host's pump (its clock steps), then the test's step with the pump's count.
  bool Pump() override {
    // The result is taken before the test's step runs, so a step that changes `pumpsLeft` affects
    // the next pump, not this one.
    const bool go = base.Pump();
    if (onPump) onPump(base.pumps);
    return go;
  }

  // The log since the last call.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    // Swapping empties the log in place, so the channels' pointers to it stay good.
    out.swap(log);
    return out;
  }

  TestHost base;
  bool withWaveLoader = true;
  bool withGroups = true;
  int32_t channelLimit = 1024;
  // By number: a lookup costs the same at any count.
  std::vector<std::unique_ptr<FakeChannel>> channels;
  std::vector<std::string> log;
  std::vector<int32_t> volumes = {100, 80, 60, 40};
  std::set<int32_t> muted;
  std::vector<int32_t> groupAsks;
  std::vector<IHostVolumeListener*> listeners;
  std::string prefix;
  std::set<int32_t> held;
  // The plain host's keys and pointer instead of the held set above.
  bool keysFromBase = false;
  std::function<void(int32_t)> onPump;
};

}  // namespace classicstagetest
