// The 3D layer sprite (type 21): a part's place in the drawing order where a 3D engine instance
// draws. The sprite owns no picture: its sprite-engine sprite has a 1 x 1 colour-only surface so
// that it takes part in drawing, and the instance, attached to that sprite as a draw plug-in
// through the draw plug-in manager, draws the 3D scene at its turn.
//
// Record (little-endian): u8 hasEngine (1 when an instance exists), then, only when it is 1, the
// instance's own record as the 3D engine writes it.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/sprite.h"
#include "parts/core/sprite_surface.h"

namespace partsengine {

class C3DLayerSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSprite3DLayer;

  explicit C3DLayerSprite(int32_t partsNumber = 0) : partsNumber_(partsNumber) {}

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override;
  int32_t GetSurfaceNumber() override;
  // A 3D layer never catches the mouse.
  bool HitTest(int32_t, int32_t, const CPartsProjection&, bool) override { return false; }
  int32_t GetWidth() override { return 0; }
  int32_t GetHeight() override { return 0; }
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string&, std::string&) override { return true; }
  bool LoadFromTree(int32_t, const common::CEXTreeReader&) override { return true; }
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // Releases the current instance, makes the 1 x 1 sprite, makes an instance and binds it to the
  // part. Each failure writes its report to the debug output and gives false.
  bool Create();
  // Releases the instance (detached from the part first) and the sprite-engine sprite. False,
  // with a report, when the instance cannot be found or released; the sprite then stays.
  bool Destroy();

  int32_t GetEngineIndex() const { return engineIndex_; }
  int32_t GetPartsNumber() const { return partsNumber_; }
  // The sprite-engine sprite the plug-in is attached to (borrowed); null when there is none.
  pirrow::CSprite* GetEngineSprite() const { return holder_.GetSprite(); }
  CSpriteSurface& holder() { return holder_; }

 private:
  ~C3DLayerSprite() override;

  int32_t partsNumber_;
  CSpriteSurface holder_;
  int32_t engineIndex_ = -1;
};

}  // namespace partsengine
