// Billboard particles: CParticleBillboard holds one particle's pictures (the emitter's texture
// table, loaded through the game-texture manager) and, each frame, the six vertices of that
// particle's quad; CParticleBillboardDrawer queues the quads of every billboard particle of an
// effect view, copies them into one shared vertex buffer and draws them in batches that share
// picture, blend type and added colour.
//
// A quad vertex is the 88-byte mesh vertex (22 words): position, the quad's normal, a zero
// tangent, the packed colour, white, the texture coordinate, zeros. The six vertices are the
// corners c0, c1, c2, c1, c3, c2 with the coordinates (0,0), (1,0), (0,1), (1,0), (1,1), (0,1).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/resources/game_texture.h"
#include "foundation/math_kit.h"
#include "foundation/ref.h"

class IGraphEngine;
class ITexture;
class IVertexBuffer;

namespace teskengine {

class CEmitter;
class CParticleEffect;
class CRenderer;

// The vertex colour of a particle: rgb from the multiply colour, a = trunc(alpha x 255) kept to
// 0..255. Straight: a << 24 | rgb. Otherwise premultiplied (a 255 keeps rgb; white gives a in
// every byte; any other colour has each channel scaled by a >> 8).
uint32_t PackParticleColour(const float mulColour[4], float alpha, bool straightAlpha);

// The graph engine's blend kind of a particle blend type (0 standard, 1 add, 2 multiply,
// 3 screen) for a picture with or without alpha; -1 for a type outside the table.
int32_t ParticleBlendKind(int32_t blendType, bool textureAlpha);

class CParticleBillboardDrawer;

class CParticleBillboard {
 public:
  static constexpr int32_t kWordsPerVertex = 22;
  static constexpr int32_t kVerticesPerQuad = 6;
  static constexpr int32_t kWordsPerQuad = kWordsPerVertex * kVerticesPerQuad;  // 132

  // What AddQuad and BuildQuad take: the particle's placement and appearance this frame.
  struct Quad {
    math::Vector3 position{0.0f, 0.0f, 0.0f};
    const math::Matrix* rotation = nullptr;  // the instance's rotation; identity when null
    bool facing = false;                     // lay the quad into the plane of right and up
    math::Vector3 up{0.0f, 1.0f, 0.0f};
    math::Vector3 right{1.0f, 0.0f, 0.0f};
    math::Vector3 normal{0.0f, 0.0f, 1.0f};
    float halfWidth = 0.0f, halfHeight = 0.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;  // degrees
    float mulColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float addColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;
  };

  CParticleBillboard() = default;
  CParticleBillboard(const CParticleBillboard&) = delete;
  CParticleBillboard& operator=(const CParticleBillboard&) = delete;
  virtual ~CParticleBillboard() { Clear(); }

  void SetTextureManager(CGameTextureManager* manager) { textureManager_ = manager; }
  // Copies the emitter's animation frames and blend type and loads every named picture of its
  // texture table as folder\name with ".bmp", ".tga", then ".png". A picture that loads under
  // none of them is reported and left out. False only for an emitter index outside the effect.
  bool Load(CParticleEffect& effect, int32_t emitterIndex);
  // The same from an emitter and the effect's name (its picture folder).
  bool Load(const CEmitter& emitter, const std::string& folder);
  void Clear();
  bool LoadSurface(const std::string& path);
  // One graph-engine texture per picture; nothing to do when they are made already. False (the
  // size reported) when a texture cannot be made.
  bool CreateTextures(IGraphEngine* graph);

  // Picks the picture of the age, queues the billboard on the drawer and builds its quad; queues
  // nothing when there is no picture or the animation frames are 0.
  void AddQuad(const Quad& quad, bool softFogEdge, float depth, CParticleBillboardDrawer& drawer,
               float age);
  void BuildQuad(const Quad& quad, bool straightAlpha);
  // Draws `triangles` triangles from `firstVertex` with the current picture and blend type.
  // True without drawing when the picture has no texture; false for a blend type outside the
  // table or a failed set-up or draw.
  bool Draw(CRenderer* renderer, IGraphEngine* graph, IVertexBuffer* buffer, int32_t firstVertex,
            int32_t triangles);
  // Farther first, then by picture key, blend type and added colour.
  bool DrawsBefore(const CParticleBillboard& other) const;
  bool CanBatchWith(const CParticleBillboard& other) const;
  // The four edges of the last built quad as white lines.
  void DrawOutline(std::vector<CLine>& lines) const;

  // The CRC of the current picture's name; 0 without one.
  uint32_t TextureKey() const;
  const float* vertices() const { return vertices_.data(); }
  uint32_t VertexWord(int32_t vertex, int32_t word) const;
  int32_t imageIndex() const { return imageIndex_; }
  int32_t blendType() const { return blendType_; }
  float depth() const { return depth_; }
  const float* addColour() const { return addColour_; }
  bool softFogEdge() const { return softFogEdge_; }
  size_t pictureCount() const { return pictures_.size(); }
  size_t textureCount() const { return textures_.size(); }
  // Corner i (0 to 3) of the last built quad.
  const math::Vector3& corner(int32_t i) const { return corners_[size_t(i) & 3]; }

 private:
  void ReleaseTextures();

  float animationFrames_ = 0.0f;
  int32_t blendType_ = 0;
  float addColour_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool softFogEdge_ = true;
  std::array<float, kWordsPerQuad> vertices_{};
  std::array<math::Vector3, 4> corners_{};
  std::vector<common::Ref<CGameTexture>> pictures_;
  std::vector<ITexture*> textures_;  // owned, one per picture
  int32_t imageIndex_ = -1;
  CGameTextureManager* textureManager_ = nullptr;
  float depth_ = 0.0f;
};

class CParticleBillboardDrawer {
 public:
  CParticleBillboardDrawer() = default;
  CParticleBillboardDrawer(const CParticleBillboardDrawer&) = delete;
  CParticleBillboardDrawer& operator=(const CParticleBillboardDrawer&) = delete;
  virtual ~CParticleBillboardDrawer() { ReleaseVertexBuffer(); }

  void ClearQueue() {
    queue_.clear();
    keys_.clear();
  }
  // Queues the billboard with its sort keys as they stand now (its depth, picture, blend and
  // added colour for this frame are set before it is queued).
  void Queue(CParticleBillboard* billboard);
  // The stable sort by CParticleBillboard::DrawsBefore (over each billboard's keys read once).
  void SortQueue();
  // A buffer of 6 vertices per queued billboard: made when missing, made again only when it
  // holds fewer (it grows and never shrinks).
  bool PrepareVertexBuffer(IGraphEngine* graph);
  // The quads in queue order into the buffer; true with nothing to do for an empty queue.
  bool FillVertexBuffer();
  // Depth test on, depth writes off, no culling; one draw per run of billboards that batch with
  // the run's first; the default culling again at the end.
  bool Draw(CRenderer* renderer, IGraphEngine* graph);
  void ReleaseVertexBuffer();

  const std::vector<CParticleBillboard*>& queue() const { return queue_; }
  IVertexBuffer* vertexBuffer() const { return buffer_; }

 private:
  // A billboard's sort keys, read when it is queued, so that the sort compares flat records.
  struct SortKey {
    float depth;
    uint32_t texture;
    int32_t blend;
    float add[4];
    CParticleBillboard* billboard;
  };

  std::vector<CParticleBillboard*> queue_;
  std::vector<SortKey> keys_;  // one per queued billboard, in queue order until sorted
  std::vector<SortKey> work_;  // the merge sort's buffer, kept between frames
  IVertexBuffer* buffer_ = nullptr;        // one reference
};

}  // namespace teskengine
