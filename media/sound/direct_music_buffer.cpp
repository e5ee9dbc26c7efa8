// The streaming buffer. The ring holds one second; while the play cursor is in one half the
// thread refills the other, so the data is decoded about half a second ahead of what is heard.
//
// Where this differs from the plain design, on purpose:
// - The stream ends when the play cursor passes the end of the last pass, so its last half
//   second is heard; until then the halves that come due are filled with silence.
// - Play rewinds the data whenever it starts a stream, also after a stream that ended by itself.
// - Without a device the ring is kept in memory and its cursor follows the engine clock, so a
//   stream keeps time, counts its passes and ends, as the static buffer does.
// - A failed read fills the rest of its part of the ring with silence and counts as the end of
//   the data (a truncated file loops what it has instead of replaying stale audio or stalling);
//   a read that delivers nothing right after a wrap ends the reading of that part.
// - Loop points past the end of the data are taken as the end of the data; a pending ring base
//   of 0 is a real position (a flag says whether one is pending).
#include "media/sound/direct_music_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "media/sound/direct_sound_buffer.h"
#include "media/sound/sound_data.h"
#include "platform/audio.h"

namespace vosk {

namespace {
// The stream thread wakes when a half of the ring comes due or the end of the last pass is
// heard; the play position is worked out from the device's cursor whenever it is asked for.
// A wait never runs past a quarter of the ring (the cursor's travel between wakes must stay
// under one ring to be counted), and while paused it is only a safety net (requests signal it).
constexpr uint32_t kCursorCheckMs = 250;
constexpr uint32_t kLongestWaitMs = 1000;
}  // namespace

CDirectMusicBuffer::CDirectMusicBuffer(const SoundOutput& output)
    : output_(output), signals_(output.step_clock) {}

CDirectMusicBuffer::~CDirectMusicBuffer() {
  Free();
}

uint32_t CDirectMusicBuffer::Now() {
  return output_.clock->GetTime();
}

uint32_t CDirectMusicBuffer::BytesPerFrame() {
  return format_.GetChannels() * format_.GetBitsPerSample() / 8;
}

uint64_t CDirectMusicBuffer::LoopStartBytes() {
  return uint64_t(loopStart_) * BytesPerFrame();
}

uint64_t CDirectMusicBuffer::LoopEndBytes() {
  return uint64_t(loopEnd_) * BytesPerFrame();
}

bool CDirectMusicBuffer::Free() {
  Stop();
  playPosition_ = 0;
  length_ = 0;
  data_.reset();
  {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (ring_ != nullptr) output_.device->DestroyVoice(ring_);
    ring_ = nullptr;
    memoryRing_.clear();
  }
  SetLoopCount(0);
  return true;
}

bool CDirectMusicBuffer::Create(const void* data, uint32_t size) {
  Free();
  data_ = common::AdoptRef(CreateSoundDataFromMemory(data, size, &format_));
  if (data_ == nullptr) return false;
  if (!IsPlayableFormat(format_)) return false;
  const uint32_t block = format_.GetBlockSize();
  const uint64_t frames = (uint64_t(data_->GetDataSize()) + block - 1) / block;
  length_ = uint32_t(frames * 1000 / format_.GetSamplesPerSec());
  const uint32_t channels = format_.GetChannels();
  const uint32_t bits = format_.GetBitsPerSample();
  const uint32_t bytes_per_second = channels * bits / 8 * format_.GetSamplesPerSec();
  {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (output_.device != nullptr) {
      ring_ =
          output_.device->CreateVoice(channels, bits, format_.GetSamplesPerSec(), bytes_per_second);
      if (ring_ == nullptr) {
        ShowDeviceLostNotice(output_.buffer_notice_shown);
        return false;
      }
    } else {
      memoryRing_.assign(bytes_per_second, 0);
    }
    ringSize_ = bytes_per_second;
  }
  loopStart_ = 0;
  loopEnd_ = data_->GetDataSize() / BytesPerFrame();
  return true;
}

bool CDirectMusicBuffer::Play() {
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (ring_ == nullptr) return false;
  }
  Stop();
  {
    // A stream that ended by itself left its data at the end: every stream starts at 0.
    std::lock_guard<std::recursive_mutex> lock(dataLock_);
    if (data_ != nullptr && data_->GetPosition() != 0) data_->Seek(0);
  }
  signals_.Reset(kStopEvent);
  signals_.Reset(kPauseEvent);
  signals_.Reset(kSeekEvent);
  paused_ = false;
  return StartThread();
}

