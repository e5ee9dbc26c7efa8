// The sound side of one stream: a ring of equal blocks on a buffer of the host's sound device,
// each block with a notification at its last byte. Each notification refills the block half a
// ring ahead of the one just played; at the end of the music the ring plays out through silence
// and stops itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/engine/wave_reader.h"

namespace bgmfeeder {

// The stream thread waits on one signal per block and its stop signal in one 32-bit set.
constexpr int32_t kMaxBlocks = 30;

struct RingOptions {
  bool shortDescription = false;  // the 20-byte buffer description
  bool softwareBuffer = false;
  bool noPriorityRaise = false;  // the stream thread keeps normal priority
};

class CRingBuffer {
 public:
  explicit CRingBuffer(CWaveReader* reader) : reader_(reader) {}
  ~CRingBuffer() { Release(); }
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // A ring of `blockCount` blocks of `blockSize` bytes in the reader's format, its notifications
  // going to `sink`. Fails without a device, with a buffer already made, for a count that is not
  // even, at least 2 and at most kMaxBlocks, or for a size that is not whole frames.
  bool Create(ISoundDevice* device, int32_t blockSize, int32_t blockCount,
              const RingOptions& options, ISoundNotifySink* sink);
  void Release();
  bool HasBuffer() const { return buffer_ != nullptr; }
  ISoundBuffer* buffer() const { return buffer_; }

  // Fills blocks 0 to blockCount / 2 - 1 from the reader; blocks past the music's end are silent.
  void Prefill();
  // Reads `length` bytes into the ring from `offset`, wrapping; at the end of the music the rest
  // of the range is silence and the fill fails. *music gets the bytes of music written.
  bool FillBlock(uint32_t offset, uint32_t length, uint32_t* music = nullptr);
  // The work of notification `k`: the refill half a ring ahead, or at the end of the music the
  // silence and, once it has played, the stop. A notice taken in an earlier generation (before
  // the last prefill) does nothing: the ring holds new music from a new start.
  void OnBlockPlayed(uint32_t k, uint32_t generation);
  void OnBlockPlayed(uint32_t k) { OnBlockPlayed(k, generation()); }
  // Counts the prefills: the generation a notice belongs to.
  uint32_t generation() const { return generation_.load(); }

  // From offset 0, looping over the ring.
  bool Play();
  bool Resume();
  bool Stop();
  bool IsPlaying();

  // Held around every use of the reader: the refills on the stream thread, the prefill and what
  // the host's thread changes in the reader.
  std::mutex& readerLock() { return readerLock_; }

  int32_t blockSize() const { return blockSize_; }
  int32_t blockCount() const { return blockCount_; }
  int32_t ringSize() const { return blockSize_ * blockCount_; }
  uint32_t writeOffset() const { return writeOffset_.load(); }
  // Where the music written into the ring ends (the end of the last block filled).
  uint32_t writeEnd() const { return writeEnd_.load(); }

 private:
  bool ZeroRange(uint32_t offset, uint32_t length);

  CWaveReader* reader_;
  std::mutex readerLock_;
  ISoundBuffer* buffer_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t blockCount_ = 0;
  // Written by the stream thread, read by the host's (the position).
  std::atomic<uint32_t> writeOffset_{0};
  std::atomic<uint32_t> writeEnd_{0};
  std::atomic<int32_t> endCounter_{0};
  std::atomic<uint32_t> generation_{0};
  bool musicEnded_ = false;  // under the reader lock
};

}  // namespace bgmfeeder
