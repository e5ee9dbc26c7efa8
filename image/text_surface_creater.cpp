// The glyph rasterising, the disc growth, the 4 x 4 reduction and the composition of a text
// surface; and the dash bar, which goes through the same steps.
#include "image/text_surface_creater.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/engine_text.h"
#include "image/graph.h"
#include "image/text_surface_manager.h"
#include "platform/font.h"

namespace textsurface {

namespace {

bool TextStartsTwoByteCharacter(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  return lead >= 0x81 && lead <= 0xFE;
}

// A side computed in 64 bits that a surface can have.
bool TextSideUsable(int64_t side) {
  return side >= 1 && side <= std::numeric_limits<int32_t>::max();
}

int32_t SaturateTextInt(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The larger of the two growths a character gets, each limited by the font size.
int32_t TextGrowth(const CTextSurfaceProperty& p) {
  return std::max(std::min(CeilToInt(p.FontWeight), p.FontSize),
                  std::min(CeilToInt(p.EdgeWeight), p.FontSize));
}

}  // namespace

int32_t CeilToInt(float value) {
  if (std::isnan(value)) return 0;
  const float up = std::ceil(value);
  if (up >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (up <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(up);
}

// ---- CSurface8bpp ---------------------------------------------------------------------------

bool CSurface8bpp::Create(int32_t width, int32_t height) {
  Empty();
  if (width < 1 || height < 1) return false;
  const int64_t pitch = (int64_t(width) + 15) & ~int64_t(15);
  // 40 spare bytes and the slack to start the data on an 8-byte boundary.
  const int64_t bytes = pitch * height + 40;
  if (bytes > kMaxBufferBytes) return false;
  try {
    storage_.assign(size_t(bytes), 0);
  } catch (const std::exception&) {
    storage_.clear();
    return false;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(storage_.data());
  data_ = storage_.data() + ((8 - (start & 7)) & 7);
  width_ = width;
  height_ = height;
  pitch_ = int32_t(pitch);
  return true;
}

void CSurface8bpp::Empty() {
  storage_.clear();
  storage_.shrink_to_fit();
  data_ = nullptr;
  width_ = 0;
  height_ = 0;
  pitch_ = 0;
}

int32_t CSurface8bpp::Release() {
  if (refCount_ > 0 && --refCount_ == 0) Empty();
  return refCount_;
}

uint8_t* CSurface8bpp::GetPixelAddress(int32_t x, int32_t y) {
  if (data_ == nullptr) return nullptr;
  return data_ + intptr_t(y) * pitch_ + x;
}

// ---- CTextBoldBuf ---------------------------------------------------------------------------

bool CTextBoldBuf::Prepare(int32_t w, int32_t h, int32_t growth) {
  const int64_t W = (int64_t(w) + 2 * int64_t(growth)) * factor_;
  const int64_t H = (int64_t(h) + 2 * int64_t(growth)) * factor_;
  if (W < 1 || H < 1 || W > kMaxBufferBytes || H > kMaxBufferBytes || W * H > kMaxBufferBytes) {
    return false;
  }
  if (coverage_.GetWidth() < W || coverage_.GetHeight() < H) {
    if (!coverage_.Create(int32_t(W), int32_t(H))) return false;
  }
  uint8_t* const rows = coverage_.GetPixelAddress(0, 0);
  const intptr_t pitch = coverage_.GetPitch();
  for (int32_t y = 0; y < H; ++y) std::memset(rows + y * pitch, 0, size_t(W));
  width_ = int32_t(W);
  height_ = int32_t(H);
  growth_ = growth;
  return true;
}

void CTextBoldBuf::BuildKernel(float radius) {
  const int32_t R = CeilToInt(radius);
  const int32_t n = 2 * factor_ * R + 1;
  if (kernel_.size() == size_t(n) * size_t(n) && kernelRadius_ == radius) return;
  kernel_.assign(size_t(n) * size_t(n), 0);
  runFirst_.assign(size_t(n), n);
  runLast_.assign(size_t(n), -1);
  const int32_t centre = factor_ * R;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t dx = j - centre, dy = i - centre;
      if (float(factor_) * radius >= std::sqrt(float(dx * dx + dy * dy))) {
        kernel_[size_t(i) * size_t(n) + size_t(j)] = 255;
        runFirst_[size_t(i)] = std::min(runFirst_[size_t(i)], j);
        runLast_[size_t(i)] = std::max(runLast_[size_t(i)], j);
      }
    }
  }
  // The distinct run lengths, ascending, and each row's place among them.
  lengths_.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (runFirst_[size_t(i)] <= runLast_[size_t(i)]) {
      lengths_.push_back(runLast_[size_t(i)] - runFirst_[size_t(i)] + 1);
    }
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
  lengthIndex_.assign(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t length = runLast_[size_t(i)] - runFirst_[size_t(i)] + 1;
    lengthIndex_[size_t(i)] =
        int32_t(std::lower_bound(lengths_.begin(), lengths_.end(), length) - lengths_.begin());
  }
  kernelRadius_ = radius;
}

namespace {

// Rows of pixels as bit sets: pixel x is bit x % 64 of word x / 64.
using BitWord = uint64_t;

// out = in moved `shift` pixels to the right, over `words` words (in and out must not overlap).
[[gnu::always_inline]] inline void CopyShifted(BitWord* out, const BitWord* in, int32_t words,
                                               int32_t shift) {
  const int32_t whole = shift / 64, part = shift % 64;
  for (int32_t k = 0; k < words; ++k) {
    BitWord v = 0;
    if (k >= whole) {
      v = in[k - whole] << part;
      if (part != 0 && k - whole >= 1) v |= in[k - whole - 1] >> (64 - part);
    }
    out[k] = v;
  }
}

// out |= in over `words` words.
[[gnu::always_inline]] inline void OrInto(BitWord* out, const BitWord* in, int32_t words) {
  for (int32_t k = 0; k < words; ++k) out[k] |= in[k];
}

// The kernel's rows and Apply's working rows, as PlaceRow and StampRun read them.
struct GrowthRows {
  const int32_t* lengths;  // the distinct run lengths, ascending
  size_t lengthCount;
  const int32_t* runFirst;  // each kernel row's run; empty when first > last
  const int32_t* runLast;
  const int32_t* lengthIndex;  // each kernel row's place in lengths
  int32_t rows;                // the kernel's rows
  int32_t centre;              // its middle row
  size_t rowWords;             // words of a whole row
  BitWord* temp;               // two working rows, rowWords each
  BitWord* widened;
  BitWord* placed;  // lengthCount rows
};

// out = in | in moved `shift` pixels right | in moved `shift` pixels left, over `words` words
// (in and out must not overlap); bits moved past either end of the words are dropped.
[[gnu::always_inline]] inline void DilateBothWays(BitWord* out, const BitWord* in, int32_t words,
                                                  int32_t shift) {
  const int32_t whole = shift / 64, part = shift % 64;
  for (int32_t k = 0; k < words; ++k) {
    BitWord v = in[k];
    if (k >= whole) {
      v |= in[k - whole] << part;
      if (part != 0 && k - whole >= 1) v |= in[k - whole - 1] >> (64 - part);
    }
    if (k + whole < words) {
      v |= in[k + whole] >> part;
      if (part != 0 && k + whole + 1 < words) v |= in[k + whole + 1] << (64 - part);
    }
    out[k] = v;
  }
}

// Makes the placed rows of one source row (its words from `lo`, `count` of them, as bits in
// `from`): for each run length l = 2h + 1, the row's stamps from a kernel row of that run, which
// is the row moved right by the centre and widened by h both ways. Each width is made from the
// one before it; a pass that widens by s both ways from h stays whole while s <= 2h + 1. Nothing
// reaches below the first word: the row moves right by the centre, no less than any h. kCount is
// count when it is not 0.
template <int32_t kCount>
void PlaceRow(const GrowthRows& g, const BitWord* from, size_t lo, int32_t dynamicCount) {
  const int32_t count = kCount > 0 ? kCount : dynamicCount;
  BitWord* const first = g.widened + lo;
  BitWord* const second = g.temp + lo;
  CopyShifted(first, from, count, g.centre);
  const BitWord* previous = first;
  int32_t half = 0;
  for (size_t l = 0; l < g.lengthCount; ++l) {
    const int32_t target = (g.lengths[l] - 1) / 2;
    BitWord* const placed = g.placed + l * g.rowWords + lo;
    if (target == half) std::copy(previous, previous + count, placed);
    while (half < target) {
      const int32_t step = std::min(2 * half + 1, target - half);
      BitWord* const to = half + step == target ? placed : previous == second ? first : second;
      DilateBothWays(to, previous, count, step);
      previous = to;
      half += step;
    }
    previous = placed;
  }
}

// ORs the stamps of `runRows` equal source rows, whose placed rows are made, into the coverage
// bits from `out` (the run's first row, word `lo`). Coverage row t of the run gets the stamps
// of kernel rows max(0, t - runRows + 1) .. min(n - 1, t); the runs of a centred disc nest and
// are longest at its centre, so the one of those rows nearest the centre covers all the others.
template <int32_t kCount>
void StampRun(const GrowthRows& g, size_t lo, int32_t dynamicCount, int32_t runRows, BitWord* out) {
  const int32_t count = kCount > 0 ? kCount : dynamicCount;
  const int32_t last = g.rows - 1;
  for (int32_t t = 0; t < runRows + last; ++t) {
    const int32_t i = std::clamp(g.centre, std::max(0, t - runRows + 1), std::min(last, t));
    if (g.runFirst[i] > g.runLast[i]) continue;  // only the kernel's top or bottom row is empty
    OrInto(out + size_t(t) * g.rowWords, g.placed + size_t(g.lengthIndex[i]) * g.rowWords + lo,
           count);
  }
}

// Calls f with count as a constant for the narrow rows (most glyphs), whose loops the compiler
// unrolls, and with 0 (count read at run time) for the others.
template <class F>
void WithWordCount(int32_t count, F&& f) {
  switch (count) {
    case 1:
      f(std::integral_constant<int32_t, 1>{});
      break;
    case 2:
      f(std::integral_constant<int32_t, 2>{});
      break;
    case 3:
      f(std::integral_constant<int32_t, 3>{});
      break;
    case 4:
      f(std::integral_constant<int32_t, 4>{});
      break;
    case 5:
      f(std::integral_constant<int32_t, 5>{});
      break;
    case 6:
      f(std::integral_constant<int32_t, 6>{});
      break;
    default:
      f(std::integral_constant<int32_t, 0>{});
      break;
  }
}

// The set (non-zero) bytes of row[0 .. count) as bits; false when none is set.
bool RowToBits(const uint8_t* row, int32_t count, BitWord* bits, int32_t words) {
  BitWord any = 0;
  for (int32_t k = 0; k < words; ++k) {
    const int32_t base = k * 64;
    const int32_t end = std::min(count, base + 64);
    BitWord word = 0;
    int32_t x = base;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= end; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      word |= BitWord(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF) << (x - base);
    }
#endif
    for (; x < end; ++x) word |= BitWord(row[x] != 0) << (x - base);
    bits[k] = word;
    any |= word;
  }
  return any != 0;
}

// Eight bits to eight bytes of 0 or 255, bit k to byte k.
constexpr std::array<uint64_t, 256> MakeByteMasks() {
  std::array<uint64_t, 256> masks{};
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 8; ++k) {
      if ((v >> k) & 1) masks[size_t(v)] |= uint64_t(0xFF) << (8 * k);
    }
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kByteMasks = MakeByteMasks();

}  // namespace

bool CTextBoldBuf::Apply(const uint8_t* source, int32_t sourcePitch, float radius) {
  const int32_t R = CeilToInt(radius);
  if (R < 1 || R != growth_ || coverage_.GetPixelAddress(0, 0) == nullptr) return false;
  BuildKernel(radius);
  const int32_t n = 2 * factor_ * R + 1;
  const int32_t spanX = width_ - (n - 1);
  const int32_t spanY = height_ - (n - 1);
  // Each kernel row is one run [first, last] (a disc is convex), so the stamps of one source row
  // on coverage row y + i are that row's set pixels widened by the run's length and moved right
  // by its first pixel. Rows are done as bit sets, a word of 64 pixels at a time, and written
  // out as bytes once at the end: the bytes the kernel OR-ed at every set pixel gives.
  const int32_t words = (width_ + 63) / 64;
  const size_t rowWords = size_t(words);
  bits_.assign(rowWords * size_t(height_), 0);
  // The source row and the run's row, two scratch rows and the source row's stamps from a kernel
  // row of each run length (lengths_, ascending, each made from the one before it).
  const size_t lengthCount = lengths_.size();
  scratch_.assign(rowWords * (lengthCount + 4), 0);
  BitWord* sourceBits = scratch_.data();
  BitWord* priorBits = sourceBits + rowWords;
  BitWord* temp = priorBits + rowWords;
  BitWord* widened = temp + rowWords;
  BitWord* placed = widened + rowWords;
  const GrowthRows rows{lengths_.data(),
                        lengthCount,
                        runFirst_.data(),
                        runLast_.data(),
                        lengthIndex_.data(),
                        n,
                        (n - 1) / 2,
                        rowWords,
                        temp,
                        widened,
                        placed};
  // Moving right by up to n - 1 pixels reaches this many words past the last set one.
  const int32_t reach = (n - 1 + 63) / 64;
  // Equal source rows follow each other in glyph stems and bars: a run of them is placed
  // once and stamped once.
  int32_t runStart = 0, runRows = 0, runLo = 0, runCount = 0;
  const auto stampRun = [&] {
    if (runRows == 0) return;
    BitWord* const out = &bits_[size_t(runStart) * rowWords + size_t(runLo)];
    WithWordCount(runCount,
                  [&](auto k) { StampRun<k()>(rows, size_t(runLo), runCount, runRows, out); });
    runRows = 0;
  };
  for (int32_t y = 0; y < spanY; ++y) {
    const uint8_t* row = source + intptr_t(y) * sourcePitch;
    if (!RowToBits(row, spanX, sourceBits, words)) {
      stampRun();
      continue;
    }
    // Only the words from the first set one to `reach` past the last can be set: the bits only
    // move right, and everything below the first set word stays clear.
    int32_t lo = 0, hi = words - 1;
    while (sourceBits[lo] == 0) ++lo;
    while (sourceBits[hi] == 0) --hi;
    hi = std::min(words - 1, hi + reach);
    const int32_t count = hi - lo + 1;
    // Equal to the run's row: both have no set word outside lo .. hi.
    bool same = runRows > 0 && runCount == count && runLo == lo;
    for (int32_t k = lo; same && k <= hi; ++k) same = sourceBits[k] == priorBits[k];
    if (same) {
      ++runRows;
      continue;
    }
    stampRun();
    WithWordCount(count, [&](auto k) { PlaceRow<k()>(rows, sourceBits + lo, size_t(lo), count); });
    std::swap(sourceBits, priorBits);
    runStart = y;
    runRows = 1;
    runLo = lo;
    runCount = count;
  }
  stampRun();
  uint8_t* const coverageRows = coverage_.GetPixelAddress(0, 0);
  const intptr_t coveragePitch = coverage_.GetPitch();
  // The coverage is clear (Prepare): each byte group with a set bit is written whole.
  for (int32_t y = 0; y < height_; ++y) {
    const BitWord* rowBits = &bits_[size_t(y) * rowWords];
    uint8_t* out = coverageRows + y * coveragePitch;
    for (int32_t k = 0; k < words; ++k) {
      BitWord word = rowBits[k];
      if (word == 0) continue;
      // The byte groups inside the row are written without a test (no bit is set past the
      // row's end); a last group the row's end cuts is written byte by byte.
      const int32_t end = std::min(64, width_ - k * 64);
      uint8_t* bytes = out + k * 64;
      int32_t x = 0;
      for (; x + 8 <= end; x += 8)
        std::memcpy(bytes + x, &kByteMasks[size_t((word >> x) & 0xFF)], 8);
      for (; x < end; ++x) {
        if ((word >> x) & 1) bytes[x] = 255;
      }
    }
  }
  return true;
}

void CTextBoldBuf::Reset() {
  coverage_.Empty();
  width_ = 0;
  height_ = 0;
  growth_ = 0;
  kernel_.clear();
  runFirst_.clear();
  runLast_.clear();
  lengths_.clear();
  lengthIndex_.clear();
  bits_.clear();
  scratch_.clear();
  kernelRadius_ = 0.0f;
}

// ---- helpers --------------------------------------------------------------------------------

bool DownsampleToAlpha(ISurface* dst, const uint8_t* source, int32_t sourcePitch,
                       int32_t sourceWidth, int32_t sourceHeight) {
  if (dst == nullptr || source == nullptr || dst->GetBitsPerPixel() != 32) return false;
  const int32_t w = dst->GetWidth(), h = dst->GetHeight();
  if (w < 1 || h < 1 || dst->GetPixelAddress(0, 0) == nullptr) return false;
  if (int64_t(w) * 4 > sourceWidth || int64_t(h) * 4 > sourceHeight) return false;
  uint8_t* const dstRows = dst->GetPixelAddress(0, 0);
  const intptr_t dstStep = h > 1 ? dst->GetPixelAddress(0, 1) - dstRows : 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* rows[4];
    for (int j = 0; j < 4; ++j) rows[j] = source + intptr_t(4 * y + j) * sourcePitch;
    uint8_t* out = dstRows + y * dstStep;
    int32_t x = 0;
#if defined(__SSE2__)
    // Four pixels a step: the four rows' 16 bytes summed by column in 16-bit lanes, then pairs
    // of columns and pairs of pairs added, each sum's top byte over the pixel's alpha.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= w; x += 4) {
      __m128i low = zero, high = zero;
      for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + 4 * x));
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
      }
      const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(low, ones), _mm_madd_epi16(high, ones));
      const __m128i sums = _mm_madd_epi16(pairs, ones);
      const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(sums, 4), 24);
      __m128i* pixels = reinterpret_cast<__m128i*>(out + 4 * x);
      _mm_storeu_si128(pixels, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(pixels), colour), alpha));
    }
