// Sprites, their textures and the batched drawing of a sprite list.
#include "render/sprites/sprite.h"

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "render/graph_engine.h"

namespace pirrow {

namespace {

template <class T>
void ReleaseInterface(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

constexpr uint32_t kSpriteElementKinds[3] = {kElementPosition3, kElementTexCoord0,
                                             kElementTexCoord1};

}  // namespace

CTexture::~CTexture() {
  ReleaseInterface(texture);
  ReleaseInterface(source);
}

void CTexture::Set(ITexture* newTexture, ISurface* newSource) {
  if (newTexture == texture && newSource == source) return;
  ReleaseInterface(texture);
  ReleaseInterface(source);
  texture = newTexture;
  source = newSource;
  if (texture != nullptr) texture->AddRef();
  if (source != nullptr) source->AddRef();
}

CSprite::CSprite() {
  const SpriteCorner origin{0, 0, 0, 1, 0, 0};
  SetDrawParameters(origin, origin, origin, origin, 0, 0);
}

CSprite::~CSprite() {
  if (drawable != nullptr) drawable->Release();
  drawable = nullptr;
  ReleaseInterface(surface);
  if (alphaClipper != nullptr) alphaClipper->Release();
  alphaClipper = nullptr;
  ReleaseInterface(textureSource);
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

void CSprite::SetSurface(ISurface* newSurface) {
  if (newSurface != nullptr) newSurface->AddRef();
  ReleaseInterface(surface);
  surface = newSurface;
  width = surface != nullptr ? surface->GetWidth() : 0;
  height = surface != nullptr ? surface->GetHeight() : 0;
  if (texture != nullptr) {
    texture->Release();
    texture = nullptr;
    // The source may still equal the surface: remember that the texture went, so that the next
    // build makes it again instead of taking the "size check failed" early exit.
    textureDropped = true;
  }
}

void CSprite::SetDrawParameters(const SpriteCorner& c0, const SpriteCorner& c1,
                                const SpriteCorner& c2, const SpriteCorner& c3, int32_t cw,
                                int32_t ch) {
  const SpriteCorner* cs[4] = {&c0, &c1, &c2, &c3};
  coordWidth = cw;
  coordHeight = ch;
  for (int k = 0; k < 4; ++k) {
    const SpriteCorner& c = *cs[k];
    corners[k] = {c.x, c.y, c.z, c.w};
    texCoords[k][0] = c.u;
    texCoords[k][1] = c.v;
    const float inv = c.w == 0.0f ? 1.0f : 1.0f / c.w;
    pixelCorners[k] = {float(cw) * 0.5f * (c.x * inv), float(-ch) * 0.5f * (c.y * inv), c.z * inv,
                       c.w};
  }
}

bool CSprite::CheckTextureSize(ISurface* s) {
  if (s == nullptr) {
    usernotice::ShowInfo(ENGINE_TEXT("テクスチャが存在しませんでした。"));
    return false;
  }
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
  const bool same = textureSource == surface;
  if (texture == nullptr && same && !textureDropped) return true;
  if (texture != nullptr && same && texture->mipmaps == mipmaps) return true;
  textureDropped = false;

  if (surface != nullptr) surface->AddRef();
  ReleaseInterface(textureSource);
  textureSource = surface;
  if (texture != nullptr) texture->Release();
  texture = nullptr;

  if (!CheckTextureSize(surface)) {
    usernotice::ShowInfo(FormatToString(
        ENGINE_TEXT("テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：%d】"), z));
    return true;
  }
  ITexture* made = renderer->GetSurfaceTexture(surface, mipmaps != 0);
  if (made == nullptr) {
    usernotice::ShowError(ENGINE_TEXT("テクスチャの作成に失敗しました"));
    return false;
  }
  texture = new CTexture();
  texture->Set(made, surface);
  texture->mipmaps = mipmaps;
  made->Release();
  return true;
}

void CSprite::CopyFrom(const CSprite& source) {
  if (&source == this) return;
  identity = source.identity;
  z = source.z;
  width = source.width;
  height = source.height;
  alpha = source.alpha;
  blendMode = source.blendMode;
  visible = source.visible;
  for (int k = 0; k < 4; ++k) {
    corners[k] = source.corners[k];
    pixelCorners[k] = source.pixelCorners[k];
    texCoords[k][0] = source.texCoords[k][0];
    texCoords[k][1] = source.texCoords[k][1];
    colour[k] = source.colour[k];
    addColour[k] = source.addColour[k];
  }
  coordWidth = source.coordWidth;
  coordHeight = source.coordHeight;
  filterMode = source.filterMode;
  yuvTexture = source.yuvTexture;
  mipmaps = source.mipmaps;

  if (source.alphaClipper != nullptr) source.alphaClipper->AddRef();
  if (alphaClipper != nullptr) alphaClipper->Release();
  alphaClipper = source.alphaClipper;
  if (source.surface != nullptr) source.surface->AddRef();
  ReleaseInterface(surface);
  surface = source.surface;
  if (source.drawable != nullptr) source.drawable->AddRef();
  if (drawable != nullptr) drawable->Release();
  drawable = source.drawable;
}

bool CSprite::CanBatchWith(const CSprite& other) const {
  // Each sprite holds a texture record of its own, so the records are never shared; the
  // renderer's texture cache gives one renderer texture per surface, and that is what a run
  // shares.
  if (texture == nullptr || other.texture == nullptr) return false;
  if (texture != other.texture &&
      (texture->texture == nullptr || texture->texture != other.texture->texture)) {
    return false;
  }
  if (mipmaps != other.mipmaps || filterMode != other.filterMode) return false;
  for (int k = 0; k < 4; ++k) {
    if (colour[k] != other.colour[k] || addColour[k] != other.addColour[k]) return false;
  }
  if (blendMode != other.blendMode || alpha != other.alpha) return false;
  if (alphaClipper != other.alphaClipper || yuvTexture != other.yuvTexture) return false;
  if (surface == nullptr || other.surface == nullptr) return false;
  return surface->HasAlpha() == other.surface->HasAlpha();
}

bool CSprite::BindAlphaClipper(int32_t offsetX, int32_t offsetY, Float4* rect, float* clipWidth,
                               float* clipHeight) {
  if (alphaClipper == nullptr || alphaClipper->texture == nullptr ||
      alphaClipper->texture->texture == nullptr) {
    return false;
  }
  ITexture* clip = alphaClipper->texture->texture;
  if (!clip->Bind(1, kFilterPoint, alphaClipper->texture->mipmaps, true)) return false;
  const int32_t sw = alphaClipper->surface != nullptr ? alphaClipper->surface->GetWidth() : 0;
  const int32_t sh = alphaClipper->surface != nullptr ? alphaClipper->surface->GetHeight() : 0;
  rect->x = float(offsetX) + alphaClipper->pixelCorners[0].x;
  rect->y = float(offsetY) + alphaClipper->pixelCorners[0].y;
  rect->z = rect->x + float(sw);
  rect->w = rect->y + float(sh);
  *clipWidth = float(clip->GetWidth());
  *clipHeight = float(clip->GetHeight());
  return true;
}

bool CSprite::SetShader(IGraphEngine* renderer, int32_t offsetX, int32_t offsetY, int32_t viewWidth,
                        int32_t viewHeight) {
  if (surface == nullptr || renderer == nullptr || texture == nullptr ||
      texture->texture == nullptr) {
    return false;
  }
  if (!texture->texture->Bind(0, filterMode == 1 ? kFilterLinear : kFilterPoint, texture->mipmaps,
                              true)) {
    return false;
  }
  Float4 rect{0, 0, 0, 0};
  float clipWidth = 0, clipHeight = 0;
  const bool hasClipper = BindAlphaClipper(offsetX, offsetY, &rect, &clipWidth, &clipHeight);
  if (!hasClipper) rect = {0, 0, 0, 0}, clipWidth = 0, clipHeight = 0;
  const uint32_t mul = (uint32_t(alpha) & 255) << 24 | (colour[0] & 255) << 16 |
                       (colour[1] & 255) << 8 | (colour[2] & 255);
  const uint32_t add = (addColour[3] & 255) << 24 | (addColour[0] & 255) << 16 |
                       (addColour[1] & 255) << 8 | (addColour[2] & 255);
  if (!renderer->SetSpriteShader(1, true, blendMode, surface->HasAlpha(), mul, add, yuvTexture,
                                 hasClipper, rect.x, rect.y, rect.z, rect.w, clipWidth, clipHeight,
                                 viewWidth, viewHeight)) {
    return usernotice::ShowError(ENGINE_TEXT("スプライトレンダラのシェーダ設定に失敗しました"));
  }
  return true;
}

void CSprite::WriteVertices(SpriteVertex** cursor, int32_t* index, int32_t offsetX, int32_t offsetY,
                            int32_t viewWidth, int32_t viewHeight, IGraphEngine* renderer) {
  firstVertex = 0;
  if (texture == nullptr) return;
  ITexture* t = texture->texture;
  const float texW = t != nullptr ? float(t->GetWidth()) : 0.0f;
  const float texH = t != nullptr ? float(t->GetHeight()) : 0.0f;
  const float hw = float(coordWidth) * 0.5f, hh = float(coordHeight) * 0.5f;
  const float hvw = float(viewWidth) * 0.5f, hvh = float(viewHeight) * 0.5f;
  const bool halfPixel = renderer != nullptr && renderer->NeedsHalfPixelOffset();
  static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int k : kOrder) {
    const Float4& c = corners[k];
    float X = (c.w * float(offsetX) + c.x * hw) / hvw - c.w;
    float Y = c.w - (c.w * float(offsetY) - c.y * hh) / hvh;
    if (halfPixel) {
      X -= c.w * 0.5f / hvw;
      Y += c.w * 0.5f / hvh;
    }
    **cursor = {X,   Y,   c.z, texCoords[k][0] * (1.0f / texW), texCoords[k][1] * (1.0f / texH),
                c.w, 0.0f};
    ++*cursor;
  }
  firstVertex = *index;
  *index += 6;
}

CSpriteListRenderer::~CSpriteListRenderer() {
  ReleaseBuffers();
}

void CSpriteListRenderer::ReleaseBuffers() {
  for (IVertexBuffer* b : ring) {
    if (b != nullptr) b->Release();
  }
  ring.clear();
  current = nullptr;
}

bool CSpriteListRenderer::NextVertexBuffer(IGraphEngine* renderer) {
  if (ring.empty()) {
    if (renderer == nullptr) return false;
    for (int i = 0; i < kRingSize; ++i) {
      IVertexBuffer* b = renderer->CreateVertexBuffer();
      if (b == nullptr) return false;
      ring.push_back(b);
    }
  }
  current = ring.front();
  ring.erase(ring.begin());
  ring.push_back(current);
  return true;
}

bool CSpriteListRenderer::ReserveVertices(const SpriteList& list) {
  const int64_t n = int64_t(list.size());
  if (n == 0) return true;
  if (current == nullptr) return false;
  if (6 * n > INT32_MAX) return false;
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
  for (CSprite* s : list) {
    // The parts engine's holders may leave a null entry: it has nothing to write.
    if (s == nullptr) continue;
    s->WriteVertices(&cursor, &index, offsetX, offsetY, vw, vh, renderer);
  }
  return current->Unlock();
}

bool CSpriteListRenderer::Prepare(int32_t vw, int32_t vh, const SpriteList& list,
                                  IGraphEngine* renderer) {
  return NextVertexBuffer(renderer) && ReserveVertices(list) &&
         WriteVertices(list, vw, vh, renderer);
}

bool CSpriteListRenderer::DrawBatch(IGraphEngine* renderer, CSprite* head, int32_t first,
                                    int32_t count) {
  if (!head->SetShader(renderer, offsetX, offsetY, viewWidth, viewHeight)) return false;
  if (int64_t(current->GetCount()) < int64_t(first) + 6 * int64_t(count)) return false;
  ++lastDrawCalls;
  return current->DrawTriangles(first, 2 * count);
}

bool CSpriteListRenderer::Draw(const SpriteList& list, IGraphEngine* renderer) {
  lastDrawCalls = 0;
  if (current == nullptr || !current->HasData()) return true;
  if (!current->Bind()) return false;
  CSprite* head = nullptr;
  int32_t first = 0, count = 0;
  // WriteVertices gave each sprite with a texture six vertices in list order. The place is
  // counted here rather than read from the sprite: a sprite listed twice keeps only the place
  // of its last entry, and a batch starting there would run past the vertices written.
  int32_t next = 0;
  for (CSprite* s : list) {
    if (s == nullptr) continue;
    const int32_t at = next;
    if (s->texture != nullptr) next += 6;
    if (s->drawable != nullptr) {
      if (head != nullptr) DrawBatch(renderer, head, first, count);
      head = nullptr;
      if (!s->drawable->Draw()) return false;
      if (!current->Bind()) return false;
    } else if (s->texture == nullptr) {
      // Wrote no vertices: it neither draws nor joins a batch.
      continue;
    } else if (head == nullptr) {
      head = s, first = at, count = 1;
    } else if (s->CanBatchWith(*head)) {
      ++count;
    } else {
      DrawBatch(renderer, head, first, count);
      head = s, first = at, count = 1;
    }
  }
  if (head != nullptr) DrawBatch(renderer, head, first, count);
  if (renderer != nullptr) renderer->ResetRenderState();
  return true;
}

}  // namespace pirrow
