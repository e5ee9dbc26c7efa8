// A PCM WAV file inside a region of a file, read sample bytes at a time, looping from a loop start
// back at the end of its data (the region's end, or the loop end) a given number of times.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "components/bgmfeeder/engine/stream_file.h"

namespace bgmfeeder {

// The 16 bytes of a "fmt " chunk and the 4 after them, as stored.
struct WaveFormatBytes {
  std::array<uint8_t, 20> bytes{};
  uint16_t tag() const { return uint16_t(bytes[0] | bytes[1] << 8); }
  uint16_t channels() const { return uint16_t(bytes[2] | bytes[3] << 8); }
  uint32_t samplesPerSecond() const {
    return uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
           uint32_t(bytes[7]) << 24;
  }
  uint16_t bitsPerSample() const { return uint16_t(bytes[14] | bytes[15] << 8); }
};

// How far into a region the header may reach: the chunks before "data" and the "data" header
// itself lie in its first 127 bytes.
constexpr int32_t kWaveHeaderBytes = 127;
constexpr int32_t kWaveDataHeaderLimit = 119;  // the "data" header starts before this byte

class CWaveReader {
 public:
  // Fails (and stays closed) for a file that is not RIFF/WAVE, has no "data" chunk within the
  // header bytes, no "fmt " chunk of at least 16 bytes before it, no channels, or fewer than 8
  // bits per sample.
  bool Open(const std::string& name, int32_t regionOffset, int32_t regionLength,
            int32_t bufferSize);
  void Close();
  bool IsOpen() const { return opened_; }

  // Reads `count` sample bytes, turning back to the loop start at the end of the data while loops
  // are left: a loop count of 1 plays once, k plays k times, 0 without end. Fails at the end of
  // the music, having written what it could (told in *written when given).
  bool ReadLooping(uint8_t* out, int32_t count, int32_t* written = nullptr);
  bool SeekFrame(uint32_t frame);
  void SetLoopCount(int32_t count) { loopCount_ = count; }
  int32_t loopCount() const { return loopCount_; }
  void SetLoopStart(uint32_t frame);
  void SetLoopEnd(uint32_t frame);

  const WaveFormatBytes& format() const { return format_; }
  uint32_t blockAlign() const { return blockAlign_; }
  uint32_t totalFrames() const { return totalFrames_; }
  // Sample bytes consumed, counted from the start of the data.
  int64_t position() const { return position_; }
  int64_t loopStart() const { return loopStart_; }
  // How often the read has turned back to the loop start since the open or the last seek.
  bool turned() const { return turns_ > 0; }
  uint32_t turns() const { return turns_; }
  int32_t dataStart() const { return dataStart_; }
  // Where the loop turns, in sample bytes from the start of the data.
  int64_t loopEnd() const {
    const int32_t end = file_.endOverride() != 0 ? file_.endOverride() : file_.regionLength();
    return int64_t(end) - dataStart_;
  }

 private:
  CStreamFile file_;
  WaveFormatBytes format_;
  bool opened_ = false;
  int32_t dataStart_ = 0;
  uint32_t dataSize_ = 0;
  uint32_t blockAlign_ = 0;
  uint32_t totalFrames_ = 0;
  int64_t position_ = 0;
  int64_t loopStart_ = 0;
  int32_t loopCount_ = 1;
  uint32_t turns_ = 0;
};

}  // namespace bgmfeeder
