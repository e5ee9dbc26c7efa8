// The screen effects over PixelBlender, the alpha-map masks read through the outside Qwirl, and
// the screen and sprite quakes; the six exports.
#include "legacy/classicstage/screen_effects.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "components/common/component_random.h"
#include "components/imagereader/imagereader_interfaces.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/qwirl_interfaces.h"
#include "legacy/classicstage/sprite_manager.h"

namespace classicstage {
namespace {

using pixelblender::IEffectTimer;
using pixelblender::IFramePump;
using pixelblender::IScreenSurface;

// The host's pump, clock and main surface as PixelBlender calls them: each slot forwards to the
// host's own.
class CHostFramePump final : public IFramePump {
 public:
  bool Pump() override {
    IHostScreenUpdate* update = Host().screenUpdate;
    return update != nullptr && update->Pump();
  }
};

class CHostEffectTimer final : public IEffectTimer {
 public:
  void Unused() override {}
  uint32_t GetTime() override { return CStopwatch::Now(); }
};

class CMainScreen final : public IScreenSurface {
 public:
  explicit CMainScreen(IHostMainSurface* main) : main_(main) {}
  int32_t AddRef() override { return main_->AddRef(); }
  int32_t Release() override { return main_->Release(); }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return main_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return main_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return main_->GetWidth(); }
  int32_t GetHeight() override { return main_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return main_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return main_->GetPitch(); }
  int32_t GetAlphaPitch() override { return main_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return main_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return main_->HasAlphaPlane(); }
  void UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    main_->ShowArea(x, y, w, h);
  }

 private:
  IHostMainSurface* main_;
};

CHostFramePump g_framePump;
CHostEffectTimer g_effectTimer;

// The three calls every binding makes; the host's pump and clock only when it has them.
void HandCallbacks(IPixelBlender* blender, ISkipTest* skip) {
  blender->SetFramePump(Host().screenUpdate != nullptr ? &g_framePump : nullptr);
  blender->SetSkipTest(skip);
  blender->SetTimer(Host().timer != nullptr ? &g_effectTimer : nullptr);
}

// A script's time in 10 ms units as milliseconds, kept to the effect's 32 bits.
uint32_t ScriptTimeMs(int32_t time) {
  return uint32_t(std::clamp<int64_t>(int64_t(time) * 10, 0, UINT32_MAX));
}

// The plain full repaint: whatever changed is forgotten, the whole screen drawn and shown.
void RepaintWholeScreen() {
  CSpriteManager& manager = GetSpriteManager();
  Rect box;
  manager.CollectDirtyAreas(&box);
  manager.ClearDirtyList();
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) return;
  const Rect screen = ScreenRect();
  manager.RepaintRect(main, screen);
  main->ShowArea(screen.x, screen.y, screen.width, screen.height);
}

// Step 2 of both effect exports: while the skip key is held or message skip is on, the change
// is only drawn. True when that was done.
bool DrawInsteadOfEffect() {
  if (!Pump()) return false;
  if (!GetKeyManager().IsGroupDown(kGroupSkipHeld) && !IsMessageSkip()) return false;
  CSpriteManager& manager = GetSpriteManager();
  manager.AnimateAndMove();
  manager.UpdateScreen();
  return true;
}

// Plays the effect, or without PixelBlender (or its surfaces) cuts to the new picture. True when
// the main surface ends holding the new picture's bytes over the box: the cut, or an effect with
// the new picture as S2 that ran to its end, whose last frame is a copy of S2 (one skipped, or
// stopped, or that could not run, ends on whatever frame it drew last). The star effects answer
// "finished" also when they could not set up and drew nothing, so they never count.
bool PlayEffect(int32_t type, IHostMainSurface* main, const Rect& box, ISurface* s1,
                ISurface* s2, ISurface* newPicture, uint32_t duration) {
  IPixelBlender* blender = GetPixelBlender().Blender();
  bool endsOnNewPicture = false;
  if (blender != nullptr) {
    CMainScreen screen(main);
    int32_t result = 0;
    const bool ran = blender->Effect(type, &screen, box.x, box.y, s1, box.x, box.y, s2, box.x,
                                     box.y, box.width, box.height, duration, &result);
    const bool star = type >= 14 && type <= 17;
    endsOnNewPicture = ran && result == 0 && !star && s2 == newPicture && newPicture != nullptr;
  } else {
    ClippedCopy(main, box.x, box.y, newPicture, box.x, box.y, box.width, box.height);
    endsOnNewPicture = newPicture != nullptr;
  }
  main->ShowArea(box.x, box.y, box.width, box.height);
  return endsOnNewPicture;
}

