// The PCM format record that sound data fills in and output buffers read, with its conversions
// between milliseconds and bytes.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IWaveFormat : public IInterface {
 public:
  virtual uint32_t GetFormatTag() = 0;
  virtual uint32_t GetChannels() = 0;
  virtual uint32_t GetSamplesPerSec() = 0;
  virtual uint32_t GetAvgBytesPerSec() = 0;
  virtual uint32_t GetBlockAlign() = 0;
  virtual uint32_t GetBitsPerSample() = 0;
  virtual void SetFormatTag(uint32_t v) = 0;
  virtual void SetChannels(uint32_t v) = 0;
  virtual void SetSamplesPerSec(uint32_t v) = 0;
  virtual void SetAvgBytesPerSec(uint32_t v) = 0;
  virtual void SetBlockAlign(uint32_t v) = 0;
  virtual void SetBitsPerSample(uint32_t v) = 0;
};

namespace vosk {

// Also used by value (embedded or on the stack); its count then plays no part.
class CWaveFormat : public common::RefCounted<IWaveFormat> {
 public:
  uint32_t GetFormatTag() override { return formatTag_; }
  uint32_t GetChannels() override { return channels_; }
  uint32_t GetSamplesPerSec() override { return samplesPerSec_; }
  uint32_t GetAvgBytesPerSec() override { return avgBytesPerSec_; }
  uint32_t GetBlockAlign() override { return blockAlign_; }
  uint32_t GetBitsPerSample() override { return bitsPerSample_; }
  void SetFormatTag(uint32_t v) override { formatTag_ = v; }
  void SetChannels(uint32_t v) override { channels_ = v; }
  void SetSamplesPerSec(uint32_t v) override { samplesPerSec_ = v; }
  void SetAvgBytesPerSec(uint32_t v) override { avgBytesPerSec_ = v; }
  void SetBlockAlign(uint32_t v) override { blockAlign_ = v; }
  void SetBitsPerSample(uint32_t v) override { bitsPerSample_ = v; }

  // Bytes per sample frame: the block align, else channels x bits / 8, else 4.
  uint32_t GetBlockSize() const;
  // Whole frames of the time, in bytes (the rate taken as 44100 when it is 0).
  uint32_t MsToBytes(uint32_t ms) const;
  // Milliseconds of the bytes (callers keep the low 32 bits).
  uint64_t BytesToMs(uint32_t bytes) const;

 private:
  uint32_t formatTag_ = 0;
  uint32_t channels_ = 0;
  uint32_t samplesPerSec_ = 0;
  uint32_t avgBytesPerSec_ = 0;
  uint32_t blockAlign_ = 0;
  uint32_t bitsPerSample_ = 0;
};

}  // namespace vosk
