// Background music: three music channels of the outside LegacyTunes, played by music number.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/sound_channels.h"

namespace classicstage {

inline constexpr ComponentId kLegacyTunesId = MakeId("3785EB33-6725-417C-A5DA-DD04A44EA326");

// LegacyTunes as the library calls it, by position. Slots 0 and 1 count references, as every
// component's interface does; the library releases its one reference at unload.
class ILegacyTunes {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // The host object Init received.
  virtual void SetHost(IHostObject* host) = 0;
  // Music channel 0 to 2, or null.
  virtual IHostSoundChannel* GetChannel(int32_t channel) = 0;
  virtual bool MusicExists(int32_t music) = 0;

 protected:
  ~ILegacyTunes() = default;
};

// The LegacyTunes binding: found among the loaded modules, "GetInterface" called once; null
// when the module or its export is missing.
class CLegacyTunes {
 public:
  CLegacyTunes() = default;
  CLegacyTunes(const CLegacyTunes&) = delete;
  CLegacyTunes& operator=(const CLegacyTunes&) = delete;
  ~CLegacyTunes() { binding_.Release(); }
  ILegacyTunes* Tunes();

 private:
  CComponentBinding binding_;
  bool tried_ = false;
};

CLegacyTunes& GetLegacyTunes();

class CClassicStageMusic {
 public:
  static constexpr int32_t kChannels = 3;

  // Hands LegacyTunes the host object.
  CClassicStageMusic();

  bool Play(int32_t music, int32_t fadeInMs, int32_t volume);
  // Fades every channel playing the music to volume over ms, stopping at the end when asked.
  void FadeMusic(int32_t music, int32_t ms, int32_t volume, bool stop);
  bool Wait(int32_t music, uint64_t limitMs);
  // Pumps until the music has reached the position (ms), stopped, or the pump says leave.
  void WaitPosition(int32_t music, int64_t positionMs);
  int32_t GetLength(int32_t music);
  int32_t GetPosition(int32_t music);
  bool Exists(int32_t music);
  void Collect();
  int32_t New();

  struct Entry {
    int32_t music = 0;
    bool played = false;
  };
  const std::map<int32_t, Entry>& Entries() const { return entries_; }
  const std::list<int32_t>& Order() const { return order_; }

 private:
  static IHostSoundChannel* Channel(int32_t c);

  std::map<int32_t, Entry> entries_;
  std::map<int32_t, int32_t> lengths_;
  std::list<int32_t> order_;
};

CClassicStageMusic& GetMusic();

}  // namespace classicstage
