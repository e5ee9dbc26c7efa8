// RIFF/WAVE sound data. Layout (little-endian): "RIFF", u32 size (ignored), "WAVE", then chunks of
// a four-letter id, a u32 body size and the body. "fmt " must be 16 bytes: u16 tag, u16 channels,
// u32 rate, u32 bytes per second, u16 block align, u16 bits. The PCM follows the size field of
// "data", where the walk stops.
//
// Every chunk is bounded by the bytes present (64-bit sums). After a chunk of odd size the RIFF
// pad byte is skipped when the byte right after the body does not start a printable four-letter id,
// so padded files read as well as the unpadded files that older writers made.
#include "media/sound/sound_data_wav.h"

#include <cstring>

namespace vosk {

namespace {

uint32_t WavU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t WavU16(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  return true;
}

}  // namespace

CSoundDataWav::~CSoundDataWav() {
  Close();
}

void CSoundDataWav::StoreFormat(const uint8_t* body) {
  format_.SetFormatTag(WavU16(body));
  format_.SetChannels(WavU16(body + 2));
  format_.SetSamplesPerSec(WavU32(body + 4));
  format_.SetAvgBytesPerSec(WavU32(body + 8));
  format_.SetBlockAlign(WavU16(body + 12));
  format_.SetBitsPerSample(WavU16(body + 14));
}

bool CSoundDataWav::OpenMemory(const void* data, uint32_t size) {
  Close();
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  copy_.assign(bytes, bytes + size);
  cursor_ = 0;
  const uint8_t* p = copy_.data();
  if (size < 16 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    return false;
  }
  uint64_t at = 12;
  for (;;) {
    if (at + 4 > size) return false;
    const uint8_t* id = p + at;
    if (at + 8 > size) return false;  // the size field must be there, "data" included
    const uint32_t body = WavU32(p + at + 4);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (body != 16 || at + 8 + 16 > size) return false;
      StoreFormat(p + at + 8);
      at += 8 + 16;
    } else if (std::memcmp(id, "data", 4) == 0) {
      at += 8;
      dataSize_ = body;
      dataStart_ = uint32_t(at);
      cursor_ = dataStart_;
      regionLength_ = size;
      regionOffset_ = 0;
      return true;
    } else {
      at += 8 + uint64_t(body);
      if ((body & 1) != 0 && (at + 4 > size || !IsChunkId(p + at))) ++at;
    }
  }
}

bool CSoundDataWav::OpenFile(const char* path, uint32_t offset, uint32_t length) {
  Close();
  if (path == nullptr || !file_.Open(path)) return false;
  uint8_t head[12];
  if (!file_.Read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return false;
  }
  for (;;) {
    uint8_t header[8];
    if (!file_.Read(header, 8)) return false;
    const uint32_t body = WavU32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (body != 16 || !file_.Read(fmt, 16)) return false;
      StoreFormat(fmt);
    } else if (std::memcmp(header, "data", 4) == 0) {
      dataSize_ = body;
      break;
    } else {
      uint64_t next = uint64_t(file_.GetPosition()) + body;
      if ((body & 1) != 0 && next + 4 <= file_.GetSize()) {
        uint8_t id[4];
        if (!file_.Seek(uint32_t(next)) || !file_.Read(id, 4)) return false;
        if (!IsChunkId(id)) ++next;
      }
      if (next >= file_.GetSize() || !file_.Seek(uint32_t(next))) return false;
    }
  }
  regionOffset_ = offset;
  dataStart_ = file_.GetPosition();
  cursor_ = dataStart_;
  const uint32_t file_size = file_.GetSize();
  regionLength_ = length != 0xFFFFFFFFu ? length : (offset < file_size ? file_size - offset : 0);
  return true;
}

bool CSoundDataWav::Read(void* destination, uint32_t n, uint32_t* out_count) {
  if (out_count != nullptr) *out_count = 0;
  if (!IsOpen()) return false;
  const uint32_t p = uint32_t(GetPosition());
  if (p >= dataSize_) return false;
  const uint32_t k = n < dataSize_ - p ? n : dataSize_ - p;
  if (k == 0) return true;
  if (file_.IsOpen()) {
    if (!file_.Read(destination, k)) return false;
  } else {
    if (uint64_t(cursor_) + k > copy_.size()) return false;
    std::memcpy(destination, copy_.data() + cursor_, k);
  }
  cursor_ += k;
  if (out_count != nullptr) *out_count = k;
  return true;
}

bool CSoundDataWav::Seek(uint32_t position) {
  if (!IsOpen() || position >= dataSize_) return false;
  const uint64_t target = uint64_t(dataStart_) + position;
  if (target > 0xFFFFFFFFu) return false;
  if (file_.IsOpen() && !file_.Seek(uint32_t(target))) return false;
  cursor_ = uint32_t(target);
  return true;
}

bool CSoundDataWav::IsOpen() {
  return file_.IsOpen() || !copy_.empty();
}

bool CSoundDataWav::GetFormat(IWaveFormat* format) {
  if (!IsOpen() || format == nullptr) return false;
  format->SetFormatTag(format_.GetFormatTag());
  format->SetChannels(format_.GetChannels());
  format->SetSamplesPerSec(format_.GetSamplesPerSec());
  format->SetAvgBytesPerSec(format_.GetAvgBytesPerSec());
  format->SetBlockAlign(format_.GetBlockAlign());
  format->SetBitsPerSample(format_.GetBitsPerSample());
  return true;
}

int32_t CSoundDataWav::GetPosition() {
  if (!IsOpen()) return -1;
  return int32_t(cursor_ - dataStart_);
}

uint32_t CSoundDataWav::GetDataSize() {
  return dataSize_;
}

bool CSoundDataWav::Close() {
  if (file_.IsOpen() && !file_.Close()) return false;
  regionLength_ = 0;
  regionOffset_ = 0xFFFFFFFFu;
  dataSize_ = 0;
  dataStart_ = 0xFFFFFFFFu;
  format_.SetFormatTag(0);
  format_.SetChannels(0);
  format_.SetSamplesPerSec(0);
  format_.SetAvgBytesPerSec(0);
  format_.SetBlockAlign(0);
  format_.SetBitsPerSample(0);
  cursor_ = 0;
  copy_.clear();
  return true;
}

}  // namespace vosk
