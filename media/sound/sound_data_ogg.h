// Ogg Vorbis sound data: the whole encoded file held in memory, decoded with vorbisfile into
// 16-bit signed little-endian PCM as it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/sound_data.h"

namespace decodeogg {

constexpr InterfaceID IID_SoundDataOgg = MakeInterfaceID("6BC3FF54-B427-4DFE-803F-51FE20E6EE5B");

// The memory source of the decoder and the decoder over it.
class COggFileStream {
 public:
  COggFileStream();
  ~COggFileStream();
  COggFileStream(const COggFileStream&) = delete;
  COggFileStream& operator=(const COggFileStream&) = delete;

  bool OpenFile(const char* path, uint32_t offset, uint32_t length);
  bool OpenMemory(const void* data, uint32_t size);
  bool Close();
  bool Read(void* destination, uint32_t n, uint32_t* out_count);
  bool Seek(uint32_t position);
  bool IsOpen() const { return opened_; }
  bool GetFormat(IWaveFormat* format) const;
  int32_t GetPosition() const { return int32_t(position_); }
  uint32_t GetDataSize() const { return totalBytes_; }

  // The decoder's source callbacks reach the memory source through these.
  size_t SourceRead(void* destination, size_t n);
  int SourceSeek(int64_t offset, int origin);
  long SourceTell() const;

 private:
  struct Decoder;
  void Reset();
  bool OpenDecoder();
  std::vector<uint8_t> encoded_;
  uint32_t formatTag_ = 0;
  uint32_t channels_ = 0;
  uint32_t samplesPerSec_ = 0;
  uint32_t avgBytesPerSec_ = 0;
  uint32_t blockAlign_ = 0;
  uint32_t bitsPerSample_ = 0;
  uint64_t sourceCursor_ = 0;
  std::unique_ptr<Decoder> decoder_;
  bool opened_ = false;
  uint32_t totalSamples_ = 0;
  uint32_t totalBytes_ = 0;
  uint32_t position_ = 0;
};

class CSoundDataOgg : public common::RefCounted<ISoundData> {
 public:
  bool OpenFile(const char* path, uint32_t offset, uint32_t length) override {
    return stream_.OpenFile(path, offset, length);
  }
  bool OpenMemory(const void* data, uint32_t size) override {
    return stream_.OpenMemory(data, size);
  }
  bool Close() override { return stream_.Close(); }
  bool Read(void* destination, uint32_t n, uint32_t* out_count) override {
    return stream_.Read(destination, n, out_count);
  }
  bool Seek(uint32_t position) override { return stream_.Seek(position); }
  bool IsOpen() override { return stream_.IsOpen(); }
  bool GetFormat(IWaveFormat* format) override { return stream_.GetFormat(format); }
  int32_t GetPosition() override { return stream_.GetPosition(); }
  uint32_t GetDataSize() override { return stream_.GetDataSize(); }

 private:
  COggFileStream stream_;
};

// A new, closed Ogg sound data object, or null unless `id` is the Ogg sound data ID.
ISoundData* CreateSoundDataOgg(const InterfaceID& id);

}  // namespace decodeogg
