// The screen effects: the two PixelBlender bindings with the callbacks the library hands them,
// the table of effect numbers, the surfaces the effects hand over, the sprite quake list, and
// the effect and quake exports' work.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "components/pixelblender/pixelblender_interfaces.h"
#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/sprite.h"

namespace classicstage {

using pixelblender::IPixelBlender;
using pixelblender::IPixelBlenderParams;

// The effect the scripts play with Effect, by the host's pump and clock and the library's skip
// test; bound on first use and kept to unload.
class CPixelBlenderBinding {
 public:
  CPixelBlenderBinding();
  CPixelBlenderBinding(const CPixelBlenderBinding&) = delete;
  CPixelBlenderBinding& operator=(const CPixelBlenderBinding&) = delete;
  ~CPixelBlenderBinding() { binding_.Release(); }

  // Null when PixelBlender is not loaded.
  IPixelBlender* Blender() const { return blender_; }
  // Key skips end the effect when true; nothing does when false.
  void SetEffectSkippable(bool skippable);
  ISkipTest* Current() const { return current_; }

 private:
  IPixelBlender* blender_ = nullptr;
  CKeySkipTest keySkip_;
  CNeverSkipTest neverSkip_;
  ISkipTest* current_ = &keySkip_;
  CComponentBinding binding_;
};

CPixelBlenderBinding& GetPixelBlender();

// The quake parameters, over a second binding of the same object.
class CPixelBlenderParamsBinding {
 public:
  CPixelBlenderParamsBinding();
  CPixelBlenderParamsBinding(const CPixelBlenderParamsBinding&) = delete;
  CPixelBlenderParamsBinding& operator=(const CPixelBlenderParamsBinding&) = delete;
  ~CPixelBlenderParamsBinding() {
    paramsBinding_.Release();
    binding_.Release();
  }

  IPixelBlenderParams* Params() const { return params_; }

 private:
  IPixelBlender* blender_ = nullptr;
  CKeySkipTest keySkip_;
  IPixelBlenderParams* params_ = nullptr;
  CComponentBinding binding_;
  CComponentBinding paramsBinding_;
};

CPixelBlenderParamsBinding& GetPixelBlenderParams();

// One CanvasMaker surface owned by a scope: each Make releases the one held and makes another
// (null when it cannot be made); leaving the scope releases it.
class CSurfaceHolder {
 public:
  CSurfaceHolder() = default;
  CSurfaceHolder(const CSurfaceHolder&) = delete;
  CSurfaceHolder& operator=(const CSurfaceHolder&) = delete;
  ~CSurfaceHolder() { Reset(); }

  ISurface* MakeWithAlpha(int32_t w, int32_t h, int32_t bpp);
  ISurface* MakeWithoutAlpha(int32_t w, int32_t h, int32_t bpp);
  ISurface* MakeAlphaOnly(int32_t w, int32_t h);
  ISurface* Get() const { return surface_; }
  void Reset();

 private:
  ISurface* surface_ = nullptr;
};

// The screen-size pictures the effects hand PixelBlender, kept from one call to the next instead
// of made afresh each time: a picture is only ever read where the call has written it, so one
// that was used before serves as a fresh one would. Released at unload, before CanvasMaker.
class CEffectPictures {
 public:
  CEffectPictures() = default;
  CEffectPictures(const CEffectPictures&) = delete;
  CEffectPictures& operator=(const CEffectPictures&) = delete;
  ~CEffectPictures() { Teardown(); }

  // A kept picture of this form, or a new one; null when none can be made. The caller owns the
  // reference until it hands the picture back.
  ISurface* Take(int32_t w, int32_t h, int32_t bpp, bool withAlpha);
  // Kept for a later Take when nothing but the caller holds it any more, else released.
  void Give(ISurface* surface);
  size_t KeptCount() const { return kept_.size(); }
  void Teardown();

 private:
  struct Kept {
    ISurface* surface;
    int32_t width, height, bpp;
    bool withAlpha;
  };
  std::vector<Kept> kept_;
};

CEffectPictures& GetEffectPictures();

// One effect picture owned by a scope, like CSurfaceHolder, but taken from and handed back to
// the kept pictures.
class CEffectPicture {
 public:
  CEffectPicture() = default;
  CEffectPicture(const CEffectPicture&) = delete;
  CEffectPicture& operator=(const CEffectPicture&) = delete;
  ~CEffectPicture() { Reset(); }

  ISurface* TakeWithAlpha(int32_t w, int32_t h, int32_t bpp) { return Take(w, h, bpp, true); }
  ISurface* TakeWithoutAlpha(int32_t w, int32_t h, int32_t bpp) { return Take(w, h, bpp, false); }
  ISurface* Get() const { return surface_; }
  void Reset();

 private:
  ISurface* Take(int32_t w, int32_t h, int32_t bpp, bool withAlpha);
  ISurface* surface_ = nullptr;
};

// True when the rectangles together cover every pixel of the area (they may overlap).
bool CoversArea(const std::vector<Rect>& rects, const Rect& area);

// The sprites the sprite quake shakes, with their offsets in the current quake frame.
class CQuakeList {
 public:
  struct Offset {
    int32_t dx = 0, dy = 0;
  };
  void Add(int32_t sprite) { entries_[sprite] = {}; }
  void Clear() { entries_.clear(); }
  std::map<int32_t, Offset>& Entries() { return entries_; }

 private:
  std::map<int32_t, Offset> entries_;
};

CQuakeList& GetQuakeList();

// How an effect number hands its pictures to the effect.
struct EffectKind {
  // 1: no S1, the new picture as S2; 2: the new picture as S1, no S2; 3: a copy of the old
  // picture as S1, the new one as S2. 0 for a number the table does not know.
  int32_t kind = 0;
  // The effect covers the whole screen instead of the bounding box of what changed.
  bool wholeScreen = false;
};
inline constexpr int32_t kFirstEffect = 1;
inline constexpr int32_t kLastEffect = 31;
EffectKind EffectKindOf(int32_t effect);

// The masked soft wipe of the alpha-map effect, and the quake.
inline constexpr int32_t kMaskedWipeEffect = 18;
inline constexpr int32_t kQuakeEffect = 27;

// The exports' work; durations in milliseconds.
void DrawEffectMs(int32_t effect, uint32_t duration, bool skippable);
void DrawEffectAlphaMapMs(int32_t mapNumber, uint32_t duration, bool skippable);
void QuakeScreenMs(int32_t mode, int32_t value1, int32_t value2, uint32_t duration);
void QuakeSpritesMs(int32_t mode, int32_t amplitudeX, int32_t amplitudeY, uint32_t duration);
// The offsets of the listed sprites for one quake frame (the Part's mode 0 and mode 1).
void QuakeOffsets(int32_t amplitudeX, int32_t amplitudeY, uint32_t elapsed, uint32_t duration,
                  int32_t mode);

// Init's step: the quake list and both bindings, in this order.
void MakeEffectObjects();
// The unload's step: the kept effect pictures released.
void ReleaseEffectPictures();

}  // namespace classicstage
