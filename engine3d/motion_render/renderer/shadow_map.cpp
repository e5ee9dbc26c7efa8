// Shadow maps and their split owner (see shadow_map.h).
#include "engine3d/motion_render/renderer/shadow_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "foundation/engine_text.h"
#include "render/scene_shader_param.h"

namespace teskengine {
namespace {

// Renders casters' depth from a light into a texture, blurs it, and builds the light matrix that
// takes a world position to a texture coordinate and depth in it. CSplitShadowMap copies the
// frame's camera and light settings into a CShadowMap and has it fit a light view and projection.
// BeginRender, the casters' draws and EndRender must follow that fit in this order, because
// BeginRender tests the fitted matrix and EndRender blurs the finished map. Matrices act on row
// vectors, so products read left to right from world to texture.
constexpr float kLargest = std::numeric_limits<float>::max();

math::Vector3 ShadowCross(const math::Vector3& a, const math::Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

math::Vector3 ShadowUnit(math::Vector3 v) {
  Vector3Normalize(&v, &v);
  return v;
}

math::Matrix ShadowIdentity() {
  math::Matrix m;
  math::MatrixIdentity(&m);
  return m;
}

// `a` is taken by value because MatrixMultiply writes the product into its first operand; the
// caller's matrix stays as it was.
math::Matrix ShadowProduct(math::Matrix a, const math::Matrix& b) {
  math::MatrixMultiply(&a, &b);
  return a;
}

// (x, y, z, 1) x m, divided by w when w is neither 0 nor 1.
math::Vector3 ShadowProject(float x, float y, float z, const math::Matrix& m) {
  // Row-vector product: the elements at 12 to 14 are the translation and column 3 gives w. With w
  // = 0 the undivided values are returned, which avoids a division by zero.
  const float* e = m.m;
  float out[4];
  for (int c = 0; c < 4; ++c) out[c] = x * e[c] + y * e[4 + c] + z * e[8 + c] + e[12 + c];
  if (out[3] != 0.0f && out[3] != 1.0f) {
    out[0] /= out[3];
    out[1] /= out[3];
    out[2] /= out[3];
  }
  return {out[0], out[1], out[2]};
}

// The corners of the clip box: the four at depth a, then the same four at depth b, each from
// (-1, 1) clockwise: (-1, 1), (1, 1), (1, -1), (-1, -1).
void MakeClipBoxCorners(float a, float b, math::Vector3 out[8]) {
  static constexpr float kXY[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    out[i] = {kXY[i][0], kXY[i][1], a};
    out[4 + i] = {kXY[i][0], kXY[i][1], b};
  }
}

}  // namespace

// ---- CShadowMap

CShadowMap::CShadowMap(IGraphEngine* graph) : graph_(graph) {
  math::MatrixIdentity(&cameraView);
  math::MatrixIdentity(&bias_);
  math::MatrixIdentity(&lightView_);
  math::MatrixIdentity(&lightProjection_);
  math::MatrixIdentity(&lightMatrix_);
}

// Takes clip space to texture space and flips y, since texture rows run downwards. The extra 0.5 /
// size shifts by half a texel: at width 1024, x = -1 becomes 0.00049 and x = 1 becomes 1.00049.
// The size must be set before this runs.
void CShadowMap::FillBias() {
  bias_ = ShadowIdentity();
  bias_.m[0] = 0.5f;
  bias_.m[5] = -0.5f;
  bias_.m[12] = 0.5f + 0.5f / float(width_);
  bias_.m[13] = 0.5f + 0.5f / float(height_);
}

// Drops whatever an earlier call made, then builds the map, its blur, the viewport, the disc and
// the debug sprite. A failure part way leaves the finished pieces for Release or the destructor,
// and created_ stays false, so BeginRender refuses the map.
bool CShadowMap::Create(int32_t sizeShift) {
  Release();
  if (graph_ == nullptr) return false;
  // A shift from a script: negative shifts are undefined and large ones meaningless.
  const int32_t shift = std::clamp(sizeShift, 0, kMaxShadowSizeShift);
  // Shift 0 gives 4096 texels a side, 2 gives 1024 and 12 gives 1.
  const int32_t size = std::max(4096 >> shift, 1);
  width_ = height_ = size;
  sizeShift_ = shift;
  map_ = graph_->CreateRenderTexture();
  if (map_ == nullptr || !map_->CreateTarget(size, size, 1, kRenderTextureRG16F, 0, true) ||
      !blur_.Create(kRenderTextureRG16F, size, size, 5, graph_, true, false)) {
    ReportError(ENGINE_TEXT("シャドウマップ用バッファの作成に失敗しました"));
    return false;
  }
  FillBias();
  viewport_ = graph_->CreateViewport();
  if (viewport_ == nullptr) return false;
  discVertices_ = graph_->CreateVertexBuffer();
  if (discVertices_ == nullptr ||
      !discVertices_->Create(kShadowDiscSegments + 1, kMeshVertexKinds, 10, true) ||
      !FillDiscVertices())
    return false;
  discIndices_ = graph_->CreateIndexBuffer();
  if (discIndices_ == nullptr || !discIndices_->Create(kShadowDiscSegments * 3, false) ||
      !FillDiscIndices())
    return false;
  if (!debugSprite_.Create(graph_, 128.0f, 128.0f, 0, 1.0f, 1.0f)) {
    ReportError(ENGINE_TEXT("シャドウマップデバッグ用スプライト等の作成に失敗しました"));
    return false;
  }
  created_ = true;
  return true;
}

// Places 32 vertices on a unit circle in the xz plane and one more, at index 32, in the middle.
// That last one skips the branch and keeps the zero position of its initialiser.
bool CShadowMap::FillDiscVertices() {
  auto* out = static_cast<MeshVertex*>(discVertices_->Lock());
  if (out == nullptr) return false;
  for (int32_t i = 0; i <= kShadowDiscSegments; ++i) {
    MeshVertex v{};
    if (i < kShadowDiscSegments) {
      const float angle = float(i) * (2.0f * std::numbers::pi_v<float> / kShadowDiscSegments);
      v.x = std::cos(angle);
      v.z = std::sin(angle);
    }
    v.color0 = v.color1 = 0xFFFFFFFFu;
    out[i] = v;
  }
  return discVertices_->Unlock();
}

// Builds a fan in which triangle i joins rim vertices i and i + 1 to the centre. The modulo closes
// the circle: the last triangle is 31, 0, 32. The 32 triangles fill the 96 indices reserved in
// Create.
bool CShadowMap::FillDiscIndices() {
  auto* out = static_cast<uint16_t*>(discIndices_->Lock());
  if (out == nullptr) return false;
  for (int32_t i = 0; i < kShadowDiscSegments; ++i) {
    out[3 * i] = uint16_t(i);
    out[3 * i + 1] = uint16_t((i + 1) % kShadowDiscSegments);
    out[3 * i + 2] = uint16_t(kShadowDiscSegments);
  }
  return discIndices_->Unlock();
}

void CShadowMap::Release() {
  // A pass still open is ended before its texture is released.
  if (rendering_ && map_ != nullptr) map_->End();
  rendering_ = false;
  blur_.Release();
  if (map_ != nullptr) map_->Release();
  map_ = nullptr;
  if (discVertices_ != nullptr) discVertices_->Release();
  discVertices_ = nullptr;
  if (discIndices_ != nullptr) discIndices_->Release();
  discIndices_ = nullptr;
  if (viewport_ != nullptr) viewport_->Release();
  viewport_ = nullptr;
  debugSprite_.Release();
  sizeShift_ = 0;
  created_ = false;
}

// Refills the disc buffers that report no data; buffers that kept theirs, or were never made, are
// left alone. The sprite and the blur restore themselves.
bool CShadowMap::Restore(IGraphEngine* graph) {
  if (!debugSprite_.Restore(graph)) return false;
  if (discVertices_ != nullptr && !discVertices_->HasData() && !FillDiscVertices()) return false;
  if (discIndices_ != nullptr && !discIndices_->HasData() && !FillDiscIndices()) return false;
  return blur_.Restore(graph);
}

// Tests the matrix before inverting it, then takes the verdict on the inverse from MatrixInverse.
// The scene view asks this as well, so that it can drop shadows for a frame instead of failing the
// draw.
bool CShadowMap::IsLightMatrixUsable() const {
  if (!IsMatrixFinite(&lightMatrix_)) return false;
  math::Matrix inverse;
  bool finite = false;
  teskengine::MatrixInverse(&lightMatrix_, &inverse, &finite);
  return finite;
}

// Refuses to start without a completed Create, inside a pass that is already open, or with a light
// matrix that cannot be inverted.
bool CShadowMap::BeginRender() {
  if (map_ == nullptr || !created_ || rendering_) return false;
  if (!IsLightMatrixUsable()) return false;
  if (!map_->Begin()) return false;
  // Set before the clear, so that when the clear fails EndRender or Release still knows there is a
  // pass to end.
  rendering_ = true;
  return graph_->Clear(0xFFFFFFFFu, 1.0f) && graph_->SetDepthTest(true) &&
         graph_->SetDepthWrite(true);
}

// Sets up shader, matrices and texture but issues no draw call; the caller draws its own buffers
// afterwards, as DrawShadowDisc does. A record passed in `draw` has its skinning flag, world
// matrix and bone pointers overwritten, while its texture is read to choose the alpha test.
bool CShadowMap::DrawMesh(const math::Matrix& world, bool skinned, const IMatrixList* bones,
                          const IMatrixIndexList* boneIndexes, CDrawParam* draw) {
  CRenderParam render;
  CopyMatrixToRecord(lightView_, render.viewMatrix);
  CopyMatrixToRecord(lightProjection_, render.projectionMatrix);
  CDrawParam local;
  CDrawParam& d = draw != nullptr ? *draw : local;
  d.skinned = skinned;
  CopyMatrixToRecord(world, d.worldMatrix);
  d.boneMatrices = bones;
  d.boneIndexTable = boneIndexes;
  CShaderParam selection;
  selection.SetupShadowMap(skinned);
  // A textured caster is alpha tested, so that cut-out parts of its texture can be left out of the
  // shadow. The other branch switches the test off explicitly, or an untextured caster would
  // inherit it from the one before.
  if (d.texture != nullptr) {
    if (!graph_->SetAlphaTest(true, 192)) return false;
    if (!d.texture->Bind(0, kFilterPoint, 0, d.textureAddress)) return false;
  } else if (!graph_->SetAlphaTest(false, 0)) {
    return false;
  }
  return graph_->SetShader3D(&render, &d, &selection);
}

void CShadowMap::ResetCasterState() {
  graph_->ResetRenderState();
  graph_->SetAlphaTest(false, 0);
}

bool CShadowMap::DrawShadowDisc(const math::Matrix& world) {
  if (discIndices_ == nullptr || discVertices_ == nullptr) return false;
  if (!discIndices_->Bind() || !discVertices_->Bind()) return false;
  if (!DrawMesh(world, false, nullptr, nullptr)) return false;
  // The disc is a flat blob with no inside: its fan turns so that its face looks down, and a
  // light from above sees its back. It is drawn with both sides.
  const bool drawn =
      graph_->SetCullMode(0) &&
      discVertices_->DrawIndexedTriangles(0, 0, kShadowDiscSegments + 1, 0, kShadowDiscSegments);
  // Put back whether or not the draw succeeded, so that later casters do not inherit the two-sided
  // mode.
  graph_->SetCullMode(2);
  graph_->ResetRenderState();
  graph_->SetAlphaTest(false, 0);
  return drawn;
}

// Closes the pass and then blurs the map into the texture the scene samples. The map must be ended
// first because the blur reads it.
bool CShadowMap::EndRender() {
  if (!rendering_) return false;
  const bool ended = map_->End();
  // Cleared before the result is looked at, so a failed End is not attempted again by Release.
  rendering_ = false;
  if (!ended) return false;
  return blur_.Blur(graph_, map_, width_, height_);
}

bool CShadowMap::DrawDebugView(IGraphEngine* graph) {
  if (map_ == nullptr || graph == nullptr) return false;
  if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false)) return false;
  if (!map_->Bind(0, kFilterPoint, 0, true)) return false;
  const bool drawn =
      graph->SetTransformedSpriteShader(true, false, false, false, false, 0xFFFFFFFFu) &&
      debugSprite_.Draw();
  // Unbound even after a failed draw, since the next frame renders into this texture again.
  map_->Unbind(0);
  return drawn;
}

