// Sprites, their textures and the batched drawing of a sprite list.
#include "render/sprites/sprite.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "render/graph_engine.h"

namespace pirrow {

namespace {

// Turns a list of sprites into as few triangle draws as their order and state allow. MakeTexture
// gives a sprite the texture of its surface, Prepare writes six vertices for each textured sprite
// into the next buffer of a ring, and Draw walks the list again and merges neighbours that
// CanBatchWith accepts. Draw recounts the vertex places instead of storing them, so textures must
// be made before Prepare, and neither the list nor which sprites have a texture may change between
// Prepare and Draw.
constexpr uint32_t kSpriteElementKinds[3] = {kElementPosition3, kElementTexCoord0,
                                             kElementTexCoord1};

}  // namespace

CTexture::~CTexture() {
  // The texture goes before the surface it was made from.
  texture.reset();
  source.reset();
}

void CTexture::Set(ITexture* newTexture, ISurface* newSource) {
  if (newTexture == texture.get() && newSource == source.get()) return;
  // The old pair is let go before the new one is retained, so the caller must hold its own
  // references during the call.
  texture.reset();
  source.reset();
  texture = common::RetainRef(newTexture);
  source = common::RetainRef(newSource);
}

CSprite::CSprite() {
  // Four equal corners enclose no area, so the sprite shows nothing until real draw parameters are
  // set.
  const SpriteCorner origin{0, 0, 0, 1, 0, 0};
  SetDrawParameters(origin, origin, origin, origin, 0, 0);
}

CSprite::~CSprite() {
  // The held objects go in this order, whatever order the members are declared in.
  drawable_.reset();
  surface_.reset();
  alphaClipper_.reset();
  textureSource_.reset();
  texture_.reset();
}

void CSprite::SetSurface(ISurface* newSurface) {
  surface_ = common::RetainRef(newSurface);
  // The size follows the surface and falls to 0 without one.
  width_ = surface_ != nullptr ? surface_->GetWidth() : 0;
  height_ = surface_ != nullptr ? surface_->GetHeight() : 0;
  if (texture_ != nullptr) {
    texture_.reset();
    // The source may still equal the surface: remember that the texture went, so that the next
    // build makes it again instead of taking the "size check failed" early exit.
    textureDropped_ = true;
  }
}

void CSprite::SetDrawParameters(const SpriteCorner& c0, const SpriteCorner& c1,
                                const SpriteCorner& c2, const SpriteCorner& c3, int32_t cw,
                                int32_t ch) {
  const SpriteCorner* cs[4] = {&c0, &c1, &c2, &c3};
  coordWidth_ = cw;
  coordHeight_ = ch;
  for (int k = 0; k < 4; ++k) {
    const SpriteCorner& c = *cs[k];
    corners_[k] = {c.x, c.y, c.z, c.w};
    texCoords_[k][0] = c.u;
    texCoords_[k][1] = c.v;
    // A w of 0 counts as 1 to avoid dividing by zero.
    const float inv = c.w == 0.0f ? 1.0f : 1.0f / c.w;
    // The pixel form, relative to the sprite's offset and with y pointing down, is what
    // BindAlphaClipper reads; WriteVertices uses the undivided corners. With cw 200 and ch 100,
    // corner (-1, 1) at w 1 becomes (-100, -50).
    pixelCorners_[k] = {float(cw) * 0.5f * (c.x * inv), float(-ch) * 0.5f * (c.y * inv), c.z * inv,
                        c.w};
  }
}

void CSprite::ReplaceAlphaClipper(CSprite* clipper) {
  alphaClipper_ = common::RetainRef(clipper);
}

// While a drawable is set, the list renderer calls it in place of drawing the sprite's own quad.
void CSprite::SetDrawable(IDrawD3DPlugin* newDrawable) {
  drawable_ = common::RetainRef(newDrawable);
}

bool CSprite::CheckTextureSize(ISurface* s) {
  if (s == nullptr) {
    usernotice::ShowInfo(ENGINE_TEXT("テクスチャが存在しませんでした。"));
    return false;
  }
  // A side of exactly the limit still passes.
  if (s->GetWidth() > kMaxSpriteTextureSide) {
    usernotice::ShowInfo(ENGINE_TEXT("テクスチャの幅が2048pxを超えています。"));
    return false;
  }
  if (s->GetHeight() > kMaxSpriteTextureSide) {
    usernotice::ShowInfo(ENGINE_TEXT("テクスチャの高さが2048pxを超えています。"));
    return false;
  }
  return true;
}

bool CSprite::MakeTexture(IGraphEngine* renderer) {
  if (renderer == nullptr) return false;
  const bool same = textureSource_ == surface_;
  // This surface was already refused, or there is none and never was: return quietly instead of
  // showing the notices on every call.
  if (texture_ == nullptr && same && !textureDropped_) return true;
  // The texture is kept only while the surface, the mipmap setting and the surface's generation
  // are those it was built with. A texture whose source is still the current surface implies that
  // surface_ is not null.
  if (texture_ != nullptr && same && texture_->mipmaps == mipmaps_ &&
      texture_->generation == surface_->GetContentGeneration()) {
    return true;
  }
  textureDropped_ = false;

  // Recorded before the size check, so that a refusal is remembered for this surface.
  textureSource_ = surface_;
  texture_.reset();

  if (!CheckTextureSize(surface_.get())) {
    usernotice::ShowInfo(FormatToString(
        ENGINE_TEXT("テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：%d】"), z_));
    // A refused surface is not a failure: the sprite stays without a texture and the list renderer
    // passes over its quad.
    return true;
  }
  const auto made = common::AdoptRef(renderer->GetSurfaceTexture(surface_.get(), mipmaps_ != 0));
  if (made == nullptr) {
    usernotice::ShowError(ENGINE_TEXT("テクスチャの作成に失敗しました"));
    return false;
  }
  texture_ = common::AdoptRef(new CTexture());
  texture_->Set(made.get(), surface_.get());
  texture_->mipmaps = mipmaps_;
  texture_->generation = surface_->GetContentGeneration();
  return true;
}

// The texture record and its source are not copied, so MakeTexture has to run on the copy before
// it is drawn with the new surface.
void CSprite::CopyFrom(const CSprite& source) {
  if (&source == this) return;
  identity_ = source.identity_;
  z_ = source.z_;
  width_ = source.width_;
  height_ = source.height_;
  alpha_ = source.alpha_;
  blendMode_ = source.blendMode_;
  visible_ = source.visible_;
  for (int k = 0; k < 4; ++k) {
    corners_[k] = source.corners_[k];
    pixelCorners_[k] = source.pixelCorners_[k];
    texCoords_[k][0] = source.texCoords_[k][0];
    texCoords_[k][1] = source.texCoords_[k][1];
    colour_[k] = source.colour_[k];
    addColour_[k] = source.addColour_[k];
  }
  coordWidth_ = source.coordWidth_;
  coordHeight_ = source.coordHeight_;
  filterMode_ = source.filterMode_;
  yuvTexture_ = source.yuvTexture_;
  mipmaps_ = source.mipmaps_;

  // These three are shared with the source sprite, not duplicated.
  alphaClipper_ = source.alphaClipper_;
  surface_ = source.surface_;
  drawable_ = source.drawable_;
}

// Compares what SetShader binds or passes on, because DrawBatch calls it for the first sprite of a
// batch only. Corners and texture coordinates may differ, since they travel in the vertices.
bool CSprite::CanBatchWith(const CSprite& other) const {
  // Each sprite holds a texture record of its own, so the records are never shared; the
  // renderer's texture cache gives one renderer texture per surface, and that is what a run
  // shares.
  if (texture_ == nullptr || other.texture_ == nullptr) return false;
  if (texture_ != other.texture_ &&
      (texture_->texture == nullptr || texture_->texture != other.texture_->texture)) {
    return false;
  }
  if (mipmaps_ != other.mipmaps_ || filterMode_ != other.filterMode_) return false;
  for (int k = 0; k < 4; ++k) {
    if (colour_[k] != other.colour_[k] || addColour_[k] != other.addColour_[k]) return false;
  }
  if (blendMode_ != other.blendMode_ || alpha_ != other.alpha_) return false;
  if (alphaClipper_ != other.alphaClipper_ || yuvTexture_ != other.yuvTexture_) return false;
  if (surface_ == nullptr || other.surface_ == nullptr) return false;
  return surface_->HasAlpha() == other.surface_->HasAlpha();
}

// The outputs are written only on success. The clipper needs a texture of its own, so MakeTexture
// must have run on it as well.
bool CSprite::BindAlphaClipper(int32_t offsetX, int32_t offsetY, Float4* rect, float* clipWidth,
                               float* clipHeight) {
  if (alphaClipper_ == nullptr || alphaClipper_->texture_ == nullptr ||
      alphaClipper_->texture_->texture == nullptr) {
    return false;
  }
  ITexture* clip = alphaClipper_->texture_->texture.get();
  // Stage 1 is the clipper's; SetShader binds the sprite's own texture to stage 0.
  if (!clip->Bind(1, kFilterPoint, alphaClipper_->texture_->mipmaps, true)) return false;
  const int32_t sw = alphaClipper_->surface_ != nullptr ? alphaClipper_->surface_->GetWidth() : 0;
  const int32_t sh = alphaClipper_->surface_ != nullptr ? alphaClipper_->surface_->GetHeight() : 0;
  // Left, top, right and bottom in view pixels: offset 400, corner x -100 and a clipper surface
  // 200 wide give 300 to 500.
  rect->x = float(offsetX) + alphaClipper_->pixelCorners_[0].x;
  rect->y = float(offsetY) + alphaClipper_->pixelCorners_[0].y;
  rect->z = rect->x + float(sw);
  rect->w = rect->y + float(sh);
  *clipWidth = float(clip->GetWidth());
  *clipHeight = float(clip->GetHeight());
  return true;
}

bool CSprite::SetShader(IGraphEngine* renderer, int32_t offsetX, int32_t offsetY, int32_t viewWidth,
                        int32_t viewHeight) {
  if (surface_ == nullptr || renderer == nullptr || texture_ == nullptr ||
      texture_->texture == nullptr) {
    return false;
  }
  if (!texture_->texture->Bind(0, filterMode_ == 1 ? kFilterLinear : kFilterPoint,
                               texture_->mipmaps, true)) {
    return false;
  }
  Float4 rect{0, 0, 0, 0};
  float clipWidth = 0, clipHeight = 0;
  // A clipper that cannot be bound is no error; the sprite is then drawn unclipped, with zeros for
  // the rectangle and size.
  const bool hasClipper = BindAlphaClipper(offsetX, offsetY, &rect, &clipWidth, &clipHeight);
  if (!hasClipper) rect = {0, 0, 0, 0}, clipWidth = 0, clipHeight = 0;
  // Alpha goes in the top byte, then colours 0, 1 and 2: alpha 255 with 128, 64, 0 gives
  // 0xFF804000. Only the low eight bits count, so 256 becomes 0.
  const uint32_t mul = (uint32_t(alpha_) & 255) << 24 | (colour_[0] & 255) << 16 |
                       (colour_[1] & 255) << 8 | (colour_[2] & 255);
  // Here the top byte comes from the fourth add colour, not from alpha_.
  const uint32_t add = (addColour_[3] & 255) << 24 | (addColour_[0] & 255) << 16 |
                       (addColour_[1] & 255) << 8 | (addColour_[2] & 255);
  if (!renderer->SetSpriteShader(1, true, blendMode_, surface_->HasAlpha(), mul, add, yuvTexture_,
                                 hasClipper, rect.x, rect.y, rect.z, rect.w, clipWidth, clipHeight,
                                 viewWidth, viewHeight)) {
    return usernotice::ShowError(ENGINE_TEXT("スプライトレンダラのシェーダ設定に失敗しました"));
  }
  return true;
}

void CSprite::WriteVertices(SpriteVertex** cursor, int32_t* index, int32_t offsetX, int32_t offsetY,
                            int32_t viewWidth, int32_t viewHeight, IGraphEngine* renderer) {
  firstVertex_ = 0;
  // Leaves cursor and index where they are; Draw relies on such a sprite taking no place in the
  // buffer.
  if (texture_ == nullptr) return;
  ITexture* t = texture_->texture.get();
  const float texW = t != nullptr ? float(t->GetWidth()) : 0.0f;
  const float texH = t != nullptr ? float(t->GetHeight()) : 0.0f;
  const float hw = float(coordWidth_) * 0.5f, hh = float(coordHeight_) * 0.5f;
  const float hvw = float(viewWidth) * 0.5f, hvh = float(viewHeight) * 0.5f;
  const bool halfPixel = renderer != nullptr && renderer->NeedsHalfPixelOffset();
  // Two triangles sharing the edge between corners 1 and 2, written out in full as no index buffer
  // is used.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int k : kOrder) {
    const Float4& c = corners_[k];
    // The offset is scaled by w because the later division by w undoes it. With w 1, offset 400,
    // coordinate width 200 and view width 800, x -1 gives (400 - 100) / 400 - 1 = -0.25, which is
    // pixel 300.
    float X = (c.w * float(offsetX) + c.x * hw) / hvw - c.w;
    float Y = c.w - (c.w * float(offsetY) - c.y * hh) / hvh;
    // Moves the quad half a pixel left and up for renderers that ask for it; in a view 800 wide
    // that is 0.5 / 400 = 0.00125.
    if (halfPixel) {
      X -= c.w * 0.5f / hvw;
      Y += c.w * 0.5f / hvh;
    }
    **cursor = {X,   Y,   c.z, texCoords_[k][0] * (1.0f / texW), texCoords_[k][1] * (1.0f / texH),
                c.w, 0.0f};
    ++*cursor;
  }
  firstVertex_ = *index;
  *index += 6;
}

