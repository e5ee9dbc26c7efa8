// The script's CG buffer exports: make, copy, cut, mirror, stretch and blend buffers, and ask
// about any CG.
#include <algorithm>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/pixel_ops.h"

namespace classicstage {
namespace {

// A surface reference released when it goes.
class Held {
 public:
  explicit Held(ISurface* surface) : surface_(surface) {}
  ~Held() {
    if (surface_ != nullptr) surface_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ISurface* get() const { return surface_; }
  ISurface* operator->() const { return surface_; }
  explicit operator bool() const { return surface_ != nullptr; }

 private:
  ISurface* surface_;
};

Held Query(int32_t cgNumber) {
  return Held(QueryCG(cgNumber, nullptr));
}

// Makes buffer n (replacing one that exists) and answers it, or null.
Held MakeBuffer(int32_t n, int32_t width, int32_t height, int32_t bitsPerPixel, bool withAlpha) {
  if (!GetUserSurface().Make(n, width, height, bitsPerPixel, true, withAlpha)) return Held(nullptr);
  return Held(GetUserSurface().Get(n));
}

// The depth of a buffer that copies s: the library draws only into 24-bit pixels (a 16-bit
// source is widened as it is copied), so a 16-bit source gives a 24-bit buffer; other depths stay
// (0, a source without pixels, makes no buffer).
int32_t CopyDepth(ISurface* s) {
  const int32_t bpp = s->HasPixelPlane() ? s->GetBitsPerPixel() : 0;
  return bpp == 16 ? 24 : bpp;
}

// The script's variables are 16 bits wide: a result is stored truncated.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

// answer(facts of CG n), all 0 before Init or for a CG that is not there. A hit in the cache is
// answered where it is found; anything else goes the long way, out of its path.
template <class Answer>
[[gnu::noinline, gnu::cold]] void AnswerFromSurface(int32_t n, Answer answer) {
  answer(IsInitialized() ? QueryCGInfo(n) : CGInfo{});
}

template <class Answer>
void AnswerCGInfo(int32_t n, Answer answer) {
  if (const CGInfo* hit = IsInitialized() ? CachedCGInfo(n) : nullptr) [[likely]] {
    return answer(*hit);
  }
  AnswerFromSurface(n, answer);
}

}  // namespace
}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void CG_Reset(int32_t n) {
  if (!IsInitialized()) return;
  if (!GetUserSurface().Delete(n)) ShowFormattedError("CG_RESET %d:", n);
}

CLASSICSTAGE_EXPORT void CG_Clear() {
  if (!IsInitialized()) return;
  GetUserSurface().Clear();
}

CLASSICSTAGE_EXPORT void CG_QueryType(int32_t n, int16_t* out) {
  if (!IsInitialized()) return Put(out, 0);
  if (GetUserSurface().Exists(n)) return Put(out, 2);
  // The host's loader directly: no cache, no message.
  IHostCGLoader* loader = HostCGLoader();
  IHostEncodedPicture* picture = loader != nullptr ? loader->LoadCG(n) : nullptr;
  if (picture == nullptr) return Put(out, 0);
  picture->Release();
  Put(out, 1);
}

CLASSICSTAGE_EXPORT void CG_QuerySize(int32_t n, int16_t* width, int16_t* height) {
  AnswerCGInfo(n, [width, height](const CGInfo& info) {
    Put(width, info.width);
    Put(height, info.height);
  });
}

CLASSICSTAGE_EXPORT void CG_QueryBpp(int32_t n, int16_t* out) {
  AnswerCGInfo(n, [out](const CGInfo& info) { Put(out, info.bitsPerPixel); });
}

CLASSICSTAGE_EXPORT void CG_ExistAlphaMap(int32_t n, int16_t* out) {
  AnswerCGInfo(n, [out](const CGInfo& info) { Put(out, info.hasAlpha ? 1 : 0); });
}

CLASSICSTAGE_EXPORT void CG_Create(int32_t n, int32_t w, int32_t h, int32_t r, int32_t g,
                                   int32_t b, int32_t alpha) {
  if (!IsInitialized()) return;
  const Held d = MakeBuffer(n, w, h, 24, true);
  if (!d) return;
  ClippedFill(d.get(), 0, 0, w, h, r, g, b);
  ClippedFillAlpha(d.get(), 0, 0, w, h, alpha);
}

CLASSICSTAGE_EXPORT void CG_CreateReverse(int32_t n, int32_t src, int32_t mirrorX,
                                          int32_t mirrorY) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (!s) return;
  const Held d = MakeBuffer(n, s->GetWidth(), s->GetHeight(), 24, true);
  if (!d) return;
  if (mirrorX != 0 && mirrorY != 0) {
    MirrorCopyXY(d.get(), s.get());
  } else if (mirrorX != 0) {
    MirrorCopyX(d.get(), s.get());
  } else if (mirrorY != 0) {
    MirrorCopyY(d.get(), s.get());
  } else {
    CopyBothWhole(d.get(), s.get());
  }
}