#endif
    for (; x < w; ++x) {
      uint32_t sum = 0;
      for (int j = 0; j < 4; ++j) {
        const uint8_t* s = rows[j] + 4 * x;
        sum += uint32_t(s[0]) + s[1] + s[2] + s[3];
      }
      out[4 * x + 3] = uint8_t(sum >> 4);
    }
  }
  return true;
}

bool DownsampleToAlpha(ISurface* dst, ISurface* source) {
  if (source == nullptr || source->GetBitsPerPixel() != 8) return false;
  return DownsampleToAlpha(dst, source->GetPixelAddress(0, 0), source->GetPitch(),
                           source->GetWidth(), source->GetHeight());
}

int32_t GetCharCellWidth(const CTextSurfaceProperty& property, std::string_view text) {
  if (text.empty()) return 0;
  if (TextStartsTwoByteCharacter(text)) return property.FontSize;
  return int32_t((int64_t(property.FontSize) + 1) / 2);
}

const std::string& GetFontFaceName(int32_t fontType) {
  if (fontType == 1) return ENGINE_TEXT("宋体");
  return ENGINE_TEXT("黑体");
}

// ---- CTextRenderBase ------------------------------------------------------------------------

CTextRenderBase::~CTextRenderBase() {
  SetCanvasMaker(nullptr);
  SetGraph(nullptr);
}

