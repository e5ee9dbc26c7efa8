// The CG store: user buffers, the host-picture cache, the CG query and the sprite surfaces.
#include "legacy/classicstage/cg_store.h"

#include <algorithm>
#include <bit>
#include <new>

#include "platform/system_info.h"

namespace classicstage {
namespace {

// tried records the attempt, not its success, so a failed bind is not repeated on each surface
// request.
struct CanvasMakerModule {
  CComponentBinding binding;
  bool tried = false;
};

SpriteNamingCGQuery g_spriteQuery = nullptr;

}  // namespace

// Presents a decoded picture as an ISurface. The adapter takes over one reference to the picture
// and starts with a count of one for its creator. The last Release gives the picture back and
// deletes the adapter, and the private destructor keeps other code from deleting it directly.
class CPictureSurface final : public ISurface {
 public:
  // A decoded picture keeps its size: it is asked once.
  explicit CPictureSurface(imagereaderdll::ICGSurface* picture)
      : picture_(picture), width_(picture->GetWidth()), height_(picture->GetHeight()) {}
  int32_t AddRef() override { return ++count_; }
  int32_t Release() override {
    // The count is copied first because no member may be read after delete this.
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

// ---- Surfaces ----------------------------------------------------------------------------------

ISurface* SurfaceOfPicture(imagereaderdll::ICGSurface* picture) {
  // The caller's reference to the picture is used up in either case: the adapter takes it over, or
  // it is released here when the allocation fails.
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
  // The planes decide which maker call is used. bitsPerPixel has no effect on a surface with only
  // an alpha plane, and asking for neither plane gives null.
  if (withPixels && withAlpha) return maker->CreateSurface(width, height, bitsPerPixel);
  if (withPixels) return maker->CreateSurfaceWithoutAlpha(width, height, bitsPerPixel);
  if (withAlpha) return maker->CreateAlphaSurface(width, height);
  return nullptr;
}

// ---- The number index --------------------------------------------------------------------------

void CNumberIndex::Rebuild(size_t capacity) {
  // The capacity must be a power of two, because mask_ replaces a modulo and shift_ comes from its
  // trailing zero bits: 64 gives mask 63 and shift 26. Entries are placed anew since their probe
  // paths depend on the capacity. A value of 0 marks an empty place, so 0 can never be stored as a
  // value.
  std::vector<Entry> old;
  old.swap(entries_);
  entries_.assign(capacity, Entry{});
  mask_ = capacity - 1;
  shift_ = 32 - std::countr_zero(capacity);
  for (const Entry& e : old) {
    if (e.value == 0) continue;
    size_t i = Home(e.key);
    while (entries_[i].value != 0) i = (i + 1) & mask_;
    entries_[i] = e;
  }
}

void CNumberIndex::Insert(int32_t key, uint32_t value) {
  // The table is kept at most half full, so that a probe always reaches an empty place and ends.
  // With 64 places the 33rd entry gives 33 * 2 = 66 > 64 and doubles the table first.
  if ((count_ + 1) * 2 > entries_.size()) Rebuild(entries_.size() * 2);
  // An existing key is not looked for, so the caller must know that it is absent. GetDecoded
  // inserts only after Find has missed.
  size_t i = Home(key);
  while (entries_[i].value != 0) i = (i + 1) & mask_;
  entries_[i] = {key, value};
  ++count_;
}

void CNumberIndex::Erase(int32_t key) {
  // Simply emptying the place would cut probe paths that run across it, because a search stops at
  // the first empty place. The entries that follow are therefore checked, up to the next empty
  // place.
  size_t i = Home(key);
  for (;; i = (i + 1) & mask_) {
    if (entries_[i].value == 0) return;
    if (entries_[i].key == key) break;
  }
  // The entries after the hole that would not be found past it move into it.
  for (size_t j = (i + 1) & mask_; entries_[j].value != 0; j = (j + 1) & mask_) {
    // With mask 7 and the hole at 7, an entry at place 1 with home 6 is 3 steps from home and 2
    // from the hole, so it moves. One at place 1 with home 0 is only 1 step from home and stays,
    // since its path never crosses the hole.
    const size_t home = Home(entries_[j].key);
    // The hole lies cyclically between the entry's home and its place: it moves up.
    if (((j - home) & mask_) >= ((j - i) & mask_)) {
      entries_[i] = entries_[j];
      // The moved entry leaves a new hole behind, and the scan goes on from there. Only the last
      // hole is emptied after the loop.
      i = j;
    }
  }
  entries_[i] = Entry{};
  --count_;
}

void CNumberIndex::Clear() {
  *this = CNumberIndex();
}

// ---- The host-picture cache --------------------------------------------------------------------

CCGCache::CCGCache() {
  decoder_ = decoderBinding_.Bind<imagereaderdll::IImageReader>("ImageReader.dll", "CreateInterface",
                                                                imagereaderdll::kImageReaderId);
}

IHostEncodedPicture* CCGCache::GetEncoded(int32_t cgNumber) {
  const auto found = encodedIndex_.find(cgNumber);
  if (found != encodedIndex_.end()) {
    // The list runs from oldest to newest. splice moves the node itself, so the iterator kept in
    // encodedIndex_ stays valid.
    encoded_.splice(encoded_.end(), encoded_, found->second);
    found->second->picture->AddRef();
    return found->second->picture;
  }
  IHostCGLoader* loader = HostCGLoader();
  IHostEncodedPicture* picture = loader != nullptr ? loader->LoadCG(cgNumber) : nullptr;
  // A failed load is not remembered: each further request asks the loader again and shows the
  // message again.
  if (picture == nullptr) {
    ShowFormattedError(Text932("CGﾛｰﾄﾞｴﾗｰ\nCG番号(%d)\n").c_str(), cgNumber);
    return nullptr;
  }
  // Two references are needed: the one from LoadCG goes to the caller, this one belongs to the
  // list.
  picture->AddRef();
  // The older entries' bytes (the new one's are not counted): the newest always stays.
  uint64_t total = encodedBytes_;
  // A negative byte count is taken as 0, as the conversion to unsigned would turn it into a huge
  // total.
  const uint64_t bytes = uint64_t(std::max(picture->GetByteCount(), 0));
  encodedIndex_[cgNumber] = encoded_.insert(encoded_.end(), Encoded{cgNumber, picture, bytes});
  encodedBytes_ += bytes;
  // With a limit of 100, older entries of 60 and 50 and a new one of 500, total starts at 110.
  // Dropping the 60 leaves 50 and ends the loop, so the cache then holds 550 bytes.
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

// At least one entry must exist. The slot is unlinked while its links are still intact, then wiped
// and kept for reuse, so the numbers of the other slots stay valid.
void CCGCache::DropOldestDecoded() {
  const uint32_t slot = Oldest();
  Unlink(slot);
  // Copied because the slot is cleared before the references are released. An adapter that someone
  // still holds keeps its picture alive after the entry is gone.
  const Decoded oldest = decoded_[size_t(slot)];
  decodedBytes_ -= oldest.bytes;
  decodedIndex_.Erase(oldest.cgNumber);
  decoded_[size_t(slot)] = Decoded{};
  recent_[size_t(slot)] = Recent{};
  freeDecoded_.push_back(slot);
  if (oldest.adapter != nullptr) oldest.adapter->Release();
  oldest.surface->Release();
}

imagereaderdll::ICGSurface* CCGCache::GetDecoded(int32_t cgNumber, OpaqueRect* rect) {
  // Slot 0 never holds a picture, so 0 can mean "not found" in the index and the end of the list
  // in the recency links.
  const uint32_t found = decodedIndex_.Find(cgNumber);
  if (found != 0) {
    MakeNewest(found);
    const Decoded& e = decoded_[size_t(found)];
    e.surface->AddRef();
    if (rect != nullptr) *rect = e.opaque;
    return e.surface;
  }
  IHostEncodedPicture* encoded = GetEncoded(cgNumber);
  if (encoded == nullptr) return nullptr;
  imagereaderdll::ICGSurface* surface = nullptr;
  const void* bytes = encoded->GetBytes();
  const int32_t count = encoded->GetByteCount();
  // A missing decoder, empty data or a failed decode all leave surface null. That is not cached,
  // so the next request decodes again, although the encoded bytes may still be at hand.
  if (decoder_ != nullptr && bytes != nullptr && count > 0) surface = decoder_->Decode(bytes, count);
  encoded->Release();
  if (surface == nullptr) return nullptr;
  // One reference stays with the cache entry, and the one from Decode goes to the caller.
  surface->AddRef();
  const OpaqueRect opaque = OpaqueRectOf(surface);
  if (rect != nullptr) *rect = opaque;
  // As with the encoded pictures, only the older entries count against the limit, so a single
  // picture above it can still be cached.
  uint64_t total = decodedBytes_;
  const uint64_t surfaceBytes = SurfaceBytes(surface);
  uint32_t slot;
  if (!freeDecoded_.empty()) {
    slot = freeDecoded_.back();
    freeDecoded_.pop_back();
  } else {
    // Both vectors grow together because one slot number indexes them both.
    slot = uint32_t(decoded_.size());
    decoded_.emplace_back();
    recent_.emplace_back();
  }
  // This reference is taken only after the vectors have grown, since emplace_back may move the
  // elements.
  Decoded& entry = decoded_[size_t(slot)];
  entry = Decoded{};
  entry.cgNumber = cgNumber;
  entry.surface = surface;
  entry.opaque = opaque;
  entry.bytes = surfaceBytes;
  recent_[size_t(slot)] = Recent{};
  recent_[size_t(slot)].info = {surface->GetWidth(), surface->GetHeight(),
                                surface->GetBitsPerPixel(), surface->HasPixelPlane(),
                                surface->HasAlphaPlane()};
  LinkNewest(slot);
  decodedIndex_.Insert(cgNumber, slot);
  decodedBytes_ += surfaceBytes;
  // Free memory is asked for again after each drop, so low memory alone can empty the cache down
  // to the new picture. Size() > 1 protects that one, which was linked as the newest and is about
  // to be returned.
  while ((total > kDecodedLimit || platform::AvailablePhysicalMemory() < kFreeMemoryFloor) &&
         decodedIndex_.Size() > 1) {
    total -= std::min(total, decoded_[size_t(Oldest())].bytes);
    DropOldestDecoded();
  }
  return surface;
}

ISurface* CCGCache::GetSurface(int32_t cgNumber, OpaqueRect* rect) {
  // A hit on a picture that has its adapter: the entry becomes the newest and the adapter is
  // answered, with no reference of the picture taken and given back on the way.
  const uint32_t found = decodedIndex_.Find(cgNumber);
  if (found != 0 && decoded_[found].adapter != nullptr) {
    MakeNewest(found);
    const Decoded& e = decoded_[size_t(found)];
    if (rect != nullptr) *rect = e.opaque;
    e.adapter->AddRef();
    return e.adapter;
  }
  imagereaderdll::ICGSurface* picture = GetDecoded(cgNumber, rect);
  if (picture == nullptr) return nullptr;
  // The entry hit or made is the newest.
  Decoded& entry = decoded_[size_t(Newest())];
  // An entry that is not the one for this picture must not receive its adapter. The picture then
  // gets a separate adapter, which the cache does not keep.
  if (entry.cgNumber != cgNumber || entry.surface != picture) return SurfaceOfPicture(picture);
  if (entry.adapter == nullptr) {
    // The adapter needs its own reference to the picture, apart from the entry's. After a miss the
    // picture has two, for cache and caller; this makes three, and the Release below leaves two,
    // for entry and adapter.
    picture->AddRef();
    entry.adapter = new (std::nothrow) CPictureSurface(picture);
    if (entry.adapter == nullptr) picture->Release();
    recent_[size_t(Newest())].handedOut = entry.adapter != nullptr;
  }
  picture->Release();
  if (entry.adapter == nullptr) return nullptr;
  // The adapter's first count belongs to the entry, so the caller gets a further one. Later hits
  // hand out the same adapter without a new allocation.
  entry.adapter->AddRef();
  return entry.adapter;
}

void CCGCache::Teardown() {
  while (!encoded_.empty()) {
    encoded_.front().picture->Release();
    encoded_.pop_front();
  }
  // The walk follows the recency links, so the vectors may be reset only after it. They go back to
  // one element, the reserved slot 0.
  for (uint32_t slot = Oldest(); slot != 0; slot = recent_[size_t(slot)].newer) {
    const Decoded& oldest = decoded_[size_t(slot)];
    if (oldest.adapter != nullptr) oldest.adapter->Release();
    oldest.surface->Release();
  }
  decoded_.assign(1, Decoded{});
  recent_.assign(1, Recent{});
  freeDecoded_.clear();
  encodedIndex_.clear();
  decodedIndex_.Clear();
  encodedBytes_ = 0;
  decodedBytes_ = 0;
  decoderBinding_.Release();
  decoder_ = nullptr;
}

// ---- User buffers ------------------------------------------------------------------------------

ISurface* CUserSurface::Get(int32_t cgNumber) const {
  // present_ counts the buffers in each bucket, so a zero answers without a map search. A count
  // above zero may come from another number in the same bucket, and the map decides. Each
  // insertion and removal must keep these counts in step.
  if (present_[Bucket(cgNumber)] == 0) return nullptr;
  const auto it = buffers_.find(cgNumber);
  if (it == buffers_.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

bool CUserSurface::Create(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
                          bool withPixels, bool withAlpha) {
  ISurface* surface = MakeSurface(width, height, bitsPerPixel, withPixels, withAlpha);
  if (surface == nullptr) return false;
  // An existing pointer would be overwritten without a Release, so the number must be free by now.
  // Make ensures this by sending existing numbers through Recreate.
  const auto [it, added] = buffers_.insert_or_assign(cgNumber, surface);
  if (added) ++present_[Bucket(cgNumber)];
  return true;
}

bool CUserSurface::Recreate(int32_t cgNumber, int32_t width, int32_t height,
                            int32_t bitsPerPixel, bool withPixels, bool withAlpha) {
  const auto it = buffers_.find(cgNumber);
  if (it != buffers_.end()) {
    // The old buffer goes before the new one is made, so a failed creation leaves the number
    // empty. A remaining holder keeps the old surface: CG_Copy with n equal to src still holds its
    // source here, so the message appears and the copy then reads the old pixels.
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
    --present_[Bucket(cgNumber)];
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
    // CG_Reset shows a second message of its own when this returns false.
    ShowFormattedError("CUserSurface::Delete(%d)", cgNumber);
    return false;
  }
  it->second->Release();
  buffers_.erase(it);
  --present_[Bucket(cgNumber)];
  return true;
}

void CUserSurface::Clear() {
  for (auto& [number, surface] : buffers_) surface->Release();
  buffers_.clear();
  present_.fill(0);
}

// ---- Sprite surfaces ---------------------------------------------------------------------------

int32_t CSpriteSurfaceTable::Allocate(int32_t width, int32_t height, int32_t bitsPerPixel,
                                      bool withPixels, bool withAlpha) {
  // The map is ordered: the first gap in its keys is the smallest free number.
  int32_t number = 0;
  // With the numbers 0, 1 and 3 taken, the count reaches 2, meets 3 and stops, so 2 is given out.
  // Without a gap the result is one past the last number.
  for (const auto& [taken, surface] : surfaces_) {
    if (taken != number) break;
    ++number;
  }
  if (number > kLastNumber) return -1;
  ISurface* surface = MakeSurface(width, height, bitsPerPixel, withPixels, withAlpha);
  if (surface == nullptr) return -1;
  // The number is taken only once the surface exists, so a failed allocation leaves it free.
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
  // Only the table's reference is given up. A surface obtained from Get lives on until its holder
  // releases it.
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
  // A user buffer hides the host picture with the same number. Its rectangle is the whole surface,
  // whether or not it has an alpha plane.
  if (ISurface* surface = GetUserSurface().Get(cgNumber)) {
    if (rect != nullptr) *rect = {0, 0, surface->GetWidth(), surface->GetHeight()};
    return surface;
  }
  // GetSurface can fill in the rectangle and still fail when no adapter can be allocated. The
  // local copy makes sure that a null result comes with an empty rectangle.
  OpaqueRect found;
  ISurface* surface = GetCGCache().GetSurface(cgNumber, &found);
  if (rect != nullptr) *rect = surface != nullptr ? found : OpaqueRect{};
  return surface;
}

CGInfo QueryCGInfo(int32_t cgNumber) {
  if (const CGInfo* hit = CachedCGInfo(cgNumber)) return *hit;
  // Asking about a host picture that is not cached loads and decodes it in full, which may push
  // older pictures out of the cache.
  ISurface* surface = QueryCG(cgNumber, nullptr);
  if (surface == nullptr) return {};
  const CGInfo info{surface->GetWidth(), surface->GetHeight(), surface->GetBitsPerPixel(),
                    surface->HasPixelPlane(), surface->HasAlphaPlane()};
  surface->Release();
  return info;
}

void SetSpriteNamingCGQuery(SpriteNamingCGQuery query) {
  g_spriteQuery = query;
}

}  // namespace classicstage
