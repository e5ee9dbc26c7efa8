// The 3D transition effects: the polygon explosion and the card flip.
#include "render/transitions/scene_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/graph_engine.h"
#include "render/render_param.h"
#include "render/scene_shader_param.h"
#include "render/transitions/effect_buffers.h"

namespace viewtrans {

namespace {

constexpr uint32_t kSceneKinds[10] = {kElementPosition3,  kElementNormal,    kElementTangent,
                                      kElementColor0,     kElementColor1,    kElementTexCoord0,
                                      kElementTexCoord1,  kElementTexCoord2, kElementBlendIndices0,
                                      kElementBlendWeight};

// The script's progress goes into matrices and then to the GPU: a value that is not a number
// counts as 0, and the rest is kept within a million either way, where every product the effects
// form stays finite (the pictures are long settled there: the shards are behind the viewer and
// the card shows one face or the other).
float SteadyProgress(float progress) {
  if (std::isnan(progress)) return 0.0f;
  constexpr float kReach = 1.0e6f;
  return std::clamp(progress, -kReach, kReach);
}

SceneVertex MakeSceneVertex(float x, float y, float z, float u, float v) {
  SceneVertex vertex{};
  vertex.x = x;
  vertex.y = y;
  vertex.z = z;
  vertex.colour0 = vertex.colour1 = 0xFFFFFFFFu;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// Draws `geometry` (which binds its buffer and issues the draw) with the 3D engine's shader: the
// picture on stage 0, the projection as given, the view matrix the identity so that the vertices
// are view-space positions. The parameter sets live for this one draw.
template <class Geometry>
bool DrawWithSceneShader(IGraphEngine* renderer, ITexture* picture, float nearZ, float farZ,
                         const math::Matrix& projection, int32_t width, int32_t height,
                         Geometry&& geometry) {
  teskengine::CDrawParam draw;
  draw.texture = picture;
  draw.lighting = false;
  draw.textureAddress = true;
  teskengine::CRenderParam render;
  render.nearClip = nearZ;
  render.farClip = farZ;
  // The records hold matrices for column vectors.
  math::Matrix transposed;
  math::MatrixTranspose(&transposed, &projection);
  std::copy(transposed.m, transposed.m + 16, render.projectionMatrix);
  render.textureFilter = 1;
  render.lighting = 0;
  render.screenWidth = width;
  render.screenHeight = height;
  teskengine::CRenderConfig config;
  config.ShadingLevel = 2;
  config.BumpTechnique = 0;
  teskengine::CShaderParam shader;
  if (!shader.Setup(draw, render, config, false)) return false;
  if (!renderer->SetShader3D(&render, &draw, &shader)) return false;
  const bool drawn = picture != nullptr && picture->Bind(0, kFilterLinear, 0, true) && geometry();
  renderer->ResetShaderState();
  return drawn;
}

// The point where `ndc` (x, y, depth) comes from, in view space.
math::Vector3 Unproject(const math::Matrix& projection, float x, float y, float depth) {
  math::Matrix inverse;
  math::MatrixInverse(&projection, &inverse);
  const math::Vector3 ndc{x, y, depth};
  math::Vector3 out;
  math::TransformVector3(&ndc, &out, &inverse);
  return out;
}

// A linear congruential sequence (multiplier 214013, increment 2531011) giving bits 16 to 30 of
// its state: 0 to 32767.
uint32_t gShardState = 1;

}  // namespace

void SeedShardRandom(uint32_t seed) {
  gShardState = seed;
}

int32_t NextShardRandom() {
  gShardState = gShardState * 214013u + 2531011u;
  return int32_t((gShardState >> 16) & 0x7FFFu);
}

math::Matrix MakeEffectProjection(float nearZ, float farZ) {
  math::Matrix m{};
  m.m[0] = 1.0f;
  m.m[5] = float(1.0 / std::tan(std::numbers::pi / 8.0));
  m.m[10] = farZ / (farZ - nearZ);
  m.m[11] = 1.0f;
  m.m[14] = -nearZ * farZ / (farZ - nearZ);
  return m;
}

// ---- polygon explosion
// ----------------------------------------------------------------------------

CDXTransitionPolyExplosion::~CDXTransitionPolyExplosion() {
  Release();
}

bool CDXTransitionPolyExplosion::Release() {
  background_.reset();
  shardBuffer_.reset();
  shards_.clear();
  return true;
}

void CDXTransitionPolyExplosion::Subdivide(Corner a, Corner b, Corner c, int32_t depth) {
  auto fraction = [] { return float((NextShardRandom() & 127) - 64) * (1.0f / 255.0f) + 0.5f; };
  auto between = [](const Corner& from, const Corner& to, float f) {
    return Corner{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f,
                  from.u + (to.u - from.u) * f, from.v + (to.v - from.v) * f};
  };
  // The corner triangles go deeper by recursion, the middle one by the loop.
  while (depth > 0) {
    const float f1 = fraction();
    const float f2 = fraction();
    const float f3 = fraction();
    const Corner ab = between(a, b, f1), bc = between(b, c, f2), ca = between(c, a, f3);
    --depth;
    Subdivide(a, ab, ca, depth);
    Subdivide(ab, b, bc, depth);
    Subdivide(bc, c, ca, depth);
    a = ab;
    b = bc;
    c = ca;
  }
  Shard shard{};
  shard.centreX = (a.x + b.x + c.x) / 3.0f;
  shard.centreY = (a.y + b.y + c.y) / 3.0f;
  shard.centreZ = 0.0f;
  const Corner corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    ShardVertex& v = shard.vertices[i];
    v.localX = corners[i].x - shard.centreX;
    v.localY = corners[i].y - shard.centreY;
    v.localZ = 0.0f;
    v.u = corners[i].u;
    v.v = corners[i].v;
  }
  shard.turnY = (180 - NextShardRandom() % 360) * 4;
  shard.turnX = (180 - NextShardRandom() % 360) * 4;
  shard.depthSpeed = -1000 - NextShardRandom() % 2000;
  shards_.push_back(shard);
}

bool CDXTransitionPolyExplosion::WriteBackground(IGraphEngine* renderer) {
  void* memory = background_->Lock();
  if (memory == nullptr) return false;
  // The new picture over the whole target, shifted by half a pixel where the renderer wants it.
  const float shift = renderer->NeedsHalfPixelOffset() ? 0.5f : 0.0f;
  const float W = float(width_), H = float(height_);
  const TransitionVertex quad[4] = {{0 - shift, 0 - shift, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                    {W - shift, 0 - shift, 0.5f, 1.0f, 0xFFFFFFFFu, 1, 0},
                                    {0 - shift, H - shift, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 1},
                                    {W - shift, H - shift, 0.5f, 1.0f, 0xFFFFFFFFu, 1, 1}};
  std::copy(quad, quad + 4, static_cast<TransitionVertex*>(memory));
  return background_->Unlock();
}

bool CDXTransitionPolyExplosion::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  Release();
  if (renderer == nullptr) return false;
  width_ = width;
  height_ = height;
  near_ = 1.0f;
  far_ = 1000.0f;
  projection_ = MakeEffectProjection(near_, far_);
  // The top-left corner of the screen just short of the far plane: the screen plane's depth and
  // its half size there.
  const math::Vector3 corner = Unproject(projection_, -1.0f, 1.0f, 0.999f);
  x_ = corner.x;
  y_ = corner.y;
  z_ = corner.z;
  const float X = x_, Y = y_;
  shards_.reserve(2u << (2 * kSubdivisionDepth));
  Subdivide({X, Y, 0, 0}, {-X, Y, 1, 0}, {X, -Y, 0, 1}, kSubdivisionDepth);
  Subdivide({-X, Y, 1, 0}, {-X, -Y, 1, 1}, {X, -Y, 0, 1}, kSubdivisionDepth);

  background_ = MakeEffectBuffer(renderer, 4, kFlatVertexKinds, 3, false);
  if (background_ == nullptr || !WriteBackground(renderer)) return false;
  shardBuffer_ = MakeEffectBuffer(renderer, int32_t(3 * shards_.size()), kSceneKinds, 10, true);
  return shardBuffer_ != nullptr;
}

bool CDXTransitionPolyExplosion::Draw(IGraphEngine* renderer, ITexture* newPicture,
                                      ITexture* oldPicture, float progress) {
  if (renderer == nullptr || background_ == nullptr || shardBuffer_ == nullptr) return false;
  const float p = SteadyProgress(progress);
  const float s = p * p;
  // Neighbouring shards do not share their corners (a corner of one may lie on the edge of
  // another), so rounding could open hairline cracks between shards at rest. Each corner is
  // drawn a sixteenth of a pixel further from its shard's centre, with the texture coordinate
  // that belongs there: the picture stays where it is and the seams close.
  const float pixel = width_ > 0 && height_ > 0
                          ? std::min(2.0f * y_ / float(height_), -2.0f * x_ / float(width_))
                          : 0.0f;
  const float widen = pixel / 16.0f;
  const int32_t count = shardBuffer_->GetCount();
  void* memory = shardBuffer_->Lock();
  if (memory == nullptr) return false;
  auto* out = static_cast<SceneVertex*>(memory);
  int32_t written = 0;
  for (Shard& shard : shards_) {
    math::Matrix m, turnX, move;
    math::MatrixRotationY(&m, float(shard.turnY) * s);
    math::MatrixRotationX(&turnX, float(shard.turnX) * s);
    math::MatrixIdentity(&move);
    move.m[12] = shard.centreX;
    move.m[13] = shard.centreY;
    move.m[14] = z_ + float(shard.depthSpeed) * s;
    math::MatrixMultiply(&m, &turnX);
    math::MatrixMultiply(&m, &move);
    const float centreU = (shard.vertices[0].u + shard.vertices[1].u + shard.vertices[2].u) / 3.0f;
    const float centreV = (shard.vertices[0].v + shard.vertices[1].v + shard.vertices[2].v) / 3.0f;
    for (ShardVertex& v : shard.vertices) {
      const float reach = std::hypot(v.localX, v.localY);
      const float k = reach > 0.0f ? 1.0f + widen / reach : 1.0f;
      const math::Vector3 local{v.localX * k, v.localY * k, 0.0f};
      math::Vector3 at;
      math::TransformVector3(&local, &at, &m);
      v.x = at.x;
      v.y = at.y;
      v.z = at.z;
      if (written < count) {
        out[written++] = MakeSceneVertex(at.x, at.y, at.z, centreU + (v.u - centreU) * k,
                                         centreV + (v.v - centreV) * k);
      }
    }
  }
  if (!shardBuffer_->Unlock()) return false;

  // A device reset empties the background, which is written once: write it again then.
  if (!background_->HasData() && !WriteBackground(renderer)) return false;
  if (newPicture == nullptr || !newPicture->Bind(0, kFilterPoint, 0, true)) return false;
  renderer->SetDepthTest(false);
  renderer->SetDepthWrite(false);
  if (!renderer->SetTransformedSpriteShader(true, false, false, false, false, 0xFFFFFFFFu) ||
      !background_->Bind() || !background_->DrawTriangleStrip()) {
    return false;
  }

  // The shards hide each other by depth; both faces of a turning shard show.
  return DrawWithSceneShader(renderer, oldPicture, near_, far_, projection_, width_, height_, [&] {
    renderer->SetDepthTest(true);
    renderer->SetDepthWrite(true);
    if (!renderer->SetCullMode(0)) return false;
    const bool drawn = shardBuffer_->Bind() && shardBuffer_->DrawTriangles(0, count / 3);
    return renderer->SetCullMode(2) && drawn;
  });
}

// ---- card flip
// ------------------------------------------------------------------------------------

CDXTransitionRotate::~CDXTransitionRotate() {
  Release();
}

bool CDXTransitionRotate::Release() {
  buffer_.reset();
  return true;
}

bool CDXTransitionRotate::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  Release();
  if (renderer == nullptr) return false;
  width_ = width;
  height_ = height;
  near_ = 10.0f;
  far_ = 100.0f;
  projection_ = MakeEffectProjection(near_, far_);
  buffer_ = MakeEffectBuffer(renderer, 4, kSceneKinds, 10, true);
  return buffer_ != nullptr;
}

