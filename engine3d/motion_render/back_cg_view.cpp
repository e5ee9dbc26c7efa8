// The drawing side of a scene's background pictures (back_cg_view.h).
#include "engine3d/motion_render/back_cg_view.h"

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/game_texture.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "render/graph_engine.h"

namespace teskengine {

// Compares only what selects a picture, so moving, scaling or fading an entry does not reload it.
// A number other than -1 wins over the name, and the name is then compared as empty, just as
// BuildTextures stores it: number 5 with name "sky" is remembered as 5 and "", and matches on the
// next build.
bool CBackCGView::SourcesMatch(const std::vector<CBackCGEntry>& entries) const {
  if (names_.size() != entries.size() || numbers_.size() != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CBackCGEntry& e = entries[i];
    const std::string name = e.number != -1 ? std::string() : e.name;
    if (names_[i] != name || numbers_[i] != e.number) return false;
  }
  return true;
}

// An entry with neither number nor name keeps a null texture without an error, and the arrays stay
// parallel to the entries.
void CBackCGView::BuildTextures(const std::vector<CBackCGEntry>& entries) {
  ReleaseTextures();
  ++textureBuilds_;
  textures_.assign(entries.size(), nullptr);
  names_.assign(entries.size(), std::string());
  numbers_.assign(entries.size(), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const CBackCGEntry& e = entries[i];
    // The source is remembered even when it fails, so that a missing picture is not looked for
    // again every frame; a change of the entry tries again.
    if (e.number != -1) {
      numbers_[i] = e.number;
      textures_[i] = gameTextures_ != nullptr ? gameTextures_->LoadCG(e.number) : nullptr;
      if (textures_[i] == nullptr) {
        ReportErrorOnce(
            FormatToString(ENGINE_TEXT("%d番\n背景ＣＧの生成に失敗しました").c_str(), e.number));
      }
    } else if (!e.name.empty()) {
      names_[i] = e.name;
      textures_[i] =
          gameTextures_ != nullptr ? gameTextures_->Load(e.name + ".bmp", "", false) : nullptr;
      if (textures_[i] == nullptr) {
        ReportErrorOnce(
            FormatToString(ENGINE_TEXT("%s\n背景ＣＧの生成に失敗しました").c_str(), e.name.c_str()));
      }
    }
  }
}

bool CBackCGView::BuildSpriteTextures(IGraphEngine* graph) {
  // BuildTextures has emptied both arrays whenever the entries changed, so this resize fills empty
  // arrays or keeps their length; it does not cut off textures that still need a Release.
  spriteTextures_.resize(textures_.size(), nullptr);
  spriteSources_.resize(textures_.size(), nullptr);
  for (size_t i = 0; i < textures_.size(); ++i) {
    ISurface* surface = textures_[i] != nullptr ? textures_[i]->GetDrawSurface() : nullptr;
    if (surface == nullptr && textures_[i] != nullptr) surface = textures_[i]->GetSourceSurface();
    // A GPU texture is kept while it was filled from the surface the game texture draws from.
    if (spriteTextures_[i] != nullptr && spriteSources_[i] == surface) continue;
    if (spriteTextures_[i] != nullptr) spriteTextures_[i]->Release();
    // Both slots are emptied before anything new is made, so a missing surface or a failed
    // creation leaves no released pointer behind, and the next build tries again.
    spriteTextures_[i] = nullptr;
    spriteSources_[i] = nullptr;
    if (surface == nullptr) continue;
    ITexture* texture = graph->CreateTexture();
    if (texture == nullptr || !texture->Create(surface, false)) {
      if (texture != nullptr) texture->Release();
      ReportError(FormatToString(
          ENGINE_TEXT("テクスチャの生成に失敗しました\nピクセルサイズ = (%d x %d)\n"
                      "ビデオカードメモリが足りないか、ビデオカードがこのサイズのテクスチャに\n"
                      "対応していない可能性があります")
              .c_str(),
          surface->GetWidth(), surface->GetHeight()));
      return false;
    }
    spriteTextures_[i] = texture;
    spriteSources_[i] = surface;
  }
  return true;
}

// Sources are reloaded only on a change, but the GPU textures are checked on every call. A failure
// returns before the records are replaced, so those of the last successful build remain.
bool CBackCGView::Build(const std::vector<CBackCGEntry>& entries, int32_t viewportX,
                        int32_t viewportY, int32_t viewportWidth, int32_t viewportHeight,
                        const float offset[3], IGraphEngine* graph) {
  if (graph == nullptr) return false;
  // A screen pixel p of the viewport lies at (p - viewport origin) x screen / viewport in the
  // space the sprite shader maps onto the viewport.
  const int32_t screenWidth = graph->GetViewWidth(), screenHeight = graph->GetViewHeight();
  // With a view 800 wide and a viewport 400 wide the factor is 2, so an entry at x 100 is placed
  // at 200. A zero or negative size gives 1 instead of a division by zero.
  const float sx = viewportWidth > 0 && screenWidth > 0 ? float(screenWidth) / float(viewportWidth)
                                                        : 1.0f;
  const float sy = viewportHeight > 0 && screenHeight > 0
                       ? float(screenHeight) / float(viewportHeight)
                       : 1.0f;
  if (!SourcesMatch(entries)) BuildTextures(entries);
  if (!BuildSpriteTextures(graph)) return false;

  sprites_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    ITexture* texture = spriteTextures_[i];
    if (texture == nullptr) {
      sprites_[i].reset();
      continue;
    }
    const CBackCGEntry& e = entries[i];
    // On the screen at viewport origin + entry position (+ offset factor x offset x second
    // factor); the viewport adds its origin itself.
    const float x = (e.x + offsetFactor_ * offset[0] * e.secondFactor) * sx;
    // Entry y 10, offset factor 2, offset 3, second factor 0.5 and sy 2 give (10 + 3) x 2 = 26.
    // The third offset component does not affect the placement.
    const float y = (e.y + offsetFactor_ * offset[1] * e.secondFactor) * sy;
    const float width = float(texture->GetWidth()) * e.scale * sx;
    const float height = float(texture->GetHeight()) * e.scale * sy;
    // The texture's share of its (possibly padded) GPU surface.
    const float u = texture->GetSurfaceWidth() > 0
                        ? float(texture->GetWidth()) / float(texture->GetSurfaceWidth())
                        : 1.0f;
    // A picture 600 high on a surface 1024 high gives about 0.586, which keeps the padding out of
    // the quad.
    const float v = texture->GetSurfaceHeight() > 0
                        ? float(texture->GetHeight()) / float(texture->GetSurfaceHeight())
                        : 1.0f;
    if (sprites_[i] == nullptr) sprites_[i] = std::make_unique<CSprite>();
    if (!sprites_[i]->Create(graph, width, height, 1, u, v, x, y)) return false;
  }

