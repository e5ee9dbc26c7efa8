#include "components/bgmfeeder/engine/stream_player.h"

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
  if (!thread_.Start()) {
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
  prepared_ = true;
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
