// Billboard particles and their shared drawer (particle_billboard.h).
#include "engine3d/particles/particle_billboard.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "render/graph_engine.h"
#include "render/render_param.h"

namespace teskengine {
namespace {

// The picture extensions in the order they are tried.
constexpr const char* kExtensions[] = {".bmp", ".tga", ".png"};

// The bits are copied, not converted: 1.0f gives 0x3F800000. The memcpy avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// Puts a packed colour into a float slot of the vertex array. 0xFFFFFFFF is a NaN when read as a
// float, so a slot filled this way may be copied but not calculated with.
float WordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

int32_t AlphaByte(float alpha) {
  // Both limits are tested before the cast, because converting a float outside the int range is
  // undefined. An alpha of 0.5 gives 127.5 and is cut to 127.
  const float scaled = alpha * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN included
  if (scaled >= 255.0f) return 255;
  return int32_t(scaled);
}

}  // namespace

// The fourth component of mulColour is masked off, so the byte in the top position comes from the
// separate alpha argument alone.
uint32_t PackParticleColour(const float mulColour[4], float alpha, bool straightAlpha) {
  const uint32_t rgb =
      ColorToARGB(mulColour[0], mulColour[1], mulColour[2], mulColour[3]) & 0x00FFFFFFu;
  const uint32_t a = uint32_t(AlphaByte(alpha));
  // At a = 255 the scaling below would darken the colour slightly, since (255 * 255) >> 8 is 254;
  // returning here keeps rgb exact.
  if (straightAlpha || a == 255) return a << 24 | rgb;
  // White gets its own case because the shift rounds down: with a = 128 the general formula gives
  // 127 per channel, while this gives 128, equal to the alpha.
  if (rgb == 0x00FFFFFFu) return a << 24 | a << 16 | a << 8 | a;
  const uint32_t r = (rgb >> 16) & 0xFFu, g = (rgb >> 8) & 0xFFu, b = rgb & 0xFFu;
  return a << 24 | ((r * a) >> 8) << 16 | ((g * a) >> 8) << 8 | ((b * a) >> 8);
}

int32_t ParticleBlendKind(int32_t blendType, bool textureAlpha) {
  switch (blendType) {
    case 0:
      // Type 0 is the one type for which the picture's alpha matters; the other types ignore
      // textureAlpha.
      return textureAlpha ? kBlendAlpha : kBlendOpaque;
    case 1:
      return kBlendAlphaAdd;
    case 2:
      return kBlendMultiply;
    case 3:
      return kBlendScreen;
    default:
      return -1;
  }
}

// ---- pictures

void CParticleBillboard::ReleaseTextures() {
  // Each pointer holds one reference that must be given back by hand. The list is emptied straight
  // after, so a second call finds nothing to release twice. The pictures stay loaded, and
  // CreateTextures can build the textures again from them.
  for (ITexture*& texture : textures_) {
    if (texture != nullptr) texture->Release();
  }
  textures_.clear();
}

void CParticleBillboard::Clear() {
  ReleaseTextures();
  pictures_.clear();
  // With -1, TextureKey gives 0 and Draw skips the billboard until AddQuad picks a picture again.
  imageIndex_ = -1;
}

bool CParticleBillboard::Load(CParticleEffect& effect, int32_t emitterIndex) {
  // Clearing before the emitter is looked up means that a bad index leaves the billboard empty
  // rather than holding the previous emitter's pictures.
  Clear();
  const CEmitter* emitter = effect.GetEmitter(emitterIndex);
  if (emitter == nullptr) return false;
  return Load(*emitter, effect.GetName());
}

bool CParticleBillboard::Load(const CEmitter& emitter, const std::string& folder) {
  Clear();
  animationFrames_ = emitter.textureAnimeFrames;
  blendType_ = emitter.blendType;
  std::string base = folder;
  // The separator is added just when the folder does not already end in one, so "fire" and "fire\"
  // lead to the same paths.
  if (base.empty() || base.back() != '\\') base += '\\';
  for (int32_t i = 0; i < CEmitter::kTextureCount; ++i) {
    const std::string entry = emitter.GetTextureName(i);
    // Unnamed slots leave no gap in pictures_: if just slots 0 and 2 load, they become pictures 0
    // and 1, and the animation steps through those two.
    if (entry.empty()) continue;
    bool loaded = false;
    for (const char* extension : kExtensions) {
      // A successful LoadSurface has already appended the picture, so the loop must stop here or
      // one entry could add several pictures.
      if (LoadSurface(base + entry + extension)) {
        loaded = true;
        break;
      }
    }
    if (!loaded) {
      ReportError(FormatToString(
          ENGINE_TEXT("パーティクルビルボードテクスチャ\n【 %s/%s 】\nの読み込みに失敗しました"),
          folder, entry));
    }
  }
  return true;
}

bool CParticleBillboard::LoadSurface(const std::string& path) {
  // Without a manager no picture can load, so SetTextureManager has to be called before Load.
  if (textureManager_ == nullptr) return false;
  // A name from an effect or a script may not leave the game's folders.
  std::string folded;
  if (!FoldResourceName(path, folded) || folded.empty()) return false;
  CGameTexture* picture = textureManager_->Load(folded, std::string(), false);
  if (picture == nullptr) return false;
  pictures_.push_back(common::Ref<CGameTexture>::Adopt(picture));
  return true;
}

bool CParticleBillboard::CreateTextures(IGraphEngine* graph) {
  // Equal counts are the sign that the work is done, which also covers a billboard without
  // pictures. If LoadSurface adds a picture later, the counts differ and the whole list is
  // rebuilt.
  if (textures_.size() == pictures_.size()) return true;
  // Drops a shorter list from an earlier call, so that texture i again belongs to picture i.
  ReleaseTextures();
  for (const common::Ref<CGameTexture>& picture : pictures_) {
    ISurface* surface = picture != nullptr ? picture->GetDrawSurface() : nullptr;
    if (surface == nullptr) return false;
    ITexture* texture = graph != nullptr ? graph->CreateTexture() : nullptr;
    if (texture != nullptr && texture->Create(surface, true)) {
      textures_.push_back(texture);
      continue;
    }
    // A texture that was made but could not be filled is not in textures_ yet, so ReleaseTextures
    // would miss it.
    if (texture != nullptr) texture->Release();
    ReleaseTextures();
    return ReportError(FormatToString(
        ENGINE_TEXT("テクスチャの生成に失敗しました\nピクセルサイズ = (%d x %d)\n"
                    "ビデオカードメモリが足りないか、ビデオカードがこのサイズのテクスチャに\n"
                    "対応していない可能性があります")
            .c_str(),
        surface->GetWidth(), surface->GetHeight()));
  }
  return true;
}

// ---- the quad

void CParticleBillboard::AddQuad(const Quad& quad, bool softFogEdge, float depth,
                                 CParticleBillboardDrawer& drawer, float age) {
  // The added colour and depth must be stored before the call to Queue, which copies them into the
  // sort key.
  for (int i = 0; i < 4; ++i) addColour_[i] = quad.addColour[i];
  softFogEdge_ = softFogEdge;
  depth_ = depth;
  // This also guards the arithmetic below: zero frames would divide by zero, and an empty list
  // would give a modulus of zero.
  if (pictures_.empty() || animationFrames_ == 0.0f) {
    imageIndex_ = -1;
    return;
  }
  // Each picture lasts animationFrames_ units of age. With 10 frames and 3 pictures, age 25 gives
  // step 2 and picture 2; age 35 gives step 3, which wraps to picture 0. A negative age counts as
  // 0.
  const float steps = std::trunc(std::max(0.0f, age) / animationFrames_);
  // A step count past what an int holds (a huge age or tiny frames) wraps like any other.
  const double wrapped = std::fmod(double(steps), double(pictures_.size()));
  // An infinite step count makes fmod return NaN, and negative animation frames can give a
  // negative remainder; both fall back to picture 0, so the index stays inside pictures_.
  imageIndex_ = std::isfinite(wrapped) && wrapped >= 0.0 ? int32_t(wrapped) : 0;
  // Queue reads TextureKey, so the index must be set first. The vertices can follow, because the
  // queue holds a pointer and FillVertexBuffer copies them later.
  drawer.Queue(this);
  ISurface* surface = pictures_[size_t(imageIndex_)] != nullptr
                          ? pictures_[size_t(imageIndex_)]->GetDrawSurface()
                          : nullptr;
  BuildQuad(quad, surface != nullptr && surface->HasAlpha());
}

void CParticleBillboard::BuildQuad(const Quad& quad, bool straightAlpha) {
  const float w = quad.halfWidth, h = quad.halfHeight;
  // The offset is counted in half sizes and shifts the quad away from its turning point. With
  // halfWidth 2 and offsetX 1, cx is -2 and x runs from -4 to 0, so the quad turns about its right
  // edge.
  const float cx = -w * quad.offsetX, cy = -h * quad.offsetY;
  math::Vector3 c[4] = {{cx - w, cy + h, 0.0f},
                        {cx + w, cy + h, 0.0f},
                        {cx - w, cy - h, 0.0f},
                        {cx + w, cy - h, 0.0f}};
  math::Matrix turn, rx, ry;
  math::MatrixRotationZ(&turn, quad.angleZ);
  math::MatrixRotationX(&rx, quad.angleX);
  math::MatrixRotationY(&ry, quad.angleY);
  math::MatrixMultiply(&turn, &rx);
  math::MatrixMultiply(&turn, &ry);
  math::Matrix identity;
  math::MatrixIdentity(&identity);
  const math::Matrix& rotation = quad.rotation != nullptr ? *quad.rotation : identity;
  for (math::Vector3& p : c) {
    math::TransformVector3(&p, &p, &turn);
    // A facing quad drops the z left by the turns, so it stays flat in the plane of right and up.
    // A tilt then shows as foreshortening: with no offset or other turn, angleX = 60 halves the
    // height. The instance's rotation is not applied in this case.
    if (quad.facing) {
      const math::Vector3 q = p;
      p = {quad.right.x * q.x + quad.up.x * q.y, quad.right.y * q.x + quad.up.y * q.y,
           quad.right.z * q.x + quad.up.z * q.y};
    } else {
      math::TransformVector3(&p, &p, &rotation);
    }
    // The position is added last, so the turns act about the particle and do not swing it around
    // the world origin.
    p.x += quad.position.x;
    p.y += quad.position.y;
    p.z += quad.position.z;
  }
  // Kept apart from the vertices for DrawOutline and corner().
  for (int i = 0; i < 4; ++i) corners_[size_t(i)] = c[i];

  const uint32_t colour = PackParticleColour(quad.mulColour, quad.alpha, straightAlpha);
  // Corners run top left, top right, bottom left, bottom right before turning. The two triangles
  // share the edge from 1 to 2 and wind the same way.
  static constexpr int kCorner[kVerticesPerQuad] = {0, 1, 2, 1, 3, 2};
  static constexpr float kUV[kVerticesPerQuad][2] = {{0, 0}, {1, 0}, {0, 1},
                                                     {1, 0}, {1, 1}, {0, 1}};
  // Words 6 to 8, 13 to 16 and 18 to 21 are not written in the loop and rely on this fill to be
  // zero.
  vertices_.fill(0.0f);
  for (int v = 0; v < kVerticesPerQuad; ++v) {
    float* out = vertices_.data() + v * kWordsPerVertex;
    const math::Vector3& p = c[kCorner[v]];
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = quad.normal.x;
    out[4] = quad.normal.y;
    out[5] = quad.normal.z;
    out[9] = WordFloat(colour);
    out[10] = WordFloat(0xFFFFFFFFu);
    out[11] = kUV[v][0];
    out[12] = kUV[v][1];
    out[17] = WordFloat(0xFFFFFFFFu);
  }
}

// Returns the raw bits, so a colour word comes back exactly as packed. Vertex 2, word 9 is element
// 2 * 22 + 9 = 53.
uint32_t CParticleBillboard::VertexWord(int32_t vertex, int32_t word) const {
  if (vertex < 0 || vertex >= kVerticesPerQuad || word < 0 || word >= kWordsPerVertex) return 0;
  return FloatWord(vertices_[size_t(vertex * kWordsPerVertex + word)]);
}

uint32_t CParticleBillboard::TextureKey() const {
  if (imageIndex_ < 0 || size_t(imageIndex_) >= pictures_.size()) return 0;
  const CGameTexture* picture = pictures_[size_t(imageIndex_)].get();
  return picture != nullptr ? picture->GetNameCRC() : 0;
}

// Blended quads need the farther ones drawn first, so depth outranks the keys that help batching.
// Equal billboards give false both ways, as a sort requires. KeyDrawsBefore repeats this order and
// must change with it.
bool CParticleBillboard::DrawsBefore(const CParticleBillboard& other) const {
  if (depth_ != other.depth_) return depth_ > other.depth_;
  const uint32_t key = TextureKey(), otherKey = other.TextureKey();
  if (key != otherKey) return key < otherKey;
  if (blendType_ != other.blendType_) return blendType_ < other.blendType_;
  for (int i = 0; i < 4; ++i) {
    if (addColour_[i] != other.addColour_[i]) return addColour_[i] < other.addColour_[i];
  }
  return false;
}

// Depth is not compared: quads at different depths can share a draw call because their order in
// the buffer already fixes the order of drawing.
bool CParticleBillboard::CanBatchWith(const CParticleBillboard& other) const {
  if (TextureKey() != other.TextureKey() || blendType_ != other.blendType_) return false;
  for (int i = 0; i < 4; ++i) {
    if (addColour_[i] != other.addColour_[i]) return false;
  }
  return true;
}

bool CParticleBillboard::Draw(CRenderer* renderer, IGraphEngine* graph, IVertexBuffer* buffer,
                              int32_t firstVertex, int32_t triangles) {
  // The index can lie past the end when CreateTextures has not succeeded. Returning true lets the
  // drawer carry on with the next run.
  if (imageIndex_ < 0 || size_t(imageIndex_) >= textures_.size()) return true;
  ITexture* texture = textures_[size_t(imageIndex_)];
  if (texture == nullptr) return true;
  const int32_t kind = ParticleBlendKind(blendType_, texture->HasAlpha());
  if (kind < 0 || graph == nullptr || renderer == nullptr || buffer == nullptr) return false;
  if (!graph->SetBlendKind(kind)) return false;
  CDrawParam draw;
  draw.texture = texture;
  for (int i = 0; i < 4; ++i) draw.addColor[i] = addColour_[i];
  draw.softFogEdge = softFogEdge_;
  if (!renderer->SetupDraw(draw)) return false;
  return buffer->DrawTriangles(firstVertex, triangles);
}

void CParticleBillboard::DrawOutline(std::vector<CLine>& lines) const {
  // These pairs are the four sides; 0-3 and 1-2 would be the diagonals.
  static constexpr int kEdges[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
  for (const auto& edge : kEdges) {
    const math::Vector3& a = corners_[size_t(edge[0])];
    const math::Vector3& b = corners_[size_t(edge[1])];
    CLine line;
    line.a = {a.x, a.y, a.z, 0xFFFFFFFFu};
    line.b = {b.x, b.y, b.z, 0xFFFFFFFFu};
    lines.push_back(line);
  }
}

// ---- the drawer

void CParticleBillboardDrawer::ReleaseVertexBuffer() {
  if (buffer_ != nullptr) buffer_->Release();
  // The null makes a repeated release harmless and tells PrepareVertexBuffer to make a new buffer.
  buffer_ = nullptr;
}

namespace {

// DrawsBefore over the keys read out.
template <class Key>
bool KeyDrawsBefore(const Key& a, const Key& b) {
  if (a.depth != b.depth) return a.depth > b.depth;
  if (a.texture != b.texture) return a.texture < b.texture;
  if (a.blend != b.blend) return a.blend < b.blend;
  for (int i = 0; i < 4; ++i) {
    if (a.add[i] != b.add[i]) return a.add[i] < b.add[i];
  }
  return false;
}

// Sorts [first, first + n) stably, the left half moved out into `work` ((n + 1) / 2 records).
template <class Key>
void MergeSort(Key* first, size_t n, Key* work) {
  if (n < 2) return;
  // Short ranges use insertion sort, which needs no work space. The strict comparison stops at an
  // equal key, so equal records keep their order.
  if (n <= 16) {
    for (size_t i = 1; i < n; ++i) {
      Key item = first[i];
      size_t j = i;
      for (; j > 0 && KeyDrawsBefore(item, first[j - 1]); --j) first[j] = first[j - 1];
      first[j] = item;
    }
    return;
  }
  // The left half takes the odd record: 17 splits into 9 and 8, so `work` needs 9 places. Both
  // recursive calls can share it because each is finished with it before the merge here begins.
  const size_t left = (n + 1) / 2;
  MergeSort(first, left, work);
  MergeSort(first + left, n - left, work);
  if (!KeyDrawsBefore(first[left], first[left - 1])) return;  // already in order
  // Only the left half is copied out. The write position is a + (b - left), which cannot pass b,
  // so no unread right record is overwritten. Right records that remain at the end are already in
  // place.
  std::copy(first, first + left, work);
  size_t a = 0, b = left, out = 0;
  while (a < left && b < n) {
    // The right one goes first only when it strictly draws before: equal keys keep their order.
    if (KeyDrawsBefore(first[b], work[a])) {
      first[out++] = first[b++];
    } else {
      first[out++] = work[a++];
    }
  }
  while (a < left) first[out++] = work[a++];
}

}  // namespace

// The key is a snapshot, so a later change to the billboard does not affect the sort. The queue
// does not own the billboards: they must outlive their stay in it, until ClearQueue.
void CParticleBillboardDrawer::Queue(CParticleBillboard* billboard) {
  queue_.push_back(billboard);
  SortKey k;
  k.depth = billboard->depth();
  k.texture = billboard->TextureKey();
  k.blend = billboard->blendType();
  for (int c = 0; c < 4; ++c) k.add[c] = billboard->addColour()[c];
  k.billboard = billboard;
  keys_.push_back(k);
}

void CParticleBillboardDrawer::SortQueue() {
  if (queue_.size() < 2) return;
  work_.resize((keys_.size() + 1) / 2);
  MergeSort(keys_.data(), keys_.size(), work_.data());
  // Writes the sorted order back, since filling and drawing walk queue_ and not keys_.
  for (size_t i = 0; i < keys_.size(); ++i) queue_[i] = keys_[i].billboard;
}

bool CParticleBillboardDrawer::PrepareVertexBuffer(IGraphEngine* graph) {
  // Keeps the vertex count below within an int32_t: at 6 vertices each, the limit is 357913941
  // billboards.
  if (queue_.size() > size_t(std::numeric_limits<int32_t>::max() /
                             CParticleBillboard::kVerticesPerQuad)) {
    return false;
  }
  const int32_t needed = int32_t(queue_.size()) * CParticleBillboard::kVerticesPerQuad;
  if (buffer_ == nullptr) {
    buffer_ = graph != nullptr ? graph->CreateVertexBuffer() : nullptr;
    if (buffer_ == nullptr) return false;
  }
  if (buffer_->IsCreated() && buffer_->GetCount() >= needed) return true;
  // An empty queue must not ask for a buffer of zero vertices.
  if (needed == 0) return true;
  return buffer_->Create(needed, kMeshVertexKinds, 10, true);
}

// Call this after SortQueue and PrepareVertexBuffer. Draw finds each quad by its place in the
// queue, so sorting after the copy would pair quads with the wrong pictures.
bool CParticleBillboardDrawer::FillVertexBuffer() {
  if (queue_.empty() || buffer_ == nullptr) return true;
  if (!buffer_->IsCreated() ||
      buffer_->GetCount() < int32_t(queue_.size()) * CParticleBillboard::kVerticesPerQuad) {
    return false;
  }
  auto* out = static_cast<float*>(buffer_->Lock());
  if (out == nullptr) return false;
  for (const CParticleBillboard* billboard : queue_) {
    // Copies 132 floats, or 528 bytes, per quad. A byte copy also carries the packed colours over
    // unchanged.
    std::memcpy(out, billboard->vertices(), sizeof(float) * CParticleBillboard::kWordsPerQuad);
    out += CParticleBillboard::kWordsPerQuad;
  }
  return buffer_->Unlock();
}

bool CParticleBillboardDrawer::Draw(CRenderer* renderer, IGraphEngine* graph) {
  if (queue_.empty() || buffer_ == nullptr || !buffer_->IsCreated() || !buffer_->HasData()) {
    return true;
  }
  if (graph == nullptr) return false;
  // With depth writes off, a quad does not hide those drawn after it, while the depth test still
  // hides it behind solid geometry. Culling is off so that quads turned away from the viewer show
  // too.
  if (!graph->SetDepthTest(true) || !graph->SetDepthWrite(false) || !graph->SetCullMode(0)) {
    return false;
  }
  if (!buffer_->Bind()) return false;
  int32_t firstVertex = 0;
  // Only neighbours in the queue are joined. Billboards with keys A A B B A give three draws,
  // starting at vertices 0, 12 and 24 with 4, 4 and 2 triangles.
  for (size_t i = 0; i < queue_.size();) {
    size_t end = i + 1;
    while (end < queue_.size() && queue_[end]->CanBatchWith(*queue_[i])) ++end;
    const int32_t count = int32_t(end - i);
    if (!queue_[i]->Draw(renderer, graph, buffer_, firstVertex, 2 * count)) return false;
    // Advances even when the run was skipped for want of a texture, because its quads still take
    // up space in the buffer.
    firstVertex += CParticleBillboard::kVerticesPerQuad * count;
    i = end;
  }
  graph->SetCullMode(2);
  return true;
}

}  // namespace teskengine