  for (int i = 0; i < 3; ++i) buildOffset_[i] = offset[i];
  records_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const CBackCGEntry& e = entries[i];
    // Draw works from these copies, so the entries need not outlive the build.
    records_[i] = {e.x, e.y, e.z, e.scale, e.secondFactor, e.opacity, e.visible};
  }
  return true;
}

// Entries are drawn in list order with depth off, so later ones cover earlier ones whatever their
// z.
bool CBackCGView::Draw(IGraphEngine* graph) {
  if (graph == nullptr) return false;
  // A build that failed partway can leave the arrays at different lengths: going from one entry to
  // three, there may be three sprites but still one record, and only one is drawn.
  const size_t count = std::min({records_.size(), spriteTextures_.size(), sprites_.size()});
  for (size_t i = 0; i < count; ++i) {
    ITexture* texture = spriteTextures_[i];
    if (texture == nullptr || sprites_[i] == nullptr || !records_[i].visible) continue;
    if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false)) return false;
    // Opaque drawing needs both an opacity of exactly 1 and a texture without alpha.
    const bool blend = records_[i].opacity != 1.0f || texture->HasAlpha();
    if (!graph->SetBlendKind(blend ? kBlendAlpha : kBlendOpaque)) return false;
    if (!graph->SetTransformedSpriteShader(true, false, false, texture->HasAlpha(), false,
                                           0xFFFFFFFFu))
      return false;
    if (!texture->Bind(0, kFilterPoint, 0, true) || !sprites_[i]->Draw()) return false;
  }
  return true;
}

void CBackCGView::ReleaseSpriteTextures() {
  for (ITexture* texture : spriteTextures_) {
    if (texture != nullptr) texture->Release();
  }
  // Emptying this array also makes Draw's count zero, even while sprites and records remain.
  spriteTextures_.clear();
  spriteSources_.clear();
}

void CBackCGView::ReleaseTextures() {
  // The remembered source surfaces go together with the game textures they came from; a stale
  // pointer could equal a new surface's address and pass for unchanged.
  ReleaseSpriteTextures();
  for (CGameTexture* texture : textures_) {
    if (texture != nullptr) texture->Release();
  }
  textures_.clear();
  names_.clear();
  numbers_.clear();
}

// With the names and numbers cleared too, the next build with any entries loads its pictures
// afresh.
void CBackCGView::Release() {
  sprites_.clear();
  records_.clear();
  ReleaseTextures();
}

}  // namespace teskengine
