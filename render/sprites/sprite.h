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

  common::Ref<ITexture> texture;
  common::Ref<ISurface> source;
  uint8_t mipmaps = 0;
  // The source's content generation when the texture was made.
  uint32_t generation = 0;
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

// A sprite record. The parts engine fills it through this face (picture, place, colours, blend
// mode, filter, clipper, drawable) and hands it to the sprite engine's list; only the renderer
// reads and writes its fields. The accessors are inline: the batch reads them for every sprite of
// every frame. Counted: the last Release destroys the sprite.
class CSprite : public common::RefCounted<> {
 public:
  CSprite();
  ~CSprite() override;
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // The picture; the size follows it and a texture made from the previous picture is dropped.
  void SetSurface(ISurface* surface);
  // The four corners, in the coordinate space of coordWidth x coordHeight (a corner (x, y, z, w)
  // lies at pixel x / w * coordWidth / 2, -y / w * coordHeight / 2), and the pixel corners.
  void SetDrawParameters(const SpriteCorner& c0, const SpriteCorner& c1, const SpriteCorner& c2,
                         const SpriteCorner& c3, int32_t coordWidth, int32_t coordHeight);
  void SetVisible(bool visible) { visible_ = visible; }
  void SetZ(int32_t z) { z_ = z; }
  // 0 to 255, multiplied into the picture.
  void SetAlpha(int32_t alpha) { alpha_ = alpha; }
  void SetBlendMode(int32_t blendMode) { blendMode_ = blendMode; }
  // Multiplied and added colour, one byte value per channel.
  void SetColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    colour_[0] = r, colour_[1] = g, colour_[2] = b, colour_[3] = a;
  }
  void SetAddColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    addColour_[0] = r, addColour_[1] = g, addColour_[2] = b, addColour_[3] = a;
  }
  // 1 linear, anything else point sampling.
  void SetFilterMode(int32_t filterMode) { filterMode_ = filterMode; }
  void SetMipmaps(uint8_t mipmaps) { mipmaps_ = mipmaps; }
  // The picture holds YUV planes that the pixel shader converts.
  void SetYuvTexture(uint8_t yuv) { yuvTexture_ = yuv; }
  // Holds one reference to the clipper (null: none). Inline for the common case of no change:
  // the parts engine sets it at every draw.
  void SetAlphaClipper(CSprite* clipper) {
    if (clipper != alphaClipper_.get()) ReplaceAlphaClipper(clipper);
  }
  // Holds one reference to the drawable (null: none).
  void SetDrawable(IDrawD3DPlugin* drawable);

  // Makes the texture when the surface, its content generation or the mipmaps flag changed. A
  // surface over 2048 pixels is refused with notices and left without texture (true); false when
  // the renderer is missing or gives no texture.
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
  // The same with the renderer's half-pixel answer asked once for a whole list.
  void WriteVertices(SpriteVertex** cursor, int32_t* index, int32_t offsetX, int32_t offsetY,
                     int32_t viewWidth, int32_t viewHeight, bool halfPixel);
  // Asks the cache for the lines WriteVertices reads, ahead of the sprite's turn in a list.
  void PrefetchVertexData() const {
    __builtin_prefetch(corners_);
    __builtin_prefetch(reinterpret_cast<const char*>(corners_) + 64);
  }

  // The sprite this one was copied from (itself when it is no copy).
  const CSprite* GetIdentity() const { return identity_; }
  int32_t GetZ() const { return z_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetAlpha() const { return alpha_; }
  int32_t GetBlendMode() const { return blendMode_; }
  CSprite* GetAlphaClipper() const { return alphaClipper_.get(); }
  bool IsVisible() const { return visible_; }
  const Float4& GetCorner(int k) const { return corners_[k]; }
  const Float4& GetPixelCorner(int k) const { return pixelCorners_[k]; }
  int32_t GetCoordWidth() const { return coordWidth_; }
  float GetTexCoordU(int k) const { return texCoords_[k][0]; }
  float GetTexCoordV(int k) const { return texCoords_[k][1]; }
  uint32_t GetColour(int k) const { return colour_[k]; }
  uint32_t GetAddColour(int k) const { return addColour_[k]; }
  int32_t GetFilterMode() const { return filterMode_; }
  uint8_t GetYuvTexture() const { return yuvTexture_; }
  uint8_t GetMipmaps() const { return mipmaps_; }
  ISurface* GetSurface() const { return surface_.get(); }
  IDrawD3DPlugin* GetDrawable() const { return drawable_.get(); }
  CTexture* GetTexture() const { return texture_.get(); }

 private:
  void ReplaceAlphaClipper(CSprite* clipper);

  // What WriteVertices reads, together at the front: a list's sprites are read once a frame,
  // after the rasteriser has emptied the cache. Not aligned to a cache line on purpose: the padding
  // made every sprite 384 bytes instead of 320, and the hit test and the precomputed frame, which
  // walk sprites too, ran 10-20% slower for it while the vertex pass gained nothing.
  Float4 corners_[4] = {};
  float texCoords_[4][2] = {};
  int32_t coordWidth_ = 0, coordHeight_ = 0;
  // The reciprocal of the texture's size, taken when the texture record is made (a record is
  // made again whenever the surface, its content or the mipmaps change, the only ways the
  // size can change).
  float inverseTextureWidth_ = 0, inverseTextureHeight_ = 0;
  int32_t firstVertex_ = 0;
  common::Ref<CTexture> texture_;

  const CSprite* identity_ = this;
  int32_t z_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t alpha_ = 255;
  int32_t blendMode_ = 0;
  common::Ref<CSprite> alphaClipper_;
  bool visible_ = true;
  Float4 pixelCorners_[4] = {};
  uint32_t colour_[4] = {255, 255, 255, 255};
  uint32_t addColour_[4] = {0, 0, 0, 0};
  int32_t filterMode_ = 1;
  uint8_t yuvTexture_ = 0;
  uint8_t mipmaps_ = 0;
  common::Ref<ISurface> surface_;
  common::Ref<IDrawD3DPlugin> drawable_;
  common::Ref<ISurface> textureSource_;
  // The texture was dropped by SetSurface while the source stayed: make it again.
  bool textureDropped_ = false;
};

// A list of sprites in drawing order, one reference each (null entries are allowed and skipped).
using SpriteList = std::vector<common::Ref<CSprite>>;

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

  std::vector<common::Ref<IVertexBuffer>> ring;
  IVertexBuffer* current = nullptr;  // one of the ring's
  int32_t offsetX = 0, offsetY = 0, viewWidth = 0, viewHeight = 0;
  // Batch draws issued by the last Draw (for tests and measurements).
  int32_t lastDrawCalls = 0;

 private:
  // The vertices of the list being built. One area for every buffer of the ring, kept from frame
  // to frame: it stays in the cache and is never allocated again once the list stops growing.
  std::vector<SpriteVertex> vertices_;
};

}  // namespace pirrow