// Puts an orthographic light around the casters' bounding sphere. The up vector is the camera
// direction with its part along the light removed, so the map turns with the camera.
void CShadowMap::FitDirectional(const CSphereVolumeList& casters) {
  const math::Vector3 u = ShadowUnit(cameraDirection);
  const math::Vector3 side = ShadowUnit(ShadowCross(u, lightDirection));
  const math::Vector3 up = ShadowUnit(ShadowCross(lightDirection, side));
  const CSphereVolume bound = casters.GetBoundingSphere();
  // The 3 percent margin keeps the sphere's outline off the map's border, at about 0.97 of the
  // clip range. The test is written as a negation so that a NaN radius also ends up as 0.1.
  float r = bound.radius * 1.03f;
  if (!(r > 0.0f)) r = 0.1f;
  const math::Vector3 centre{bound.x, bound.y, bound.z};
  const math::Vector3 eye{centre.x - lightDirection.x * r, centre.y - lightDirection.y * r,
                          centre.z - lightDirection.z * r};
  math::Matrix view;
  MatrixLookAt(&view, &eye, &centre, &up);
  // Finds the depth span along the light from the spheres themselves, as centre depth minus and
  // plus radius. Without casters the span becomes minus infinity, the depth column collapses to
  // zero and the matrix has no inverse, which is the case IsLightMatrixUsable tests for.
  float nearZ = kLargest, farZ = -kLargest;
  for (const CSphereVolume& s : casters.volumes) {
    const float z = s.x * view.m[2] + s.y * view.m[6] + s.z * view.m[10] + view.m[14];
    nearZ = std::min(nearZ, z - s.radius);
    farZ = std::max(farZ, z + s.radius);
  }
  // Depth is mapped to (z - near) / range, with 10 percent to spare at the far end. For depths 2
  // to 12 the range is 11, so the nearest point lands on 0 and the farthest on about 0.91, short
  // of the cleared value 1.
  const float range = (farZ - nearZ) * 1.1f;
  math::Matrix scale = ShadowIdentity();
  scale.m[0] = 1.0f / r;
  scale.m[5] = 1.0f / r;
  scale.m[10] = 1.0f / range;
  scale.m[14] = -nearZ / range;
  lightView_ = ShadowProduct(view, scale);
  // The scaling is already folded into the light view, so the projection stays identity; DrawMesh
  // still passes the two separately.
  lightProjection_ = ShadowIdentity();
  lightMatrix_ = ShadowProduct(ShadowProduct(lightView_, lightProjection_), bias_);
}