bool CDirectMusicBuffer::Stop() {
  std::lock_guard<std::mutex> stop(stopLock_);
  if (!IsThreadRunning()) {
    if (thread_.Exists()) thread_.Join();
    return true;
  }
  signals_.Set(kStopEvent);
  if (!thread_.WaitEnd(5000)) {
    DebugOutput(ENGINE_TEXT_932("CDirectMusicBuffer::Stop()\nタイムアウト"));
  }
  paused_ = false;
  signals_.Reset(kSeekEvent);
  signals_.Reset(kPauseEvent);
  signals_.Reset(kStopEvent);
  thread_.Join();
  std::lock_guard<std::recursive_mutex> lock(dataLock_);
  if (data_ != nullptr) data_->Seek(0);
  return true;
}

bool CDirectMusicBuffer::StartThread() {
  if (thread_.Exists()) thread_.Join();
  if (output_.step_clock != nullptr) output_.step_clock->Join();
  if (!thread_.Start(&CDirectMusicBuffer::StreamThread, this)) {
    if (output_.step_clock != nullptr) output_.step_clock->Leave();
    return false;
  }
  return true;
}

bool CDirectMusicBuffer::IsThreadRunning() {
  return thread_.Exists() && !thread_.WaitEnd(0);
}

bool CDirectMusicBuffer::SetVolume(float volume) {
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  if (output_.device != nullptr && ring_ == nullptr) return false;
  volume_ = volume;
  if (output_.device == nullptr) return true;
  return ring_->SetVolume(VolumeToAttenuation(volume));
}

uint32_t CDirectMusicBuffer::GetPosition() {
  if (!IsThreadRunning()) return 0;
  uint32_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(positionLock_);
    uint32_t cursor = 0;
    // A paused stream, or one with a seek the thread has not taken yet, answers what it holds.
    bytes = playPosition_;
    if (positionLive_ && !paused_ && RingCursor(&cursor, nullptr)) bytes = PlayPositionAt(cursor);
  }
  const uint32_t block = format_.GetBlockSize();
  const uint64_t frames = (uint64_t(bytes) + block - 1) / block;
  const uint32_t rate = format_.GetSamplesPerSec() != 0 ? format_.GetSamplesPerSec() : 44100;
  return uint32_t(frames * 1000 / rate);
}

bool CDirectMusicBuffer::SetLoopCount(int32_t passes) {
  std::lock_guard<std::recursive_mutex> lock(dataLock_);
  loopCount_ = passes;
  return true;
}

bool CDirectMusicBuffer::SetLoopPoints(uint32_t start_frame, uint32_t end_frame) {
  loopStart_ = start_frame;
  loopEnd_ = end_frame;
  return true;
}

bool CDirectMusicBuffer::Pause() {
  if (paused_ || !IsThreadRunning()) return false;
  {
    // The position freezes where the pause was asked for.
    std::lock_guard<std::mutex> lock(positionLock_);
    uint32_t cursor = 0;
    if (positionLive_ && RingCursor(&cursor, nullptr)) playPosition_ = PlayPositionAt(cursor);
  }
  paused_ = true;
  signals_.Set(kPauseEvent);
  return true;
}

bool CDirectMusicBuffer::Resume() {
  if (!paused_ || !IsThreadRunning()) return false;
  paused_ = false;
  signals_.Set(kPauseEvent);
  return true;
}

bool CDirectMusicBuffer::Seek(uint32_t ms) {
  const uint32_t rate = format_.GetSamplesPerSec() != 0 ? format_.GetSamplesPerSec() : 44100;
  const uint64_t frames = uint64_t(ms) * rate / 1000;
  const uint64_t bytes = frames * format_.GetBlockSize();
  if (bytes >= LoopEndBytes()) return false;
  {
    std::lock_guard<std::mutex> lock(positionLock_);
    seekTarget_ = uint32_t(bytes);
    playPosition_ = uint32_t(bytes);
    positionLive_ = false;
  }
  signals_.Set(kSeekEvent);
  return true;
}

// ---- The ring --------------------------------------------------------------------------------

bool CDirectMusicBuffer::RingCursor(uint32_t* play, uint32_t* write) {
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    return ring_ != nullptr && ring_->GetCurrentPosition(play, write);
  }
  const uint32_t elapsed = (Now() - pausedTime_ - outputStart_) % 1000;
  const uint32_t block = BytesPerFrame();
  const uint32_t at = uint32_t(uint64_t(elapsed) * ringSize_ / 1000) / block * block;
  *play = at;
  if (write != nullptr) *write = at;
  return true;
}

