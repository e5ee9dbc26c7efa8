// The projection of parts: the camera, and composing a part's projection from its parent's (world
// matrix, inherited attributes, clipping, screen projection).
#include "parts/core/projection.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "parts/core/parts_helpers.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Turns the pixel placements of nested parts into world matrices and then into screen positions. A
// projection holds its transform records, outermost first, together with the matrix they multiply
// to: AddRecord extends both at once, while ResetInherited, CopySelected and SyncCamera change the
// records or the camera and then rebuild the matrix from the list. Points pass through
// PixelToWorld, the world matrix and the camera to reach clip space. The two sizes here are shared
// by the whole process and read when a default projection is made, so they have to be set before
// that.
int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;

constexpr float kInv255 = 0.003921569f;
constexpr float kCameraEpsilon = 1.1920929e-07f;

struct Vec4 {
  float v[4];
};

// Element c of the result is the dot product of p with column c; a w of 1 lets row 3 of the matrix
// add its translation.
Vec4 RowTimes(const Vec4& p, const math::Matrix& m) {
  Vec4 out;
  for (int c = 0; c < 4; ++c) {
    out.v[c] = p.v[0] * m.m[c] + p.v[1] * m.m[4 + c] + p.v[2] * m.m[8 + c] + p.v[3] * m.m[12 + c];
  }
  return out;
}

math::Matrix Identity() {
  math::Matrix m;
  math::MatrixSetIdentity(&m);
  return m;
}

math::Matrix ScaleMatrix(float a, float b) {
  math::Matrix m = Identity();
  m.m[0] = a;
  m.m[5] = b;
  return m;
}

math::Matrix TranslateMatrix(float x, float y) {
  math::Matrix m = Identity();
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

// a := a x b.
void MultiplyInto(math::Matrix& a, const math::Matrix& b) {
  // With row vectors a point meets a first and b second, so each call appends a later step to a.
  math::MatrixMultiply(&a, &b);
}

// Products and sums of colour and alpha values come from scripts: wide arithmetic, saturated.
int32_t ScaleBy255(int32_t a, int32_t b) {
  // 255 stands for a factor of 1: 128 by 128 gives 16384 / 255, about 64.25 before the conversion
  // to int.
  const float product = static_cast<float>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
  return SaturateToInt(product * kInv255);
}

// The clip-space position of a pixel point under a world matrix: the point in world units, the
// matrix with its w divided out (a w of 0 leaves the point untransformed), then the camera.
Vec4 WorldToClip(const CPartsProjection& p, const math::Matrix& world, float x, float y) {
  float wx, wy;
  p.PixelToWorld(x, y, wx, wy);
  Vec4 q = RowTimes(Vec4{{wx, wy, 0, 1}}, world);
  if (q.v[3] == 0.0f) {
    q = Vec4{{wx, wy, 0, 1}};
  } else if (q.v[3] != 1.0f) {
    q.v[0] /= q.v[3];
    q.v[1] /= q.v[3];
    q.v[2] /= q.v[3];
  }
  // Adding cameraPoint[2], which SetPerspective sets to 20, puts world z = 0 at depth 20, between
  // the near plane at 10 and the far plane at 30. PixelToWorld relies on the same depth through
  // planeDepth.
  return RowTimes(Vec4{{q.v[0], q.v[1], q.v[2] + p.camera.cameraPoint[2], 1}}, p.camera.projection);
}

// Steps 1 to 4 of the point transform: the clip-space position of a local point.
Vec4 LocalToClip(const CPartsProjection& p, const math::Matrix& world, float x, float y, float cx,
                 float cy) {
  math::Matrix n = world;
  float tx, ty;
  p.PixelToWorld(-cx, -cy, tx, ty);
  // Multiplied after the world matrix, so the shift by (-cx, -cy) moves the finished part and does
  // not disturb its own rotation or scale.
  MultiplyInto(n, TranslateMatrix(tx, ty));
  return WorldToClip(p, n, x, y);
}

}  // namespace

