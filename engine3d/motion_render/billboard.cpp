// Billboards, debug line lists and debug normals (billboard.h).
#include "engine3d/motion_render/billboard.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "render/graph_engine.h"
#include "render/render_param.h"

namespace teskengine {
namespace {

// Turns quads, coloured lines and skinned normals into mesh vertices in dynamic buffers and draws
// them through a CRenderer. Each drawable works in two stages: an update locks its buffer, writes
// whole vertices and unlocks it, and a later draw sets depth state, binds the buffer, calls
// SetupDraw and issues the primitive. A billboard first needs LoadTextures and Build, since its
// update does nothing until it is built. Debug normals likewise need Build for the buffer and then
// Update before anything is drawn. Draw calls with nothing prepared mostly return true, so false
// is kept for real failures.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Takes the pointer by reference and nulls it, so releasing twice is harmless; CDebugNormal relies
// on this when Build, Release and the destructor follow one another.
void ReleaseBuffer(IVertexBuffer*& buffer) {
  if (buffer != nullptr) buffer->Release();
  buffer = nullptr;
}

// A buffer of `count` dynamic mesh vertices: made when missing, created again when it holds
// another count (or `atLeast` and it holds fewer).
bool EnsureVertices(IGraphEngine* graph, IVertexBuffer*& buffer, int32_t count, bool atLeast) {
  if (buffer == nullptr) {
    if (graph == nullptr) return false;
    buffer = graph->CreateVertexBuffer();
    if (buffer == nullptr) return false;
  }
  const bool fits = atLeast ? buffer->GetCount() >= count : buffer->GetCount() == count;
  if (buffer->IsCreated() && fits) return true;
  return buffer->Create(count, kMeshVertexKinds, 10, true);
}

MeshVertex LineVertex(float x, float y, float z, uint32_t colour) {
  MeshVertex v;
  // Clears every field first, because the whole struct is later copied into the buffer and callers
  // fill in only some of the rest.
  std::memset(&v, 0, sizeof v);
  v.x = x;
  v.y = y;
  v.z = z;
  v.color0 = colour;
  v.color1 = kWhite;
  return v;
}

math::Vector3 Cross(const math::Vector3& a, const math::Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// ---- billboards

bool BillboardFrameName(const std::string& name, int32_t index, std::string& out) {
  std::string folded;
  if (name.empty() || !FoldResourceName(name, folded) || folded.empty()) return false;
  while (!folded.empty() && folded.back() == '\\') folded.pop_back();
  if (folded.empty()) return false;
  const size_t slash = folded.rfind('\\');
  // A name without a separator is its own last component, so "smoke" frame 0 becomes
  // "smoke\smoke.png". The output is written only on success.
  const std::string last = slash == std::string::npos ? folded : folded.substr(slash + 1);
  out = folded + "\\" + last + (index == 0 ? std::string(".png") : FormatToString("[%d].png", index));
  return true;
}

CBillboard::CBillboard(CGameTextureManager* textures) : textureManager_(textures) {}

CBillboard::~CBillboard() { Clear(); }

CGameTexture* CBillboard::picture(size_t i) const {
  return i < pictures_.size() ? pictures_[i].get() : nullptr;
}

bool CBillboard::LoadTextures(const std::string& name, int32_t frameCount) {
  if (textureManager_ == nullptr) return false;
  ReleaseTextures();
  pictures_.clear();
  // Stored before loading starts, so after a failed load IsSameSource still matches this name and
  // count, and frameCount_ can exceed the number of pictures held.
  name_ = name;
  frameCount_ = frameCount;
  for (int32_t i = 0; i < frameCount; ++i) {
    std::string path;
    if (!BillboardFrameName(name, i, path)) return false;
    CGameTexture* picture = textureManager_->Load(path, std::string(), true);
    // Frames loaded before the failing one stay in pictures_; GetCurrentTexture therefore checks
    // the vector sizes as well as frameCount_.
    if (picture == nullptr) return false;
    pictures_.push_back(common::Ref<CGameTexture>::Adopt(picture));
  }
  return true;
}

bool CBillboard::IsSameSource(const std::string& name, int32_t frameCount) {
  return name == name_ && frameCount == frameCount_;
}

bool CBillboard::Build(IGraphEngine* graph) {
  if (!CreateTextures(graph) || !CreateVertexBuffer(graph)) return false;
  built_ = true;
  return true;
}

void CBillboard::ReleaseTextures() {
  for (ITexture*& texture : textures_) {
    if (texture != nullptr) texture->Release();
  }
  textures_.clear();
}

bool CBillboard::CreateTextures(IGraphEngine* graph) {
  ReleaseTextures();
  // Without an engine this succeeds only when there is nothing to make. The old textures are
  // already gone by then.
  if (graph == nullptr) return pictures_.empty();
  for (const common::Ref<CGameTexture>& picture : pictures_) {
    ISurface* surface = picture != nullptr ? picture->GetDrawSurface() : nullptr;
    ITexture* texture = graph->CreateTexture();
    if (texture != nullptr && surface != nullptr && texture->Create(surface, true)) {
      // Textures are appended in picture order and the loop ends at the first failure, so index i
      // in textures_ always belongs to picture i.
      textures_.push_back(texture);
      continue;
    }
    // The texture that failed was never stored in textures_, so its reference must be dropped here
    // or it would leak.
    if (texture != nullptr) texture->Release();
    const int32_t width = surface != nullptr ? surface->GetWidth() : 0;
    const int32_t height = surface != nullptr ? surface->GetHeight() : 0;
    return ReportError(FormatToString(
        ENGINE_TEXT("テクスチャの生成に失敗しました\nピクセルサイズ = (%d x %d)\n"
                    "ビデオカードメモリが足りないか、ビデオカードがこのサイズのテクスチャに\n"
                    "対応していない可能性があります")
            .c_str(),
        width, height));
  }
  return true;
}

bool CBillboard::CreateVertexBuffer(IGraphEngine* graph) {
  return EnsureVertices(graph, vertices_, 4, true);
}

void CBillboard::Clear() {
  ReleaseTextures();
  pictures_.clear();
  ReleaseBuffer(vertices_);
  // Frame -1 makes Draw return early with true until Update sets a new frame. Placement, texture
  // coordinates, alpha and grayscale survive a Clear.
  frame_ = -1;
  name_.clear();
  frameCount_ = 0;
  built_ = false;
}

void CBillboard::SetVertexPositions(const math::Vector3 corners[4]) {
  for (int i = 0; i < 4; ++i) corners_[i] = corners[i];
}

void CBillboard::SetTextureCoords(const float uv[4][2]) {
  for (int i = 0; i < 4; ++i) {
    uv_[i][0] = uv[i][0];
    uv_[i][1] = uv[i][1];
  }
}

bool CBillboard::Update(int32_t frame, const math::Matrix& viewProjection,
                        const math::Vector3& axisX, const math::Vector3& axisY) {
  if (!built_) return true;
  frame_ = frame;
  const float* m = viewProjection.m;
  // Multiplies the centre as a row vector, so z and w come from the third and fourth columns and
  // the translation sits in m[12] to m[15].
  const float z = centre_.x * m[2] + centre_.y * m[6] + centre_.z * m[10] + m[14];
  const float w = centre_.x * m[3] + centre_.y * m[7] + centre_.z * m[11] + m[15];
  // Skipping w = 0 avoids a division by zero. For example z = 5 and w = 10 give 0.5. The depth and
  // frame are stored even if the buffer cannot be written afterwards.
  depth_ = (w != 1.0f && w != 0.0f) ? z / w : z;
  if (vertices_ == nullptr || !vertices_->IsCreated()) return true;
  auto* out = static_cast<MeshVertex*>(vertices_->Lock());
  if (out == nullptr) return false;
  // The order of the operands sets the side the normal faces: X = (1, 0, 0) and Y = (0, 1, 0) give
  // (0, 0, -1). It is not normalised, so its length follows the axes.
  const math::Vector3 normal = Cross(axisY, axisX);
  for (int i = 0; i < 4; ++i) {
    const math::Vector3& c = corners_[i];
    // Only the corner's x and y place the vertex. Its z does not move the quad but travels in u1
    // below.
    MeshVertex v = LineVertex(centre_.x + c.x * axisX.x + c.y * axisY.x,
                              centre_.y + c.x * axisX.y + c.y * axisY.y,
                              centre_.z + c.x * axisX.z + c.y * axisY.z, kWhite);
    v.nx = normal.x;
    v.ny = normal.y;
    v.nz = normal.z;
    v.u0 = uv_[i][0];
    v.v0 = uv_[i][1];
    v.u1 = c.z;
    std::memcpy(&out[i], &v, sizeof v);
  }
  return vertices_->Unlock();
}

ITexture* CBillboard::GetCurrentTexture() const {
  // Tested before the cast, since a negative frame would turn into a huge index.
  if (frame_ < 0 || frame_ >= frameCount_) return nullptr;
  const size_t i = size_t(frame_);
  if (i >= pictures_.size() || pictures_[i] == nullptr || i >= textures_.size()) return nullptr;
  return textures_[i];
}

bool CBillboard::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  if (pass != 4) return true;
  // A frame outside the range counts as nothing to show and succeeds, whereas a frame inside it
  // without a texture is a failure below.
  if (frame_ < 0 || frame_ >= frameCount_) return true;
  if (vertices_ == nullptr || !vertices_->IsCreated()) return true;
  ITexture* texture = GetCurrentTexture();
  if (texture == nullptr || renderer == nullptr || graph == nullptr) return false;
  if (!graph->SetDepthTest(true) || !graph->SetDepthWrite(true)) return false;
  CDrawParam draw;
  draw.texture = texture;
  draw.textureAddress = true;
  draw.mulAlpha = alpha_;
  draw.zOffset = true;
  draw.grayscale = grayscale_;
  if (!vertices_->Bind()) return false;
  const bool alpha = texture->HasAlpha();
  if (alpha) {
    if (!graph->SetBlendKind(kBlendAlpha) || !graph->SetAlphaTest(true, 1)) return false;
  } else if (!graph->SetBlendKind(kBlendOpaque)) {
    return false;
  }
  // The result is held rather than returned at once, so that alpha testing is switched off again
  // even when the draw fails.
  const bool drawn = renderer->SetupDraw(draw) && vertices_->DrawTriangleStrip();
  if (alpha) graph->SetAlphaTest(false, 0);
  return drawn;
}

// ---- line lists

uint32_t ModulateARGB(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
    out |= ((x * y) / 255u) << shift;
  }
  return out;
}

CLineListView::~CLineListView() { ReleaseBuffer(vertices_); }

// No finite depth compares greater than this one, whatever the lines' positions are.
float CLineListView::GetDepth() { return std::numeric_limits<float>::max(); }

bool CLineListView::DrawLines(const std::vector<CLine>& lines, const float colour[4],
                              bool depthTest, bool depthWrite, IGraphEngine* graph) {
  if (lines.empty()) {
    // Only the count is reset; the buffer stays. Going from 3 lines to none and back to 3 finds
    // the 6-vertex buffer still fitting and reuses it.
    lineCount_ = 0;
    return true;
  }
  // Keeps 2 * n within int32_t: the largest accepted count, 1073741823, needs 2147483646 vertices.
  if (lines.size() > size_t(std::numeric_limits<int32_t>::max() / 2)) return false;
  const int32_t n = int32_t(lines.size());
  if (n != lineCount_ || vertices_ == nullptr || !vertices_->IsCreated()) {
    // Zeroed until the buffer is ready, so a failed creation leaves Draw with nothing to do and
    // makes the next call try again.
    lineCount_ = 0;
    // The size must match exactly: DrawLineList is given no count, and a larger buffer would keep
    // stale vertices after the new lines.
    if (!EnsureVertices(graph, vertices_, 2 * n, false)) return false;
    lineCount_ = n;
  }
  const uint32_t listColour = ColorToARGB(colour[0], colour[1], colour[2], colour[3]);
  auto* out = static_cast<MeshVertex*>(vertices_->Lock());
  if (out == nullptr) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CPoint* ends[2] = {&lines[i].a, &lines[i].b};
    for (int e = 0; e < 2; ++e) {
      const MeshVertex v =
          LineVertex(ends[e]->x, ends[e]->y, ends[e]->z, ModulateARGB(ends[e]->color, listColour));
      // Line i fills slots 2i and 2i + 1, the pairing a line list expects.
      std::memcpy(&out[2 * i + size_t(e)], &v, sizeof v);
    }
  }
  if (!vertices_->Unlock()) return false;
  depthTest_ = depthTest;
  depthWrite_ = depthWrite;
  return true;
}

