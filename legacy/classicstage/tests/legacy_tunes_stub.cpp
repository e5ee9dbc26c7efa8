// The test-only LegacyTunes shared object (build/bin/LegacyTunes.so): "GetInterface" gives the
// music interface for its ID; every call lands in the state the tests read.
#include "legacy/classicstage/tests/legacy_tunes_stub.h"

#include "legacy/classicstage/music.h"

namespace {

using namespace classicstage;
using legacytunesstub::StubState;

// Tests fill musics, which maps a music number to its length, and read the log. Playing and
// position are indexed by channel number.
StubState g_state;

class MusicChannel final : public IHostSoundChannel, public IChannelVolume, public IChannelPosition {
 public:
  void SetNumber(int32_t n) { number_ = n; }
  void Placeholder0() override {}
  void Placeholder1() override {}
  // An unknown music is logged too, but returns false and leaves the old length and position. A
  // successful load rewinds to 0 without starting playback.
  bool Load(int32_t music) override {
    Note("load " + std::to_string(music));
    const auto it = g_state.musics.find(music);
    if (it == g_state.musics.end()) return false;
    length_ = it->second;
    g_state.position[number_] = 0;
    return true;
  }
  void Unload() override {
    Note("unload");
    g_state.playing[number_] = false;
  }
  bool Play() override {
    Note("play");
    g_state.playing[number_] = true;
    return true;
  }
  void Stop() override {
    Note("stop");
    g_state.playing[number_] = false;
  }
  bool IsPlaying() override { return g_state.playing[number_]; }
  // Each interface is a separate base with its own address, so the cast must name the one asked
  // for. No reference is added.
  void* QueryInterface(const ComponentId* id) override {
    if (componentcommon::SameId(*id, kChannelVolumeId)) return static_cast<IChannelVolume*>(this);
    if (componentcommon::SameId(*id, kChannelPositionId)) return static_cast<IChannelPosition*>(this);
    return nullptr;
  }
  // Only logged: playing stays as it was even with stopAtEnd. Channel 0 with 500, 64 and true
  // gives "0: volume 500 64 stop".
  bool Fade(int32_t ms, int32_t volume, bool stopAtEnd) override {
    Note("volume " + std::to_string(ms) + " " + std::to_string(volume) + (stopAtEnd ? " stop" : ""));
    return true;
  }
  int32_t GetPosition() override { return g_state.position[number_]; }
  int32_t GetLength() override { return length_; }

 private:
  // The channel number leads each entry, so calls on different channels can be told apart in the
  // one log: channel 1 loading music 5 gives "1: load 5".
  void Note(const std::string& what) {
    g_state.log.push_back(std::to_string(number_) + ": " + what);
  }
  int32_t number_ = 0;
  int32_t length_ = 0;
};

// The reference count is g_state.live itself. Release deletes nothing because the object is
// static, so its channels keep their lengths from one binding to the next.
class Tunes final : public ILegacyTunes {
 public:
  Tunes() {
    for (int32_t i = 0; i < 3; ++i) channels_[i].SetNumber(i);
  }
  int32_t AddRef() override { return ++g_state.live; }
  int32_t Release() override { return --g_state.live; }
  // Only whether a host was given is kept, not the pointer.
  void SetHost(IHostObject* host) override {
    g_state.log.push_back("host");
    g_state.hostGiven = host != nullptr;
  }
  // Channels are 0 to 2; any other number gives null.
  IHostSoundChannel* GetChannel(int32_t c) override {
    return c >= 0 && c < 3 ? &channels_[c] : nullptr;
  }
  bool MusicExists(int32_t music) override {
    g_state.log.push_back("exists " + std::to_string(music));
    return g_state.musics.contains(music);
  }

 private:
  MusicChannel channels_[3];
};

Tunes g_tunes;

}  // namespace

// Every successful call returns the same object with one more reference, which the caller must
// release for live to return to 0. A null or different ID leaves the count alone.
extern "C" __attribute__((visibility("default"))) void* GetInterface(
    const componentcommon::ComponentId* id) {
  if (id == nullptr || !componentcommon::SameId(*id, kLegacyTunesId)) return nullptr;
  g_tunes.AddRef();
  return static_cast<ILegacyTunes*>(&g_tunes);
}

extern "C" __attribute__((visibility("default"))) StubState* LegacyTunesStubState() {
  return &g_state;
}
