// PixelOpsSimd: the operation table with SSE2 code for Copy (non-temporal stores), Blend and
// AlphaBlend; every other slot takes its arguments and does nothing. Graph binds it when a host
// enables it, calls its Init, and hands it only 24-bit blocks wide enough for its rows.
#include <emmintrin.h>

#include <cassert>
#include <cstring>

#include "components/common/blend_rows.h"
#include "components/common/blend_tables.h"
#include "components/common/component_frame.h"
#include "components/pixelopssimd/pixelopssimd_interfaces.h"

namespace pixelopssimd {
namespace {

// The 16-byte blocks of a row, four to a pass so that each pass fills a whole line of the
// processor's write-combining buffers; d is on a 16-byte boundary, and s too when `aligned`.
template <bool aligned>
void StreamBlocks(uint8_t*& d, const uint8_t*& s, size_t& bytes) {
  // An aligned load faults on an address that is not a multiple of 16, so the true form may be
  // used only after the caller has tested s. The choice is fixed for each instantiation, and
  // advancing s by 16 or 64 keeps it valid for the whole row.
  auto load = [](const uint8_t* p) {
    return aligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(p))
                   : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  // The three parameters are references, so both loops leave d, s and bytes at the first byte not
  // yet copied, and StreamRow carries on from there. With 300 bytes this loop makes four passes
  // and leaves 44; the next makes two and leaves 12.
  for (; bytes >= 64; bytes -= 64, d += 64, s += 64) {
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
  }
  // Fewer than 64 bytes are left here, so this runs at most three times.
  for (; bytes >= 16; bytes -= 16, d += 16, s += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), load(s));
  }
}

// One row of Copy: single bytes until the destination is on a 16-byte boundary, then 16-byte
// blocks stored past the cache (aligned loads when the source is aligned too), then the rest.
void StreamRow(uint8_t* d, const uint8_t* s, size_t bytes) {
  // A streaming store needs a destination on a 16-byte boundary, so up to 15 bytes go singly
  // first: an address ending in hex 5 takes 11 of them. The test of bytes ends a row too short to
  // reach the boundary.
  while (bytes > 0 && reinterpret_cast<uintptr_t>(d) % 16 != 0) {
    *d++ = *s++;
    --bytes;
  }
  // The source is tested after the head bytes have moved it. It is aligned here only when d and s
  // started with the same remainder modulo 16; otherwise unaligned loads feed the same aligned
  // stores.
  if (reinterpret_cast<uintptr_t>(s) % 16 == 0) {
    StreamBlocks<true>(d, s, bytes);
  } else {
    StreamBlocks<false>(d, s, bytes);
  }
  // StreamBlocks leaves 0 to 15 bytes, and d and s already point at them.
  std::memcpy(d, s, bytes);
}

// Serves three drawing slots from one multiplication table. Init has to succeed before Blend or
// AlphaBlend is called, since both read that table; Copy does not use it and works without Init.
class CPixelOpsSimd final : public componentcommon::StaticObject<IPixelOpsTable> {
 public:
  // Returns false when the table cannot be allocated, and then leaves it unfilled, so the caller
  // must not go on to the blending slots.
  bool Init() override {
    if (!mulTable_.Allocate()) return false;
    componentcommon::FillMulTable(mulTable_);
    return true;
  }
  // The setting is ignored: the SSE2 paths are the only ones here, so there is nothing to switch.
  void SetUseMmx(bool) override {}

  void Copy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
            int32_t h) override {
    // Besides skipping empty blocks, this keeps a negative width from turning into a huge byte
    // count in the size_t conversion below.
    if (w <= 0 || h <= 0) return;
    for (int32_t i = 0; i < h; ++i) {
      // Both addresses are asked for anew on each row, so nothing here assumes how far apart rows
      // lie in memory. A width of 100 pixels gives 300 bytes.
      StreamRow(d->GetPixelAddress(dx, dy + i), s->GetPixelAddress(sx, sy + i), size_t(w) * 3);
    }
    // The streamed stores are seen by everything after this fence.
    _mm_sfence();
  }

  // Rate 0 or less leaves the destination as it was, and 255 or more becomes a plain Copy, so the
  // row blender sees only rates 1 to 254.
  void Blend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
             int32_t h, int32_t rate) override {
    if (w <= 0 || h <= 0 || rate <= 0) return;
    if (rate >= 255) {
      Copy(d, dx, dy, s, sx, sy, w, h);
      return;
    }
    // The assertion disappears in a build with NDEBUG, so calling Init first remains the caller's
    // duty.
    assert(!mulTable_.empty());
    for (int32_t i = 0; i < h; ++i) {
      componentcommon::BlendRowVector(d->GetPixelAddress(dx, dy + i),
                                      s->GetPixelAddress(sx, sy + i), w, rate, mulTable_);
    }
  }

  // Pixels and alpha are both taken from the source at the same sx, sy, so the source must have an
  // alpha plane as well as a pixel plane. There is no overall rate to short-cut on, so each row
  // goes through the table.
  void AlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) override {
    if (w <= 0 || h <= 0) return;
    assert(!mulTable_.empty());
    for (int32_t i = 0; i < h; ++i) {
      componentcommon::AlphaBlendRowVector(d->GetPixelAddress(dx, dy + i),
                                           s->GetPixelAddress(sx, sy + i),
                                           s->GetAlphaAddress(sx, sy + i), w, mulTable_);
    }
  }

  // The slots without SIMD code: they take their arguments and do nothing.
  void CopyAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                 int32_t) override {}
  // These slots are pure virtual in the interface, so each needs a body or g_ops could not be
  // defined. They return void, so a caller gets no sign that the destination was left unchanged.
  void CopyBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                  int32_t) override {}
  void BlendBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                   int32_t, int32_t) override {}
  void AddCopy(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
               int32_t) override {}
  void AlphaAdd(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void ColourThroughAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                          int32_t, int32_t, int32_t, int32_t) override {}
  void BlendColourThroughAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void AlphaBlendRate(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override {}
  void AlphaBlendBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                        int32_t) override {}
  void AlphaBlendRateBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t) override {}
  void WipeFill(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) override {}
  void Screen(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t) override {
  }
  void Multiply(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void ScreenBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                    int32_t) override {}
  void Fill(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void FillAlpha(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void BlendFill(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t) override {}
  void BrightenByAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                       int32_t) override {}
  void ScreenAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                   int32_t) override {}
  void AddAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void Dim(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void TileCopy(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) override {}
  void TileBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t,
                 int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void StretchCopy(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float, float,
                   float) override {}
  void StretchBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float, float,
                    float, int32_t) override {}
  void StretchAlphaBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float,
                         float, float) override {}

 private:
  // Filled only by Init; Blend and AlphaBlend hand it on to the row functions.
  componentcommon::CByteTable mulTable_;
};

// The one instance, shared by all who ask for the interface, so a single successful Init serves
// them all.
CPixelOpsSimd g_ops;

// The cast to the interface comes before the pointer loses its type, because the receiver will
// treat the address as an IPixelOpsTable; the address of the whole object need not be the same.
void* TheOps() {
  return static_cast<IPixelOpsTable*>(&g_ops);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kPixelOpsSimdId, TheOps},
};

}  // namespace
}  // namespace pixelopssimd

// With noexcept, an exception would end the process here instead of crossing into the host.
COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, pixelopssimd::kInterfaces);
}