CSpriteListRenderer::~CSpriteListRenderer() {
  ReleaseBuffers();
}

void CSpriteListRenderer::ReleaseBuffers() {
  ring.clear();
  // A plain pointer into the ring, so it must not outlive the ring's buffers.
  current = nullptr;
}

bool CSpriteListRenderer::NextVertexBuffer(IGraphEngine* renderer) {
  if (ring.empty()) {
    if (renderer == nullptr) return false;
    for (int i = 0; i < kRingSize; ++i) {
      auto b = common::AdoptRef(renderer->CreateVertexBuffer());
      if (b == nullptr) return false;
      ring.push_back(std::move(b));
    }
  }
  // The front buffer is the one used longest ago. It moves to the back and becomes current, so new
  // vertices do not go into the buffer of the previous call.
  std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  current = ring.back().get();
  return true;
}

bool CSpriteListRenderer::ReserveVertices(const SpriteList& list) {
  const int64_t n = int64_t(list.size());
  if (n == 0) return true;
  if (current == nullptr) return false;
  // Counted in 64 bits, so the product cannot wrap before it is checked against the buffer's
  // 32-bit count.
  if (6 * n > INT32_MAX) return false;
  // Room for six vertices per entry, null or untextured ones included, so WriteVertices cannot run
  // past the end. A buffer that is already large enough is kept.
  if (current->GetCount() < 6 * n) {
    return current->Create(int32_t(6 * n), kSpriteElementKinds, 3, true);
  }
  return true;
}