// What the repaint after an effect needs to know: the scene as it was drawn into the new
// picture. A change since then leaves spoiled areas (or, for these three, a different value).
struct SceneStamp {
  ISurface* wallpaper = nullptr;
  int32_t heldSprite = -1;
  int32_t highlighted = 0;
  bool operator==(const SceneStamp&) const = default;

  static SceneStamp Now() {
    const CSpriteManager& manager = GetSpriteManager();
    return {GetWallPaper().surface, manager.heldSprite, manager.highlighted};
  }
};

// The pictures of one effect call. When the new picture holds the new scene over the whole
// screen, in the main surface's own form, the repaint after the effect copies it instead of
// drawing the same scene a second time.
struct EffectCall {
  EffectCall() = default;
  EffectCall(const EffectCall&) = delete;
  EffectCall& operator=(const EffectCall&) = delete;
  ~EffectCall() {
    if (sceneSurface != nullptr) sceneSurface->Release();
  }

  // The picture the effect was handed as the new one: the new-picture holder, or the scene's own
  // surface that already held the new scene over the effect's area (a reference held for the call).
  ISurface* NewScene() const { return sceneSurface != nullptr ? sceneSurface : newPicture.Get(); }

  CEffectPicture oldPicture, newPicture;
  ISurface* sceneSurface = nullptr;
  bool newSceneWhole = false;
  SceneStamp stamp;
  // The main surface holds the new picture's bytes over this box after the effect.
  Rect screenHoldsNewPicture;
};

// Whether the repaint of the dirty list onto a picture writes every pixel of `area` from the
// scene alone: the list covers the area and no highlight is drawn (the highlight blends over the
// whole highlighted sprite, also where the list does not reach, onto what is there already).
bool RepaintWritesArea(CSpriteManager& manager, const Rect& area) {
  return manager.highlighted == 0 && CoversArea(manager.DirtyList(), area);
}

// The repaint's pixels land in the main surface byte for byte as in a 24-bit picture without
// alpha only when the main surface is one.
bool MainIsPlain24(IHostMainSurface* main) {
  return main->HasPixelPlane() && !main->HasAlphaPlane() && main->GetBitsPerPixel() == 24;
}

void RunEffect(int32_t effect, uint32_t duration, EffectCall& call) {
  const EffectKind kind = EffectKindOf(effect);
  if (kind.kind == 0) {
    ShowFormattedError(Text932("画面エフェクト番号エラー\n%d").c_str(), effect);
    RepaintWholeScreen();
    return;
  }
  CSpriteManager& manager = GetSpriteManager();
  Rect box;
  if (!manager.CollectDirtyAreas(&box)) return;
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) {
    manager.ClearDirtyList();
    return;
  }
  const Rect screen = ScreenRect();
  CEffectPicture& oldPicture = call.oldPicture;
  CEffectPicture& newPicture = call.newPicture;
  newPicture.TakeWithoutAlpha(screen.width, screen.height, 24);
  if (kind.kind == 3) oldPicture.TakeWithoutAlpha(screen.width, screen.height, 24);
  if (newPicture.Get() == nullptr || (kind.kind == 3 && oldPicture.Get() == nullptr)) {
    // No room for the pictures: the change is drawn without the effect.
    manager.RepaintDirty(main);
    main->ShowArea(box.x, box.y, box.width, box.height);
    return;
  }
  const Rect copied = kind.wholeScreen ? screen : box;
  // The new picture needs the main surface's bytes only where the repaint below leaves some.
  const bool newCopied = !RepaintWritesArea(manager, copied);
  call.newSceneWhole = RepaintWritesArea(manager, screen) && MainIsPlain24(main);
  // Where one surface of the scene already holds the whole new scene over the effect's area, the
  // effect reads that surface instead of a drawn copy of it (the masked wipe also reads S2's alpha
  // plane, which the new picture does not have).
  ISurface* sceneSurface =
      newCopied ? nullptr : manager.SceneSurfaceOver(newPicture.Get(), copied);
  if (sceneSurface != nullptr && effect == kMaskedWipeEffect && sceneSurface->HasAlphaPlane()) {
    sceneSurface = nullptr;
  }
  for (ISurface* holder : {oldPicture.Get(), newCopied ? newPicture.Get() : nullptr}) {
    if (holder == nullptr) continue;
    if (kind.wholeScreen) {
      CopyWhole(holder, main);
    } else {
      ClippedCopy(holder, box.x, box.y, main, box.x, box.y, box.width, box.height);
    }
  }
  if (sceneSurface != nullptr) {
    sceneSurface->AddRef();
    call.sceneSurface = sceneSurface;
    manager.ClearDirtyList();
  } else {
    manager.RepaintDirty(newPicture.Get());
  }
  call.stamp = SceneStamp::Now();
  if (kind.wholeScreen) box = screen;
  ISurface* picture = call.NewScene();
  ISurface* s1 = kind.kind == 1 ? nullptr : kind.kind == 2 ? picture : oldPicture.Get();
  ISurface* s2 = kind.kind == 2 ? nullptr : picture;
  if (PlayEffect(effect, main, box, s1, s2, picture, duration)) {
    call.screenHoldsNewPicture = box;
  }
}

