// The flat sprite view: choosing the picture of a frame, binding its surface and atlas rectangle,
// and queuing it for drawing.
#include "parts/flat/flat_sprite_view.h"

#include "foundation/surface.h"
#include "image/image_reader.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_proxy_data.h"
#include "render/sprites/sprite.h"

namespace partsengine {

// Turns a picture name and play mode into a row of sprites and shows the one that belongs to a
// frame. Setup binds the pictures, Update picks one and passes the projection on, and QueueDraw
// queues them afterwards. Surfaces come from the proxy's replacements first and from the flat's
// library second. Pictures, names and atlas rectangles share one index, so they have to be changed
// together.
std::string FlatStopMotionPictureName(const std::string& name, int32_t number) {
  // Only the last dot splits the name: "walk.a.PNG" with number 3 gives "walk.a_03.png". A name
  // without a dot still gets the closing one, so "walk" gives "walk_03.".
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  // "%02d": at least two digits, a sign for negatives (never made here).
  std::string digits = std::to_string(number < 0 ? -int64_t(number) : int64_t(number));
  // Padding only widens: 7 becomes "07", while 100 stays "100".
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  if (number < 0) digits.insert(0, 1, '-');
  return stem + "_" + digits + "." + extension;
}

CFlatSpriteView::CFlatSpriteView(CFlatProxyData* proxy) : proxy_(proxy) {}

CFlatSpriteView::~CFlatSpriteView() {
  Reset();
}

// The view owns its pictures through raw pointers, so they are deleted here. They go before the
// data is released, because their sprites were given its surfaces.
void CFlatSpriteView::Reset() {
  playMode_ = kPlayFirstOnly;
  framesPerPicture_ = 1;
  shownFrame_ = 0;
  for (CSpriteSurface* picture : pictures_) delete picture;
  pictures_.clear();
  names_.clear();
  atlasRects_.clear();
  data_.reset();
}

ISurface* CFlatSpriteView::LookUpSurface(const std::string& name) const {
  ISurface* surface = proxy_ != nullptr ? proxy_->GetCGPairPicture(name) : nullptr;
  if (surface == nullptr && data_ != nullptr) surface = data_->GetSurface(name);
  return surface;
}

bool CFlatSpriteView::PictureExists(const std::string& name) const {
  if (proxy_ != nullptr && proxy_->GetCGPairPicture(name) != nullptr) return true;
  return data_ != nullptr && data_->GetSurface(name) != nullptr;
}

// A replacement is a picture of its own, so the flat's atlas rectangle must not cut it. Erasing
// matters on a rebind, where an earlier rectangle may still be stored under the index.
void CFlatSpriteView::StoreAtlasRect(size_t index, const std::string& name) {
  common::CRect rect;
  const bool replaced = proxy_ != nullptr && proxy_->ExistsCGPair(name);
  if (!replaced && data_ != nullptr && data_->GetAtlasRect(name, rect))
    atlasRects_[index] = rect;
  else
    atlasRects_.erase(index);
}

// Needs data_ to be set, as it is read without a check when there is no replacement.
void CFlatSpriteView::BindPicture(const std::string& name) {
  ISurface* replacement = proxy_ != nullptr ? proxy_->GetCGPairPicture(name) : nullptr;
  ICGSurface* own = replacement == nullptr ? data_->GetSurface(name) : nullptr;
  auto* picture = new CSpriteSurface;
  pirrow::CSprite* sprite = picture->EnsureSprite();
  sprite->SetSurface(replacement != nullptr ? replacement : own);
  // Only the flat's own pictures carry a mipmap flag; a replacement never has one.
  sprite->SetMipmaps(own != nullptr && data_->IsMipmapped(own) ? 1 : 0);
  // A new picture stays hidden until Update chooses it.
  picture->SetShown(false);
  sprite->SetVisible(false);
  pictures_.push_back(picture);
  names_.push_back(name);
  StoreAtlasRect(pictures_.size() - 1, name);
}

void CFlatSpriteView::Setup(CFlatData* data, const std::string& name, int32_t framesPerPicture,
                            int32_t playMode) {
  if (data == nullptr) return;
  common::Ref<CFlatData> held = common::RetainRef(data);  // the data may be the one held now
  Reset();
  data_ = std::move(held);
  // This mode binds the name without asking whether the picture exists, so there is one entry even
  // when no surface is found.
  if (playMode == kPlayFirstOnly) {
    BindPicture(name);
    return;
  }
  // Reset has already run, so a count below 1 leaves the view holding the data but no pictures. It
  // also keeps a zero divisor out of GetPictureForFrame.
  if (framesPerPicture < 1) return;
  playMode_ = playMode;
  framesPerPicture_ = framesPerPicture;
  // The plain name is optional. With only walk_01.png and walk_02.png in the library, "walk.png"
  // gives two pictures, and walk_01.png is index 0.
  if (PictureExists(name)) BindPicture(name);
  // The run ends at the first missing number; names are unique in the library, so it is finite.
  for (int32_t i = 1; i < INT32_MAX; ++i) {
    const std::string numbered = FlatStopMotionPictureName(name, i);
    if (!PictureExists(numbered)) break;
    BindPicture(numbered);
  }
}

CSpriteSurface* CFlatSpriteView::GetPictureForFrame(int32_t frame) const {
  if (data_ == nullptr || pictures_.empty()) return nullptr;
  const int64_t n = int64_t(pictures_.size());
  if (playMode_ == kPlayFirstOnly || n == 1) return pictures_[0];
  // Frames before the start count as frame 0. With 3 frames per picture, frames 0 to 2 give step 0
  // and frame 9 gives step 3.
  const int64_t k = (frame < 0 ? 0 : int64_t(frame)) / framesPerPicture_;
  int64_t index = 0;
  if (playMode_ == kPlayOnce) {
    index = k < n - 1 ? k : n - 1;
  } else if (playMode_ == kPlayLoop || n == 2) {
    index = k % n;
  } else if (playMode_ == kPlayBackAndForth) {
    // The end pictures are not repeated at the turn: 4 pictures have a period of 6 and run 0, 1,
    // 2, 3, 2, 1. A single picture has returned above, so the period is never 0.
    const int64_t m = k % (2 * n - 2);
    index = m < n ? m : 2 * n - 2 - m;
  } else {
    // Other modes use picture k while it exists and then hold the last one.
    index = k < n - 1 ? k : n - 1;
  }
  return pictures_[size_t(index)];
}

// Hidden pictures get the projection too; only their shown state differs.
void CFlatSpriteView::Update(int32_t frame, const CPartsProjection& projection) {
  if (data_ == nullptr || pictures_.empty()) return;
  CSpriteSurface* current = GetPictureForFrame(frame);
  for (size_t i = 0; i < pictures_.size(); ++i) {
    CSpriteSurface* picture = pictures_[i];
    const bool shown = picture == current;
    picture->SetShown(shown);
    if (picture->GetSprite() != nullptr) picture->GetSprite()->SetVisible(shown);
    const auto atlas = atlasRects_.find(i);
    if (atlas == atlasRects_.end()) {
      picture->Draw(projection);
      continue;
    }
    // An atlas entry: the key's rectangle lies inside the entry's place on the atlas texture.
    CPartsProjection adjusted(projection.camera.width, projection.camera.height);
    // The offset is applied to a copy, because each picture may have a different atlas rectangle
    // and all start from the same projection.
    adjusted.Assign(projection);
    const common::CRect& r = atlas->second;
    int32_t* src = adjusted.sourceRect;
    // Four zeros mean the whole entry. For an entry at (128, 64) of size 32 by 32, a key rectangle
    // (4, 8, 10, 10) becomes (132, 72, 10, 10), and an all-zero one becomes (128, 64, 32, 32).
    if (src[0] != 0 || src[1] != 0 || src[2] != 0 || src[3] != 0) {
      src[0] = ClampToInt32(int64_t(src[0]) + r.x);
      src[1] = ClampToInt32(int64_t(src[1]) + r.y);
    } else {
      src[0] = r.x;
      src[1] = r.y;
      src[2] = r.width;
      src[3] = r.height;
    }
    picture->Draw(adjusted);
  }
  shownFrame_ = frame;
}

void CFlatSpriteView::QueueDraw() {
  // The holder queues only a shown sprite with a surface (its texture's source) and alpha.
  for (CSpriteSurface* picture : pictures_) picture->QueuePrepare();
}

// This sets every picture alike, whatever the frame; the next Update narrows it to the current
// one.
void CFlatSpriteView::SetVisible(bool visible) {
  for (CSpriteSurface* picture : pictures_) {
    if (picture->GetSprite() == nullptr) continue;
    picture->SetShown(visible);
    picture->GetSprite()->SetVisible(visible);
  }
}

void CFlatSpriteView::CollectSprites(std::vector<pirrow::CSprite*>& list) const {
  for (CSpriteSurface* picture : pictures_) {
    if (picture->GetSprite() != nullptr) list.push_back(picture->GetSprite());
  }
}

bool CFlatSpriteView::GetAtlasRect(const std::string& name, common::CRect& rect) const {
  if (proxy_ != nullptr && proxy_->ExistsCGPair(name)) return false;
  return data_ != nullptr && data_->GetAtlasRect(name, rect);
}

// Reads what was stored at the last binding, without asking the proxy or the data again. The
// output is left alone when there is none.
bool CFlatSpriteView::GetPictureAtlasRect(size_t index, common::CRect& rect) const {
  const auto it = atlasRects_.find(index);
  if (it == atlasRects_.end()) return false;
  rect = it->second;
  return true;
}

// Surface and rectangle change together, since a replacement drawn with the old atlas rectangle
// would show the wrong part. The number of pictures stays as Setup found it.
void CFlatSpriteView::RebindPicture(const std::string& name) {
  for (size_t i = 0; i < pictures_.size(); ++i) {
    if (names_[i] != name) continue;
    pictures_[i]->EnsureSprite()->SetSurface(LookUpSurface(name));
    StoreAtlasRect(i, name);
  }
}

}  // namespace partsengine
