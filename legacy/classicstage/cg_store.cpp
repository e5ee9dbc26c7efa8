// The CG store: user buffers, the host-picture cache, the CG query and the sprite surfaces.
#include "legacy/classicstage/cg_store.h"

#include <algorithm>
#include <new>

#include "platform/system_info.h"

namespace classicstage {
namespace {

struct CanvasMakerModule {
  CComponentBinding binding;
  bool tried = false;
};

SpriteNamingCGQuery g_spriteQuery = nullptr;

class CPictureSurface final : public ISurface {
 public:
  // A decoded picture keeps its size: it is asked once.
  explicit CPictureSurface(imagereaderdll::ICGSurface* picture)
      : picture_(picture), width_(picture->GetWidth()), height_(picture->GetHeight()) {}
  int32_t AddRef() override { return ++count_; }
  int32_t Release() override {
    const int32_t left = --count_;
    if (left == 0) {
      picture_->Release();
      delete this;
    }
    return left;
  }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return picture_->GetPixelAddress(x, y);
  }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override {
    return picture_->GetAlphaAddress(x, y);
  }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return picture_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return picture_->GetPitch(); }
  int32_t GetAlphaPitch() override { return picture_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return picture_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return picture_->HasAlphaPlane(); }

 private:
  ~CPictureSurface() = default;
  imagereaderdll::ICGSurface* picture_;
  const int32_t width_, height_;
  int32_t count_ = 1;
};

}  // namespace

// ---- Surfaces ----------------------------------------------------------------------------------

ISurface* SurfaceOfPicture(imagereaderdll::ICGSurface* picture) {
  if (picture == nullptr) return nullptr;
  auto* surface = new (std::nothrow) CPictureSurface(picture);
  if (surface == nullptr) picture->Release();
  return surface;
}

ICanvasMaker* GetCanvasMaker() {
  CanvasMakerModule& module = ModuleObject<CanvasMakerModule>();
  if (!module.tried) {
    module.tried = true;
    module.binding.Bind<ICanvasMaker>("CanvasMaker.dll", "CreateInterface",
                                      canvasmakerdll::kCountingCanvasMakerId);
  }
  return static_cast<ICanvasMaker*>(module.binding.Interface());
}

void ReleaseCanvasMaker() {
  ModuleObject<CanvasMakerModule>().binding.Release();
}

ISurface* MakeSurface(int32_t width, int32_t height, int32_t bitsPerPixel, bool withPixels,
                      bool withAlpha) {
  ICanvasMaker* maker = GetCanvasMaker();
  if (maker == nullptr || width <= 0 || height <= 0) return nullptr;
  // Sizes come from scripts: the picture limits hold before anything is allocated.
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      int64_t(width) * height > kMaxSurfacePixels) {
    return nullptr;
  }
  if (withPixels && withAlpha) return maker->CreateSurface(width, height, bitsPerPixel);
  if (withPixels) return maker->CreateSurfaceWithoutAlpha(width, height, bitsPerPixel);
  if (withAlpha) return maker->CreateAlphaSurface(width, height);
  return nullptr;
}

// ---- The host-picture cache --------------------------------------------------------------------

CCGCache::CCGCache() {
  decoder_ = decoderBinding_.Bind<imagereaderdll::IImageReader>("ImageReader.dll", "CreateInterface",
                                                                imagereaderdll::kImageReaderId);
}

IHostEncodedPicture* CCGCache::GetEncoded(int32_t cgNumber) {
  const auto found = encodedIndex_.find(cgNumber);
  if (found != encodedIndex_.end()) {
    encoded_.splice(encoded_.end(), encoded_, found->second);
    found->second->picture->AddRef();
    return found->second->picture;
  }
  IHostCGLoader* loader = HostCGLoader();
  IHostEncodedPicture* picture = loader != nullptr ? loader->LoadCG(cgNumber) : nullptr;
  if (picture == nullptr) {
    ShowFormattedError(Text932("CGﾛｰﾄﾞｴﾗｰ\nCG番号(%d)\n").c_str(), cgNumber);
    return nullptr;
  }
  picture->AddRef();
  // The older entries' bytes (the new one's are not counted): the newest always stays.
  uint64_t total = encodedBytes_;
  const uint64_t bytes = uint64_t(std::max(picture->GetByteCount(), 0));
  encodedIndex_[cgNumber] = encoded_.insert(encoded_.end(), Encoded{cgNumber, picture, bytes});
  encodedBytes_ += bytes;
  while (total > kEncodedLimit && encoded_.size() > 1) {
    Encoded oldest = encoded_.front();
    total -= std::min(total, oldest.bytes);
    encodedBytes_ -= oldest.bytes;
    encodedIndex_.erase(oldest.cgNumber);
    encoded_.pop_front();
    oldest.picture->Release();
  }
  return picture;
}