// Projections that exist already keep their camera; SyncCamera is the way to move one to a new
// size.
void SetProjectionScreenSize(int32_t width, int32_t height) {
  g_screenWidth = width;
  g_screenHeight = height;
}

void GetProjectionScreenSize(int32_t& width, int32_t& height) {
  width = g_screenWidth;
  height = g_screenHeight;
}

CProjection::CProjection() {
  math::MatrixSetIdentity(&projection);
  math::MatrixSetIdentity(&inverseProjection);
}

CProjection::CProjection(int32_t w, int32_t h) : CProjection() {
  SetPerspective(w, h, 30.0f);
}

// A positive angle is the horizontal field of view in degrees. x is scaled by 1 / tan(half the
// angle) and y by that times width / height, which keeps pixels square: 30 degrees at 800 x 600
// gives 3.732 and 4.976. Width and height must not be 0, since both are divided by.
void CProjection::SetPerspective(int32_t w, int32_t h, float fieldOfView) {
  const double t =
      std::tan(static_cast<double>(fieldOfView) * 0.5 * 3.141592653589793 * (1.0 / 180.0));
  // Cleared first because each branch below sets only six of the sixteen elements.
  for (float& e : projection.m) e = 0;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (fieldOfView > 0) {
    projection.m[0] = static_cast<float>(1.0 / t);
    projection.m[5] = static_cast<float>(static_cast<double>(w) / (static_cast<double>(h) * t));
    // These values map depth 10 to 0 and depth 30 to 1 after the division by w: at 30, z is 45 -
    // 15 = 30 and w, a copy of the depth, is 30 too.
    projection.m[10] = 1.5f;
    projection.m[11] = 1.0f;
    projection.m[14] = -15.0f;
    projection.m[15] = 0.0f;
  } else {
    // An angle that is not positive selects a parallel projection: w stays 1, so depth does not
    // change the size, and the negated angle itself is the x scale.
    projection.m[0] = -fieldOfView;
    projection.m[5] = fw * -fieldOfView / fh;
    projection.m[10] = 0.05f;
    projection.m[11] = 0.0f;
    projection.m[14] = 0.0f;
    projection.m[15] = 1.0f;
  }
  width = w;
  height = h;
  halfWidth = fw * 0.5f;
  halfHeight = fh * 0.5f;
  invHalfWidth = 1.0f / halfWidth;
  invHalfHeight = 1.0f / halfHeight;
  nearPlane = 10.0f;
  farPlane = 30.0f;
  fov = fieldOfView;
  const double aspect = static_cast<double>(h) / static_cast<double>(w);
  nearHalfWidth = static_cast<float>(10.0 * t);
  nearHalfHeight = static_cast<float>(10.0 * t * aspect);
  farHalfWidth = static_cast<float>(30.0 * t);
  farHalfHeight = static_cast<float>(30.0 * t * aspect);
  cameraPoint[0] = 0;
  cameraPoint[1] = 0;
  cameraPoint[2] = 20.0f;
  const Vec4 p = RowTimes(Vec4{{0, 0, 20.0f, 1}}, projection);
  // The depth of world plane z = 0 after the division: 15 / 20 = 0.75 in perspective, about 1 in
  // the parallel case. It must be worked out from the finished matrix.
  planeDepth = (p.v[3] == 1.0f || p.v[3] == 0.0f) ? p.v[2] : p.v[2] / p.v[3];
  math::MatrixInverse(&projection, &inverseProjection);
}

CPartsProjection::CPartsProjection() : CPartsProjection(g_screenWidth, g_screenHeight) {}

const CProjection& CameraOfSize(int32_t width, int32_t height) {
  // Plain storage with no destructor to run at the thread's end: projections made while statics
  // are torn down still find it.
  alignas(CProjection) thread_local unsigned char storage[sizeof(CProjection)];
  thread_local CProjection* camera = nullptr;
  thread_local int32_t madeWidth = 0, madeHeight = 0;
  if (camera == nullptr) {
    // Built once per thread and afterwards assigned in place, so the address stays the same, but a
    // reference kept across a call with another size sees the new camera.
    camera = new (storage) CProjection(width, height);
  } else if (width != madeWidth || height != madeHeight) {
    *camera = CProjection(width, height);
  }
  madeWidth = width;
  madeHeight = height;
  return *camera;
}

