// The player of one stream: its WAV reader, ring, stream thread and fade thread. Closed → opened
// (ring prefilled, prepared, thread waiting) → playing ↔ stopped → closed. Stop clears prepared;
// Play when not prepared starts again from frame 0; Resume goes on without refilling; Seek works
// only while not playing and prepares the ring from the frame.
#pragma once

#include <cstdint>
#include <string>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/engine/fade_thread.h"
#include "components/bgmfeeder/engine/ring_buffer.h"
#include "components/bgmfeeder/engine/settings.h"
#include "components/bgmfeeder/engine/stream_thread.h"
#include "components/bgmfeeder/engine/wave_reader.h"

namespace bgmfeeder {

class CStreamPlayer {
 public:
  explicit CStreamPlayer(FadeHost host)
      : thread_(&ring_, host.clock), fade_(&ring_, std::move(host)) {}
  ~CStreamPlayer() { Close(); }
  CStreamPlayer(const CStreamPlayer&) = delete;
  CStreamPlayer& operator=(const CStreamPlayer&) = delete;

  // Opens the WAV region, makes the ring on `device` with the settings' sizes, starts the stream
  // thread and prefills half the ring.
  bool Open(ISoundDevice* device, const std::string& name, int32_t regionOffset,
            int32_t regionLength, const BgmSettings& settings, const RingOptions& options);
  bool Close();
  bool IsOpen() const { return reader_.IsOpen(); }

  bool Play(int32_t loopCount);
  bool Stop();
  bool Resume();
  bool IsPlaying() { return ring_.IsPlaying(); }
  bool Seek(uint32_t frame);
  // The frame playing: the reader's position less what the ring holds ahead of the play cursor
  // (up to the end of the last block written). Counted signed: just after a turn the reader is
  // behind what still plays, which lies before the loop's end. At most the total frames.
  bool GetPosition(uint32_t* frame);
  uint32_t GetTotalFrames() const { return reader_.totalFrames(); }
  bool GetFormat(WaveFormatBytes* format) const;
  bool SetLoopStart(uint32_t frame);
  bool SetLoopEnd(uint32_t frame);

  bool Fade(int32_t ms, double target, bool stopAfter) { return fade_.Fade(ms, target, stopAfter); }
  bool StopFade() { return fade_.StopFade(); }
  bool IsFading() const { return fade_.IsFading(); }
  bool SetVolume(double volume) { return fade_.SetVolume(volume); }
  double currentVolume() const { return fade_.currentVolume(); }
  bool prepared() const { return prepared_; }

 private:
  CWaveReader reader_;
  CRingBuffer ring_{&reader_};
  CStreamThread thread_;
  CFadeThread fade_;
  bool prepared_ = false;
  uint32_t lastPosition_ = 0;
};

}  // namespace bgmfeeder
