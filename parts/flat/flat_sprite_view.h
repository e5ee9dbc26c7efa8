// The flat sprite view: one picture of a flat, or a stop motion (a numbered run of pictures), shown
// at a relative frame with a projection. A graphic layer view owns one for a layer whose source is
// a picture, an atlas entry or a stop motion; the emitter view owns one per particle.
//
// Pictures are looked up only in the flat sprite's replacement list (the proxy) and the flat's own
// library; nothing reaches the disk. Each picture is a sprite surface holder whose sprite-engine
// sprite does the drawing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "parts/flat/flat_records.h"

class ISurface;

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CFlatData;
class CFlatProxyData;
class CPartsProjection;
class CSpriteSurface;

class CFlatSpriteView : public common::RefCounted<> {
 public:
  static constexpr int32_t kPlayOnce = 0;
  static constexpr int32_t kPlayLoop = 1;
  static constexpr int32_t kPlayBackAndForth = 2;
  static constexpr int32_t kPlayFirstOnly = 3;

  explicit CFlatSpriteView(CFlatProxyData* proxy);

  // Destroys the pictures and releases the data; the proxy stays.
  void Reset();
  // Binds the picture of `name` (play mode 3) or the run name, name_01, name_02 ... (other
  // modes; nothing when framesPerPicture is below 1). Nothing for null data.
  void Setup(CFlatData* data, const std::string& name, int32_t framesPerPicture, int32_t playMode);
  // The picture that the relative frame shows; null without data or pictures.
  CSpriteSurface* GetPictureForFrame(int32_t frame) const;
  // Shows the picture of the frame (and hides the others) with the projection.
  void Update(int32_t frame, const CPartsProjection& projection);
  // Appends every shown picture with a surface and alpha to the sprite engine's list.
  void QueueDraw();
  void SetVisible(bool visible);
  void CollectSprites(std::vector<pirrow::CSprite*>& list) const;
  // False when the proxy replaces the name; else the flat's atlas rectangle.
  bool GetAtlasRect(const std::string& name, common::CRect& rect) const;
  // Binds every picture of that name again (a CG pair was added or removed).
  void RebindPicture(const std::string& name);

  size_t GetPictureCount() const { return pictures_.size(); }
  CSpriteSurface* GetPicture(size_t index) const {
    return index < pictures_.size() ? pictures_[index] : nullptr;
  }
  const std::string& GetPictureName(size_t index) const { return names_.at(index); }
  // The atlas rectangle stored for a picture; false when it has none.
  bool GetPictureAtlasRect(size_t index, common::CRect& rect) const;
  int32_t GetFramesPerPicture() const { return framesPerPicture_; }
  int32_t GetPlayMode() const { return playMode_; }
  int32_t GetShownFrame() const { return shownFrame_; }
  CFlatData* GetData() const { return data_.get(); }

 protected:
  ~CFlatSpriteView() override;

 private:
  // The proxy's replacement, else the flat's picture (an atlas entry gives the whole atlas).
  ISurface* LookUpSurface(const std::string& name) const;
  bool PictureExists(const std::string& name) const;
  void BindPicture(const std::string& name);
  void StoreAtlasRect(size_t index, const std::string& name);

  common::Ref<CFlatData> data_;
  CFlatProxyData* proxy_ = nullptr;
  std::vector<CSpriteSurface*> pictures_;
  std::vector<std::string> names_;
  std::map<size_t, common::CRect> atlasRects_;  // by picture index
  int32_t framesPerPicture_ = 1;
  int32_t shownFrame_ = 0;
  int32_t playMode_ = kPlayFirstOnly;
};

// The name of picture `number` of a stop motion on `name`: "%s_%02d.%s" of the name without its
// extension, the number and the extension in lower case.
std::string FlatStopMotionPictureName(const std::string& name, int32_t number);

}  // namespace partsengine
