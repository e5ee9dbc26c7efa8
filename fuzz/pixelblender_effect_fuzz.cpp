// libFuzzer target for PixelBlender's Effect: the input's first 24 bytes choose the type, the
// duration, the clock's step and when the pump stops, the sizes and depths of D, S1 and S2, the
// rectangle and the sources' offsets (which may cross every edge) and the quake's parameters; the
// rest fills the pictures. Nothing outside the surfaces may be touched (the sanitizers watch),
// and D's pixels outside the rectangle must keep their bytes. The component's sources are built
// in.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/common/component_id.h"
#include "components/pixelblender/blend_engine.h"
#include "components/pixelblender/pixelblender_interfaces.h"
#include "fuzz/fuzz_support.h"

extern "C" void* CreateInterface(const componentcommon::ComponentId* id) noexcept;

namespace {

using pixelblender::CWorkSurface;
using pixelblender::WorkSurfacePtr;

// Aborts in every build, where an assert would vanish under NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Time moves only when StepPump adds to it, never by itself, so the same input gives the same
// clock readings on each run.
class Timer final : public pixelblender::IEffectTimer {
 public:
  void Unused() override {}
  uint32_t GetTime() override { return now; }
  uint32_t now = 0;
};

class StepPump final : public pixelblender::IFramePump {
 public:
  bool Pump() override {
    timer->now += step;
    // The call numbered stopAt is the first to return false. With step 8 and stopAt 6, five calls
    // return true and the sixth returns false at time 48, short of a duration of 100.
    return ++calls < stopAt;
  }
  Timer* timer = nullptr;
  uint32_t step = 1;
  int32_t calls = 0, stopAt = 1;
};

// Forwards to a surface it does not own, which must outlive it. The counting methods do nothing
// because the object lives on the stack and must not be deleted through Release.
class Screen final : public pixelblender::IScreenSurface {
 public:
  explicit Screen(pixelblender::ISurface* s) : s_(s) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return s_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return s_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return s_->GetWidth(); }
  int32_t GetHeight() override { return s_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return s_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return s_->GetPitch(); }
  int32_t GetAlphaPitch() override { return s_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return s_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return s_->HasAlphaPlane(); }
  void UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    // An update must already be clipped to the surface and not empty: x + w may equal the width
    // but not pass it.
    Check(w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= GetWidth() && y + h <= GetHeight());
  }

 private:
  pixelblender::ISurface* s_;
};

// Fills a surface's planes from the input, cycling through it (zeros when it is empty).
void Fill(CWorkSurface* s, const uint8_t*& data, size_t& size) {
  const int32_t rowBytes = s->GetWidth() * s->GetBitsPerPixel() / 8;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    uint8_t* row = s->GetPixelAddress(0, y);
    // data and size are references, so D, S1 and S2 take consecutive bytes of the input. Once it
    // runs out, the rest of the planes is zeros.
    for (int32_t i = 0; i < rowBytes; ++i) row[i] = size > 0 ? (--size, *data++) : 0;
    if (s->HasAlphaPlane()) {
      uint8_t* alpha = s->GetAlphaAddress(0, y);
      for (int32_t x = 0; x < s->GetWidth(); ++x) alpha[x] = size > 0 ? (--size, *data++) : 0;
    }
  }
}

