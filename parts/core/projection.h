// The projection of parts: the camera (CProjection) and the value that carries a part's place in
// the 3D world and its inherited drawing attributes down the tree of parts (CPartsProjection).
//
// Matrices are math::Matrix (row-major, row vectors multiplied on the left, translation in row 3);
// pixels have y down, the world has Y up; angles are degrees; all arithmetic is single precision
// except the camera's tangent. The alpha clipper (a GUI component) and its first sprite-engine
// sprite are shared by reference counts; the GUI reaches them through IClipperComponent.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/interface.h"
#include "foundation/math_kit.h"
#include "foundation/ref.h"

namespace pirrow {
class CSprite;
}  // namespace pirrow

namespace partsengine {

// What the projection asks of a GUI component that serves as an alpha clipper: its reference
// count (IInterface) and its first sprite-engine sprite, itself reference counted (null when the
// component has none). The returned sprite is borrowed; the projection takes its own reference.
class IClipperComponent : public IInterface {
 public:
  virtual pirrow::CSprite* GetFirstEngineSprite() = 0;
};

// The game screen size that default projections are built for (the main window's size, 0 x 0
// until the host has set it).
void SetProjectionScreenSize(int32_t width, int32_t height);
void GetProjectionScreenSize(int32_t& width, int32_t& height);

class CProjection {
 public:
  CProjection();  // blank: both matrices identity, every other field 0
  CProjection(int32_t width, int32_t height);
  CProjection(const CProjection&) = default;
  CProjection& operator=(const CProjection&) = default;
  virtual ~CProjection() = default;

  void SetPerspective(int32_t width, int32_t height, float fov);

  math::Matrix projection;
  math::Matrix inverseProjection;
  float cameraPoint[3] = {0, 0, 0};
  float planeDepth = 0;
  int32_t width = 0;
  int32_t height = 0;
  float halfWidth = 0;
  float halfHeight = 0;
  float invHalfWidth = 0;
  float invHalfHeight = 0;
  float nearPlane = 0;
  float farPlane = 0;
  float fov = 0;
  float nearHalfWidth = 0;
  float nearHalfHeight = 0;
  float farHalfWidth = 0;
  float farHalfHeight = 0;
};

// The camera CProjection(width, height) makes, worked out once per size: a part's model and
// projection start from it, and a scene load makes both for every part. Kept per thread (the
// engines run wherever their owner does); the reference holds until the next call with another
// size on the thread.
const CProjection& CameraOfSize(int32_t width, int32_t height);

struct TransformRecord {
  float mirrorX = 1, mirrorY = 1;
  float originOffsetX = 0, originOffsetY = 0;
  float posX = 0, posY = 0;
  float magX = 1, magY = 1;
  float rotX = 0, rotY = 0, rotZ = 0;
};

struct ClipVertex {
  float x, y, z, w;
};

// The values of one part that ApplyPart and MakeChild combine into a projection.
struct PartValues {
  float posX = 0, posY = 0;
  float magX = 1, magY = 1;
  int32_t sourceRect[4] = {0, 0, 0, 0};
  float rotX = 0, rotY = 0, rotZ = 0;
  int32_t originX = 0, originY = 0;
  int32_t originPosMode = 1;
  bool flipX = false, flipY = false;
  int32_t addR = 0, addG = 0, addB = 0;
  int32_t mulR = 255, mulG = 255, mulB = 255;
  int32_t drawFilter = 0;
  int32_t textureFiltering = 1;
  int32_t alpha = 255;
  bool show = true;
  IClipperComponent* alphaClipper = nullptr;
};

class CPartsProjection {
 public:
  CPartsProjection();  // the whole screen (GetProjectionScreenSize)
  CPartsProjection(int32_t screenWidth, int32_t screenHeight);
  CPartsProjection(const CPartsProjection& parent);  // the child projection
  CPartsProjection& operator=(const CPartsProjection& other);
  ~CPartsProjection();

  void Assign(const CPartsProjection& other);
  static CPartsProjection MakeChild(const CPartsProjection& parent, const PartValues& part);
  void ApplyPart(const PartValues& part);
  void Compose(const CPartsProjection& other);
  void AddLocalOffset(float x, float y);
  void ResetInherited(bool keepPos, bool keepOrigin, bool keepAlpha, bool keepRot, bool keepMag,
                      bool keepAdd, bool keepMul, bool keepFilter, bool keepFlipX, bool keepFlipY);
  void CopySelected(const CPartsProjection& other, bool pos, bool origin, bool alpha, bool rot,
                    bool mag, bool add, bool mul, bool filter, bool flipX, bool flipY);
  void SyncCamera(const CProjection& newCamera);
  math::Matrix RebuildWorldMatrix() const;
  math::Matrix RecordMatrix(const TransformRecord& record) const;

  // Pixel offsets to the world plane z = 0 with this projection's camera.
  void PixelToWorld(float x, float y, float& outX, float& outY) const;

  static void TransformPoint(float& x, float& y, const math::Matrix& world,
                             const CPartsProjection& projection, float cx, float cy);
  static void ClipVertices(const math::Matrix& world, const float (&points)[4][2],
                           const CPartsProjection& projection, float cx, float cy,
                           ClipVertex (&out)[4]);
  static ClipVertex ProjectToScreen(const CPartsProjection& projection, const math::Matrix& world,
                                    float x, float y);

  // Holds one reference on the clipper.
  void SetAlphaClipper(IClipperComponent* clipper);
  // Gives back the reference on the clipper and keeps pointing at it: for a clipper that outlives
  // this projection because it owns it, which a counted reference would keep alive for ever. The
  // next SetAlphaClipper counts again.
  void HoldClipperWithoutCount();
  void SetClipperSprite(pirrow::CSprite* sprite);
  IClipperComponent* GetAlphaClipper() const { return alphaClipper_; }
  pirrow::CSprite* GetClipperSprite() const { return clipperSprite_.get(); }

  CProjection camera;
  float vanishingPoint[2] = {0, 0};
  math::Matrix worldMatrix;
  std::vector<TransformRecord> records;
  int32_t sourceRect[4] = {0, 0, 0, 0};
  int32_t originPosMode = 1;
  bool flipY = false;
  bool flipX = false;
  int32_t mulColor[3] = {255, 255, 255};
  int32_t addColor[3] = {0, 0, 0};
  int32_t drawFilter = 0;
  int32_t textureFiltering = 1;
  int32_t alpha = 255;
  bool show = true;
  bool messageWindowShown = true;

 private:
  void AddRecord(const TransformRecord& record);
  void TakeClipperFrom(IClipperComponent* clipper);

  // The clipper pointed at, and the reference held on it: the same pointer, or empty while the
  // clipper is held without a count.
  IClipperComponent* alphaClipper_ = nullptr;
  common::Ref<IClipperComponent> countedClipper_;
  common::Ref<pirrow::CSprite> clipperSprite_;
};

}  // namespace partsengine
