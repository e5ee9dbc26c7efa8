#include "components/bgmfeeder/engine/stream_player.h"

#include <algorithm>
#include <mutex>

namespace bgmfeeder {

bool CStreamPlayer::Open(ISoundDevice* device, const std::string& name, int32_t regionOffset,
                         int32_t regionLength, const BgmSettings& settings,
                         const RingOptions& options) {
  if (reader_.IsOpen() || device == nullptr ||
      settings.ringBufferBlockSize > settings.streamBufferSize) {
    return false;
  }
  if (!reader_.Open(name, regionOffset, regionLength, settings.streamBufferSize)) return false;
  if (!ring_.Create(device, settings.ringBufferBlockSize, settings.notifyMax, options, &thread_)) {
    reader_.Close();
    return false;
  }
  if (!thread_.Start(!options.noPriorityRaise)) {
    ring_.Release();
    reader_.Close();
    return false;
  }
  ring_.Prefill();
  prepared_ = true;
  return true;
}

bool CStreamPlayer::Close() {
  if (!reader_.IsOpen()) return true;
  bool ok = fade_.StopFade();
  // The thread ends before the buffer whose notices it takes goes.
  ring_.Stop();
  if (thread_.StopAndJoin() != 0) ok = false;
  ring_.Release();
  fade_.ResetVolume();
  reader_.Close();
  prepared_ = false;
  return ok;
}

bool CStreamPlayer::Play(int32_t loopCount) {
  if (!ring_.HasBuffer()) return false;
  if (fade_.IsFading()) ring_.Stop();
  {
    std::lock_guard<std::mutex> lock(ring_.readerLock());
    reader_.SetLoopCount(loopCount);
  }
  if (!prepared_) {
    ring_.Stop();
    {
      std::lock_guard<std::mutex> lock(ring_.readerLock());
      if (!reader_.SeekFrame(0)) return false;
    }
    ring_.Prefill();
  }
  if (!ring_.Play()) return false;
  // Once it plays the ring no longer holds a known start: a second Play starts afresh.
  prepared_ = false;
  return true;
}

bool CStreamPlayer::Stop() {
  prepared_ = false;
  return ring_.Stop();
}

bool CStreamPlayer::Resume() {
  return ring_.Resume();
}

bool CStreamPlayer::Seek(uint32_t frame) {
  if (!ring_.HasBuffer() || ring_.IsPlaying()) return false;
  {
    std::lock_guard<std::mutex> lock(ring_.readerLock());
    if (!reader_.SeekFrame(frame)) return false;
  }
  ring_.Prefill();
  lastPosition_ = frame;
  prepared_ = true;
  return true;
}

bool CStreamPlayer::GetPosition(uint32_t* frame) {
  if (frame == nullptr || !ring_.HasBuffer()) return false;
  uint32_t play = 0;
  if (!ring_.buffer()->GetCurrentPosition(&play, nullptr)) return false;
  const int64_t ring = ring_.ringSize();
  // What the ring holds ahead of the play cursor, up to the end of the music written into it.
  const int64_t write = ring_.writeEnd();
  int64_t queued = write >= play ? write - play : ring - play + write;
  // The ring never holds more than half of itself ahead of the cursor: more means the cursor has
  // passed the end of the music into the silence after it.
  if (queued > ring / 2) queued = 0;
  int64_t position, loopStart, loopEnd;
  uint32_t turns;
  {
    std::lock_guard<std::mutex> lock(ring_.readerLock());
    position = reader_.position();
    loopStart = reader_.loopStart();
    loopEnd = reader_.loopEnd();
    turns = reader_.turns();
  }
  const int64_t align = reader_.blockAlign();
  int64_t bytes = position - queued;
  if (turns > 0 && position - loopStart < queued && loopEnd > loopStart) {
    // The ring still plays the pass before the last turn: that lies before the loop's end. It
    // reaches below the loop start only in the first pass (from the start or the seek); in a
    // later one the rest lies in the pass before, one loop's length on.
    bytes = loopEnd - (queued - (position - loopStart));
    for (uint32_t earlier = turns; bytes < loopStart && earlier > 1; --earlier) {
      bytes += loopEnd - loopStart;
    }
  }
  if (bytes < 0) bytes = 0;
  int64_t f = bytes / align;
  f = std::min<int64_t>(f, reader_.totalFrames());
  lastPosition_ = uint32_t(f);
  *frame = lastPosition_;
  return true;
}

bool CStreamPlayer::GetFormat(WaveFormatBytes* format) const {
  if (!reader_.IsOpen() || format == nullptr) return false;
  *format = reader_.format();
  return true;
}

bool CStreamPlayer::SetLoopStart(uint32_t frame) {
  if (!reader_.IsOpen()) return false;
  std::lock_guard<std::mutex> lock(ring_.readerLock());
  reader_.SetLoopStart(frame);
  return true;
}

bool CStreamPlayer::SetLoopEnd(uint32_t frame) {
  if (!reader_.IsOpen()) return false;
  std::lock_guard<std::mutex> lock(ring_.readerLock());
  reader_.SetLoopEnd(frame);
  return true;
}

}  // namespace bgmfeeder
