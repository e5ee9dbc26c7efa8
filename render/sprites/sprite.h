// The records the sprite engine draws: a sprite (one textured quad with its colours, blend mode,
// optional alpha clipper and optional 3D drawable), the texture made from a sprite's surface, and
// the list renderer that writes a list's vertices into a ring of buffers and draws it in batches
// through the renderer's 2D sprite shaders.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref.h"

class IGraphEngine;
class ISurface;
class ITexture;
class IVertexBuffer;

// A 3D drawing plug-in that a sprite may carry: the 3D view of a 3D layer, drawn in the sprite's
// place in the list. Made by the 3D engine; a sprite holds one reference.
class IDrawD3DPlugin {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // Prepares the view for drawing; true when there is nothing to prepare.
  virtual bool Update() = 0;
  // Draws the view into the render target that is bound now.
  virtual bool Draw() = 0;
  virtual ~IDrawD3DPlugin() = default;
};

namespace pirrow {

// A renderer texture made from a sprite's surface.
class CTexture : public common::RefCounted<> {
 public:
  CTexture() = default;
  ~CTexture() override;

  // Holds the pair (one reference each); nothing when both equal the held pair.
  void Set(ITexture* texture, ISurface* source);

  ITexture* texture = nullptr;
  ISurface* source = nullptr;
  uint8_t mipmaps = 0;
};

// A corner as the caller gives it: position x, y, z, w and texture coordinate u, v in pixels.
struct SpriteCorner {
  float x, y, z, w, u, v;
};

struct Float4 {
  float x, y, z, w;
};

// Vertex of a sprite list: clip-space X and Y before the division by w, z, u and v scaled to the
// texture, w, and an unused float (28 bytes; element kinds 1, 6, 7).
struct SpriteVertex {
  float x, y, z, u, v, w, unused;
};
static_assert(sizeof(SpriteVertex) == 28);

inline constexpr int32_t kMaxSpriteTextureSide = 2048;

// Counted: the last Release destroys the sprite.
class CSprite : public common::RefCounted<> {
 public:
  CSprite();
  ~CSprite() override;

  void SetSurface(ISurface* surface);
  // The four corners, in the coordinate space of coordWidth x coordHeight (a corner (x, y, z, w)
  // lies at pixel x / w * coordWidth / 2, -y / w * coordHeight / 2), and the pixel corners.
  void SetDrawParameters(const SpriteCorner& c0, const SpriteCorner& c1, const SpriteCorner& c2,
                         const SpriteCorner& c3, int32_t coordWidth, int32_t coordHeight);
  // Makes the texture when the surface or the mipmaps flag changed. A surface over 2048 pixels
  // is refused with notices and left without texture (true); false when the renderer is missing
  // or gives no texture.
  bool MakeTexture(IGraphEngine* renderer);
  static bool CheckTextureSize(ISurface* surface);
  // Copies the drawing values and shares the surface, clipper and drawable; the copy makes its
  // own texture when it is first built.
  void CopyFrom(const CSprite& source);
  bool CanBatchWith(const CSprite& other) const;
  bool BindAlphaClipper(int32_t offsetX, int32_t offsetY, Float4* rect, float* clipWidth,
                        float* clipHeight);
  bool SetShader(IGraphEngine* renderer, int32_t offsetX, int32_t offsetY, int32_t viewWidth,
                 int32_t viewHeight);
  // Writes six vertices at the cursor and advances it and the index; nothing without texture.
  void WriteVertices(SpriteVertex** cursor, int32_t* index, int32_t offsetX, int32_t offsetY,
                     int32_t viewWidth, int32_t viewHeight, IGraphEngine* renderer);

  const CSprite* identity = this;
  int32_t z = 0;
  int32_t width = 0, height = 0;
  int32_t alpha = 255;
  int32_t blendMode = 0;
  CSprite* alphaClipper = nullptr;
  bool visible = true;
  Float4 corners[4] = {};
  Float4 pixelCorners[4] = {};
  int32_t coordWidth = 0, coordHeight = 0;
  float texCoords[4][2] = {};
  uint32_t colour[4] = {255, 255, 255, 255};
  uint32_t addColour[4] = {0, 0, 0, 0};
  int32_t filterMode = 1;
  uint8_t yuvTexture = 0;
  uint8_t mipmaps = 0;
  ISurface* surface = nullptr;
  IDrawD3DPlugin* drawable = nullptr;
  CTexture* texture = nullptr;
  ISurface* textureSource = nullptr;
  int32_t firstVertex = 0;
  // The texture was dropped by SetSurface while the source stayed: make it again.
  bool textureDropped = false;
};

using SpriteList = std::vector<CSprite*>;

// Vertex data and batched drawing of one list.
class CSpriteListRenderer {
 public:
  static constexpr int32_t kRingSize = 5;

  CSpriteListRenderer() = default;
  virtual ~CSpriteListRenderer();
  CSpriteListRenderer(const CSpriteListRenderer&) = delete;
  CSpriteListRenderer& operator=(const CSpriteListRenderer&) = delete;

  bool NextVertexBuffer(IGraphEngine* renderer);
  bool ReserveVertices(const SpriteList& list);
  bool WriteVertices(const SpriteList& list, int32_t viewWidth, int32_t viewHeight,
                     IGraphEngine* renderer);
  // The three build steps in one call.
  bool Prepare(int32_t viewWidth, int32_t viewHeight, const SpriteList& list,
               IGraphEngine* renderer);
  bool Draw(const SpriteList& list, IGraphEngine* renderer);
  bool DrawBatch(IGraphEngine* renderer, CSprite* head, int32_t firstVertex, int32_t count);
  // Releases every buffer of the ring.
  void ReleaseBuffers();

  void SetView(int32_t x, int32_t y, int32_t w, int32_t h) {
    offsetX = x, offsetY = y, viewWidth = w, viewHeight = h;
  }

  std::vector<IVertexBuffer*> ring;
  IVertexBuffer* current = nullptr;
  int32_t offsetX = 0, offsetY = 0, viewWidth = 0, viewHeight = 0;
  // Batch draws issued by the last Draw (for tests and measurements).
  int32_t lastDrawCalls = 0;
};

}  // namespace pirrow