bool CLineListView::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  const bool anyDepth = depthTest_ || depthWrite_;
  // The two cases exclude each other, so a list is drawn in one pass at most. Either switch alone
  // is enough for pass 0.
  if (!((pass == 0 && anyDepth) || (pass == 6 && !anyDepth))) return true;
  // DrawLines sets lineCount_ before it locks the buffer, so a count above zero does not prove
  // that vertices were written; HasData covers that case.
  if (lineCount_ == 0 || vertices_ == nullptr || !vertices_->IsCreated() ||
      !vertices_->HasData())
    return true;
  if (renderer == nullptr || graph == nullptr) return false;
  CDrawParam draw;
  draw.lighting = false;
  if (!graph->SetDepthTest(depthTest_) || !graph->SetDepthWrite(depthWrite_) ||
      !graph->SetBlendKind(kBlendOpaque))
    return false;
  return vertices_->Bind() && renderer->SetupDraw(draw) && vertices_->DrawLineList();
}

// ---- debug normals

void SkinDebugNormal(const IMatrixList& bones, const DebugNormalSource& source,
                     math::Vector3& position, math::Vector3& normal) {
  position = source.position;
  normal = source.normal;
  // Clamped to the four slots of the bones and weights arrays, so a bad count cannot read past
  // them.
  const int32_t count = source.boneCount < 0 ? 0 : source.boneCount > 4 ? 4 : source.boneCount;
  math::Vector3 p{0.0f, 0.0f, 0.0f}, n{0.0f, 0.0f, 0.0f};
  int32_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float* m = bones.GetMatrix(source.bones[i]);
    if (m == nullptr) continue;
    // A single bone ignores its stored weight, so a source with boneCount 1 and weight 0 still
    // follows that bone fully.
    const float w = count == 1 ? 1.0f : source.weights[i];
    const math::Vector3& s = source.position;
    const math::Vector3& t = source.normal;
    p.x += w * (s.x * m[0] + s.y * m[4] + s.z * m[8] + m[12]);
    p.y += w * (s.x * m[1] + s.y * m[5] + s.z * m[9] + m[13]);
    p.z += w * (s.x * m[2] + s.y * m[6] + s.z * m[10] + m[14]);
    // Normals are directions, so the translation in m[12] to m[14] is left out.
    math::Vector3 turned{t.x * m[0] + t.y * m[4] + t.z * m[8], t.x * m[1] + t.y * m[5] + t.z * m[9],
                         t.x * m[2] + t.y * m[6] + t.z * m[10]};
    // Normalised before weighting, so that a bone whose matrix scales by 2 does not pull the
    // blended normal twice as hard.
    Vector3Normalize(&turned, &turned);
    n.x += w * turned.x;
    n.y += w * turned.y;
    n.z += w * turned.z;
    ++used;
  }
  // Keeps the source values copied at the top; otherwise the vertex would collapse to the origin.
  if (used == 0) return;
  position = p;
  Vector3Normalize(&n, &normal);
}

