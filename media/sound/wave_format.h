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
  uint32_t GetFormatTag() override { return format_tag_; }
  uint32_t GetChannels() override { return channels_; }
  uint32_t GetSamplesPerSec() override { return samples_per_sec_; }
  uint32_t GetAvgBytesPerSec() override { return avg_bytes_per_sec_; }
  uint32_t GetBlockAlign() override { return block_align_; }
  uint32_t GetBitsPerSample() override { return bits_per_sample_; }
  void SetFormatTag(uint32_t v) override { format_tag_ = v; }
  void SetChannels(uint32_t v) override { channels_ = v; }
  void SetSamplesPerSec(uint32_t v) override { samples_per_sec_ = v; }
  void SetAvgBytesPerSec(uint32_t v) override { avg_bytes_per_sec_ = v; }
  void SetBlockAlign(uint32_t v) override { block_align_ = v; }
  void SetBitsPerSample(uint32_t v) override { bits_per_sample_ = v; }

  // Bytes per sample frame: the block align, else channels x bits / 8, else 4.
  uint32_t GetBlockSize() const;
  // Whole frames of the time, in bytes (the rate taken as 44100 when it is 0).
  uint32_t MsToBytes(uint32_t ms) const;
  // Milliseconds of the bytes (callers keep the low 32 bits).
  uint64_t BytesToMs(uint32_t bytes) const;

 private:
  uint32_t format_tag_ = 0;
  uint32_t channels_ = 0;
  uint32_t samples_per_sec_ = 0;
  uint32_t avg_bytes_per_sec_ = 0;
  uint32_t block_align_ = 0;
  uint32_t bits_per_sample_ = 0;
};

}  // namespace vosk