bool CDirectMusicBuffer::RingLock(uint32_t offset, uint32_t bytes, bool from_write_cursor,
                                  uint8_t** p1, uint32_t* n1, uint8_t** p2, uint32_t* n2) {
  if (output_.device != nullptr) {
    return ring_ != nullptr && ring_->Lock(offset, bytes, from_write_cursor, p1, n1, p2, n2);
  }
  if (from_write_cursor) RingCursor(&offset, nullptr);
  if (bytes == 0 || bytes > ringSize_ || offset >= ringSize_) return false;
  const uint32_t first = std::min(bytes, ringSize_ - offset);
  *p1 = memoryRing_.data() + offset;
  *n1 = first;
  *p2 = first < bytes ? memoryRing_.data() : nullptr;
  *n2 = bytes - first;
  return true;
}

bool CDirectMusicBuffer::RingWrite(uint32_t offset, const uint8_t* data, uint32_t bytes) {
  if (output_.device != nullptr) return ring_ != nullptr && ring_->Write(offset, data, bytes);
  if (bytes > ringSize_ || offset >= ringSize_) return false;
  const uint32_t first = std::min(bytes, ringSize_ - offset);
  std::memcpy(memoryRing_.data() + offset, data, first);
  std::memcpy(memoryRing_.data(), data + first, bytes - first);
  return true;
}

void CDirectMusicBuffer::SetEndDistance(uint32_t cursor, bool zero_is_now) {
  if (!endOffsetNew_) return;
  endOffsetNew_ = false;
  int64_t distance = (int64_t(endOffset_) - int64_t(cursor) + ringSize_) % ringSize_;
  if (distance == 0 && !zero_is_now) distance = ringSize_;
  endRemaining_ = distance;
}

// ---- Reading ---------------------------------------------------------------------------------

bool CDirectMusicBuffer::ReadLooped(uint8_t* destination, uint32_t n, uint32_t ring_offset) {
  auto silence = [&](uint32_t count) {
    std::memset(destination, format_.GetBitsPerSample() == 8 ? 0x80 : 0, count);
  };
  if (data_ == nullptr) {
    silence(n);
    return false;
  }
  const int32_t position = data_->GetPosition();
  if (position < 0) {
    silence(n);
    return false;
  }
  uint64_t p = uint32_t(position);
  bool just_wrapped = false;
  while (n > 0) {
    const uint32_t chunk =
        p < streamLoopEnd_ ? uint32_t(std::min<uint64_t>(n, streamLoopEnd_ - p)) : 0;
    uint32_t got = 0;
    const bool ok = chunk == 0 || data_->Read(destination, chunk, &got);
    if (!ok) got = 0;
    p += got;
    destination += got;
    n -= got;
    ring_offset = (ring_offset + got) % ringSize_;
    if (got > 0) just_wrapped = false;
    const bool at_end = p >= streamLoopEnd_ || got < chunk || !ok;
    if (!at_end) continue;
    if (!ok) {
      silence(n);
      n = 0;
    }
    if (just_wrapped && got == 0) {
      silence(n);
      return false;
    }
    if (loopCount_ > 0) {
      ++passesDone_;
      if (passesDone_ >= loopCount_) {
        silence(n);
        endRead_ = true;
        endOffsetNew_ = true;
        endOffset_ = ring_offset;
        return ok;
      }
    }
    if (!data_->Seek(streamLoopStart_)) {
      silence(n);
      return false;
    }
    p = streamLoopStart_;
    just_wrapped = true;
    if (!ok) return false;
  }
  return true;
}

bool CDirectMusicBuffer::FillHalf(int half) {
  const uint32_t offset = half == 0 ? 0 : ringSize_ / 2;
  const uint32_t length = half == 0 ? ringSize_ / 2 : (ringSize_ + 1) / 2;
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!RingLock(offset, length, false, &p1, &n1, &p2, &n2)) return false;
  if (endRead_) {
    // The last pass has been read: what comes due now is silence.
    std::memset(p1, format_.GetBitsPerSample() == 8 ? 0x80 : 0, n1);
    if (p2 != nullptr) std::memset(p2, format_.GetBitsPerSample() == 8 ? 0x80 : 0, n2);
  } else {
    if (p1 != nullptr) ReadLooped(p1, n1, offset);
    if (p2 != nullptr && !endRead_) ReadLooped(p2, n2, 0);
  }
  return output_.device == nullptr || ring_->Unlock();
}

// ---- The thread ------------------------------------------------------------------------------

