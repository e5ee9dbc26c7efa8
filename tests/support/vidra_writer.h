// Movie files for the movie decoder's tests and benchmarks: a bit writer with the bitstream's
// codes spelled out as bit strings from the format's tables, a file writer that lays down the
// container (header, index, thumbnail, sound, picture chunks), and a small encoder (forward DCT,
// the format's quantisers, run/level codes with escapes, skip runs, full-search half-pel motion)
// that turns synthetic YUV pictures into intra and predicted pictures.
//
// The encoder takes its reference pictures from the engine's own picture decoder (it decodes every
// picture it writes), so encoder and decoder never drift apart; exactness of the decoder itself
// is tested against values worked out by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidra {
class CFrameBuffer;
class CPictureDecoder;
class CVidraHeader;
}  // namespace vidra

namespace testsupport {

// Bits most significant first; the format's aligned little-endian word.
class VidraBitWriter {
 public:
  void Put(uint32_t value, int bits);
  // A code written as a string of '0' and '1'.
  void Code(const std::string& bits);
  void AlignedU32(uint32_t value);
  size_t BitCount() const { return bits_; }
  // The bytes so far, the last one padded with zero bits.
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// The codes of the format's tables, as bit strings.
namespace vidracode {
std::string MacroBlockType(int flags);       // one of 10, 2, 8, 1, 26, 18, 17, 24
std::string MotionMagnitude(int magnitude);  // 0 to 16, without sign or residual
std::string SkipRun(int run);                // 0 to 34
std::string SkipRunEscape();
std::string CodedBlockPattern(int pattern);    // 1 to 63
std::string DcSize(bool luminance, int size);  // 0 to 8
// The common run/level code (without sign), or empty when the pair has none.
std::string CommonCoefficient(int run, int magnitude);
std::string CoefficientEscapePrefix();
}  // namespace vidracode

// Writes one run/level pair: the short codes, the common codes with their sign bit, or the escape
// (forced with force_escape). first: the first coefficient of a non-intra block.
void PutCoefficient(VidraBitWriter& out, int run, int level, bool first, bool force_escape);
void PutEndOfBlock(VidraBitWriter& out);
// A motion vector component's delta in half-pels (|delta| at most 16 << r_size).
void PutMotionDelta(VidraBitWriter& out, int delta, int r_size);
// A skip run with as many escapes as it needs.
void PutSkipRun(VidraBitWriter& out, int run);

// A picture at the movie's aligned size: Y is width x height, Cb and Cr half that each way.
struct YuvPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, cb, cr;
  YuvPicture() = default;
  YuvPicture(int w, int h)
      : width(w), height(h), y(size_t(w) * h), cb(size_t(w) * h / 4), cr(size_t(w) * h / 4) {}
};

// Synthetic test sequences.
enum class TestScene {
  kMovingShapes,  // a gradient background with a disc and a square moving by (dx, dy) a frame
  kPanningNoise,  // smoothed noise panning by (dx, dy) pixels a frame
  kNoise,         // fresh noise every frame
};
YuvPicture MakeTestPicture(TestScene scene, int width, int height, int frame, int dx, int dy,
                           uint32_t seed);

// Peak signal-to-noise ratio over all three planes of the visible width x height area (decoded
// samples clamped to 0..255).
double Psnr(const YuvPicture& source, const vidra::CFrameBuffer& decoded, int width, int height);

// The default matrices: the intra matrix of MPEG-1 and a flat non-intra matrix of 16.
std::vector<uint8_t> DefaultIntraMatrix();
std::vector<uint8_t> FlatMatrix(uint8_t value);

struct VidraPredictedOptions {
  int q = 4;
  int r_size = 1;
  bool full_pel = false;
  int search_range = 6;  // whole pixels around each centre
  // Extra search centres in half-pels (coded units before the full-pel doubling).
  std::vector<std::pair<int, int>> centres;
  bool allow_skip = true;
  // Every n-th macroblock (n > 0) is coded intra.
  int intra_every = 0;
  // Every n-th coded coefficient (n > 0) is written with the escape.
  int escape_every = 0;
};

struct VidraEncoderStats {
  int intra_macroblocks = 0;
  int predicted_macroblocks = 0;
  int skipped_macroblocks = 0;
  int skip_escapes = 0;
  int escapes = 0;
  int long_escapes = 0;  // escapes with the 8 extra bits
  int max_vector = 0;    // largest |component| in half-pels, coded units
  int half_pel_vectors = 0;
};

class VidraEncoder {
 public:
  VidraEncoder(int width, int height, std::vector<uint8_t> intra_matrix,
               std::vector<uint8_t> non_intra_matrix);
  ~VidraEncoder();

  // Payloads of one "IPIC" or "PPIC" chunk; the encoder decodes each into its next reference.
  std::vector<uint8_t> EncodeIntra(const YuvPicture& picture, uint32_t time_ms, int q,
                                   int escape_every = 0);
  std::vector<uint8_t> EncodePredicted(const YuvPicture& picture, uint32_t time_ms,
                                       const VidraPredictedOptions& options);
  // The decoder's picture of the last payload.
  const vidra::CFrameBuffer& Reconstruction() const;
  const VidraEncoderStats& Stats() const { return stats_; }

  int AlignedWidth() const { return alignedWidth_; }
  int AlignedHeight() const { return alignedHeight_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int alignedWidth_;
  int alignedHeight_;
  VidraEncoderStats stats_;
};

// The container, field by field.
struct VidraChunk {
  std::string tag;  // "IPIC", "PPIC" or anything a test wants
  std::vector<uint8_t> payload;
  std::optional<uint32_t> index_time;  // adds an index entry pointing at this chunk
};

struct VidraFile {
  uint32_t version = 3;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> intra_matrix = DefaultIntraMatrix();
  std::vector<uint8_t> non_intra_matrix = FlatMatrix(16);
  uint32_t length_ms = 0;
  std::optional<std::vector<uint8_t>> thumbnail;
  std::vector<uint8_t> sound;
  std::vector<VidraChunk> chunks;
  // Index entries (time, offset) written before those of the chunks.
  std::vector<std::pair<uint32_t, uint32_t>> extra_index;

  std::vector<uint8_t> Build() const;
  // The file offset at which chunk i starts in Build's output.
  uint32_t ChunkOffset(size_t i) const;
};

// A whole movie from a sequence: an intra picture every gop pictures, the rest predicted; times
// i * frame_ms; every intra picture indexed.
struct VidraMovieOptions {
  std::vector<uint8_t> intra_matrix = DefaultIntraMatrix();
  std::vector<uint8_t> non_intra_matrix = FlatMatrix(16);
  int gop = 12;
  uint32_t frame_ms = 33;
  int intra_q = 4;
  VidraPredictedOptions predicted;
};
VidraFile EncodeMovie(const std::vector<YuvPicture>& pictures, int width, int height,
                      const VidraMovieOptions& options, VidraEncoderStats* stats = nullptr);

// A canonical 16-bit PCM WAV file of silence or a tone.
std::vector<uint8_t> MakeWavFile(uint32_t sample_rate, uint16_t channels, uint32_t frames);

}  // namespace testsupport
