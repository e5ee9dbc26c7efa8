// Textures made from picture surfaces, with their mip levels computed here.
#include <epoxy/gl.h>

#include <vector>

#include "image/graph.h"
#include "render/detail/memory_surface.h"
#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

namespace {

// Uploads and other bindings made outside drawing use this unit, so that the stages a caller
// bound stay as they are.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

// Mip-colouring colours of levels 0, 1, 2 and below.
constexpr uint8_t kLevelColors[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};

// Fills one level of the texture bound on the active unit, so the caller binds first. The row
// length is counted in pixels, hence the pitch in bytes divided by 4; this lets rows with padding
// upload without a copy.
void UploadLevel(GLint level, ISurface* surface) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->GetPitch() / 4);
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, surface->GetWidth(), surface->GetHeight(), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, surface->GetPixelAddress(0, 0));
  // This is context-wide state; left set, it would skew later uploads that expect tightly packed
  // rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

CTexture::~CTexture() {
  Free();
}

// Halves only while both sides are even, so each level is exactly half the one before. 100 x 60
// gives 50 x 30 and 25 x 15, then stops: 3 levels. 256 x 64 ends at 4 x 1 with 7.
int32_t CTexture::CountLevels(int32_t width, int32_t height) {
  int32_t count = 1;
  while (width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0) {
    width /= 2;
    height /= 2;
    ++count;
  }
  return count;
}

// Frees the old content first, so a failed call leaves the texture empty. The caller must hold its
// own reference on the surface, as Free drops the one kept here.
bool CTexture::Create(ISurface* surface, bool mipmaps) {
  Free();
  if (surface == nullptr || engine_ == nullptr || !engine_->CanCallGL()) return false;
  const int32_t w = surface->GetWidth(), h = surface->GetHeight();
  if (w < 1 || h < 1 || surface->GetBitsPerPixel() != 32 || surface->GetPitch() % 4 != 0) {
    return false;
  }
  const bool coloring = mipmaps && engine_->GetMipmapColoring();
  // Debug colours are painted by the process's pixel operations.
  IGraph* graph = graph::GetGraph();
  if (coloring && graph == nullptr) return false;
  const int32_t levels = mipmaps ? CountLevels(w, h) : 1;

  // Level 0, then each level from the one before (or in its debug colour).
  std::vector<common::Ref<CSurface>> made;
  // made owns the surfaces painted or reduced here until the upload is over; level_data only
  // points at them and at the source.
  made.reserve(size_t(levels));
  ISurface* previous = surface;
  if (coloring) {
    // Level 0 is painted on a surface of its own, so the caller's pixels stay untouched.
    made.push_back(common::AdoptRef(new CSurface));
    if (!made.back()->CreateLike(surface)) return false;
    graph->FillColor(made.back().get(), 0, 0, w, h, kLevelColors[0][0], kLevelColors[0][1],
                     kLevelColors[0][2]);
    previous = made.back().get();
  }
  std::vector<ISurface*> level_data{previous};
  for (int32_t level = 1; level < levels; ++level) {
    made.push_back(common::AdoptRef(new CSurface));
    CSurface* next = made.back().get();
    // The shifts lose nothing, since CountLevels stops at the first odd side.
    if (!next->CreatePixelAlpha(w >> level, h >> level)) return false;
    if (coloring) {
      const auto& color = kLevelColors[level < 3 ? level : 3];
      graph->FillColor(next, 0, 0, w >> level, h >> level, color[0], color[1], color[2]);
    } else if (!ReduceHalf(next, previous)) {
      return false;
    }
    level_data.push_back(next);
    previous = next;
  }

  // Clears errors left by earlier calls, so the check after the upload reports only this
  // texture's.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &texture_);
  glActiveTexture(kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, texture_);
  for (int32_t level = 0; level < levels; ++level) UploadLevel(level, level_data[size_t(level)]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Without this limit GL expects levels down to 1 x 1 and treats a chain that stops early, such
  // as 100 x 60 with its 3 levels, as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  if (glGetError() != GL_NO_ERROR) {
    // The fields below are not set yet, so they keep the empty values from Free.
    ReleaseDeviceObjects();
    return false;
  }

  surface_ = common::RetainRef(surface);
  width_ = w;
  height_ = h;
  hasPixel_ = surface->HasPixel();
  hasAlpha_ = surface->HasAlpha();
  mipmaps_ = mipmaps;
  levelCount_ = levels;
  byteEstimate_ = uint32_t(w) * uint32_t(h) * 4;
  // Halved levels add at most a third, so adding a half stays above that: 256 x 256 counts 262144
  // bytes, or 393216 with mipmaps.
  if (mipmaps) byteEstimate_ = byteEstimate_ * 3 / 2;
  return true;
}

// Keeps the surface and the flags, so Restore can make the texture again. When GL cannot be
// called, the name is simply forgotten.
void CTexture::ReleaseDeviceObjects() {
  if (texture_ != 0 && engine_ != nullptr && engine_->CanCallGL()) {
    glDeleteTextures(1, &texture_);
  }
  texture_ = 0;
}

void CTexture::Free() {
  ReleaseDeviceObjects();
  surface_.reset();
  width_ = height_ = 0;
  hasPixel_ = hasAlpha_ = mipmaps_ = false;
  levelCount_ = 0;
  byteEstimate_ = 0;
}

bool CTexture::Restore() {
  if (surface_ == nullptr) return true;
  const bool mipmaps = mipmaps_;
  // Create begins with Free, which would drop surface_ and clear mipmaps_; both are taken out
  // first so that the surface outlives the call.
  common::Ref<ISurface> surface = std::move(surface_);  // the walk takes the reference over
  if (Create(surface.get(), mipmaps)) return true;
  // A failed re-creation keeps the surface (and its reference), so a later restore tries again.
  surface_ = std::move(surface);
  mipmaps_ = mipmaps;
  return false;
}

// Stages end at 7, so they never meet the scratch unit. Unit 0 is made active again before the
// engine picks the sampler.
bool CTexture::Bind(int32_t stage, int32_t filter, uint32_t, bool clamp) {
  if (texture_ == 0 || stage < 0 || engine_ == nullptr || !engine_->CanCallGL()) return false;
  if (stage >= 8) return false;
  glActiveTexture(GL_TEXTURE0 + GLenum(stage));
  glBindTexture(GL_TEXTURE_2D, texture_);
  glActiveTexture(GL_TEXTURE0);
  return engine_->SelectSampler(stage, filter, clamp);
}

}  // namespace graphengined3d11