// RepaintAll after an effect: when nothing changed since the new picture was drawn and it holds
// the whole new scene, the main surface receives those same bytes by a copy.
void RepaintAllAfter(const EffectCall& call) {
  CSpriteManager& manager = GetSpriteManager();
  IHostMainSurface* main = Host().mainSurface;
  ISurface* scene = call.newSceneWhole ? call.NewScene() : nullptr;
  const Rect screen = ScreenRect();
  if (scene == nullptr || main == nullptr || !(SceneStamp::Now() == call.stamp) ||
      scene->GetWidth() != screen.width || scene->GetHeight() != screen.height ||
      !MainIsPlain24(main)) {
    manager.RepaintAll();
    return;
  }
  Rect box;
  if (manager.CollectDirtyAreas(&box)) {
    manager.RepaintAll();
    return;
  }
  manager.ClearDirtyList();
  // The effect's last frame, a copy of the new picture over the whole screen, left the bytes
  // this copy would write.
  if (!(call.screenHoldsNewPicture == screen)) CopyWhole(main, scene);
  main->ShowArea(screen.x, screen.y, screen.width, screen.height);
}

// Mask n of the effect file into the alpha plane of `target`, when Qwirl, the file, the entry
// and a decoder are there and the entry decodes to a picture with an alpha plane.
void DecodeMaskInto(IQwirlEntry* entry, ISurface* target, int32_t width, int32_t height) {
  const int32_t count = entry->GetByteCount();
  const void* bytes = entry->GetBytes();
  if (count <= 0 || bytes == nullptr) return;
  CComponentBinding readerBinding;
  auto* reader = readerBinding.Bind<imagereaderdll::IImageReader>(
      "ImageReader.dll", "CreateInterface", imagereaderdll::kImageReaderId);
  imagereaderdll::ICGSurface* picture = reader != nullptr ? reader->Decode(bytes, count) : nullptr;
  if (picture != nullptr) {
    ISurface* mask = SurfaceOfPicture(picture);
    if (mask->HasAlphaPlane()) ClippedCopyAlpha(target, 0, 0, mask, 0, 0, width, height);
    mask->Release();
  }
  readerBinding.Release();
}

void ReadMask(int32_t n, ISurface* target, int32_t width, int32_t height) {
  CComponentBinding qwirl;
  auto* archive = qwirl.Bind<IQwirlArchive>("Qwirl.dll", "CreateInterface", kQwirlId);
  if (archive == nullptr) return;
  if (archive->Open(kEffectMaskFile)) {
    if (IQwirlEntry* entry = archive->GetEntry(n)) {
      DecodeMaskInto(entry, target, width, height);
      entry->Release();
    }
  }
  // The binding's Release releases the archive before it lets the module go.
  qwirl.Release();
}

}  // namespace

// ---- Bindings ---------------------------------------------------------------------------------

CPixelBlenderBinding::CPixelBlenderBinding() {
  blender_ = binding_.Bind<IPixelBlender>("PixelBlender.dll", "CreateInterface",
                                          pixelblender::kPixelBlenderId);
  if (blender_ != nullptr) HandCallbacks(blender_, &keySkip_);
}

void CPixelBlenderBinding::SetEffectSkippable(bool skippable) {
  current_ = skippable ? static_cast<ISkipTest*>(&keySkip_) : &neverSkip_;
  if (blender_ != nullptr) blender_->SetSkipTest(current_);
}

CPixelBlenderBinding& GetPixelBlender() {
  return ModuleObject<CPixelBlenderBinding>();
}

