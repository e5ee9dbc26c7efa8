// RIFF/WAVE sound data: the chunk walk over a memory copy or an open file, and reads of the PCM
// of its "data" chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/filesystem.h"
#include "media/sound/sound_data.h"
#include "media/sound/wave_format.h"

namespace vosk {

class CSoundDataWav : public common::RefCounted<ISoundData> {
 public:
  CSoundDataWav() = default;
  ~CSoundDataWav() override;

  bool OpenFile(const char* path, uint32_t offset, uint32_t length) override;
  bool OpenMemory(const void* data, uint32_t size) override;
  bool Close() override;
  bool Read(void* destination, uint32_t n, uint32_t* out_count) override;
  bool Seek(uint32_t position) override;
  bool IsOpen() override;
  bool GetFormat(IWaveFormat* format) override;
  int32_t GetPosition() override;
  uint32_t GetDataSize() override;

  // What the last open covered (for OpenMemory the buffer size and 0).
  uint32_t region_length() const { return regionLength_; }
  uint32_t region_offset() const { return regionOffset_; }

 private:
  void StoreFormat(const uint8_t* body);

  filesystem::CFile file_;
  uint32_t regionLength_ = 0;
  uint32_t regionOffset_ = 0xFFFFFFFFu;
  uint32_t dataSize_ = 0;
  uint32_t dataStart_ = 0xFFFFFFFFu;
  CWaveFormat format_;
  uint32_t cursor_ = 0;
  std::vector<uint8_t> copy_;
};

}  // namespace vosk