// Warps light space with a perspective that runs along the map's y axis, across the light, so that
// the part of the slice near the camera gets more texels. The bounds of the slice are measured in
// a first light view; a second view moves the warp's centre to just before the slice. Needs
// splitValue above 0, which DrawSplit ensures.
void CShadowMap::FitFrustumSlice(float depthA, float depthB) {
  const math::Vector3 d = ShadowUnit(lightDirection);
  const math::Vector3 u = ShadowUnit(cameraDirection);
  const math::Vector3 up = ShadowUnit(ShadowCross(d, ShadowCross(u, d)));
  const math::Vector3 target1{cameraPosition.x + d.x, cameraPosition.y + d.y,
                              cameraPosition.z + d.z};
  math::Matrix v1;
  MatrixLookAt(&v1, &cameraPosition, &target1, &up);
  math::Matrix inverseProjection, inverseView;
  teskengine::MatrixInverse(&projection.matrix, &inverseProjection);
  teskengine::MatrixInverse(&cameraView, &inverseView);
  // Undoes projection and then view, taking clip-box corners to world space. Appending a light
  // view keeps w intact, so ShadowProject can divide once at the end.
  const math::Matrix toWorld = ShadowProduct(inverseProjection, inverseView);
  math::Vector3 clip[8];
  MakeClipBoxCorners(depthA, depthB, clip);
  math::Vector3 lo{kLargest, kLargest, kLargest}, hi{-kLargest, -kLargest, -kLargest};
  const math::Matrix toV1 = ShadowProduct(toWorld, v1);
  for (const math::Vector3& c : clip) {
    const math::Vector3 p = ShadowProject(c.x, c.y, c.z, toV1);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // The warp's near and far distances. The centre lies n before the slice's lowest y, so in the
  // second view the slice covers y from n to f; a small n bends the map strongly, a large one
  // approaches an even spread.
  const float n = splitValue;
  const float f = (hi.y - lo.y) + n;
  math::Matrix inverseV1;
  teskengine::MatrixInverse(&v1, &inverseV1);
  const math::Vector3 centre =
      ShadowProject((lo.x + hi.x) * 0.5f, lo.y - n, (lo.z + hi.z) * 0.5f, inverseV1);
  const math::Vector3 target2{centre.x + d.x, centre.y + d.y, centre.z + d.z};
  math::Matrix v2;
  MatrixLookAt(&v2, &centre, &target2, &up);
  const math::Matrix toV2 = ShadowProduct(toWorld, v2);
  // The widest slopes x / y and z / y over the corners set the opening of the warp. The corners
  // suffice because y stays positive and the slice is convex.
  float maxX = 0.0f, maxZ = 0.0f;
  for (const math::Vector3& c : clip) {
    const math::Vector3 p = ShadowProject(c.x, c.y, c.z, toV2);
    maxX = std::max(maxX, std::fabs(p.x / p.y));
    maxZ = std::max(maxZ, std::fabs(p.z / p.y));
  }
  // Here w is y, not z. y runs from -1 at n to 1 at f, x / y fills -1 to 1, and depth becomes 0.5
  // + 0.5 * z / (y * maxZ), which is 0 to 1. With n = 1 and f = 3 the y terms are 2 and -3: y = 1
  // gives -1 and y = 3 gives (6 - 3) / 3 = 1.
  math::Matrix projection2{};
  projection2.m[0] = 1.0f / maxX;
  projection2.m[5] = 2.0f * f / (f - n) - 1.0f;
  projection2.m[6] = 0.5f;
  projection2.m[7] = 1.0f;
  projection2.m[10] = 0.5f / maxZ;
  projection2.m[13] = -2.0f * f * n / (f - n);
  lightView_ = v2;
  lightProjection_ = projection2;
  lightMatrix_ = ShadowProduct(ShadowProduct(v2, projection2), bias_);
}

// ---- CSplitShadowMap

CSplitShadowMap::CSplitShadowMap() {
  math::MatrixIdentity(&cameraView);
}

CSplitShadowMap::~CSplitShadowMap() {
  Release();
}

// The list owns its maps through plain pointers; pointers taken from maps() are dead after this.
void CSplitShadowMap::Release() {
  for (CShadowMap* map : maps_) delete map;
  maps_.clear();
}

bool CSplitShadowMap::Create(int32_t sizeShift, IGraphEngine* graph) {
  Release();
  auto* map = new CShadowMap(graph);
  if (!map->Create(sizeShift)) {
    delete map;
    return false;
  }
  maps_.push_back(map);
  // Keeps the shift as requested, not as clamped by the map. The scene view compares it with its
  // own setting, so a request of 15 still matches and does not rebuild the map on each frame.
  sizeShift_ = sizeShift;
  return true;
}

bool CSplitShadowMap::Restore(IGraphEngine* graph) {
  for (CShadowMap* map : maps_)
    if (!map->Restore(graph)) return false;
  return true;
}

// The light direction is normalised here because FitDirectional uses it as a unit vector without
// normalising it again.
void CSplitShadowMap::CopySettings(CShadowMap* map) {
  map->cameraPosition = cameraPosition;
  map->cameraDirection = cameraDirection;
  map->cameraView = cameraView;
  map->projection = projection;
  map->lightDirection = ShadowUnit(lightDirection);
  map->splitValue = splitValue;
}

// Draws nothing: it fits the light matrix of one map, and BeginRender must follow. An index
// outside the list or a mode other than 0 and 1 answers false.
bool CSplitShadowMap::DrawSplit(int32_t index, int32_t mode, const CSphereVolumeList& casters,
                                float depthA, float depthB) {
  if (index < 0 || size_t(index) >= maps_.size()) return false;
  // This split's own value, stored before it is fitted.
  splitValue = size_t(index) < splitValues.size() ? splitValues[size_t(index)] : 0.0f;
  CShadowMap* map = maps_[size_t(index)];
  CopySettings(map);
  if (mode == 0) {
    map->FitDirectional(casters);
  } else if (mode == 1) {
    // A split value of 0 or less puts the warp's centre on the slice (ratios not finite).
    if (splitValue > 0.0f) {
      map->FitFrustumSlice(depthA, depthB);
    } else {
      map->FitDirectional(casters);
    }
  } else {
    return false;
  }
  return true;
}

bool CSplitShadowMap::BeginRender(int32_t index) {
  if (index < 0 || size_t(index) >= maps_.size()) return false;
  CShadowMap* map = maps_[size_t(index)];
  CopySettings(map);
  return map->BeginRender();
}

void CSplitShadowMap::GetLightMatrix(math::Matrix* out) const {
  if (maps_.empty()) {
    math::MatrixIdentity(out);
    return;
  }
  *out = maps_.front()->lightMatrix();
}

}  // namespace teskengine
