// Render textures: a framebuffer to draw into (multisampled when asked) and the single-sample
// texture that is read, with the target and viewport saved while one is begun.
#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

namespace {

// Unit 15 lies outside the stages 0 to 7 that Bind and Unbind accept, so making a texture here
// leaves the bindings used for drawing alone.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

struct FormatInfo {
  GLenum internal, format, type;
};

// Leaves info untouched when the kind is unknown, so the caller has to test the result before
// reading it.
bool FormatOf(int32_t kind, FormatInfo* info) {
  switch (kind) {
    case kRenderTextureRGBA8:
      *info = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
      return true;
    case kRenderTextureRGBA16F:
      *info = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
      return true;
    case kRenderTextureRG16F:
      *info = {GL_RG16F, GL_RG, GL_HALF_FLOAT};
      return true;
    case kRenderTextureR32F:
      *info = {GL_R32F, GL_RED, GL_FLOAT};
      return true;
    default:
      return false;
  }
}

}  // namespace

CRenderTarget::~CRenderTarget() {
  Free();
}

bool CRenderTarget::CreateTarget(int32_t width, int32_t height, uint32_t levels, int32_t format,
                                 int32_t multisampleLevel, bool keep) {
  // Drops the old objects and zeroes the description before anything is checked, so a refused call
  // does not keep the former target.
  Free();
  FormatInfo info;
  if (!FormatOf(format, &info)) return false;
  if (engine_ == nullptr || !engine_->CanCallGL() || width < 1 || height < 1) return false;
  // Levels 1 to 4 mean 2, 4, 8 and 16 samples, and any other level means one. The driver's limit
  // is applied afterwards: level 3 asks for 8 samples, and with a limit of 4 it gets 4.
  int32_t samples =
      multisampleLevel >= 1 && multisampleLevel <= 4 ? int32_t(1u << multisampleLevel) : 1;
  samples = std::min(samples, engine_->GetMaxSamples());
  if (samples < 2) samples = 1;

  // Empties the queue of older GL errors, so that the glGetError test further down speaks only of
  // the calls made here.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &texture_);
  glActiveTexture(kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(info.internal), width, height, 0, info.format, info.type,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Only level 0 has storage. Without this limit the default minifying filter, which expects mip
  // levels, would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);

  // Zero samples asks for ordinary storage. The depth buffer must have the same sample count as
  // the colour attachment, or the framebuffer is not complete.
  const GLsizei depth_samples = samples > 1 ? samples : 0;
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, depth_samples, GL_DEPTH24_STENCIL8, width,
                                   height);
  if (samples > 1) {
    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, info.internal, width, height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  // Framebuffers are bound on the read point only, so the draw target stays as it is.
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  if (samples > 1) {
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              colorBuffer_);
  } else {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  }
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer_);
  bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete && samples > 1) {
    // The multisampled framebuffer draws into a renderbuffer, which cannot be read as a texture.
    // This second framebuffer wraps the texture so that End can resolve into it.
    glGenFramebuffers(1, &resolveFramebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (!complete || glGetError() != GL_NO_ERROR) return false;

  // The description is recorded only once everything has succeeded. Until then the width stays 0
  // from Free, which Restore takes to mean that there is nothing to rebuild.
  width_ = width;
  height_ = height;
  levels_ = levels;
  format_ = format;
  multisampleLevel_ = multisampleLevel;
  keep_ = keep;
  hasPixel_ = hasAlpha_ = true;
  samples_ = samples;
  return true;
}

void CRenderTarget::DeleteObjects() {
  if (engine_ != nullptr && engine_->CanCallGL()) {
    const GLuint framebuffers[] = {framebuffer_, resolveFramebuffer_};
    // GL ignores the name 0 in its delete calls, so the objects that a single-sample target never
    // made need no test.
    glDeleteFramebuffers(2, framebuffers);
    const GLuint renderbuffers[] = {colorBuffer_, depthBuffer_};
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(1, &texture_);
  }
  texture_ = framebuffer_ = colorBuffer_ = depthBuffer_ = resolveFramebuffer_ = 0;
}

void CRenderTarget::Free() {
  DeleteObjects();
  width_ = height_ = 0;
  levels_ = 0;
  format_ = multisampleLevel_ = 0;
  keep_ = hasPixel_ = hasAlpha_ = false;
  samples_ = 0;
  begun_ = false;
}

void CRenderTarget::ReleaseDeviceObjects() {
  // End comes first because its resolve and the return to the saved target need the framebuffers
  // to exist still. The sizes and format stay for Restore, and begun_ is cleared below even if End
  // refused.
  End();
  DeleteObjects();
  begun_ = false;
}

bool CRenderTarget::Restore() {
  if (width_ <= 0) return true;
  // CreateTarget starts with Free, which zeroes these members, so they are copied out first. Only
  // the description survives a reset; the new texture does not get the old picture back.
  const int32_t width = width_, height = height_, format = format_, level = multisampleLevel_;
  const uint32_t levels = levels_;
  const bool keep = keep_;
  return CreateTarget(width, height, levels, format, level, keep);
}

// RGBA16F takes 8 bytes a pixel and the other three formats 4. Any level other than 0 counts four
// times, whatever its sample count: 256 x 256 in RGBA8 gives 262144 bytes, or 1048576 with a level
// set. The depth buffer is not counted.
uint32_t CRenderTarget::GetByteEstimate() const {
  uint32_t bytes =
      uint32_t(width_) * uint32_t(height_) * (format_ == kRenderTextureRGBA16F ? 8 : 4);
  if (multisampleLevel_ != 0) bytes *= 4;
  return bytes;
}

bool CRenderTarget::Bind(int32_t stage, int32_t filter, uint32_t, bool clamp) {
  if (texture_ == 0 || stage < 0 || stage >= 8 || engine_ == nullptr || !engine_->CanCallGL()) {
    return false;
  }
  glActiveTexture(GL_TEXTURE0 + GLenum(stage));
  glBindTexture(GL_TEXTURE_2D, texture_);
  // The other methods here also leave unit 0 active when they are done.
  glActiveTexture(GL_TEXTURE0);
  return engine_->SelectSampler(stage, filter, clamp);
}

bool CRenderTarget::Begin() {
  if (begun_ || framebuffer_ == 0 || engine_ == nullptr) return false;
  // What is bound now is remembered for End. If another target is begun in between, it saves this
  // one in turn, so nested targets must be ended in reverse order.
  savedTarget_ = engine_->GetRenderTarget();
  savedViewport_ = engine_->GetViewportRecord();
  // When the renderer refuses the target, begun_ stays false and a later End has nothing to put
  // back.
  if (!engine_->SetRenderTarget({framebuffer_, true})) return false;
  engine_->SetViewportRecord({0, 0, float(width_), float(height_), 0.0f, 1.0f});
  engine_->SetTargetSize(width_, height_);
  begun_ = true;
  return true;
}

bool CRenderTarget::End() {
  if (!begun_ || engine_ == nullptr) return false;
  if (samples_ > 1) {
    if (framebuffer_ == 0 || resolveFramebuffer_ == 0 || !engine_->CanCallGL()) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    // Averages the samples into the texture. A multisample resolve needs source and destination
    // rectangles of equal size, hence the same corners twice. Only colour is copied, since the
    // texture holds no depth.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  engine_->SetRenderTarget(savedTarget_);
  engine_->SetViewportRecord(savedViewport_);
  engine_->SetTargetSize(int32_t(savedViewport_.width), int32_t(savedViewport_.height));
  begun_ = false;
  return true;
}

bool CRenderTarget::Unbind(int32_t stage) {
  if (engine_ != nullptr && engine_->CanCallGL() && stage >= 0 && stage < 8) {
    glActiveTexture(GL_TEXTURE0 + GLenum(stage));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  return true;
}

bool CRenderTarget::CopyToSurface(ISurface* destination) {
  if (texture_ == 0 || destination == nullptr || engine_ == nullptr || !engine_->CanCallGL()) {
    return false;
  }
  if (destination->GetWidth() != width_ || destination->GetHeight() != height_) return false;
  // Read-backs are 4 bytes a pixel: only the byte format can be copied unchanged.
  if (format_ != kRenderTextureRGBA8 || destination->GetBitsPerPixel() != 32) return false;
  // glReadPixels cannot read a multisampled framebuffer, so the resolved texture is read instead.
  // It shows the picture as of the last End.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ > 1 ? resolveFramebuffer_ : framebuffer_);
  // Rows are stored top-down, as the surface wants them: a surface whose rows lie one pitch
  // apart takes the pixels straight in.
  uint8_t* first = destination->GetPixelAddress(0, 0);
  const int32_t pitch = destination->GetPitch();
  // GL counts the row length in pixels, so the pitch must be a multiple of 4: a 5 pixel wide
  // surface with a pitch of 32 gives a row length of 8. Comparing the address of row 1 rules out
  // surfaces stored bottom-up; with a single row there is nothing to compare.
  if (first != nullptr && pitch >= width_ * 4 && pitch % 4 == 0 &&
      (height_ < 2 || destination->GetPixelAddress(0, 1) == first + pitch)) {
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, first);
    // The row length is context state and would skew later read-backs, such as the tightly packed
    // one below, if it were left set.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
  }
  // For any other layout the pixels are read tightly packed and copied row by row, asking the
  // surface for each row's address.
  std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const size_t row_bytes = size_t(width_) * 4;
  for (int32_t y = 0; y < height_; ++y) {
    std::copy_n(pixels.data() + size_t(y) * row_bytes, row_bytes,
                destination->GetPixelAddress(0, y));
  }
  return true;
}

}  // namespace graphengined3d11