CPartsProjection::CPartsProjection(int32_t screenWidth, int32_t screenHeight)
    : camera(CameraOfSize(screenWidth, screenHeight)) {
  // Starts at the screen centre, in pixels: (400, 300) for 800 x 600.
  vanishingPoint[0] = static_cast<float>(screenWidth) * 0.5f;
  vanishingPoint[1] = static_cast<float>(screenHeight) * 0.5f;
  math::MatrixSetIdentity(&worldMatrix);
}

// The camera and the world matrix start as the parent's copies rather than as identities that
// Assign overwrites at once: a child is made per part and frame.
CPartsProjection::CPartsProjection(const CPartsProjection& parent)
    : camera(parent.camera), worldMatrix(parent.worldMatrix) {
  Assign(parent);
}

CPartsProjection& CPartsProjection::operator=(const CPartsProjection& other) {
  if (this != &other) Assign(other);
  return *this;
}

CPartsProjection::~CPartsProjection() {
  SetAlphaClipper(nullptr);
  SetClipperSprite(nullptr);
}

void CPartsProjection::SetAlphaClipper(IClipperComponent* clipper) {
  // Both members are compared because after HoldClipperWithoutCount the pointer still matches
  // while no reference is held; setting the same clipper must then count it again.
  if (clipper == alphaClipper_ && countedClipper_ == clipper) return;
  countedClipper_ = common::RetainRef(clipper);
  alphaClipper_ = clipper;
}

void CPartsProjection::HoldClipperWithoutCount() {
  countedClipper_.reset();
}

void CPartsProjection::SetClipperSprite(pirrow::CSprite* sprite) {
  if (sprite == clipperSprite_.get()) return;
  clipperSprite_ = common::RetainRef(sprite);
}

// The clipper becomes `clipper` when it is not null, and the clipper sprite then follows the
// component's first sprite; with a null clipper both stay.
void CPartsProjection::TakeClipperFrom(IClipperComponent* clipper) {
  if (!clipper) return;
  SetAlphaClipper(clipper);
  SetClipperSprite(clipper->GetFirstEngineSprite());
}

void CPartsProjection::Assign(const CPartsProjection& other) {
  if (this == &other) return;
  camera = other.camera;
  vanishingPoint[0] = other.vanishingPoint[0];
  vanishingPoint[1] = other.vanishingPoint[1];
  worldMatrix = other.worldMatrix;
  records = other.records;
  for (int i = 0; i < 4; ++i) sourceRect[i] = other.sourceRect[i];
  originPosMode = other.originPosMode;
  flipY = other.flipY;
  flipX = other.flipX;
  for (int i = 0; i < 3; ++i) {
    mulColor[i] = other.mulColor[i];
    addColor[i] = other.addColor[i];
  }
  drawFilter = other.drawFilter;
  textureFiltering = other.textureFiltering;
  alpha = other.alpha;
  show = other.show;
  messageWindowShown = other.messageWindowShown;
  // The copy takes a reference of its own, even when other holds the clipper without a count.
  SetAlphaClipper(other.alphaClipper_);
  // Asked of the component again rather than copied, so the sprite is the one the clipper has now
  // and not the one other took earlier.
  if (alphaClipper_) SetClipperSprite(alphaClipper_->GetFirstEngineSprite());
}

CPartsProjection CPartsProjection::MakeChild(const CPartsProjection& parent,
                                             const PartValues& part) {
  CPartsProjection child(parent);
  child.ApplyPart(part);
  return child;
}

