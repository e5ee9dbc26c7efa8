// What a host sees of BgmFeeder: the component object (`IBgmFeeder`, the master volume at its
// second address) with the registry of music files, the process-wide settings and options, and
// the stream objects, each driving one player through its eight sub-interfaces.
//
// Everything here runs on the host's thread, except the time and master-volume queries, which a
// fade thread makes too: the timer and the master volume are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/engine/settings.h"
#include "components/bgmfeeder/engine/stream_player.h"
#include "media/sound/signal_set.h"

namespace bgmfeeder {

class CBgmFeeder;

struct CStreamEntry {
  std::string fileName;
  int32_t offset = 0;
  int32_t length = 0;  // 0: to the end of the file
};

class CBgmStream final : public IBgmStream {
 public:
  explicit CBgmStream(CBgmFeeder* feeder);
  ~CBgmStream();
  CBgmStream(const CBgmStream&) = delete;
  CBgmStream& operator=(const CBgmStream&) = delete;

  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
  bool Open(int32_t registration) override;
  bool Close() override;
  bool Play() override;
  bool Stop() override;
  bool IsPlaying() override { return player_.IsPlaying(); }
  void* QueryInterface(const componentcommon::ComponentId* id) override;
  void Destroy() override { delete this; }

  bool isOpen() const { return open_; }
  CStreamPlayer& player() { return player_; }

 private:
  struct Time final : IBgmStreamTime {
    CBgmStream* s = nullptr;
    int32_t GetPositionMs() override;
    int32_t GetLengthMs() override;
  };
  struct LoopCount final : IBgmStreamLoopCount {
    CBgmStream* s = nullptr;
    bool SetLoopCount(int32_t count) override {
      s->loopCount_ = count;
      return true;
    }
    int32_t GetLoopCount() override { return s->loopCount_; }
  };
  struct Fading final : IBgmStreamFade {
    CBgmStream* s = nullptr;
    bool Fade(int32_t ms, int32_t volumePercent, bool stopAfter) override;
    bool StopFade() override { return s->player_.StopFade(); }
    bool IsFading() override { return s->player_.IsFading(); }
  };
  struct Pause final : IBgmStreamPause {
    CBgmStream* s = nullptr;
    bool Stop() override { return s->player_.Stop(); }
    bool Resume() override { return s->player_.Resume(); }
    bool IsStopped() override { return !s->player_.IsPlaying(); }
  };
  struct Frames final : IBgmStreamFrames {
    CBgmStream* s = nullptr;
    uint32_t GetPosition() override;
    uint32_t GetLength() override { return s->player_.GetTotalFrames(); }
  };
  struct LoopPoints final : IBgmStreamLoopPoints {
    CBgmStream* s = nullptr;
    bool SetLoopStart(uint32_t frame) override { return s->player_.SetLoopStart(frame); }
    bool SetLoopEnd(uint32_t frame) override { return s->player_.SetLoopEnd(frame); }
  };
  struct Seeking final : IBgmStreamSeek {
    CBgmStream* s = nullptr;
    bool Seek(uint32_t frame) override { return s->player_.Seek(frame); }
    uint32_t GetLength() override { return s->player_.GetTotalFrames(); }
  };
  struct Format final : IBgmStreamFormat {
    CBgmStream* s = nullptr;
    int32_t GetFormatTag() override;
    int32_t GetChannels() override;
    int32_t GetSamplesPerSec() override;
    int32_t GetAvgBytesPerSec() override;
    int32_t GetBlockAlign() override;
    int32_t GetBitsPerSample() override;
    // The format read again into the stream's copy (left as it was when there is none).
    const WaveFormatBytes& Read();
  };

  // Milliseconds of `frames` at the format's rate: 0 when the format cannot be read or its rate
  // is 0; otherwise truncated and kept within 32 bits.
  int32_t Milliseconds(uint32_t frames);

  CBgmFeeder* feeder_;
  int32_t loopCount_ = 0;
  CStreamPlayer player_;
  WaveFormatBytes format_;
  bool open_ = false;
  // The sub-interfaces, each pointing back here (set by the constructor).
  Time time_;
  LoopCount loops_;
  Fading fade_;
  Pause pause_;
  Frames frames_;
  LoopPoints loopPoints_;
  Seeking seek_;
  Format formatView_;
};

class CBgmFeeder final : public IBgmFeeder, public IBgmMasterVolume {
 public:
  CBgmFeeder();
  // Ends every registration and stream, as Release does.
  ~CBgmFeeder();
  CBgmFeeder(const CBgmFeeder&) = delete;
  CBgmFeeder& operator=(const CBgmFeeder&) = delete;

  // IBgmFeeder
  int32_t AddRef() override { return 1; }
  int32_t Release() override;
  bool SetDirectSound(ISoundDevice* device) override;
  bool RegisterStream(int32_t index, const char* fileName, int32_t offset, int32_t length) override;
  void SetShortBufferDescription(bool on) override { options_.shortDescription = on; }
  void SetSoftwareBuffer(bool on) override { options_.softwareBuffer = on; }
  void SetNoPriorityRaise(bool on) override { options_.noPriorityRaise = on; }
  int32_t SetTimer(IBgmTimer* timer) override;
  IBgmStream* GetStream(int32_t index) override;
  void* QueryInterface(const componentcommon::ComponentId* id) override;

  // IBgmMasterVolume
  double GetVolume() override { return master_.load(); }
  // Applies every stream's volume again; false when any stream had no buffer (they all get it).
  bool SetVolume(double volume) override;

  // Reads "BgmFeeder.ini" (or the file given) over the settings.
  void ReadSettings(const std::string& path = "BgmFeeder.ini");

  // The time of the host's timer; without one, the message and the largest 32-bit value.
  uint32_t Now();
  const BgmSettings& settings() const { return settings_; }
  BgmSettings& settings() { return settings_; }
  const RingOptions& options() const { return options_; }
  ISoundDevice* device() const { return device_; }
  int32_t openStreams() const { return openStreams_; }
  void CountOpen(int32_t delta) { openStreams_ += delta; }
  const CStreamEntry* Entry(int32_t index) const;
  size_t registrySize() const { return registry_.size(); }
  size_t streamSlots() const { return streams_.size(); }

  // Tests: the threads of streams made afterwards keep step with this clock.
  void SetStepClock(vosk::CStepClock* clock) { clock_ = clock; }
  vosk::CStepClock* stepClock() const { return clock_; }

 private:
  void DeleteAll();

  BgmSettings settings_;
  RingOptions options_;
  ISoundDevice* device_ = nullptr;
  std::atomic<IBgmTimer*> timer_{nullptr};
  std::atomic<double> master_{1.0};
  int32_t openStreams_ = 0;
  std::vector<std::unique_ptr<CStreamEntry>> registry_;
  std::vector<CBgmStream*> streams_;
  vosk::CStepClock* clock_ = nullptr;
};

}  // namespace bgmfeeder