void CTextRenderBase::SetCanvasMaker(ICanvasMaker* maker) {
  canvasMaker_ = common::RetainRef(maker);
}

void CTextRenderBase::SetGraph(IGraph* graph) {
  graph_ = common::RetainRef(graph);
}

bool CTextRenderBase::PrepareGlyphBuffer(int32_t width, int32_t height) {
  if (int64_t(width) * height > kMaxBufferBytes) return false;
  if (!glyph_.created || glyph_.width < width || glyph_.height < height) {
    // Rows of a multiple of 16 bytes, as the reduction and the growth read whole groups.
    if (!glyph_.Create(width, height, 8, nullptr, 16)) {
      usedWidth_ = 0;
      usedHeight_ = 0;
      return false;
    }
  }
  usedWidth_ = width;
  usedHeight_ = height;
  uint8_t* const rows = glyph_.GetPixelAddress(0, 0);
  for (int32_t y = 0; y < height; ++y) {
    if (width > 0) std::memset(rows + intptr_t(y) * glyph_.pitch, 0, size_t(width));
  }
  return true;
}

bool CTextRenderBase::Grow(int32_t w, int32_t h, int32_t bw, float rw, int32_t be, float re) {
  const uint8_t* glyph = glyph_.GetPixelAddress(0, 0);
  if (bw > 0) {
    if (!weight_.Prepare(w, h, bw) || !weight_.Apply(glyph, glyph_.pitch, rw)) return false;
  }
  if (be > 0) {
    if (!edge_.Prepare(w, h, be) || !edge_.Apply(glyph, glyph_.pitch, re)) return false;
  }
  return true;
}