uint32_t CDirectMusicBuffer::StreamThread(void* self) {
  auto* buffer = static_cast<CDirectMusicBuffer*>(self);
  uint32_t result = uint32_t(-1);
  if (buffer->Begin()) {
    while (buffer->StepOnce()) {
    }
    result = 0;
  }
  buffer->End();
  if (buffer->output_.step_clock != nullptr) buffer->output_.step_clock->Leave();
  return result;
}

bool CDirectMusicBuffer::Begin() {
  if (data_ == nullptr) return false;
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (ring_ == nullptr) return false;
  }
  {
    std::lock_guard<std::mutex> lock(positionLock_);
    ringBase_ = 0;
    hasPendingBase_ = false;
    pendingBase_ = 0;
    playPosition_ = 0;
    positionLive_ = false;
  }
  passesDone_ = 0;
  endRead_ = false;
  endOffsetNew_ = false;
  lastCursor_ = 0;
  pausedTime_ = 0;
  inPause_ = false;
  const uint64_t start_bytes = LoopStartBytes();
  const uint64_t end_bytes = LoopEndBytes();
  if (end_bytes <= start_bytes) {
    char line[128];
    std::snprintf(line, sizeof line, ENGINE_TEXT("ループ位置エラー %d ～ %d\n").c_str(),
                  int32_t(start_bytes), int32_t(end_bytes));
    DebugOutput(line);
    return false;
  }
  // Loop points past the data end at the data end.
  const uint64_t data_bytes = data_->GetDataSize() / BytesPerFrame() * uint64_t(BytesPerFrame());
  {
    std::lock_guard<std::mutex> lock(positionLock_);
    streamLoopEnd_ = uint32_t(std::min(end_bytes, data_bytes));
    streamLoopStart_ = uint32_t(std::min<uint64_t>(start_bytes, streamLoopEnd_));
    if (streamLoopStart_ >= streamLoopEnd_) return false;
  }
  if (data_->GetPosition() == -1) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(dataLock_);
    if (!FillHalf(0)) return false;
  }
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (!ring_->SetCurrentPosition(0) || !ring_->Play(true)) return false;
  }
  outputStart_ = Now();
  pauseStart_ = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(dataLock_);
    if (!FillHalf(1)) return false;
  }
  SetEndDistance(0, false);
  halfToFill_ = 0;
  std::lock_guard<std::mutex> lock(positionLock_);
  positionLive_ = true;
  return true;
}

