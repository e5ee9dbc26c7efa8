// The interfaces of BgmFeeder as its host sees them. The host hands the component a sound device
// (`ISoundDevice`): it makes the ring buffers the streams play through, each a looping PCM buffer
// whose play cursor reports the offsets it passes. The slot order of each class is the contract;
// no class has a destructor slot.
#pragma once

#include <cstdint>

namespace bgmfeeder {

// Buffer description flags, as the component asks for a ring buffer.
constexpr uint32_t kBufferSoftware = 0x8;
constexpr uint32_t kBufferVolumeControl = 0x80;
constexpr uint32_t kBufferPositionNotify = 0x100;
constexpr uint32_t kBufferCurrentPosition2 = 0x10000;
constexpr uint32_t kBufferGlobalFocus = 0x8000;

constexpr uint32_t kBufferStatusPlaying = 1;
constexpr uint32_t kBufferStatusLooping = 4;

constexpr int32_t kVolumeSilence = -10000;  // hundredths of a decibel

struct PcmFormat {
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint16_t bitsPerSample = 0;
};

struct RingBufferDesc {
  uint32_t descriptionBytes = 36;  // 20 for the short description
  uint32_t flags = 0;
  uint32_t bytes = 0;
  PcmFormat format;
};

// Told the index of each notification offset the play cursor passes, in order, on a thread of the
// device's; never while the device holds a lock the buffer's calls take.
class ISoundNotifySink {
 public:
  virtual void OnPositionPassed(uint32_t index) = 0;

 protected:
  ~ISoundNotifySink() = default;
};

class ISoundBuffer {
 public:
  // Offsets must lie inside the buffer; the sink stays the caller's and is told nothing once
  // Release has returned.
  virtual bool SetNotificationPositions(uint32_t count, const uint32_t* offsets,
                                        ISoundNotifySink* sink) = 0;
  // `bytes` from `offset` as one part or, across the end, two (`part2` null when one).
  virtual bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
                    uint32_t* size2) = 0;
  virtual bool Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) = 0;
  virtual bool Play(bool looping) = 0;
  virtual bool Stop() = 0;
  virtual bool SetCurrentPosition(uint32_t offset) = 0;
  virtual bool GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual bool GetStatus(uint32_t* status) = 0;
  virtual bool SetVolume(int32_t hundredthsDb) = 0;  // -10000 (silence) to 0
  virtual void Release() = 0;

 protected:
  ~ISoundBuffer() = default;
};

class ISoundDevice {
 public:
  // Null when the format or size is refused or the device has gone.
  virtual ISoundBuffer* CreateRingBuffer(const RingBufferDesc& desc) = 0;

 protected:
  ~ISoundDevice() = default;
};

}  // namespace bgmfeeder