// Combines one part into the values inherited so far. Flips cancel in pairs, multiply colour and
// alpha scale, add colour sums, and a hidden ancestor hides everything below it. The source
// rectangle and origin mode are not inherited: the part's own replace them.
void CPartsProjection::ApplyPart(const PartValues& part) {
  flipX = flipX != part.flipX;
  flipY = flipY != part.flipY;
  const int32_t mul[3] = {part.mulR, part.mulG, part.mulB};
  const int32_t add[3] = {part.addR, part.addG, part.addB};
  for (int i = 0; i < 3; ++i) {
    mulColor[i] = ScaleBy255(mulColor[i], mul[i]);
    // Summed in 64 bits and then limited, because script values may exceed the int range when
    // added.
    addColor[i] = ClampToInt32(int64_t(addColor[i]) + add[i]);
  }
  alpha = ScaleBy255(alpha, part.alpha);
  show = show && part.show;
  // 0 means no filter of its own, so the inherited one stays.
  if (part.drawFilter != 0) drawFilter = part.drawFilter;
  // A part can only switch filtering off; once an ancestor has done so, a non-zero value does not
  // bring it back.
  if (part.textureFiltering == 0) textureFiltering = 0;
  originPosMode = part.originPosMode;
  for (int i = 0; i < 4; ++i) sourceRect[i] = part.sourceRect[i];
  TakeClipperFrom(part.alphaClipper);
  TransformRecord r;
  // The record takes the part's own flip, not the combined flipX, since the ancestors' mirrors are
  // already in worldMatrix and would otherwise be applied twice.
  r.mirrorX = part.flipX ? -1.0f : 1.0f;
  r.mirrorY = part.flipY ? -1.0f : 1.0f;
  // Widened before negating, as the lowest int32 has no positive counterpart.
  r.originOffsetX = static_cast<float>(-static_cast<int64_t>(part.originX));
  r.originOffsetY = static_cast<float>(-static_cast<int64_t>(part.originY));
  r.posX = part.posX;
  r.posY = part.posY;
  r.magX = part.magX;
  r.magY = part.magY;
  r.rotX = part.rotX;
  r.rotY = part.rotY;
  r.rotZ = part.rotZ;
  AddRecord(r);
}

// Appends other below this projection by the same rules as ApplyPart. The matrix of other is not
// used: its records are replayed one by one, so their pixel offsets are converted with this
// projection's camera.
void CPartsProjection::Compose(const CPartsProjection& other) {
  for (int i = 0; i < 3; ++i) {
    mulColor[i] = ScaleBy255(mulColor[i], other.mulColor[i]);
    addColor[i] = ClampToInt32(int64_t(addColor[i]) + other.addColor[i]);
  }
  alpha = ScaleBy255(alpha, other.alpha);
  show = show && other.show;
  if (other.drawFilter != 0) drawFilter = other.drawFilter;
  if (other.textureFiltering == 0) textureFiltering = 0;
  flipX = flipX != other.flipX;
  flipY = flipY != other.flipY;
  for (int i = 0; i < 4; ++i) sourceRect[i] = other.sourceRect[i];
  originPosMode = other.originPosMode;
  if (other.alphaClipper_) SetAlphaClipper(other.alphaClipper_);
  // Takes the sprite other holds, without asking the clipper for its first sprite as
  // TakeClipperFrom does.
  if (other.clipperSprite_) SetClipperSprite(other.clipperSprite_.get());
  // Copied first: other may be this projection.
  const std::vector<TransformRecord> added = other.records;
  for (const TransformRecord& r : added) AddRecord(r);
}

// The offset becomes the innermost record, so the transforms already present act on it: under a
// magnification of 2, an x of 10 moves the content 20 pixels.
void CPartsProjection::AddLocalOffset(float x, float y) {
  TransformRecord r;
  r.posX = x;
  r.posY = y;
  AddRecord(r);
}

void CPartsProjection::AddRecord(const TransformRecord& record) {
  math::Matrix m = RecordMatrix(record);
  // The new record goes on the left, so a point meets it before the older, outer ones.
  // RebuildWorldMatrix has to multiply in the same order or the two results would differ.
  MultiplyInto(m, worldMatrix);
  worldMatrix = m;
  records.push_back(record);
}

