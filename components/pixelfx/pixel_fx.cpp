// PixelFx: its static object over the blend tables built when the shared object loads, and its
// CreateInterface.
//
// The cross-fade works 32 and 16 bytes at a time with SSE2 arithmetic that gives the table's
// bytes exactly (one multiply a product, see MulMultiplier), which keeps it near the speed of
// Graph's vector Blend; rates 0 and 255 copy one source, the last bytes of a row and every other
// operation look the tables up.
//
// Two departures from the plain contract, on purpose: a block of no width or height does nothing
// (the cross-fade would otherwise count its loops down through zero), and when a table could not
// be allocated every operation does nothing instead of reading through a missing table.
#include <emmintrin.h>

#include <cassert>
#include <cstring>

#include "components/common/blend_tables.h"
#include "components/common/component_frame.h"
#include "components/pixelfx/pixelfx_interfaces.h"

namespace pixelfx {
namespace {

void AssertPixelBlock(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  assert(s != nullptr && s->HasPixelPlane());
  assert(x >= 0 && y >= 0 && int64_t(x) + w <= s->GetWidth() && int64_t(y) + h <= s->GetHeight());
}

void AssertAlphaBlock(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  assert(s != nullptr && s->HasAlphaPlane());
  assert(x >= 0 && y >= 0 && int64_t(x) + w <= s->GetWidth() && int64_t(y) + h <= s->GetHeight());
}

// Brings a source row into the cache ahead of the blend: two touches per 64 bytes.
void WarmRow(const uint8_t* row, int32_t bytes) {
  for (int32_t i = 0; i < bytes; i += 64) {
    __builtin_prefetch(row + i);
    __builtin_prefetch(row + i + 32);
  }
}

// The multiplier that gives mul[k][x] as the high half of x · multiplier, for k 0 to 254:
// floor(k · 65536 / 255) + 1. The table's floor((2kx + 1) / 510) is floor(kx / 255) (kx + 1/2 is
// never a multiple of 255); x · multiplier / 65536 exceeds kx / 255 by less than 255 / 65536,
// which is below 1 / 255, the least fraction kx / 255 can have, so the floor is the same.
// mul[255][x] = x has no such multiplier below 65536: the cross-fade does rates 0 and 255 apart.
inline int16_t MulMultiplier(int32_t k) {
  assert(k >= 0 && k < 255);
  return int16_t(uint16_t(k * 65536 / 255 + 1));
}

// mul[rate][b] + mul[255 − rate][a] for 16 bytes at a and b, with the two multipliers.
inline __m128i Fade16(const uint8_t* a, const uint8_t* b, __m128i m2, __m128i m1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(vb, zero), m2),
                                   _mm_mulhi_epu16(_mm_unpacklo_epi8(va, zero), m1));
  const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(vb, zero), m2),
                                   _mm_mulhi_epu16(_mm_unpackhi_epi8(va, zero), m1));
  return _mm_packus_epi16(lo, hi);
}

// mul[rate][b] + mul[255 − rate][a] (rate 1 to 254) for the first `bytes` − (bytes mod 16)
// bytes, 32 a pass while they last; returns how many it did.
int32_t CrossFadeVector(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t bytes,
                        int32_t rate) {
  const __m128i m2 = _mm_set1_epi16(MulMultiplier(rate));
  const __m128i m1 = _mm_set1_epi16(MulMultiplier(255 - rate));
  int32_t done = 0;
  for (; done + 32 <= bytes; done += 32) {
    const __m128i first = Fade16(a + done, b + done, m2, m1);
    const __m128i second = Fade16(a + done + 16, b + done + 16, m2, m1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 16), second);
  }
  if (done + 16 <= bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), Fade16(a + done, b + done, m2, m1));
    done += 16;
  }
  return done;
}

class CPixelFx final : public componentcommon::StaticObject<IPixelFx> {
 public:
  CPixelFx() {
    if (mulTable_.Allocate()) componentcommon::FillMulTable(mulTable_);
    addTable_.Build();
    if (!mulTable_.empty() && screenTable_.Allocate()) {
      componentcommon::FillScreenTable(screenTable_, mulTable_);
    }
  }