imagereaderdll::ICGSurface* CCGCache::GetDecoded(int32_t cgNumber, OpaqueRect* rect) {
  const auto found = decodedIndex_.find(cgNumber);
  if (found != decodedIndex_.end()) {
    const auto it = found->second;
    decoded_.splice(decoded_.end(), decoded_, it);
    it->surface->AddRef();
    if (rect != nullptr) *rect = it->opaque;
    return it->surface;
  }
  IHostEncodedPicture* encoded = GetEncoded(cgNumber);
  if (encoded == nullptr) return nullptr;
  imagereaderdll::ICGSurface* surface = nullptr;
  const void* bytes = encoded->GetBytes();
  const int32_t count = encoded->GetByteCount();
  if (decoder_ != nullptr && bytes != nullptr && count > 0) surface = decoder_->Decode(bytes, count);
  encoded->Release();
  if (surface == nullptr) return nullptr;
  surface->AddRef();
  const OpaqueRect opaque = OpaqueRectOf(surface);
  if (rect != nullptr) *rect = opaque;
  uint64_t total = decodedBytes_;
  const uint64_t surfaceBytes = SurfaceBytes(surface);
  decodedIndex_[cgNumber] =
      decoded_.insert(decoded_.end(), Decoded{cgNumber, surface, opaque, surfaceBytes, nullptr});
  decodedBytes_ += surfaceBytes;
  while ((total > kDecodedLimit || platform::AvailablePhysicalMemory() < kFreeMemoryFloor) &&
         decoded_.size() > 1) {
    Decoded oldest = decoded_.front();
    total -= std::min(total, oldest.bytes);
    decodedBytes_ -= oldest.bytes;
    decodedIndex_.erase(oldest.cgNumber);
    decoded_.pop_front();
    if (oldest.adapter != nullptr) oldest.adapter->Release();
    oldest.surface->Release();
  }
  return surface;
}

ISurface* CCGCache::GetSurface(int32_t cgNumber, OpaqueRect* rect) {
  // A hit on a picture that has its adapter: the entry becomes the newest and the adapter is
  // answered, with no reference of the picture taken and given back on the way.
  const auto found = decodedIndex_.find(cgNumber);
  if (found != decodedIndex_.end() && found->second->adapter != nullptr) {
    const auto it = found->second;
    decoded_.splice(decoded_.end(), decoded_, it);
    if (rect != nullptr) *rect = it->opaque;
    it->adapter->AddRef();
    return it->adapter;
  }
  imagereaderdll::ICGSurface* picture = GetDecoded(cgNumber, rect);
  if (picture == nullptr) return nullptr;
  // The entry hit or made is the newest.
  Decoded& entry = decoded_.back();
  if (entry.cgNumber != cgNumber || entry.surface != picture) return SurfaceOfPicture(picture);
  if (entry.adapter == nullptr) {
    picture->AddRef();
    entry.adapter = SurfaceOfPicture(picture);
  }
  picture->Release();
  if (entry.adapter == nullptr) return nullptr;
  entry.adapter->AddRef();
  return entry.adapter;
}

void CCGCache::Teardown() {
  while (!encoded_.empty()) {
    encoded_.front().picture->Release();
    encoded_.pop_front();
  }
  while (!decoded_.empty()) {
    if (decoded_.front().adapter != nullptr) decoded_.front().adapter->Release();
    decoded_.front().surface->Release();
    decoded_.pop_front();
  }
  encodedIndex_.clear();
  decodedIndex_.clear();
  encodedBytes_ = 0;
  decodedBytes_ = 0;
  decoderBinding_.Release();
  decoder_ = nullptr;
}

CCGCache& GetCGCache() {
  return ModuleObject<CCGCache>();
}

// ---- User buffers ------------------------------------------------------------------------------

bool CUserSurface::Exists(int32_t cgNumber) const {
  return buffers_.count(cgNumber) != 0;
}

