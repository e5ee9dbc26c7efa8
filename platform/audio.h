// The sound output: one device at 44100 Hz, 2 channels, signed 16-bit little-endian, fed by a
// mixer of our own. Each voice is one sound buffer: 1 or 2 channels of 8 or 16 bits at any rate,
// with play and write cursors, a playing and a looping flag, attenuation and pan in hundredths of
// a decibel, a playback frequency, a stop handler called after every stop (the end of the data
// or an explicit Stop), and position notifications: byte offsets whose handler is told the index
// of each offset the mix passes, in the order passed. No handler runs while the mixer is locked.
//
// Two back ends: the SDL device (SDL_AUDIODRIVER chooses the driver; "disk" writes the mix to
// SDL_DISKAUDIOFILE, "dummy" discards it), and a manual device for tests that mixes a given number
// of frames on request, in the same 512-frame blocks, with a hook after each block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kAudioRate = 44100;
constexpr uint32_t kAudioChannels = 2;
constexpr uint32_t kAudioBlockFrames = 512;

constexpr uint32_t kVoicePlaying = 1;  // status bits, as GetStatus reports them
constexpr uint32_t kVoiceLooping = 4;

constexpr int32_t kVoiceSilence = -10000;  // hundredths of a decibel

class AudioOutput;

class AudioVoice {
 public:
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  uint32_t channels() const { return channels_; }
  uint32_t bits() const { return bits_; }
  uint32_t rate() const { return rate_; }
  uint32_t size_bytes() const { return sizeBytes_; }
  uint32_t block_align() const { return channels_ * bits_ / 8; }

  // Hands out the storage from `offset` (or from the write cursor) for `bytes`, as one part or,
  // across the end, two. Bytes beyond the size are refused. Nothing is locked in fact: the mixer
  // reads at the play cursor, so a writer keeps to the part that is not playing.
  bool Lock(uint32_t offset, uint32_t bytes, bool from_write_cursor, uint8_t** part1,
            uint32_t* size1, uint8_t** part2, uint32_t* size2);
  bool Unlock();
  // Copies `bytes` into the storage from `offset`, wrapping at the end, while the mixer is held:
  // for a writer that must overwrite what may be mixed next (a seek refilling from the cursor).
  bool Write(uint32_t offset, const uint8_t* data, uint32_t bytes);
  bool Play(bool looping);
  // Stops; the stop handler runs when the voice was playing.
  bool Stop();
  // Byte offsets; a position at or past the size is refused.
  bool SetCurrentPosition(uint32_t offset);
  bool GetCurrentPosition(uint32_t* play, uint32_t* write);
  // Fails once the device has gone.
  bool GetStatus(uint32_t* status);
  bool SetVolume(int32_t hundredths_db);  // -10000 (silence) to 0
  int32_t GetVolume() const;
  bool SetPan(int32_t hundredths_db);  // -10000 (left only) to 10000 (right only)
  bool SetFrequency(uint32_t rate);    // 0: the voice's own rate
  void SetStopHandler(std::function<void()> handler);
  // The mix passes an offset once it has played the frame that holds that byte; several may pass
  // in one block, and across the wrap of a looping voice. The handler is told the offset's index
  // in `offsets`, for each pass, in order, after the block (as the stop handler, which follows a
  // block's notifications). Refused (keeping the old list) when an offset is at or past the size;
  // an empty list or a null handler clears them.
  bool SetNotifications(std::vector<uint32_t> offsets, std::function<void(size_t)> handler);

  struct State;  // the mixer's view of the voice

 private:
  friend class AudioOutput;
  AudioVoice(AudioOutput* output, uint32_t channels, uint32_t bits, uint32_t rate,
             uint32_t size_bytes);
  ~AudioVoice();

  AudioOutput* output_;
  uint32_t channels_, bits_, rate_, sizeBytes_;
  std::unique_ptr<State> state_;
};

class AudioOutput {
 public:
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // The SDL device, running; null with the reason in `error` when it cannot be opened.
  static std::unique_ptr<AudioOutput> OpenDevice(std::string* error);
  // The manual device: mixes only inside Render.
  static std::unique_ptr<AudioOutput> OpenManual();

  // Null for a format other than 1 or 2 channels of 8 or 16 bits, a rate of 0 or above 192000,
  // or a size that is not at least one frame. The storage starts silent.
  AudioVoice* CreateVoice(uint32_t channels, uint32_t bits, uint32_t rate, uint32_t size_bytes);
  // Stops (without calling the stop handler) and frees the voice.
  void DestroyVoice(AudioVoice* voice);

  // True once the device has been removed (SDL's device-removed state), or marked lost by a test.
  bool IsLost() const;
  void MarkLostForTest();

  // Manual device only: mixes `frames` frames into `out` (interleaved stereo; may be null to
  // discard), in blocks of at most 512 frames. Before the first block and after each one,
  // `settle` runs (stop handlers of a block have run by then); after each block `advanced` gets
  // the total frames mixed so far.
  void Render(int16_t* out, uint32_t frames);
  void SetPacing(std::function<void()> settle, std::function<void(uint64_t)> advanced);
  // Returns once no block is being mixed and no handler of one runs: every notice of a block mixed
  // before the call has been delivered. From inside a handler it returns at once.
  void AwaitHandlers();
  uint64_t FramesMixed() const;

  // Mixes into `out` the way the device callback does (used by the manual device and the
  // benchmarks).
  void MixBlock(int16_t* out, uint32_t frames);

 private:
  friend class AudioVoice;
  struct Impl;
  AudioOutput();
  std::unique_ptr<Impl> impl_;
};

// SDL's own mixer over signed 16-bit samples (volume 0..128): the benchmarks' peer.
void SdlMixS16(int16_t* dst, const int16_t* src, uint32_t samples, int volume);

}  // namespace platform