constexpr size_t kHeader = 24;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  // Every type over a rectangle inside all three 8 × 6 surfaces, and one crossing their edges.
  for (uint8_t type = 1; type <= 36; ++type) {
    seeds.push_back({type, 100, 0, 7, 5, 8, 6, 8, 6, 8, 6, 1, 0, 0, 8, 6, 0,
                     0,    0,   0, 0, 8, 8, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Here D is 7 × 6, and the rectangle starts at x = -2 (0xFE) with width 12, so it passes both
    // the left and right edges. From y = 2 with height 11 it also passes the bottom.
    seeds.push_back({type, 100, 0, 13,   9, 6, 5,    7, 4,   9,   7,  0,  0xFE, 0x02, 12, 11,
                     0xFD, 1,   2, 0xFF, 1, 5, 0xF9, 2, 200, 100, 50, 25, 12,   6,    3});
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const uint8_t* h = data;
  // Gives 0 to 37, one type either side of the 1 to 36 that the seeds use.
  const int32_t type = h[0] % 38;
  const uint32_t duration = uint32_t(h[1]) | uint32_t(h[2]) << 8;
  // At least 1, so each pump moves the clock forward.
  const uint32_t step = h[3] + 1u;
  const int32_t stopAt = h[4] % 12 + 1;
  // Maps any byte to 1 to 24, so no surface is empty: 8 gives 9 and 24 gives 1.
  auto dim = [](uint8_t v) { return v % 24 + 1; };
  const int32_t dw = dim(h[5]), dh = dim(h[6]), s1w = dim(h[7]), s1h = dim(h[8]), s2w = dim(h[9]),
                s2h = dim(h[10]);
  const bool wide2 = (h[11] & 1) != 0, alpha2 = (h[11] & 2) == 0;
  const int32_t dx = int8_t(h[12]), dy = int8_t(h[13]);
  // Signed bytes, so the size can be zero or negative as well as larger than the surfaces.
  const int32_t w = int8_t(h[14]), hh = int8_t(h[15]);
  const int32_t s1x = int8_t(h[16]), s1y = int8_t(h[17]), s2x = int8_t(h[18]), s2y = int8_t(h[19]);
  const int32_t mode = h[20] % 3, ax = int8_t(h[21]), ay = int8_t(h[22]), turns = int8_t(h[23]);
  data += kHeader;
  size -= kHeader;

  WorkSurfacePtr d(CWorkSurface::Create(dw, dh, 24, false));
  WorkSurfacePtr s1(CWorkSurface::Create(s1w, s1h, 24, false));
  WorkSurfacePtr s2(CWorkSurface::Create(s2w, s2h, wide2 ? 16 : 24, alpha2));
  Check(d && s1 && s2);
  Fill(d.get(), data, size);
  Fill(s1.get(), data, size);
  Fill(s2.get(), data, size);
  std::vector<uint8_t> before;
  // Copies D after the fill and before the effect, row by row without the pitch's padding. Pixel
  // (2, 1) of a D 9 wide is then at (1 * 9 + 2) * 3 = 33.
  for (int32_t y = 0; y < dh; ++y) {
    const uint8_t* row = d->GetPixelAddress(0, y);
    before.insert(before.end(), row, row + dw * 3);
  }

  // Both objects are made once and kept for later inputs, so every setting below is written again
  // before each Effect.
  static auto* blender =
      static_cast<pixelblender::IPixelBlender*>(CreateInterface(&pixelblender::kPixelBlenderId));
  static auto* params = static_cast<pixelblender::IPixelBlenderParams*>(
      CreateInterface(&pixelblender::kPixelBlenderParamsId));
  Timer timer;
  StepPump pump;
  pump.timer = &timer;
  pump.step = step;
  pump.stopAt = stopAt;
  params->SetQuakeMode(mode);
  params->SetQuakeAmplitudeX(ax);
  params->SetQuakeAmplitudeY(ay);
  params->SetQuakeRadius(ax * 3);
  params->SetQuakeTurns(turns);
  // The timer and pump are locals of this call, so the long-lived blender must be given the new
  // ones before Effect runs.
  blender->SetTimer(&timer);
  blender->SetFramePump(&pump);
  blender->SetSkipTest(nullptr);
  Screen screen(d.get());
  // Neither accepted value, so an Effect that leaves the result unwritten fails the check after
  // it.
  int32_t result = 9;
  blender->Effect(type, &screen, dx, dy, s1.get(), s1x, s1y, s2.get(), s2x, s2y, w, hh, duration,
                  &result);
  Check(result == 0 || result == -1);
  for (int32_t y = 0; y < dh; ++y) {
    const uint8_t* row = d->GetPixelAddress(0, y);
    for (int32_t x = 0; x < dw; ++x) {
      // When w or hh is zero or negative no pixel is inside, and the whole of D must be unchanged.
      const bool inside = x >= dx && x < dx + w && y >= dy && y < dy + hh;
      if (!inside) Check(std::memcmp(row + 3 * x, &before[(size_t(y) * dw + x) * 3], 3) == 0);
    }
  }
  return 0;
}