ISurface* CUserSurface::Get(int32_t cgNumber) const {
  const auto it = buffers_.find(cgNumber);
  if (it == buffers_.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

bool CUserSurface::Create(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
                          bool withPixels, bool withAlpha) {
  ISurface* surface = MakeSurface(width, height, bitsPerPixel, withPixels, withAlpha);
  if (surface == nullptr) return false;
  buffers_[cgNumber] = surface;
  return true;
}

bool CUserSurface::Recreate(int32_t cgNumber, int32_t width, int32_t height,
                            int32_t bitsPerPixel, bool withPixels, bool withAlpha) {
  const auto it = buffers_.find(cgNumber);
  if (it != buffers_.end()) {
    if (it->second->Release() != 0) {
      // Something still holds the old buffer.
      const int32_t sprite = g_spriteQuery != nullptr ? g_spriteQuery(cgNumber) : -1;
      if (sprite >= 0) {
        ShowFormattedError(Text932("CG重複作成(CG%d)(スプライト%dで使用中)\n").c_str(), cgNumber,
                           sprite);
      } else {
        ShowFormattedError(Text932("CG重複作成(CG%d)\n").c_str(), cgNumber);
      }
    }
    buffers_.erase(it);
  }
  return Create(cgNumber, width, height, bitsPerPixel, withPixels, withAlpha);
}

bool CUserSurface::Make(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
                        bool withPixels, bool withAlpha) {
  return Exists(cgNumber) ? Recreate(cgNumber, width, height, bitsPerPixel, withPixels, withAlpha)
                          : Create(cgNumber, width, height, bitsPerPixel, withPixels, withAlpha);
}

bool CUserSurface::Delete(int32_t cgNumber) {
  const auto it = buffers_.find(cgNumber);
  if (it == buffers_.end()) {
    ShowFormattedError("CUserSurface::Delete(%d)", cgNumber);
    return false;
  }
  it->second->Release();
  buffers_.erase(it);
  return true;
}

void CUserSurface::Clear() {
  for (auto& [number, surface] : buffers_) surface->Release();
  buffers_.clear();
}

CUserSurface& GetUserSurface() {
  return ModuleObject<CUserSurface>();
}

// ---- Sprite surfaces ---------------------------------------------------------------------------

int32_t CSpriteSurfaceTable::Allocate(int32_t width, int32_t height, int32_t bitsPerPixel,
                                      bool withPixels, bool withAlpha) {
  // The map is ordered: the first gap in its keys is the smallest free number.
  int32_t number = 0;
  for (const auto& [taken, surface] : surfaces_) {
    if (taken != number) break;
    ++number;
  }
  if (number > kLastNumber) return -1;
  ISurface* surface = MakeSurface(width, height, bitsPerPixel, withPixels, withAlpha);
  if (surface == nullptr) return -1;
  surfaces_[number] = surface;
  return number;
}

ISurface* CSpriteSurfaceTable::Get(int32_t surfaceNumber) const {
  const auto it = surfaces_.find(surfaceNumber);
  if (it == surfaces_.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

void CSpriteSurfaceTable::Free(int32_t surfaceNumber) {
  const auto it = surfaces_.find(surfaceNumber);
  if (it == surfaces_.end()) return;
  it->second->Release();
  surfaces_.erase(it);
}

void CSpriteSurfaceTable::Teardown() {
  for (auto& [number, surface] : surfaces_) surface->Release();
  surfaces_.clear();
}

CSpriteSurfaceTable& GetSpriteSurfaceTable() {
  return ModuleObject<CSpriteSurfaceTable>();
}

// ---- The query ---------------------------------------------------------------------------------

ISurface* QueryCG(int32_t cgNumber, OpaqueRect* rect) {
  if (GetUserSurface().Exists(cgNumber)) {
    ISurface* surface = GetUserSurface().Get(cgNumber);
    if (rect != nullptr) *rect = {0, 0, surface->GetWidth(), surface->GetHeight()};
    return surface;
  }
  OpaqueRect found;
  ISurface* surface = GetCGCache().GetSurface(cgNumber, &found);
  if (rect != nullptr) *rect = surface != nullptr ? found : OpaqueRect{};
  return surface;
}

void SetSpriteNamingCGQuery(SpriteNamingCGQuery query) {
  g_spriteQuery = query;
}

}  // namespace classicstage