bool CSpriteListRenderer::WriteVertices(const SpriteList& list, int32_t vw, int32_t vh,
                                        IGraphEngine* renderer) {
  if (list.empty()) return true;
  if (current == nullptr) return false;
  void* memory = current->Lock();
  if (memory == nullptr) return false;
  auto* cursor = static_cast<SpriteVertex*>(memory);
  int32_t index = 0;
  for (const common::Ref<CSprite>& s : list) {
    // The parts engine's holders may leave a null entry: it has nothing to write.
    if (s == nullptr) continue;
    // Cursor and index are passed by address, so each sprite continues where the last one stopped.
    s->WriteVertices(&cursor, &index, offsetX, offsetY, vw, vh, renderer);
  }
  return current->Unlock();
}

bool CSpriteListRenderer::Prepare(int32_t vw, int32_t vh, const SpriteList& list,
                                  IGraphEngine* renderer) {
  // The order matters: the buffer is chosen, then sized, then filled, and the first failure stops
  // the rest.
  return NextVertexBuffer(renderer) && ReserveVertices(list) &&
         WriteVertices(list, vw, vh, renderer);
}

bool CSpriteListRenderer::DrawBatch(IGraphEngine* renderer, CSprite* head, int32_t first,
                                    int32_t count) {
  if (!head->SetShader(renderer, offsetX, offsetY, viewWidth, viewHeight)) return false;
  // The range must lie inside the buffer: first 12 with count 3 needs 30 vertices.
  if (int64_t(current->GetCount()) < int64_t(first) + 6 * int64_t(count)) return false;
  ++lastDrawCalls;
  return current->DrawTriangles(first, 2 * count);
}

