// Opening a movie file and reading its picture chunks (see vidra_decoder.h).
//
// File: "VDRA", u32 header size H, the header block, [ "TMNL" u32 n, n bytes ], "SOND" u32 n,
// n bytes, then "IPIC" / "PPIC" u32 n, n bytes until the end. Header block: u32 version, u16
// width, u16 height, 64 bytes intra matrix, 64 bytes non-intra matrix, u32 length (ms), u32
// index count N, N x (u32 time ms, u32 file offset). All little-endian.

#include "media/movie/vidra_decoder.h"

#include <cstring>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "media/movie/frame_buffer.h"

namespace vidra {

namespace {

constexpr size_t kFixedHeaderBytes = 144;
constexpr uint32_t kSupportedVersion = 3;
constexpr uint32_t kChunkHeaderBytes = 8;

uint32_t U32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16At(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

bool IsTag(const uint8_t* bytes, const char* tag) {
  return std::memcmp(bytes, tag, 4) == 0;
}

}  // namespace

uint32_t CVidraHeader::FindSeekOffset(uint32_t time_ms) const {
  if (frame_index.empty()) return 0;
  auto it = frame_index.lower_bound(time_ms);
  if (it == frame_index.end()) return frame_index.rbegin()->second;
  return it->second;
}

void CVidraDecoder::Close() {
  file_.Close();
}

bool CVidraDecoder::SkipBytes(uint32_t n) {
  const uint64_t target = uint64_t(file_.GetPosition()) + n;
  if (target > file_.GetSize()) return false;
  if (n == 0) return true;
  if (target < file_.GetSize()) return file_.Seek(uint32_t(target));
  // The file's own seek stops short of its end: step onto the last byte and read it.
  uint8_t last;
  return file_.Seek(uint32_t(target - 1)) && file_.Read(&last, 1);
}

bool CVidraDecoder::ParseHeader(const std::vector<uint8_t>& block) {
  const uint8_t* p = block.data();
  if (block.size() < 4) return false;
  header_.version = U32At(p);
  if (header_.version != kSupportedVersion) {
    DebugOutput(FormatToString(
        ENGINE_TEXT("VDRA バージョン3 以外のファイルはサポートしていません【version=%d】\n"),
        int32_t(header_.version)));
    return false;
  }
  if (block.size() < kFixedHeaderBytes) return false;
  header_.width = U16At(p + 4);
  header_.height = U16At(p + 6);
  if (header_.width < kMinMovieSide || header_.width > kMaxMovieSide ||
      header_.height < kMinMovieSide || header_.height > kMaxMovieSide) {
    return false;
  }
  std::memcpy(header_.intra_matrix, p + 8, 64);
  std::memcpy(header_.non_intra_matrix, p + 72, 64);
  header_.length_ms = U32At(p + 136);
  const uint32_t count = U32At(p + 140);
  if (kFixedHeaderBytes + 8 * uint64_t(count) > block.size()) return false;
  header_.frame_index.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = p + kFixedHeaderBytes + 8 * size_t(i);
    const uint32_t offset = U32At(entry + 4);
    // An entry must leave room for a chunk header inside the file.
    if (uint64_t(offset) + kChunkHeaderBytes > file_.GetSize()) return false;
    header_.frame_index.emplace(U32At(entry), offset);
  }
  return true;
}

bool CVidraDecoder::Open(const std::string& path) {
  Close();
  header_ = CVidraHeader();
  sound_.clear();
  pictures_.ForgetReference();
  if (!file_.Open(path)) return false;
  auto fail = [this] {
    file_.Close();
    header_ = CVidraHeader();
    sound_.clear();
    return false;
  };
  uint8_t tag[4];
  if (!file_.Read(tag, 4) || !IsTag(tag, "VDRA")) return fail();
  uint32_t header_size;
  if (!file_.ReadUInt(header_size)) return fail();
  // The block is read only when the file holds it all.
  if (uint64_t(file_.GetPosition()) + header_size > file_.GetSize()) return fail();
  std::vector<uint8_t> block(header_size);
  if (header_size > 0 && !file_.Read(block.data(), header_size)) return fail();
  if (!ParseHeader(block)) return fail();

  if (!file_.Read(tag, 4)) return fail();
  if (IsTag(tag, "TMNL")) {
    uint32_t size;
    if (!file_.ReadUInt(size) || !SkipBytes(size)) return fail();
  } else if (!file_.Seek(file_.GetPosition() - 4)) {
    return fail();
  }

  uint32_t sound_size;
  if (!file_.Read(tag, 4) || !IsTag(tag, "SOND") || !file_.ReadUInt(sound_size)) return fail();
  if (uint64_t(file_.GetPosition()) + sound_size > file_.GetSize()) return fail();
  if (sound_size > 0) {
    sound_.resize(sound_size);
    if (!file_.Read(sound_.data(), sound_size)) return fail();
  }
  pictures_.Reset(header_);
  pendingSeek_.store(0);
  needIntra_ = false;
  return true;
}

bool CVidraDecoder::ReadPicture(CFrameBuffer& frame, uint32_t& time_ms) {
  const uint32_t seek = pendingSeek_.exchange(0);
  if (seek != 0) {
    if (file_.IsOpen() && seek < file_.GetSize()) file_.Seek(seek);
    pictures_.ForgetReference();
    needIntra_ = true;
  }
  for (;;) {
    if (!file_.IsOpen() || uint64_t(file_.GetPosition()) + 4 > file_.GetSize()) return false;
    uint8_t tag[4];
    uint32_t size;
    if (!file_.Read(tag, 4)) return false;
    const bool intra = IsTag(tag, "IPIC");
    if (!intra && !IsTag(tag, "PPIC")) return false;
    if (!file_.ReadUInt(size)) return false;
    if (uint64_t(file_.GetPosition()) + size > file_.GetSize()) return false;
    if (needIntra_ && !intra) {
      if (!SkipBytes(size)) return false;
      continue;
    }
    payload_.resize(size);
    if (size > 0 && !file_.Read(payload_.data(), size)) return false;
    // A picture its chunk cannot hold, or a predicted one with nothing to predict from, is
    // passed over before the frame is sized: decoding resumes at the next intra picture.
    if (!pictures_.CanHoldPicture(intra, size, frame)) {
      needIntra_ = true;
      continue;
    }
    // Sized and cleared: a picture that fails part-way leaves zeros, not an older picture.
    frame.Resize(pictures_.GetAlignedWidth(), pictures_.GetAlignedHeight());
    if (intra) {
      pictures_.DecodeIntraPicture(frame, payload_.data(), payload_.size(), time_ms);
    } else {
      pictures_.DecodePredictedPicture(frame, payload_.data(), payload_.size(), time_ms);
    }
    needIntra_ = false;
    return true;
  }
}

}  // namespace vidra
