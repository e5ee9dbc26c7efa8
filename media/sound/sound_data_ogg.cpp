// Ogg Vorbis sound data over vorbisfile. The encoded file is one copy in memory; PCM is decoded
// only inside Read, in decoder steps of at most 4096 bytes written straight to the caller.
//
// Differences from a plain port, on purpose: byte positions are turned into sample numbers in
// 64-bit arithmetic (a 32-bit product seeks wrongly from 512 MiB on); OpenFile with length
// 0xFFFFFFFF reads from the offset to the end of the file; a stream whose announced length is
// negative or whose PCM would not fit in 32 bits of bytes is refused at the open, and so is a file
// whose setup header libvorbis would accept but not survive (vorbis_setup.h), before any decoding.
#include "media/sound/sound_data_ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "foundation/filesystem.h"
#include "media/sound/vorbis_setup.h"
#include "media/sound/wave_format.h"

namespace decodeogg {

struct COggFileStream::Decoder {
  OggVorbis_File file;
};

namespace {

size_t OggRead(void* destination, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  const size_t n = count > SIZE_MAX / size ? SIZE_MAX : size * count;
  return static_cast<COggFileStream*>(source)->SourceRead(destination, n) / size;
}
int OggSeek(void* source, ogg_int64_t offset, int origin) {
  return static_cast<COggFileStream*>(source)->SourceSeek(offset, origin);
}
int OggClose(void*) {
  return 0;
}
long OggTell(void* source) {
  return static_cast<COggFileStream*>(source)->SourceTell();
}

}  // namespace

COggFileStream::COggFileStream() = default;

COggFileStream::~COggFileStream() {
  Reset();
}

size_t COggFileStream::SourceRead(void* destination, size_t n) {
  const uint64_t left = encoded_.size() - sourceCursor_;
  const size_t k = n < left ? n : size_t(left);
  if (k != 0) std::memcpy(destination, encoded_.data() + sourceCursor_, k);
  sourceCursor_ += k;
  return k;
}

int COggFileStream::SourceSeek(int64_t offset, int origin) {
  int64_t target;
  const int64_t size = int64_t(encoded_.size());
  switch (origin) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = int64_t(sourceCursor_) + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return -1;
  }
  if (target < 0) target = 0;
  if (target > size) target = size;
  sourceCursor_ = uint64_t(target);
  return 0;
}

long COggFileStream::SourceTell() const {
  return long(sourceCursor_);
}

void COggFileStream::Reset() {
  encoded_.clear();
  if (decoder_) {
    ov_clear(&decoder_->file);
    decoder_.reset();
  }
  opened_ = false;
}

bool COggFileStream::Close() {
  Reset();
  return true;
}

bool COggFileStream::OpenMemory(const void* data, uint32_t size) {
  Reset();
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  encoded_.assign(bytes, bytes + size);
  if (!OpenDecoder()) return false;
  position_ = 0;
  return true;
}

bool COggFileStream::OpenFile(const char* path, uint32_t offset, uint32_t length) {
  Reset();
  filesystem::CFile file;
  if (path == nullptr || !file.Open(path)) return false;
  const uint32_t file_size = file.GetSize();
  if (offset >= file_size) return false;
  const uint32_t n = length != 0xFFFFFFFFu ? length : file_size - offset;
  if (n == 0 || uint64_t(offset) + n > file_size) return false;
  encoded_.resize(n);
  if (!file.Seek(offset) || !file.Read(encoded_.data(), n)) return false;
  if (!OpenDecoder()) return false;
  position_ = 0;
  file.Close();
  return true;
}

bool COggFileStream::OpenDecoder() {
  if (!IsVorbisSetupDecodable(encoded_.data(), encoded_.size())) return false;
  decoder_ = std::make_unique<Decoder>();
  sourceCursor_ = 0;
  const ov_callbacks callbacks{OggRead, OggSeek, OggClose, OggTell};
  if (ov_open_callbacks(this, &decoder_->file, nullptr, 0, callbacks) != 0) {
    // vorbisfile has cleaned up after itself; nothing to clear.
    decoder_.reset();
    return false;
  }
  const ogg_int64_t samples = ov_pcm_total(&decoder_->file, -1);
  const vorbis_info* info = ov_info(&decoder_->file, -1);
  if (samples < 0 || info == nullptr || info->channels <= 0 || info->rate <= 0) return false;
  const uint64_t bytes = uint64_t(info->channels) * uint64_t(samples) * 2;
  if (bytes > 0xFFFFFFFFu || uint64_t(info->rate) > 0xFFFFFFFFu) return false;
  totalSamples_ = uint32_t(samples);
  formatTag_ = 1;
  channels_ = uint32_t(info->channels);
  samplesPerSec_ = uint32_t(info->rate);
  bitsPerSample_ = 16;
  blockAlign_ = channels_ * 16 / 8;
  avgBytesPerSec_ = blockAlign_ * samplesPerSec_;
  totalBytes_ = uint32_t(bytes);
  opened_ = true;
  return true;
}

bool COggFileStream::Read(void* destination, uint32_t n, uint32_t* out_count) {
  if (out_count != nullptr) *out_count = 0;
  if (position_ == totalBytes_) return false;
  // A position past the end (a seek there) reads nothing.
  const uint32_t left = position_ < totalBytes_ ? totalBytes_ - position_ : 0;
  const uint32_t k = n < left ? n : left;
  // Each decoder step writes straight into the destination and never more than is still
  // wanted: vorbisfile keeps the rest of a packet for the next call, so nothing is decoded
  // ahead of the request and nothing needs to wait in a queue.
  auto* out = static_cast<char*>(destination);
  uint32_t delivered = 0;
  while (decoder_ && delivered < k) {
    const int step = int(std::min<uint32_t>(k - delivered, 4096));
    int bitstream = 0;
    const long got = ov_read(&decoder_->file, out + delivered, step, 0, 2, 1, &bitstream);
    if (got <= 0) break;  // the end of the stream or a decoder error: a short read
    delivered += uint32_t(got);
  }
  position_ += delivered;
  if (out_count != nullptr) *out_count = delivered;
  return true;
}

bool COggFileStream::Seek(uint32_t position) {
  if (!opened_ || !decoder_) return false;
  uint64_t divisor = uint64_t(bitsPerSample_) * channels_;
  if (divisor == 0) divisor = 32;
  const uint64_t sample = uint64_t(position) * 8 / divisor;
  if (ov_pcm_seek(&decoder_->file, ogg_int64_t(sample)) != 0) return false;
  position_ = position;
  return true;
}

bool COggFileStream::GetFormat(IWaveFormat* format) const {
  if (format == nullptr) return false;
  format->SetFormatTag(formatTag_);
  format->SetChannels(channels_);
  format->SetSamplesPerSec(samplesPerSec_);
  format->SetAvgBytesPerSec(avgBytesPerSec_);
  format->SetBlockAlign(blockAlign_);
  format->SetBitsPerSample(bitsPerSample_);
  return true;
}

ISoundData* CreateSoundDataOgg(const InterfaceID& id) {
  if (!IsEqualInterfaceID(id, IID_SoundDataOgg)) return nullptr;
  return new CSoundDataOgg();
}

}  // namespace decodeogg