bool CDebugNormal::Build(int32_t count, IGraphEngine* graph) {
  // Also clears built_, so Draw stays idle after a rebuild until Update has filled the new buffer.
  Release();
  if (count < 1) return true;
  if (count > std::numeric_limits<int32_t>::max() / 2) return false;
  return EnsureVertices(graph, vertices_, 2 * count, false);
}

void CDebugNormal::Release() {
  ReleaseBuffer(vertices_);
  built_ = false;
}

bool CDebugNormal::Update(const IMatrixList& bones, std::span<const DebugNormalSource> sources) {
  if (vertices_ == nullptr || !vertices_->IsCreated()) return false;
  if (sources.empty()) return true;
  // Two vertices make one line: a buffer of 10 vertices takes up to 5 sources.
  if (sources.size() > size_t(vertices_->GetCount()) / 2) return false;
  auto* out = static_cast<MeshVertex*>(vertices_->Lock());
  if (out == nullptr) return false;
  for (size_t i = 0; i < sources.size(); ++i) {
    math::Vector3 p, n;
    SkinDebugNormal(bones, sources[i], p, n);
    const MeshVertex start = LineVertex(p.x, p.y, p.z, kStartColour);
    // A unit normal (0, 1, 0) at (0, 1, 0) ends at (0, 1.015, 0). A zero normal gives a line of no
    // length.
    const MeshVertex end =
        LineVertex(p.x + n.x * kLength, p.y + n.y * kLength, p.z + n.z * kLength, kEndColour);
    std::memcpy(&out[2 * i], &start, sizeof start);
    std::memcpy(&out[2 * i + 1], &end, sizeof end);
  }
  if (!vertices_->Unlock()) return false;
  // Set only once the vertices are written and unlocked, since Draw trusts this flag.
  built_ = true;
  return true;
}

bool CDebugNormal::Draw(CRenderer* renderer, IGraphEngine* graph, const math::Matrix& world) {
  if (!built_ || vertices_ == nullptr || !vertices_->IsCreated()) return true;
  if (renderer == nullptr || graph == nullptr) return false;
  if (!graph->SetDepthTest(true) || !graph->SetDepthWrite(true)) return false;
  CDrawParam draw;
  // The vertices hold skinned positions without the model's placement, so the world matrix has to
  // be supplied with the draw.
  CopyMatrixToRecord(world, draw.worldMatrix);
  draw.lighting = false;
  for (float& c : draw.addColor) c = 1.0f;
  return vertices_->Bind() && renderer->SetupDraw(draw) && vertices_->DrawLineList();
}

}  // namespace teskengine