void CPartsProjection::ResetInherited(bool keepPos, bool keepOrigin, bool keepAlpha, bool keepRot,
                                      bool keepMag, bool keepAdd, bool keepMul, bool keepFilter,
                                      bool keepFlipX, bool keepFlipY) {
  if (!keepMul) mulColor[0] = mulColor[1] = mulColor[2] = 255;
  if (!keepAdd) addColor[0] = addColor[1] = addColor[2] = 0;
  if (!keepFilter) drawFilter = 0;
  if (!keepAlpha) alpha = 255;
  if (!keepFlipX) flipX = false;
  if (!keepFlipY) flipY = false;
  // Records are neutralised in place, not removed, so each keeps its index, by which CopySelected
  // pairs them.
  for (TransformRecord& r : records) {
    if (!keepFlipX) r.mirrorX = 1;
    if (!keepFlipY) r.mirrorY = 1;
    if (!keepPos) r.posX = r.posY = 0;
    if (!keepOrigin) r.originOffsetX = r.originOffsetY = 0;
    if (!keepRot) r.rotX = r.rotY = r.rotZ = 0;
    if (!keepMag) r.magX = r.magY = 1;
  }
  // A single property cannot be taken back out of the product, so the matrix is made anew.
  worldMatrix = RebuildWorldMatrix();
}

// Replaces the chosen properties with those of other instead of combining them. Records are paired
// by index from the outermost; ones beyond the end of other's list stay as they are.
void CPartsProjection::CopySelected(const CPartsProjection& other, bool pos, bool origin,
                                    bool alphaFlag, bool rot, bool mag, bool add, bool mul,
                                    bool filter, bool flipXFlag, bool flipYFlag) {
  if (mul)
    for (int i = 0; i < 3; ++i) mulColor[i] = other.mulColor[i];
  if (add)
    for (int i = 0; i < 3; ++i) addColor[i] = other.addColor[i];
  if (filter) drawFilter = other.drawFilter;
  if (alphaFlag) alpha = other.alpha;
  if (flipXFlag) flipX = other.flipX;
  if (flipYFlag) flipY = other.flipY;
  const std::vector<TransformRecord> source = other.records;
  // Added records are neutral, so properties that were not chosen have no effect there.
  if (records.size() < source.size()) records.resize(source.size(), TransformRecord{});
  // The test decrements k, so the body sees size - 1 down to 0 and an empty list is skipped.
  for (size_t k = source.size(); k-- > 0;) {
    const TransformRecord& s = source[k];
    TransformRecord& d = records[k];
    if (flipXFlag) d.mirrorX = s.mirrorX;
    if (flipYFlag) d.mirrorY = s.mirrorY;
    if (pos) {
      d.posX = s.posX;
      d.posY = s.posY;
    }
    if (origin) {
      d.originOffsetX = s.originOffsetX;
      d.originOffsetY = s.originOffsetY;
    }
    if (rot) {
      d.rotX = s.rotX;
      d.rotY = s.rotY;
      d.rotZ = s.rotZ;
    }
    if (mag) {
      d.magX = s.magX;
      d.magY = s.magY;
    }
  }
  worldMatrix = RebuildWorldMatrix();
}

void CPartsProjection::SyncCamera(const CProjection& newCamera) {
  const bool differs = camera.width != newCamera.width || camera.height != newCamera.height ||
                       std::fabs(camera.nearPlane - newCamera.nearPlane) > kCameraEpsilon ||
                       std::fabs(camera.farPlane - newCamera.farPlane) > kCameraEpsilon ||
                       std::fabs(camera.fov - newCamera.fov) > kCameraEpsilon;
  if (!differs) return;
  camera = newCamera;
  // Records are in pixels and their world size depends on the camera: at 30 degrees, 100 pixels
  // are about 1.34 units on a width of 800 but 0.67 on 1600.
  worldMatrix = RebuildWorldMatrix();
}

math::Matrix CPartsProjection::RebuildWorldMatrix() const {
  math::Matrix w = Identity();
  for (const TransformRecord& r : records) {
    math::Matrix m = RecordMatrix(r);
    MultiplyInto(m, w);
    w = m;
  }
  return w;
}