ISurface* CTextRenderBase::ComposeOutput(const CTextSurfaceProperty& property, int32_t w, int32_t h,
                                         int32_t bw, int32_t be) {
  if (canvasMaker_ == nullptr) return nullptr;
  const int64_t m = std::max(bw, be);
  const int64_t width = int64_t(w) + 2 * m, height = int64_t(h) + 2 * m;
  if (!TextSideUsable(width) || !TextSideUsable(height)) return nullptr;
  auto output = common::AdoptRef(canvasMaker_->CreateSurface(int32_t(width), int32_t(height), 32));
  if (output == nullptr || !Compose(output.get(), property, bw, be)) return nullptr;
  return output.Detach();
}

bool CTextRenderBase::Compose(ISurface* output, const CTextSurfaceProperty& property, int32_t bw,
                              int32_t be) {
  if (graph_ == nullptr) return false;
  const int32_t ow = output->GetWidth(), oh = output->GetHeight();
  const common::Color& font = property.FontColor;
  const common::Color& edge = property.EdgeColor;
  const uint8_t* glyph = glyph_.GetPixelAddress(0, 0);
  if (be <= 0 || be <= bw) {
    // No edge shows: the colour is the text colour, the alpha the weight or glyph coverage.
    graph_->Fill(output, 0, 0, ow, oh, font.r, font.g, font.b, 0);
    if (bw > 0) return DownsampleToAlpha(output, &weight_.Coverage());
    return DownsampleToAlpha(output, glyph, glyph_.pitch, usedWidth_, usedHeight_);
  }
  // The edge colour everywhere, the text colour painted over it by the glyph's own coverage,
  // the alpha from the edge shape.
  graph_->Fill(output, 0, 0, ow, oh, edge.r, edge.g, edge.b, 0);
  const int32_t tw = bw > 0 ? weight_.Width() / factor_ : usedWidth_ / factor_;
  const int32_t th = bw > 0 ? weight_.Height() / factor_ : usedHeight_ / factor_;
  if (canvasMaker_ == nullptr || tw < 1 || th < 1) return false;
  auto inner = common::AdoptRef(canvasMaker_->CreateSurface(tw, th, 32));
  if (inner == nullptr) return false;
  const bool reduced =
      bw > 0 ? DownsampleToAlpha(inner.get(), &weight_.Coverage())
             : DownsampleToAlpha(inner.get(), glyph, glyph_.pitch, usedWidth_, usedHeight_);
  if (reduced) {
    const int32_t m = std::max(bw, be);
    const int32_t offset = bw > 0 ? m - bw : m;
    graph_->PaintByAlpha(output, offset, offset, inner.get(), 0, 0, tw, th, font.r, font.g, font.b);
  }
  inner.reset();
  return reduced && DownsampleToAlpha(output, &edge_.Coverage());
}