CLASSICSTAGE_EXPORT void CG_CreateStretch(int32_t n, int32_t w, int32_t h, int32_t src) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (s) {
    const bool alpha = s->HasAlphaPlane();
    const Held d = MakeBuffer(n, w, h, 24, alpha);
    if (!d) return;
    const float sw = float(s->GetWidth()), sh = float(s->GetHeight());
    StretchCopy(d.get(), 0, 0, w, h, s.get(), 0.0f, 0.0f, sw, sh);
    if (alpha) StretchCopyAlpha(d.get(), 0, 0, w, h, s.get(), 0.0f, 0.0f, sw, sh);
    return;
  }
  ShowFormattedError("CG_CREATE dst=%d width=%d height=%d src=%d\n", n, w, h, src);
  // A grey, half-transparent stand-in for the missing picture.
  const Held d = MakeBuffer(n, w, h, 24, true);
  if (!d) return;
  ClippedFill(d.get(), 0, 0, w, h, 128, 128, 128);
  ClippedFillAlpha(d.get(), 0, 0, w, h, 128);
}

CLASSICSTAGE_EXPORT void CG_Copy(int32_t n, int32_t src) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (!s) return;
  const bool alpha = s->HasAlphaPlane();
  const int32_t w = s->GetWidth(), h = s->GetHeight();
  const Held d = MakeBuffer(n, w, h, CopyDepth(s.get()), alpha);
  if (!d) return;
  ClippedCopy(d.get(), 0, 0, s.get(), 0, 0, w, h);
  if (alpha) ClippedCopyAlpha(d.get(), 0, 0, s.get(), 0, 0, w, h);
}

CLASSICSTAGE_EXPORT void CG_Cut(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                int32_t h) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (!s) return;
  const bool alpha = s->HasAlphaPlane();
  const Held d = MakeBuffer(n, w, h, CopyDepth(s.get()), alpha);
  if (!d) return;
  ClippedCopy(d.get(), 0, 0, s.get(), x, y, w, h);
  if (alpha) ClippedCopyAlpha(d.get(), 0, 0, s.get(), x, y, w, h);
}

CLASSICSTAGE_EXPORT void CG_PartCopy(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                     int32_t h) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (!s) return;
  const int32_t sw = s->GetWidth(), sh = s->GetHeight();
  const Held d = MakeBuffer(n, sw, sh, CopyDepth(s.get()), true);
  if (!d) return;
  ClippedFillAlpha(d.get(), 0, 0, sw, sh, 0);
  ClippedCopy(d.get(), x, y, s.get(), x, y, w, h);
  if (s->HasAlphaPlane()) {
    ClippedCopyAlpha(d.get(), x, y, s.get(), x, y, w, h);
  } else {
    ClippedFillAlpha(d.get(), x, y, w, h, 255);
  }
}

CLASSICSTAGE_EXPORT void CG_CreateBlend(int32_t n, int32_t base, int32_t x, int32_t y, int32_t src,
                                        int32_t addAlpha) {
  if (!IsInitialized()) return;
  const Held s = Query(src);
  if (!s) return;
  const Held b = Query(base);
  if (!b) return;
  const bool baseAlpha = b->HasAlphaPlane(), sourceAlpha = s->HasAlphaPlane();
  // The result always lands in user buffer n. Blending into base's own surface is kept for a
  // base that is a user buffer; a host picture is copied into buffer n first, so the cache's
  // picture never changes and the result never depends on whether it was evicted.
  if (n != base || !GetUserSurface().Exists(base)) {
    const int32_t w = std::max(s->GetWidth(), b->GetWidth());
    const int32_t h = std::max(s->GetHeight(), b->GetHeight());
    const Held made = MakeBuffer(n, w, h, 24, baseAlpha);
    if (!made) return;
    ClippedCopy(made.get(), 0, 0, b.get(), 0, 0, w, h);
    if (baseAlpha) ClippedCopyAlpha(made.get(), 0, 0, b.get(), 0, 0, w, h);
  }
  const Held d(GetUserSurface().Get(n));
  if (!d) return;
  const int32_t sw = s->GetWidth(), sh = s->GetHeight();
  if (sourceAlpha) {
    ClippedAlphaBlend(d.get(), x, y, s.get(), 0, 0, sw, sh);
    if (baseAlpha && addAlpha == 1) ClippedAddAlpha(d.get(), x, y, s.get(), 0, 0, sw, sh);
  } else {
    ClippedCopy(d.get(), x, y, s.get(), 0, 0, sw, sh);
    if (baseAlpha && addAlpha == 1) ClippedFillAlpha(d.get(), x, y, sw, sh, 255);
  }
}