CPixelBlenderParamsBinding::CPixelBlenderParamsBinding() {
  blender_ = binding_.Bind<IPixelBlender>("PixelBlender.dll", "CreateInterface",
                                          pixelblender::kPixelBlenderId);
  if (blender_ != nullptr) HandCallbacks(blender_, &keySkip_);
  params_ = paramsBinding_.Bind<IPixelBlenderParams>("PixelBlender.dll", "CreateInterface",
                                                     pixelblender::kPixelBlenderParamsId);
}

CPixelBlenderParamsBinding& GetPixelBlenderParams() {
  return ModuleObject<CPixelBlenderParamsBinding>();
}

CQuakeList& GetQuakeList() {
  return ModuleObject<CQuakeList>();
}

void MakeEffectObjects() {
  GetQuakeList();
  GetPixelBlender();
  GetPixelBlenderParams();
}

// ---- Surface holder ---------------------------------------------------------------------------

void CSurfaceHolder::Reset() {
  if (surface_ != nullptr) surface_->Release();
  surface_ = nullptr;
}

ISurface* CSurfaceHolder::MakeWithAlpha(int32_t w, int32_t h, int32_t bpp) {
  Reset();
  surface_ = MakeSurface(w, h, bpp, true, true);
  return surface_;
}

ISurface* CSurfaceHolder::MakeWithoutAlpha(int32_t w, int32_t h, int32_t bpp) {
  Reset();
  surface_ = MakeSurface(w, h, bpp, true, false);
  return surface_;
}

ISurface* CSurfaceHolder::MakeAlphaOnly(int32_t w, int32_t h) {
  Reset();
  surface_ = MakeSurface(w, h, 8, false, true);
  return surface_;
}

// ---- Kept effect pictures ---------------------------------------------------------------------

namespace {
// Enough for the two pictures of an effect and a third of another form (the alpha-map effect's
// new picture, or a quake's of the main surface's depth).
constexpr size_t kKeptPictures = 3;
}  // namespace

ISurface* CEffectPictures::Take(int32_t w, int32_t h, int32_t bpp, bool withAlpha) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->width == w && it->height == h && it->bpp == bpp && it->withAlpha == withAlpha) {
      ISurface* surface = it->surface;
      kept_.erase(it);
      return surface;
    }
  }
  return MakeSurface(w, h, bpp, true, withAlpha);
}

void CEffectPictures::Give(ISurface* surface) {
  if (surface == nullptr) return;
  // A counting surface answers 2 here when the caller's is the only other reference.
  const int32_t references = surface->AddRef();
  surface->Release();
  if (references > 2) {
    surface->Release();
    return;
  }
  if (kept_.size() == kKeptPictures) {
    kept_.front().surface->Release();
    kept_.erase(kept_.begin());
  }
  kept_.push_back({surface, surface->GetWidth(), surface->GetHeight(), surface->GetBitsPerPixel(),
                   surface->HasAlphaPlane()});
}

void CEffectPictures::Teardown() {
  for (const Kept& kept : kept_) kept.surface->Release();
  kept_.clear();
}

CEffectPictures& GetEffectPictures() {
  return ModuleObject<CEffectPictures>();
}

void ReleaseEffectPictures() {
  GetEffectPictures().Teardown();
}

ISurface* CEffectPicture::Take(int32_t w, int32_t h, int32_t bpp, bool withAlpha) {
  Reset();
  surface_ = GetEffectPictures().Take(w, h, bpp, withAlpha);
  return surface_;
}

void CEffectPicture::Reset() {
  if (surface_ != nullptr) GetEffectPictures().Give(surface_);
  surface_ = nullptr;
}