void CTextRenderBase::ResetBuffers() {
  weight_.Reset();
  edge_.Reset();
  glyph_.Destroy();
  usedWidth_ = 0;
  usedHeight_ = 0;
  SetGraph(nullptr);
  SetCanvasMaker(nullptr);
}

// ---- CTextSurfaceCreater --------------------------------------------------------------------

CTextSurfaceCreater::~CTextSurfaceCreater() {
  Reset();
}

void CTextSurfaceCreater::Reset() {
  font_.Destroy();
  lastFontType_ = -1;
  lastFontHeight_ = 0;
  ResetBuffers();
}

ISurface* CTextSurfaceCreater::Create(const CTextSurfaceProperty& p, std::string_view text) {
  if (canvasMaker_ == nullptr || graph_ == nullptr) return nullptr;
  if (p.FontSize < 1 || p.FontSize > kMaxFontSize) return nullptr;
  const int32_t bw = std::min(CeilToInt(p.FontWeight), p.FontSize);
  const int32_t be = std::min(CeilToInt(p.EdgeWeight), p.FontSize);
  if (bw > kMaxGrowth || be > kMaxGrowth) return nullptr;
  int32_t w = GetCharCellWidth(p, text);
  int32_t h = text.empty() ? 0 : p.FontSize;
  if (p.FontType < 510) {
    if (!PrepareGlyphBuffer(factor_ * w, factor_ * h)) return nullptr;
    if (!SelectFont(p)) return nullptr;
    if (!DrawGlyph(text)) return nullptr;
  } else if (!DrawExternalGlyph(p, text, w, h)) {
    // No glyph of the pack answers: an empty cell of the GDI size.
    w = GetCharCellWidth(p, text);
    h = text.empty() ? 0 : p.FontSize;
    if (!PrepareGlyphBuffer(factor_ * w, factor_ * h)) return nullptr;
    if (usedWidth_ < 1 || usedHeight_ < 1) return nullptr;
  }
  const float rw = std::min(p.FontWeight, float(bw));
  const float re = std::min(p.EdgeWeight, float(be));
  if (!Grow(w, h, bw, rw, be, re)) return nullptr;
  return ComposeOutput(p, w, h, bw, be);
}

