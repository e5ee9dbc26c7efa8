/*
 * Keeps a sound buffer filled from a wave reader while it plays. Create makes the buffer and its
 * notifications, Prefill loads the first half of the ring, and Play starts at offset 0. For each
 * notice, OnBlockPlayed then refills one block half a ring ahead through FillBlock, which keeps
 * the writing clear of the play position. When the reader runs out, a count of further notices
 * decides when silence is written and when the buffer stops. The reader lock keeps prefill and
 * refills apart.
 */
#include "components/bgmfeeder/engine/ring_buffer.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace bgmfeeder {

namespace {
// Stopping a buffer takes turns across all streams (a fade's stop and the end of the music).
std::mutex& BufferStopLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

bool CRingBuffer::Create(ISoundDevice* device, int32_t blockSize, int32_t blockCount,
                         const RingOptions& options, ISoundNotifySink* sink) {
  if (device == nullptr || buffer_ != nullptr || reader_ == nullptr || !reader_->IsOpen()) {
    return false;
  }
  const uint32_t align = reader_->blockAlign();
  // The size is checked in 64 bits because ringSize() multiplies in 32.
  if (blockCount < 2 || blockCount % 2 != 0 || blockCount > kMaxBlocks || blockSize <= 0 ||
      align == 0 ||
      uint32_t(blockSize) % align != 0 ||
      int64_t(blockSize) * blockCount > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  RingBufferDesc desc;
  desc.descriptionBytes = options.shortDescription ? 20 : 36;
  desc.flags = kBufferGlobalFocus | kBufferCurrentPosition2 | kBufferPositionNotify |
               kBufferVolumeControl | (options.softwareBuffer ? kBufferSoftware : 0);
  desc.bytes = uint32_t(blockSize) * uint32_t(blockCount);
  desc.format.channels = reader_->format().channels();
  desc.format.samplesPerSecond = reader_->format().samplesPerSecond();
  desc.format.bitsPerSample = reader_->format().bitsPerSample();
  ISoundBuffer* buffer = device->CreateRingBuffer(desc);
  if (buffer == nullptr) return false;
  std::vector<uint32_t> offsets(static_cast<size_t>(blockCount));
  for (int32_t k = 0; k < blockCount; ++k) {
    // The last byte of each block: with 1000-byte blocks, 999, 1999, 2999.
    offsets[size_t(k)] = uint32_t(k) * uint32_t(blockSize) + uint32_t(blockSize) - 1;
  }
  // buffer_ is set only after this succeeds, so a failed Create leaves no buffer behind and can be
  // tried again.
  if (!buffer->SetNotificationPositions(uint32_t(blockCount), offsets.data(), sink)) {
    buffer->Release();
    return false;
  }
  buffer_ = buffer;
  blockSize_ = blockSize;
  blockCount_ = blockCount;
  writeOffset_ = 0;
  endCounter_ = 0;
  return true;
}

void CRingBuffer::Release() {
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
}

void CRingBuffer::Prefill() {
  std::lock_guard<std::mutex> lock(readerLock_);
  // Raised under the reader lock, where OnBlockPlayed compares it, so a notice from before this
  // prefill cannot write over the new blocks.
  generation_.fetch_add(1);
  uint32_t end = uint32_t(blockSize_) * uint32_t(blockCount_ / 2);
  bool ended = false;
  for (int32_t k = 0; k < blockCount_ / 2; ++k) {
    const uint32_t offset = uint32_t(k) * uint32_t(blockSize_);
    uint32_t music = 0;
    if (!FillBlock(offset, uint32_t(blockSize_), &music) && !ended) {
      end = offset + music;  // the music ends inside the prefill
      ended = true;
    }
    if (k + 1 < blockCount_ / 2) std::this_thread::yield();
  }
  writeOffset_ = uint32_t(blockSize_) * uint32_t(blockCount_ / 2);
  writeEnd_ = end;
  musicEnded_ = ended;
  // Every start from a known point counts the end afresh: a play after an earlier end is not cut.
  endCounter_ = 0;
}

bool CRingBuffer::FillBlock(uint32_t offset, uint32_t length, uint32_t* music) {
  if (music != nullptr) *music = 0;
  if (buffer_ == nullptr) return false;
  void* part[2] = {nullptr, nullptr};
  uint32_t size[2] = {0, 0};
  if (!buffer_->Lock(offset, length, &part[0], &size[0], &part[1], &size[1])) return false;
  // 8-bit samples are unsigned with their middle at 0x80; 16-bit ones are signed around 0.
  const uint8_t silence = reader_->format().bitsPerSample() == 8 ? 0x80 : 0;
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    if (part[i] == nullptr || size[i] == 0) continue;
    auto* bytes = static_cast<uint8_t*>(part[i]);
    int32_t written = 0;
    // Once a read falls short, ok stays false and a second part is silence from its first byte.
    if (ok && !reader_->ReadLooping(bytes, int32_t(size[i]), &written)) ok = false;
    if (music != nullptr && written > 0) *music += uint32_t(written);
    // What the music did not fill is silence, not what the ring held a turn ago.
    if (!ok) std::memset(bytes + written, silence, size[i] - uint32_t(written));
  }
  buffer_->Unlock(part[0], size[0], part[1], size[1]);
  return ok;
}

bool CRingBuffer::ZeroRange(uint32_t offset, uint32_t length) {
  void* part[2] = {nullptr, nullptr};
  uint32_t size[2] = {0, 0};
  if (!buffer_->Lock(offset, length, &part[0], &size[0], &part[1], &size[1])) return false;
  const uint8_t silence = reader_->format().bitsPerSample() == 8 ? 0x80 : 0;
  for (int i = 0; i < 2; ++i) {
    if (part[i] != nullptr) std::memset(part[i], silence, size[i]);
  }
  return buffer_->Unlock(part[0], size[0], part[1], size[1]);
}

void CRingBuffer::OnBlockPlayed(uint32_t k, uint32_t generation) {
  if (buffer_ == nullptr || k >= uint32_t(blockCount_)) return;
  std::lock_guard<std::mutex> lock(readerLock_);
  if (generation != generation_.load()) return;
  const uint32_t half = uint32_t(blockCount_ / 2);
  // With 8 blocks, notice 0 fills block 4 and notice 6 fills block 2.
  const uint32_t c = (k + half) % uint32_t(blockCount_);
  const uint32_t offset = c * uint32_t(blockSize_);
  uint32_t music = 0;
  if (FillBlock(offset, uint32_t(blockSize_), &music)) {
    writeOffset_ = offset;
    writeEnd_ = (offset + uint32_t(blockSize_)) % uint32_t(ringSize());
    return;
  }
  if (!musicEnded_) {
    writeEnd_ = (offset + music) % uint32_t(ringSize());
    musicEnded_ = true;
  }
  // With 8 blocks, suppose notice 0 puts the last music into block 4 and counts 1. Notice 1 writes
  // silence over blocks 5, 6, 7 and 0 and counts 2. Notice 4, when the last music has played,
  // counts 5; notice 5 finds 5 above 4 and stops the buffer.
  if (endCounter_ == 1) {
    // Silence for half a ring after the block that holds the music's last bytes.
    const uint32_t ring = uint32_t(ringSize());
    ZeroRange((writeOffset_.load() + uint32_t(blockSize_)) % ring, half * uint32_t(blockSize_));
    endCounter_ = 2;
  } else if (endCounter_ > int32_t(half)) {
    Stop();
  } else {
    endCounter_.fetch_add(1);
    writeOffset_ = offset;
  }
}

bool CRingBuffer::Play() {
  if (buffer_ == nullptr) return false;
  // The ring has to hold a prefill by now, since playing starts on block 0. A step that fails
  // keeps the later ones from running.
  return Stop() && buffer_->SetCurrentPosition(0) && buffer_->Play(true);
}

bool CRingBuffer::Resume() {
  return buffer_ != nullptr && buffer_->Play(true);
}

bool CRingBuffer::Stop() {
  if (buffer_ == nullptr) return false;
  // OnBlockPlayed comes here holding the reader lock, so Stop must not take that lock: one thread
  // cannot lock a std::mutex twice.
  std::lock_guard<std::mutex> lock(BufferStopLock());
  return buffer_->Stop();
}

bool CRingBuffer::IsPlaying() {
  uint32_t status = 0;
  return buffer_ != nullptr && buffer_->GetStatus(&status) && (status & kBufferStatusPlaying) != 0;
}

}  // namespace bgmfeeder