bool CSpriteListRenderer::Draw(const SpriteList& list, IGraphEngine* renderer) {
  lastDrawCalls = 0;
  // Nothing prepared means nothing to draw, which is not a failure.
  if (current == nullptr || !current->HasData()) return true;
  if (!current->Bind()) return false;
  CSprite* head = nullptr;
  int32_t first = 0, count = 0;
  // WriteVertices gave each sprite with a texture six vertices in list order. The place is
  // counted here rather than read from the sprite: a sprite listed twice keeps only the place
  // of its last entry, and a batch starting there would run past the vertices written.
  int32_t next = 0;
  for (const common::Ref<CSprite>& held : list) {
    CSprite* s = held.get();
    if (s == nullptr) continue;
    const int32_t at = next;
    // A sprite with a drawable also takes its six places if it has a texture, because
    // WriteVertices does not look at the drawable.
    if (s->GetTexture() != nullptr) next += 6;
    if (s->GetDrawable() != nullptr) {
      // Draws the pending batch first, so that the drawable appears above the sprites listed
      // before it. The result is ignored: a failed batch does not stop the rest of the list.
      if (head != nullptr) DrawBatch(renderer, head, first, count);
      head = nullptr;
      if (!s->GetDrawable()->Draw()) return false;
      // The drawable may have bound buffers of its own.
      if (!current->Bind()) return false;
    } else if (s->GetTexture() == nullptr) {
      // Wrote no vertices: it neither draws nor joins a batch.
      continue;
    } else if (head == nullptr) {
      head = s, first = at, count = 1;
    } else if (s->CanBatchWith(*head)) {
      ++count;
    } else {
      // Only neighbours merge, which keeps the list order. Three alike and one different give a
      // batch at 0 with count 3, then a new one starting at 18.
      DrawBatch(renderer, head, first, count);
      head = s, first = at, count = 1;
    }
  }
  // The last batch has no following sprite to close it.
  if (head != nullptr) DrawBatch(renderer, head, first, count);
  if (renderer != nullptr) renderer->ResetRenderState();
  return true;
}

}  // namespace pirrow
