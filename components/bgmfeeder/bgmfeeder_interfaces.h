// The interfaces of BgmFeeder as its host sees them. The host hands the component a sound device
// (`ISoundDevice`): it makes the ring buffers the streams play through, each a looping PCM buffer
// whose play cursor reports the offsets it passes. The host also hands it a timer, registers the
// music files by index and drives one stream object per index (`IBgmStream`) with the
// sub-interfaces it answers. The slot order of each class is the contract; no class has a
// destructor slot.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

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

// The host's timer: Attach is called once when the timer is handed over (its result is passed
// back to the host); GetTimeMs is the only clock the fades use.
class IBgmTimer {
 public:
  virtual int32_t Attach() = 0;
  virtual uint32_t GetTimeMs() = 0;

 protected:
  ~IBgmTimer() = default;
};

inline constexpr componentcommon::ComponentId kBgmFeederId =
    componentcommon::MakeId("2C46570E-4695-40BB-9F89-D89048AF7027");
inline constexpr componentcommon::ComponentId kBgmMasterVolumeId =
    componentcommon::MakeId("977AE78E-AEDA-472E-8DE8-9BEB3DA696DC");
inline constexpr componentcommon::ComponentId kStreamTimeId =
    componentcommon::MakeId("BBEF5E24-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kStreamLoopCountId =
    componentcommon::MakeId("BBEF5E21-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kStreamFadeId =
    componentcommon::MakeId("BBEF5E22-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kStreamPauseId =
    componentcommon::MakeId("BBEF5E23-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kStreamFramesId =
    componentcommon::MakeId("68BD8586-588D-45EB-8625-2BFA048A51E2");
inline constexpr componentcommon::ComponentId kStreamLoopPointsId =
    componentcommon::MakeId("461E69D5-70D4-48FC-9844-20CFBB01144A");
inline constexpr componentcommon::ComponentId kStreamSeekId =
    componentcommon::MakeId("3D28BC1D-9D1A-4690-9FC1-8D169B5822C4");
inline constexpr componentcommon::ComponentId kStreamFormatId =
    componentcommon::MakeId("63B4A485-F28B-4BCB-9EA2-30F84F97AE5D");

// One stream: the music of a registration played through a ring of the host's device. AddRef
// and Release change nothing; the component destroys its streams itself (slot 8).
class IBgmStream {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool Open(int32_t registration) = 0;
  virtual bool Close() = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool IsPlaying() = 0;
  // One of the eight sub-interfaces below, by its ID; null for any other.
  virtual void* QueryInterface(const componentcommon::ComponentId* id) = 0;
  virtual void Destroy() = 0;

 protected:
  ~IBgmStream() = default;
};

// The sub-interfaces of a stream: objects inside it, without AddRef or Release of their own.
class IBgmStreamTime {  // kStreamTimeId
 public:
  virtual int32_t GetPositionMs() = 0;
  virtual int32_t GetLengthMs() = 0;

 protected:
  ~IBgmStreamTime() = default;
};

class IBgmStreamLoopCount {  // kStreamLoopCountId; 0 plays without end
 public:
  virtual bool SetLoopCount(int32_t count) = 0;
  virtual int32_t GetLoopCount() = 0;

 protected:
  ~IBgmStreamLoopCount() = default;
};

class IBgmStreamFade {  // kStreamFadeId
 public:
  virtual bool Fade(int32_t ms, int32_t volumePercent, bool stopAfter) = 0;
  virtual bool StopFade() = 0;
  virtual bool IsFading() = 0;

 protected:
  ~IBgmStreamFade() = default;
};

class IBgmStreamPause {  // kStreamPauseId
 public:
  virtual bool Stop() = 0;
  virtual bool Resume() = 0;
  virtual bool IsStopped() = 0;

 protected:
  ~IBgmStreamPause() = default;
};

class IBgmStreamFrames {  // kStreamFramesId
 public:
  virtual uint32_t GetPosition() = 0;
  virtual uint32_t GetLength() = 0;

 protected:
  ~IBgmStreamFrames() = default;
};

class IBgmStreamLoopPoints {  // kStreamLoopPointsId
 public:
  virtual bool SetLoopStart(uint32_t frame) = 0;
  virtual bool SetLoopEnd(uint32_t frame) = 0;

 protected:
  ~IBgmStreamLoopPoints() = default;
};

class IBgmStreamSeek {  // kStreamSeekId
 public:
  virtual bool Seek(uint32_t frame) = 0;
  virtual uint32_t GetLength() = 0;

 protected:
  ~IBgmStreamSeek() = default;
};

class IBgmStreamFormat {  // kStreamFormatId; the fields of the stream's WAV format
 public:
  virtual int32_t GetFormatTag() = 0;
  virtual int32_t GetChannels() = 0;
  virtual int32_t GetSamplesPerSec() = 0;
  virtual int32_t GetAvgBytesPerSec() = 0;
  virtual int32_t GetBlockAlign() = 0;
  virtual int32_t GetBitsPerSample() = 0;

 protected:
  ~IBgmStreamFormat() = default;
};

// The master volume (kBgmMasterVolumeId), 0.0 to 1.0, over every stream's own.
class IBgmMasterVolume {
 public:
  virtual double GetVolume() = 0;
  virtual bool SetVolume(double volume) = 0;

 protected:
  ~IBgmMasterVolume() = default;
};

// The component (kBgmFeederId): one static object. Release ends every registration and stream.
class IBgmFeeder {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // Kept, not counted; every later Open makes its ring on it.
  virtual bool SetDirectSound(ISoundDevice* device) = 0;
  // `length` 0: to the end of the file.
  virtual bool RegisterStream(int32_t index, const char* fileName, int32_t offset,
                              int32_t length) = 0;
  // Options for the rings and stream threads made afterwards.
  virtual void SetShortBufferDescription(bool on) = 0;
  virtual void SetSoftwareBuffer(bool on) = 0;
  virtual void SetNoPriorityRaise(bool on) = 0;
  virtual int32_t SetTimer(IBgmTimer* timer) = 0;
  virtual IBgmStream* GetStream(int32_t index) = 0;
  // The master volume for kBgmMasterVolumeId; null for any other.
  virtual void* QueryInterface(const componentcommon::ComponentId* id) = 0;

 protected:
  ~IBgmFeeder() = default;
};

}  // namespace bgmfeeder