bool CoversArea(const std::vector<Rect>& rects, const Rect& area) {
  if (area.width <= 0 || area.height <= 0) return true;
  const int64_t areaRight = int64_t(area.x) + area.width;
  const int64_t areaBottom = int64_t(area.y) + area.height;
  // Between two neighbouring horizontal edges every rectangle either spans the band or misses it.
  std::vector<int64_t> edges{area.y, areaBottom};
  for (const Rect& r : rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    for (const int64_t e : {int64_t(r.y), int64_t(r.y) + r.height}) {
      if (e > area.y && e < areaBottom) edges.push_back(e);
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (size_t b = 0; b + 1 < edges.size(); ++b) {
    spans.clear();
    for (const Rect& r : rects) {
      if (r.width <= 0 || r.height <= 0) continue;
      if (r.y <= edges[b] && int64_t(r.y) + r.height >= edges[b + 1]) {
        spans.emplace_back(r.x, int64_t(r.x) + r.width);
      }
    }
    std::sort(spans.begin(), spans.end());
    int64_t reached = area.x;
    for (const auto& [left, right] : spans) {
      if (left > reached) break;
      reached = std::max(reached, right);
    }
    if (reached < areaRight) return false;
  }
  return true;
}

// ---- Effects ----------------------------------------------------------------------------------

EffectKind EffectKindOf(int32_t e) {
  if (e < kFirstEffect || e > kLastEffect) return {};
  EffectKind kind;
  switch (e) {
    case 3: case 5: case 7: case 8: case 9: case 10: case 30:
      kind.kind = 1;
      break;
    case 2: case 4:
      kind.kind = 2;
      break;
    default:
      kind.kind = 3;
      break;
  }
  kind.wholeScreen = !(e == 1 || e == 7 || e == 8 || e == 9 || e == 12 || e == 13);
  return kind;
}

void DrawEffectMs(int32_t effect, uint32_t duration, bool skippable) {
  GetPixelBlender().SetEffectSkippable(skippable);
  if (DrawInsteadOfEffect()) return;
  EffectCall call;
  RunEffect(effect, duration, call);
  if (Pump()) RepaintAllAfter(call);
}

void DrawEffectAlphaMapMs(int32_t mapNumber, uint32_t duration, bool skippable) {
  GetPixelBlender().SetEffectSkippable(skippable);
  if (DrawInsteadOfEffect()) return;
  CSpriteManager& manager = GetSpriteManager();
  Rect box;
  if (!manager.CollectDirtyAreas(&box)) return;
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) {
    manager.ClearDirtyList();
    return;
  }
  const Rect screen = ScreenRect();
  EffectCall call;
  {
    CEffectPicture& oldPicture = call.oldPicture;
    CEffectPicture& newPicture = call.newPicture;
    oldPicture.TakeWithoutAlpha(screen.width, screen.height, 24);
    newPicture.TakeWithAlpha(screen.width, screen.height, 24);
    if (oldPicture.Get() == nullptr || newPicture.Get() == nullptr) {
      manager.RepaintDirty(main);
      main->ShowArea(box.x, box.y, box.width, box.height);
      return;
    }
    const bool newCopied = !RepaintWritesArea(manager, box);
    call.newSceneWhole = RepaintWritesArea(manager, screen) && MainIsPlain24(main);
    for (ISurface* holder : {oldPicture.Get(), newCopied ? newPicture.Get() : nullptr}) {
      if (holder == nullptr) continue;
      ClippedCopy(holder, box.x, box.y, main, box.x, box.y, box.width, box.height);
    }
    // A new surface's planes hold whatever memory held: without a mask from the file the wipe
    // reads an opaque mask, a plain cut.
    ClippedFillAlpha(newPicture.Get(), 0, 0, screen.width, screen.height, 255);
    ReadMask(mapNumber, newPicture.Get(), screen.width, screen.height);
    manager.RepaintDirty(newPicture.Get());
    call.stamp = SceneStamp::Now();
    if (PlayEffect(kMaskedWipeEffect, main, box, oldPicture.Get(), newPicture.Get(),
                   newPicture.Get(), duration)) {
      call.screenHoldsNewPicture = box;
    }
    oldPicture.Reset();
  }
  if (Pump()) RepaintAllAfter(call);
}

// ---- Quakes -----------------------------------------------------------------------------------

void QuakeScreenMs(int32_t mode, int32_t value1, int32_t value2, uint32_t duration) {
  if (IPixelBlenderParams* params = GetPixelBlenderParams().Params()) {
    params->SetQuakeMode(mode);
    if (mode == 0) {
      params->SetQuakeAmplitudeX(value1);
      params->SetQuakeAmplitudeY(value2);
    } else if (mode == 1) {
      params->SetQuakeRadius(value1);
      params->SetQuakeTurns(value2);
    }
  }
  IHostMainSurface* main = Host().mainSurface;
  IPixelBlender* blender = GetPixelBlender().Blender();
  if (main == nullptr || blender == nullptr) return;
  const int32_t w = main->GetWidth(), h = main->GetHeight(), bpp = main->GetBitsPerPixel();
  CEffectPicture black, still;
  if (black.TakeWithoutAlpha(w, h, bpp) == nullptr || still.TakeWithoutAlpha(w, h, bpp) == nullptr) {
    return;
  }
  ClippedFill(black.Get(), 0, 0, w, h, 0, 0, 0);
  CopyWhole(still.Get(), main);
  CMainScreen screen(main);
  int32_t result = 0;
  blender->Effect(kQuakeEffect, &screen, 0, 0, black.Get(), 0, 0, still.Get(), 0, 0, w, h,
                  duration, &result);
  if (result == 1) RepaintWholeScreen();
}

void QuakeOffsets(int32_t ampX, int32_t ampY, uint32_t elapsed, uint32_t duration, int32_t mode) {
  if (duration == 0 || ampX <= 0 || ampY <= 0) return;
  const float f = 1.0f - float(elapsed) / float(duration);
  auto draw = [&](CQuakeList::Offset& offset) {
    const int32_t rx = componentcommon::Rand() % ampX;
    const int32_t ry = componentcommon::Rand() % ampY;
    offset.dx = int32_t(f * float(rx - ampX / 2));
    offset.dy = int32_t(f * float(ry - ampY / 2));
  };
  auto& entries = GetQuakeList().Entries();
  if (mode == 0) {
    CQuakeList::Offset shared;
    draw(shared);
    for (auto& [number, offset] : entries) offset = shared;
  } else if (mode == 1) {
    for (auto& [number, offset] : entries) draw(offset);
  }
}

void QuakeSpritesMs(int32_t mode, int32_t ampX, int32_t ampY, uint32_t duration) {
  if (IsMessageSkip()) return;
  CSpriteManager& manager = GetSpriteManager();
  struct Saved {
    int32_t number, x, y;
  };
  std::vector<Saved> saved;
  for (const auto& [number, sprite] : manager.Sprites()) saved.push_back({number, sprite->x, sprite->y});
  auto place = [&](int32_t number, int64_t x, int64_t y) {
    const auto it = manager.Sprites().find(number);
    if (it == manager.Sprites().end()) return;
    it->second->SetPosition(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                            int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
  };
  auto show = [&] {
    manager.AnimateAndMove();
    Rect box;
    IHostMainSurface* main = Host().mainSurface;
    if (!manager.CollectDirtyAreas(&box)) return;
    if (main == nullptr) {
      manager.ClearDirtyList();
      return;
    }
    manager.RepaintDirty(main);
    main->ShowArea(box.x, box.y, box.width, box.height);
  };
  CStopwatch clock;
  ISkipTest* skip = GetPixelBlender().Current();
  skip->Reset();
  uint32_t elapsed = clock.Elapsed();
  CQuakeList& list = GetQuakeList();
  while (elapsed <= duration) {
    if (!Pump()) return;
    if (skip->IsSkipRequested()) break;
    QuakeOffsets(ampX, ampY, elapsed, duration, mode);
    for (const Saved& s : saved) {
      const auto it = list.Entries().find(s.number);
      if (it != list.Entries().end()) place(s.number, int64_t(s.x) + it->second.dx, int64_t(s.y) + it->second.dy);
    }
    show();
    if (IsMessageSkip()) break;
    elapsed = clock.Elapsed();
  }
  for (const Saved& s : saved) place(s.number, s.x, s.y);
  show();
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void DrawEffect(int32_t effect, int32_t time, int32_t skippable) {
  if (!IsInitialized()) return;
  DrawEffectMs(effect, ScriptTimeMs(time), skippable != 0);
}

CLASSICSTAGE_EXPORT void DrawEffectAlphaMap(int32_t mapNumber, int32_t time, int32_t skippable) {
  if (!IsInitialized()) return;
  DrawEffectAlphaMapMs(mapNumber, ScriptTimeMs(time), skippable != 0);
}

CLASSICSTAGE_EXPORT void QuakeScreen(int32_t mode, int32_t value1, int32_t value2, int32_t time,
                                     int32_t skippable) {
  if (!IsInitialized()) return;
  GetPixelBlender().SetEffectSkippable(skippable != 0);
  QuakeScreenMs(mode, value1, value2, ScriptTimeMs(time));
}

CLASSICSTAGE_EXPORT void QuakeSpriteAdd(int32_t n) {
  if (!IsInitialized()) return;
  GetQuakeList().Add(n);
}

CLASSICSTAGE_EXPORT void QuakeSpriteReset() {
  if (!IsInitialized()) return;
  GetQuakeList().Clear();
}

CLASSICSTAGE_EXPORT void QuakeSprite(int32_t mode, int32_t amplitudeX, int32_t amplitudeY,
                                     int32_t time, int32_t skippable) {
  if (!IsInitialized()) return;
  GetPixelBlender().SetEffectSkippable(skippable != 0);
  QuakeSpritesMs(mode, amplitudeX, amplitudeY, ScriptTimeMs(time));
}