// Scales the offset to -1..1 across the screen, turns y up, and takes it back through the inverse
// projection at planeDepth. At 30 degrees and a width of 800, x = 400 becomes 20 x tan(15
// degrees), about 5.36.
void CPartsProjection::PixelToWorld(float x, float y, float& outX, float& outY) const {
  const float a = x * camera.invHalfWidth;
  const float b = -(y * camera.invHalfHeight);
  const Vec4 p = RowTimes(Vec4{{a, b, camera.planeDepth, 1}}, camera.inverseProjection);
  outX = p.v[0];
  outY = p.v[1];
  if (p.v[3] != 1.0f && p.v[3] != 0.0f) {
    outX /= p.v[3];
    outY /= p.v[3];
  }
}

math::Matrix CPartsProjection::RecordMatrix(const TransformRecord& r) const {
  // The steps apply to a point in the order written: mirror, origin offset, magnification,
  // rotation, position. Reordering them changes the picture.
  math::Matrix m = ScaleMatrix(r.mirrorX, r.mirrorY);
  if (r.originOffsetX != 0 || r.originOffsetY != 0) {
    float x, y;
    PixelToWorld(r.originOffsetX, r.originOffsetY, x, y);
    MultiplyInto(m, TranslateMatrix(x, y));
  }
  // Coming after the origin offset, magnification and rotation turn about the part's origin, which
  // now lies at (0, 0).
  MultiplyInto(m, ScaleMatrix(r.magX, r.magY));
  math::Matrix rotation;
  // Rotations do not commute, so the order Y, X, Z is fixed; an angle of 0 would multiply by an
  // identity and is skipped.
  if (r.rotY != 0) {
    math::MatrixRotationY(&rotation, -r.rotY);
    MultiplyInto(m, rotation);
  }
  if (r.rotX != 0) {
    math::MatrixRotationX(&rotation, -r.rotX);
    MultiplyInto(m, rotation);
  }
  if (r.rotZ != 0) {
    math::MatrixRotationZ(&rotation, -r.rotZ);
    MultiplyInto(m, rotation);
  }
  float px, py;
  PixelToWorld(r.posX, r.posY, px, py);
  MultiplyInto(m, TranslateMatrix(px, py));
  return m;
}

// Projects with (cx, cy) as the centre of perspective: LocalToClip moves it onto the camera axis
// and it is added back in pixels. With an identity world matrix a point returns to its place; the
// centre matters once depth leaves z = 0.
void CPartsProjection::TransformPoint(float& x, float& y, const math::Matrix& world,
                                      const CPartsProjection& p, float cx, float cy) {
  const Vec4 c = LocalToClip(p, world, x, y, cx, cy);
  x = c.v[0] / c.v[3] * p.camera.halfWidth + cx;
  y = -(c.v[1] / c.v[3] * p.camera.halfHeight) + cy;
}

void CPartsProjection::ClipVertices(const math::Matrix& world, const float (&points)[4][2],
                                    const CPartsProjection& p, float cx, float cy,
                                    ClipVertex (&out)[4]) {
  for (int i = 0; i < 4; ++i) {
    const Vec4 c = LocalToClip(p, world, points[i][0], points[i][1], cx, cy);
    // The centre is added before the division by w, hence the factor w: dividing later and scaling
    // by halfWidth gives the same + cx as TransformPoint.
    out[i] = ClipVertex{c.v[0] + c.v[3] * cx * p.camera.invHalfWidth,
                        c.v[1] - c.v[3] * cy * p.camera.invHalfHeight, c.v[2], c.v[3]};
  }
}

// Gives pixels measured from the camera axis, y down, with no centre added. The returned w is the
// undivided one, and a w of 0 skips the division.
ClipVertex CPartsProjection::ProjectToScreen(const CPartsProjection& p, const math::Matrix& world,
                                             float x, float y) {
  Vec4 c = WorldToClip(p, world, x, y);
  if (c.v[3] != 0.0f) {
    c.v[0] /= c.v[3];
    c.v[1] /= c.v[3];
    c.v[2] /= c.v[3];
  }
  return ClipVertex{c.v[0] * p.camera.halfWidth, -(c.v[1] * p.camera.halfHeight), c.v[2], c.v[3]};
}

}  // namespace partsengine