  void CrossFade(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x, int32_t s1y,
                 ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h,
                 int32_t rate) override {
    if (!Ready(w, h)) return;
    assert(rate >= 0 && rate <= 255);
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s1, s1x, s1y, w, h);
    AssertPixelBlock(s2, s2x, s2y, w, h);
    const uint8_t* m2 = mulTable_[rate];
    const uint8_t* m1 = mulTable_[255 - rate];
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* a = s1->GetPixelAddress(s1x, s1y + i);
      const uint8_t* b = s2->GetPixelAddress(s2x, s2y + i);
      WarmRow(a, w * 3);
      WarmRow(b, w * 3);
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      // Rates 0 and 255 give one source exactly (mul[0][x] = 0, mul[255][x] = x).
      if (rate == 0 || rate == 255) {
        std::memmove(out, rate == 0 ? a : b, size_t(w) * 3);
        continue;
      }
      for (int32_t j = CrossFadeVector(out, a, b, w * 3, rate); j < w * 3; ++j) {
        out[j] = uint8_t(m2[b[j]] + m1[a[j]]);
      }
    }
  }

  void ScreenMix(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x, int32_t s1y,
                 ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h) override {
    if (!Ready(w, h)) return;
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s1, s1x, s1y, w, h);
    AssertPixelBlock(s2, s2x, s2y, w, h);
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* a = s1->GetPixelAddress(s1x, s1y + i);
      const uint8_t* b = s2->GetPixelAddress(s2x, s2y + i);
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      for (int32_t j = 0; j < w * 3; ++j) out[j] = screenTable_[a[j]][b[j]];
    }
  }

  void BeginWipe() override {
    componentcommon::FillEdgeWeights(edgeWeights_);
    lastThreshold_ = 0;
  }

  void WipeStep(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x, int32_t s1y,
                ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h, ISurface* m,
                int32_t mx, int32_t my, int32_t threshold) override {
    if (!Ready(w, h)) return;
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s1, s1x, s1y, w, h);
    AssertPixelBlock(s2, s2x, s2y, w, h);
    AssertAlphaBlock(m, mx, my, w, h);
    const int32_t last = lastThreshold_;
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* a = s1->GetPixelAddress(s1x, s1y + i);
      const uint8_t* b = s2->GetPixelAddress(s2x, s2y + i);
      const uint8_t* mask = m->GetAlphaAddress(mx, my + i);
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      for (int32_t x = 0; x < w; ++x) {
        const int32_t v = mask[x];
        if (v < threshold) {
          // Finished in an earlier step: S2 is already there.
          if (v < last) continue;
          std::memcpy(out + 3 * x, b + 3 * x, 3);
        } else if (v < threshold + 16) {
          const int32_t e = edgeWeights_[threshold + 16 - v];
          const uint8_t* me = mulTable_[e];
          const uint8_t* mi = mulTable_[255 - e];
          for (int c = 0; c < 3; ++c) out[3 * x + c] = uint8_t(me[b[3 * x + c]] + mi[a[3 * x + c]]);
        }
      }
    }
    lastThreshold_ = uint8_t(threshold);
  }

  void BrightenThroughMask(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                           int32_t w, int32_t h, ISurface* m, int32_t mx, int32_t my,
                           int32_t rate) override {
    if (!Ready(w, h)) return;
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s, sx, sy, w, h);
    AssertAlphaBlock(m, mx, my, w, h);
    const uint8_t* mr = mulTable_[rate];
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* in = s->GetPixelAddress(sx, sy + i);
      const uint8_t* mask = m->GetAlphaAddress(mx, my + i);
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      for (int32_t j = 0; j < w * 3; ++j) out[j] = addTable_[in[j] + mr[mask[j / 3]]];
    }
  }

  void AddColour(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                 int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) override {
    if (!Ready(w, h)) return;
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s, sx, sy, w, h);
    const int32_t colour[3] = {b, g, r};
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* in = s->GetPixelAddress(sx, sy + i);
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      for (int32_t j = 0; j < w * 3; ++j) out[j] = addTable_[in[j] + colour[j % 3]];
    }
  }

 private:
  // A block to work on and every table there.
  bool Ready(int32_t w, int32_t h) const {
    return w > 0 && h > 0 && !mulTable_.empty() && !addTable_.empty() && !screenTable_.empty();
  }

  componentcommon::CByteTable mulTable_;
  componentcommon::CAddTable addTable_;
  componentcommon::CByteTable screenTable_;
  int32_t edgeWeights_[componentcommon::kEdgeWeightCount] = {};
  uint8_t lastThreshold_ = 0;
};

CPixelFx g_pixelFx;

void* ThePixelFx() {
  return static_cast<IPixelFx*>(&g_pixelFx);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kPixelFxId, ThePixelFx},
};

}  // namespace
}  // namespace pixelfx

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, pixelfx::kInterfaces);
}