bool CDXTransitionRotate::Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                               float progress) {
  if (renderer == nullptr || buffer_ == nullptr) return false;
  const float p = SteadyProgress(progress);
  const float q = reverse_ ? 1.0f - p : p;
  // Face-on to edge-on in the first half; from edge-on on the other side back to face-on after.
  const float angle = q < 0.5f ? 180.0f * q : -180.0f * (1.0f - q);
  math::Matrix turn;
  if (aroundX_) {
    math::MatrixRotationX(&turn, angle);
  } else {
    math::MatrixRotationY(&turn, angle);
  }
  // The card lies halfway between the planes, filling the screen until it turns.
  const float depth = (near_ + far_) / 2.0f;
  const float* m = projection_.m;
  const float projected = (m[10] * depth + m[14]) / (m[11] * depth);
  math::Matrix inverse;
  math::MatrixInverse(&projection_, &inverse);
  const float W = float(width_), H = float(height_);
  const float screen[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
  for (int i = 0; i < 4; ++i) {
    const math::Vector3 ndc{screen[i][0] / (W / 2.0f) - 1.0f, 1.0f - screen[i][1] / (H / 2.0f),
                            projected};
    math::Vector3 onPlane;
    math::TransformVector3(&ndc, &onPlane, &inverse);
    const math::Vector3 flat{onPlane.x, onPlane.y, 0.0f};
    math::Vector3 turned;
    math::TransformVector3(&flat, &turned, &turn);
    corners_[i] = {turned.x, turned.y, turned.z + depth};
  }
  // View-space vertices take no half-pixel shift.
  void* memory = buffer_->Lock();
  if (memory == nullptr) return false;
  auto* out = static_cast<SceneVertex*>(memory);
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    out[i] = MakeSceneVertex(corners_[i].x, corners_[i].y, corners_[i].z, uv[i][0], uv[i][1]);
  }
  if (!buffer_->Unlock()) return false;
  renderer->Clear(0x00000000u, 1.0f);
  ITexture* picture = p < 0.5f ? oldPicture : newPicture;
  return DrawWithSceneShader(renderer, picture, near_, far_, projection_, width_, height_, [&] {
    renderer->SetDepthTest(false);
    renderer->SetDepthWrite(false);
    // Opaque like every layer of the flat effects, whatever blending the frame used before.
    if (!renderer->SetBlendKind(kBlendOpaque)) return false;
    return buffer_->Bind() && buffer_->DrawTriangleStrip();
  });
}

}  // namespace viewtrans
