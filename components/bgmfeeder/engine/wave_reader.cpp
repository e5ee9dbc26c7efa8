#include "components/bgmfeeder/engine/wave_reader.h"

#include <cstring>
#include <limits>
#include <thread>

#include "components/bgmfeeder/engine/messages.h"

namespace bgmfeeder {

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr int kAttempts = 10;

}  // namespace

bool CWaveReader::Open(const std::string& name, int32_t regionOffset, int32_t regionLength,
                       int32_t bufferSize) {
  Close();
  if (!file_.OpenRegion(name, regionOffset, regionLength, bufferSize)) return false;
  uint8_t head[kWaveHeaderBytes] = {};
  int32_t got = 0;
  if (!file_.ReadBytes(head, kWaveHeaderBytes, &got)) {
    // A region shorter than the header bytes: what it holds is the header.
  }
  bool ok = got >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
            std::memcmp(head + 8, "WAVE", 4) == 0;
  int64_t fmtBody = -1;
  uint32_t fmtSize = 0;
  int64_t at = 12;
  bool found = false;
  while (ok && !found) {
    // Every chunk header lies in the bytes read; "data" must begin before byte 119.
    if (at >= kWaveDataHeaderLimit || at + 8 > got) {
      ok = false;
      break;
    }
    const uint8_t* chunk = head + at;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      found = true;
      dataSize_ = size;
      dataStart_ = int32_t(at + 8);
      break;
    }
    if (std::memcmp(chunk, "fmt", 3) == 0) {
      fmtBody = at + 8;
      fmtSize = size;
    }
    at += 8 + int64_t(size);
    if (at > got) ok = false;  // a chunk before "data" must end inside the bytes read
  }
  // What the engine divides by and sizes with: a format of at least 16 bytes before the data,
  // with channels and whole bytes per sample.
  if (ok && found && fmtBody >= 0 && fmtSize >= 16) {
    const int64_t n = std::min<int64_t>(20, got - fmtBody);
    std::memcpy(format_.bytes.data(), head + fmtBody, size_t(n));
    blockAlign_ = uint32_t(format_.channels()) * (format_.bitsPerSample() / 8);
    ok = format_.channels() != 0 && format_.bitsPerSample() >= 8 && blockAlign_ != 0;
  } else {
    ok = false;
  }
  if (!ok) {
    Close();
    return false;
  }
  totalFrames_ = dataSize_ / blockAlign_;
  file_.SeekRegion(dataStart_);
  position_ = 0;
  opened_ = true;
  return true;
}

void CWaveReader::Close() {
  file_.CloseRegion();
  format_ = {};
  opened_ = false;
  dataStart_ = 0;
  dataSize_ = blockAlign_ = totalFrames_ = 0;
  position_ = loopStart_ = 0;
  loopCount_ = 1;
  turns_ = 0;
}

bool CWaveReader::ReadLooping(uint8_t* out, int32_t count, int32_t* written) {
  if (written != nullptr) *written = 0;
  if (!opened_) return false;
  int32_t copied = 0;
  if (file_.ReadBytes(out, count, &copied)) {
    position_ += count;
    if (written != nullptr) *written = count;
    return true;
  }
  if (written != nullptr) *written = copied;
  if (loopCount_ == 1) {
    // The end of the music; its last bytes count, so the position reaches the end.
    position_ += copied;
    return false;
  }
  if (loopCount_ > 1) --loopCount_;
  const int64_t target = int64_t(dataStart_) + loopStart_;
  bool seeked = false;
  for (int i = 0; i < kAttempts && !seeked; ++i) {
    seeked = target <= std::numeric_limits<int32_t>::max() && file_.SeekRegion(int32_t(target));
  }
  if (!seeked) ShowEngineError("Seekに失敗");
  const int32_t rest = count - copied;
  bool read = false;
  for (int i = 0; i < kAttempts && !read; ++i) {
    if (i != 0) std::this_thread::yield();
    int32_t more = 0;
    read = file_.ReadBytes(out + copied, rest, &more);
    if (written != nullptr) *written = copied + more;
  }
  if (!read) {
    ShowEngineError("ファイルのリードエラー、ファイルの読み取り負荷が増大している可能性あり。");
    return false;
  }
  // What was read since the turn, past the loop start.
  position_ = loopStart_ + rest;
  ++turns_;
  return true;
}

bool CWaveReader::SeekFrame(uint32_t frame) {
  if (!opened_) return false;
  const int64_t bytes = int64_t(frame) * blockAlign_;
  if (int64_t(dataStart_) + bytes > std::numeric_limits<int32_t>::max()) return false;
  if (!file_.SeekRegion(int32_t(dataStart_ + bytes))) return false;
  position_ = bytes;
  turns_ = 0;
  return true;
}

void CWaveReader::SetLoopStart(uint32_t frame) {
  loopStart_ = int64_t(frame) * blockAlign_;
}

void CWaveReader::SetLoopEnd(uint32_t frame) {
  const int64_t end = int64_t(dataStart_) + int64_t(frame) * blockAlign_;
  file_.SetEndOverride(int32_t(std::min<int64_t>(end, std::numeric_limits<int32_t>::max())));
}

}  // namespace bgmfeeder
