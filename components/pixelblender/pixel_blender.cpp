// PixelBlender: its static object, the timing loop every transition shares, and CreateInterface.
//
// The loop draws one frame per pass, as fast as the timer allows, pumping the host between frames
// and checking its skip test. A rectangle that does not lie wholly inside D and the sources it
// reads (or a 16-bit source, or a mask wipe whose S2 has no alpha plane) runs on scratch copies
// of the whole area: the parts inside each surface copied in, the rest black (mask 0), and only
// the part inside all of them copied back to D after each frame. So the geometry stays that of
// the whole rectangle while nothing outside a surface is read or written.
#include <algorithm>
#include <cstring>
#include <new>

#include "components/common/component_frame.h"
#include "components/pixelblender/effect_run.h"
#include "components/pixelblender/pixelblender_interfaces.h"

namespace pixelblender {
namespace {

// The largest rectangle (in pixels, 8192 × 8192) run on scratch copies.
constexpr uint64_t kMaxScratchPixels = uint64_t(1) << 26;

struct Rect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The part of the area (relative coordinates) that lies inside a surface placed at (x, y).
Rect InsideOf(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Rect{std::max<int64_t>(0, -int64_t(x)), std::max<int64_t>(0, -int64_t(y)),
              std::min<int64_t>(w, int64_t(s->GetWidth()) - x),
              std::min<int64_t>(h, int64_t(s->GetHeight()) - y)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
              std::min(a.y1, b.y1)};
}

bool Readable(ISurface* s) {
  return s != nullptr && s->HasPixelPlane() &&
         (s->GetBitsPerPixel() == 24 || s->GetBitsPerPixel() == 16);
}

// A scratch copy of the area of `s` at (x, y): its inside part copied in (16-bit pixels widened,
// the alpha plane too when asked), black and mask 0 elsewhere.
CWorkSurface* ScratchCopy(const CBlendEngine& engine, ISurface* s, int32_t x, int32_t y, int32_t w,
                          int32_t h, bool alpha) {
  CWorkSurface* copy = CWorkSurface::Create(w, h, 24, alpha);
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < h; ++i) {
    std::memset(copy->GetPixelAddress(0, i), 0, size_t(w) * 3);
    if (alpha) std::memset(copy->GetAlphaAddress(0, i), 0, size_t(w));
  }
  const Rect in = InsideOf(s, x, y, w, h);
  if (in.empty()) return copy;
  const int32_t cw = int32_t(in.x1 - in.x0), ch = int32_t(in.y1 - in.y0);
  const int32_t ix = int32_t(in.x0), iy = int32_t(in.y0);
  engine.CopyBlock(View{copy, ix, iy}, View{s, x + ix, y + iy}, cw, ch);
  if (alpha && s->HasAlphaPlane()) {
    for (int32_t i = 0; i < ch; ++i) {
      std::memcpy(copy->GetAlphaAddress(ix, iy + i), s->GetAlphaAddress(x + ix, y + iy + i),
                  size_t(cw));
    }
  }
  return copy;
}

class CPixelBlender final
    : public componentcommon::StaticObject<IPixelBlender, IPixelBlenderParams> {
 public:
  void SetFramePump(IFramePump* pump) override { pump_ = pump; }
  void SetSkipTest(ISkipTest* skip) override { skip_ = skip; }
  void SetTimer(IEffectTimer* timer) override { timer_ = timer; }

  bool Effect(int32_t type, IScreenSurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x,
              int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h,
              uint32_t duration, int32_t* result) override {
    int32_t ignored = 0;
    if (result == nullptr) result = &ignored;
    // Work memory that fails ends the effect with false; nothing is thrown to the caller.
    try {
      return Run(type, d, dx, dy, s1, s1x, s1y, s2, s2x, s2y, w, h, duration, *result);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  void SetOptionHost(IOptionHost* host) override {
    engine_.SetUseMmx(false);
    if (host == nullptr) return;
    auto* mmx = static_cast<IMmxOption*>(host->QueryOption(&kMmxOptionId));
    if (mmx == nullptr) return;
    engine_.SetUseMmx(mmx->IsEnabled());
    if (engine_.useMmx()) {
      // Asked as the host expects; its answer changes nothing in the drawing.
      if (auto* simd = static_cast<ISimdOption*>(host->QueryOption(&kSimdOptionId))) {
        simd->IsEnabled();
      }
    }
  }

  void SetQuakeMode(int32_t value) override { quake_.mode = value; }
  void SetQuakeRadius(int32_t value) override { quake_.radius = value; }
  void SetQuakeAmplitudeX(int32_t value) override { quake_.amplitudeX = value; }
  void SetQuakeAmplitudeY(int32_t value) override { quake_.amplitudeY = value; }
  void SetQuakeTurns(int32_t value) override { quake_.turns = value; }
  int32_t GetQuakeMode() override { return quake_.mode; }
  int32_t GetQuakeRadius() override { return quake_.radius; }
  int32_t GetQuakeAmplitudeX() override { return quake_.amplitudeX; }
  int32_t GetQuakeAmplitudeY() override { return quake_.amplitudeY; }
  int32_t GetQuakeTurns() override { return quake_.turns; }

 private:
  bool Run(int32_t type, IScreenSurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x,
           int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h,
           uint32_t duration, int32_t& result) {
    result = 0;
    if (type < 1 || type > 36) {
      result = -1;
      return true;
    }
    if (skip_ != nullptr) skip_->Reset();
    const bool first = UsesFirst(type), second = UsesSecond(type);
    // Nothing to draw: no area, no 24-bit D, a source missing or of a depth the copies cannot
    // read, or a rectangle that meets no surface it uses.
    if (w <= 0 || h <= 0 || d == nullptr || !d->HasPixelPlane() || d->GetBitsPerPixel() != 24 ||
        (first && !Readable(s1)) || (second && !Readable(s2))) {
      return true;
    }
    Rect clip = InsideOf(d, dx, dy, w, h);
    if (first) clip = Intersect(clip, InsideOf(s1, s1x, s1y, w, h));
    if (second) clip = Intersect(clip, InsideOf(s2, s2x, s2y, w, h));
    if (clip.empty()) return true;
    if (pump_ == nullptr || timer_ == nullptr || !engine_.Ready()) return false;

    const bool whole = clip.x0 == 0 && clip.y0 == 0 && clip.x1 == w && clip.y1 == h;
    const bool mask = type == 18;
    const bool scratch = !whole || (first && s1->GetBitsPerPixel() != 24) ||
                         (second && s2->GetBitsPerPixel() != 24) || (mask && !s2->HasAlphaPlane());
    EffectArea area{View{d, dx, dy}, View{s1, s1x, s1y}, View{s2, s2x, s2y}, w, h};
    WorkSurfacePtr scratchD, scratchS1, scratchS2;
    if (scratch) {
      // The scratch copies hold the whole rectangle, however little of it is inside: a rectangle
      // larger than any screen is refused as work memory that cannot be had.
      if (uint64_t(w) * uint64_t(h) > kMaxScratchPixels) return false;
      scratchD.reset(ScratchCopy(engine_, d, dx, dy, w, h, false));
      if (first) scratchS1.reset(ScratchCopy(engine_, s1, s1x, s1y, w, h, false));
      if (second) scratchS2.reset(ScratchCopy(engine_, s2, s2x, s2y, w, h, mask));
      if (!scratchD || (first && !scratchS1) || (second && !scratchS2)) return false;
      area.d = View{scratchD.get(), 0, 0};
      if (first) area.s1 = View{scratchS1.get(), 0, 0};
      if (second) area.s2 = View{scratchS2.get(), 0, 0};
    }
    const int32_t cx = int32_t(clip.x0), cy = int32_t(clip.y0);
    const int32_t cw = int32_t(clip.x1 - clip.x0), ch = int32_t(clip.y1 - clip.y0);
    auto present = [&] {
      if (scratch) {
        engine_.CopyBlock(View{d, dx + cx, dy + cy}, View{scratchD.get(), cx, cy}, cw, ch);
      }
      d->UpdateRect(dx + cx, dy + cy, cw, ch);
    };

    CEffectRun run(type, area, engine_, quake_, timer_);
    switch (run.Begin(duration)) {
      case CEffectRun::Start::kWorkFailed:
        return false;
      case CEffectRun::Start::kNothingToDraw:
        return true;
      case CEffectRun::Start::kReady:
        break;
    }
    const uint32_t start = timer_->GetTime();
    if (!pump_->Pump()) return false;
    for (;;) {
      const uint32_t elapsed = timer_->GetTime() - start;
      if (elapsed >= duration) {
        run.Final();
        present();
        return true;
      }
      if (skip_ != nullptr && skip_->IsSkipRequested()) {
        result = 1;
        return true;
      }
      run.Draw(elapsed, duration);
      present();
      if (!pump_->Pump()) return false;
    }
  }

  QuakeParams quake_;
  IFramePump* pump_ = nullptr;
  ISkipTest* skip_ = nullptr;
  IEffectTimer* timer_ = nullptr;
  CBlendEngine engine_;
};

CPixelBlender g_pixelBlender;

void* TheBlender() {
  return static_cast<IPixelBlender*>(&g_pixelBlender);
}

void* TheParams() {
  return static_cast<IPixelBlenderParams*>(&g_pixelBlender);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kPixelBlenderId, TheBlender},
    {kPixelBlenderId2, TheBlender},
    {kPixelBlenderParamsId, TheParams},
};

}  // namespace
}  // namespace pixelblender

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, pixelblender::kInterfaces);
}