bool CTextSurfaceCreater::SelectFont(const CTextSurfaceProperty& p) {
  const int32_t height = factor_ * p.FontSize;
  if (font_.font != nullptr && lastFontType_ == p.FontType && lastFontHeight_ == height) {
    return true;
  }
  font_.faceName = GetFontFaceName(p.FontType);
  font_.size = height;
  font_.weight = 0;
  if (!font_.Create()) {
    lastFontType_ = -1;
    lastFontHeight_ = 0;
    return false;
  }
  lastFontType_ = p.FontType;
  lastFontHeight_ = height;
  return true;
}

bool CTextSurfaceCreater::DrawGlyph(std::string_view text) {
  if (font_.font == nullptr) return false;
  // White ink on the black buffer; the drawing outside the cell is cut off.
  font_.font->DrawText(text, glyph_.GetPixelAddress(0, 0), usedWidth_, usedHeight_, glyph_.pitch, 0,
                       0);
  return true;
}

bool CTextSurfaceCreater::PackReady() {
  return pack_.IsOpen() || pack_.Open(packPath_);
}

bool CTextSurfaceCreater::DrawExternalGlyph(const CTextSurfaceProperty& p, std::string_view text,
                                            int32_t& width, int32_t& height) {
  if (!PackReady()) return false;
  const int32_t code = GetCharCode(text);
  if (code == 0) return false;
  int32_t glyphWidth = 0;
  std::vector<uint8_t> bitmap;
  const int64_t size = int64_t(factor_) * p.FontSize;
  if (size < 1 || size > std::numeric_limits<int32_t>::max()) return false;
  if (!pack_.GetGlyph(p.FontType - 256, int32_t(size), code, &glyphWidth, &bitmap)) return false;
  const int32_t w = int32_t((int64_t(glyphWidth) + factor_ - 1) / factor_);
  const int32_t h = p.FontSize;
  if (!PrepareGlyphBuffer(factor_ * w, factor_ * h)) return false;
  if (!ExpandGlyphBits(bitmap.data(), bitmap.size(), glyphWidth, factor_ * h,
                       glyph_.GetPixelAddress(0, 0), glyph_.pitch, factor_ * w)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool CTextSurfaceCreater::GetTextWidth(const CTextSurfaceProperty& p, std::string_view text,
                                       int32_t& width) {
  const int64_t m = TextGrowth(p);
  const int64_t cell = GetCharCellWidth(p, text);
  width = SaturateTextInt(cell + 2 * m);
  if (p.FontType < 256) return true;
  if (!PackReady()) return false;
  // The pack's glyph width at its nearest size, scaled to four times the wanted size.
  const int32_t font = p.FontType - 256;
  const int32_t wanted = SaturateTextInt(int64_t(factor_) * p.FontSize);
  const int32_t size = pack_.GetNearestSize(font, wanted);
  int32_t glyphWidth = 0;
  if (size < 1 || !pack_.GetGlyphWidth(font, size, GetCharCode(text), &glyphWidth)) return false;
  const float scaled = float(glyphWidth) * (float(wanted) / float(size));
  if (!(scaled < 2147483648.0f)) return false;
  const int64_t quadWidth = int64_t(scaled);
  width = SaturateTextInt(((quadWidth + 3) & ~int64_t(3)) / 4 + 2 * m);
  return true;
}

int32_t CTextSurfaceCreater::GetScaledSize(int32_t fontType, int32_t fontSize) {
  if (fontType < 256 || !PackReady()) return fontSize;
  return pack_.GetNearestSize(fontType - 256, SaturateTextInt(int64_t(factor_) * fontSize)) / 4;
}

float CTextSurfaceCreater::GetScale(int32_t fontType, int32_t fontSize) {
  if (fontType < 256 || !PackReady()) return 1.0f;
  const int32_t size =
      pack_.GetNearestSize(fontType - 256, SaturateTextInt(int64_t(factor_) * fontSize));
  // A font the pack does not have renders nothing; the scale is never used then.
  if (size < 1) return 1.0f;
  return float(SaturateTextInt(int64_t(factor_) * fontSize)) / float(size);
}

// ---- CDashTextSurfaceCreater ----------------------------------------------------------------

CDashTextSurfaceCreater::~CDashTextSurfaceCreater() {
  Reset();
}

void CDashTextSurfaceCreater::Reset() {
  ResetBuffers();
}

ISurface* CDashTextSurfaceCreater::Create(const CTextSurfaceProperty& p, int32_t width,
                                          int32_t height) {
  if (canvasMaker_ == nullptr || graph_ == nullptr) return nullptr;
  if (width > kMaxDashSide || height > kMaxDashSide) return nullptr;
  const int32_t rw = CeilToInt(p.FontWeight);
  const int32_t re = CeilToInt(p.EdgeWeight);
  if (std::abs(int64_t(rw)) > kMaxGrowth || std::abs(int64_t(re)) > kMaxGrowth) return nullptr;
  const int32_t m = std::max(rw, re);
  const int64_t iw = int64_t(width) - 2 * m, ih = int64_t(height) - 2 * m;
  // No inner area to draw the bar in.
  if (iw < 1 || ih < 1) return nullptr;
  if (!PrepareGlyphBuffer(factor_ * int32_t(iw), factor_ * int32_t(ih))) return nullptr;
  DrawDashBar();
  if (!weight_.Prepare(int32_t(iw), int32_t(ih), rw)) return nullptr;
  const uint8_t* glyph = glyph_.GetPixelAddress(0, 0);
  if (rw > 0 && !weight_.Apply(glyph, glyph_.pitch, p.FontWeight)) return nullptr;
  if (!edge_.Prepare(int32_t(iw), int32_t(ih), re)) return nullptr;
  if (re > 0 && !edge_.Apply(glyph, glyph_.pitch, p.EdgeWeight)) return nullptr;
  return ComposeOutput(p, int32_t(iw), int32_t(ih), rw, re);
}

void CDashTextSurfaceCreater::DrawDashBar() {
  // The bar is a twelfth of the line height thick, inset by a sixteenth of it at each end.
  const int32_t W = usedWidth_, H = usedHeight_;
  const int32_t thickness = std::max(1, H / 12);
  const int32_t x0 = H / 16;
  const int32_t length = W - 2 * x0;
  const int32_t y0 = (H - thickness) / 2;
  if (length < 1) return;
  for (int32_t y = y0; y < y0 + thickness; ++y) {
    std::memset(glyph_.GetPixelAddress(x0, y), 255, size_t(length));
  }
}

}  // namespace textsurface