void CDirectMusicBuffer::End() {
  if (output_.device == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  if (ring_ != nullptr) ring_->Stop();
}

bool CDirectMusicBuffer::ApplyPause() {
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  if (output_.device != nullptr && ring_ == nullptr) return false;
  if (paused_) {
    if (ring_ != nullptr) ring_->Stop();
    pauseStart_ = Now();
    inPause_ = true;
  } else {
    if (ring_ != nullptr) ring_->Play(true);
    // The thread sleeps through a pause: the time it lasted is taken here.
    if (inPause_) pausedTime_ = Now() - pauseStart_;
    inPause_ = false;
    outputStart_ += pausedTime_;
    pausedTime_ = 0;
  }
  return true;
}

bool CDirectMusicBuffer::ApplySeek() {
  if (data_ == nullptr) return false;
  std::lock_guard<std::mutex> position(positionLock_);
  const uint32_t target = seekTarget_;
  if (target >= streamLoopEnd_) {
    positionLive_ = true;
    return true;
  }
  std::lock_guard<std::recursive_mutex> data(dataLock_);
  if (!data_->Seek(target)) return false;
  std::lock_guard<std::recursive_mutex> output(outputLock_);
  uint32_t play = 0, write = 0;
  if (!RingCursor(&play, &write)) return false;
  const uint32_t half = ringSize_ / 2;
  uint32_t length;
  if (write < half) {
    halfToFill_ = 1;
    length = half - write;
  } else {
    halfToFill_ = 0;
    length = ringSize_ - write;
  }
  hasPendingBase_ = false;
  ringBase_ = int32_t(target) - int32_t(write);
  // A seek starts the passes afresh from the new position.
  endRead_ = false;
  // The refill starts at the cursor, which is what the mixer reads next: it is decoded aside
  // and copied in while the mixer is held, so no block is mixed from half-written bytes.
  if (length != 0 && length <= ringSize_) {
    seekBlock_.resize(length);
    const uint32_t first = std::min(length, ringSize_ - write);
    ReadLooped(seekBlock_.data(), first, write);
    uint32_t filled = first;
    if (first < length && !endRead_) {
      ReadLooped(seekBlock_.data() + first, length - first, 0);
      filled = length;
    }
    RingWrite(write, seekBlock_.data(), filled);
  }
  SetEndDistance(play, true);
  lastCursor_ = play;
  positionLive_ = true;
  return true;
}

uint32_t CDirectMusicBuffer::StepWaitMs() {
  // Paused, only a request brings work; playing, the next half comes due or the end of the last
  // pass is heard when the cursor has moved that far (the ring holds one second, so bytes map to
  // milliseconds by its size). The position is kept fresh to about a mixer block all the same.
  if (paused_) return kLongestWaitMs;
  uint32_t cursor = 0;
  if (!RingCursor(&cursor, nullptr)) return kCursorCheckMs;
  const uint32_t half = ringSize_ / 2;
  uint64_t bytes = 0;
  if (halfToFill_ == 0) {
    bytes = cursor < half ? half - cursor : 0;
  } else {
    bytes = cursor >= half ? ringSize_ - cursor : 0;
  }
  if (endRead_ && endRemaining_ >= 0) bytes = std::min<uint64_t>(bytes, uint64_t(endRemaining_));
  const uint64_t ms = bytes * 1000 / ringSize_ + 1;
  return uint32_t(std::min<uint64_t>(ms, kCursorCheckMs));
}

bool CDirectMusicBuffer::StepOnce() {
  const int event =
      signals_.Wait((1u << kStopEvent) | (1u << kPauseEvent) | (1u << kSeekEvent), StepWaitMs());
  if (event == kStopEvent) return false;
  if (event == kPauseEvent && !ApplyPause()) return true;
  if (event == kSeekEvent && !ApplySeek()) return true;
  if (paused_) {
    pausedTime_ = Now() - pauseStart_;
    return true;
  }
  uint32_t cursor = 0;
  if (!RingCursor(&cursor, nullptr)) return true;
  const uint32_t half = ringSize_ / 2;
  {
    // The thread alone moves the base on to the next pass, when it sees the cursor wrap.
    std::lock_guard<std::mutex> lock(positionLock_);
    if (cursor < half && hasPendingBase_) {
      ringBase_ = int32_t(pendingBase_);
      hasPendingBase_ = false;
    }
    playPosition_ = PlayPositionAt(cursor);
  }
  // The end of the last pass is heard before the stream ends.
  const uint32_t moved = (cursor + ringSize_ - lastCursor_) % ringSize_;
  lastCursor_ = cursor;
  if (endRead_) {
    endRemaining_ -= moved;
    if (endRemaining_ <= 0) {
      // The last pass has been heard: from here on the stream answers as a stopped one, also
      // while its thread is still on its way out.
      std::lock_guard<std::mutex> lock(positionLock_);
      positionLive_ = false;
      playPosition_ = 0;
      return false;
    }
  }
  const bool due = halfToFill_ == 0 ? cursor >= half : cursor < half;
  if (!due) return true;
  const int32_t q = data_->GetPosition();
  if (q == -1) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(dataLock_);
    if (loopCount_ > 0 && passesDone_ >= loopCount_ && !endRead_) {
      // The count was lowered below the passes already played: end where this half begins.
      endRead_ = true;
      endOffsetNew_ = true;
      endOffset_ = halfToFill_ == 0 ? 0 : half;
    }
    if (!FillHalf(halfToFill_)) return true;
    SetEndDistance(cursor, false);
  }
  if (halfToFill_ == 0) {
    // Half 0 now holds the data from q on: the position counts from q once the cursor wraps.
    std::lock_guard<std::mutex> lock(positionLock_);
    pendingBase_ = uint32_t(q);
    hasPendingBase_ = true;
    halfToFill_ = 1;
  } else {
    halfToFill_ = 0;
  }
  return true;
}

uint32_t CDirectMusicBuffer::PlayPositionAt(uint32_t cursor) {
  // The base is the data position of ring offset 0 for the pass the cursor is in; a base filled
  // for the next pass counts once the cursor has wrapped into the half it was written to.
  const int32_t base =
      cursor < ringSize_ / 2 && hasPendingBase_ ? int32_t(pendingBase_) : ringBase_;
  if (int64_t(base) + cursor < 0) return playPosition_;
  uint64_t at = uint64_t(int64_t(base) + cursor);
  if (at > streamLoopEnd_) at = at - streamLoopEnd_ + streamLoopStart_;
  return uint32_t(at);
}

}  // namespace vosk
