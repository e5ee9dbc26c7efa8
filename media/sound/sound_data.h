// Decoded PCM from one sound file (RIFF/WAVE or Ogg Vorbis), and the factory that recognises a
// file by its first bytes. Positions and sizes count bytes of the PCM, not of the file.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IWaveFormat;

class ISoundData : public IInterface {
 public:
  // length 0xFFFFFFFF: up to the end of the file.
  virtual bool OpenFile(const char* path, uint32_t offset, uint32_t length) = 0;
  // The bytes are copied; the caller may free them when the call returns.
  virtual bool OpenMemory(const void* data, uint32_t size) = 0;
  virtual bool Close() = 0;
  virtual bool Read(void* destination, uint32_t n, uint32_t* out_count) = 0;
  virtual bool Seek(uint32_t position) = 0;
  virtual bool IsOpen() = 0;
  virtual bool GetFormat(IWaveFormat* format) = 0;
  virtual int32_t GetPosition() = 0;
  virtual uint32_t GetDataSize() = 0;
};

namespace vosk {

// 1: Ogg ("Ogg" at 0); 0: RIFF/WAVE ("RIFF" at 0, "WAVE" at 8); -1 otherwise. Reads 12 bytes.
int DetectSoundFileType(const void* first_bytes);

// An open sound data object whose format has been copied into `format`, or null.
ISoundData* CreateSoundDataFromMemory(const void* data, uint32_t size, IWaveFormat* format);

}  // namespace vosk
