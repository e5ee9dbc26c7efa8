// The renderer object: device creation and release, the frame, state selection, plug-ins,
// resource registration, garbage collection and device resets.
#include "render/graph_engine_gl.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "image/canvas_maker.h"
#include "platform/debugger_output.h"
#include "platform/window.h"
#include "render/detail/shader_manager.h"

namespace graphengined3d11 {

// Renders through OpenGL 3.3 into an off-screen back buffer that Present copies to the window.
// Initialize builds the device, the sprite shaders and the samplers; CaptureToSurface shows the
// order of a frame: prepare the plug-ins, begin, clear, draw, unbind. State setters store the
// wanted value, and the Select methods compare it with a cached key before calling GL, so the
// cache must be forgotten whenever GL state changes behind it. Resources sit in one manager per
// kind. A device reset walks these managers twice, first to drop the GL side of the objects, then
// to rebuild it.
void NoteReleaseCandidate(CGraphEngine* engine, CTexture* object) {
  engine->AddReleaseCandidate(object);
}
void NoteReleaseCandidate(CGraphEngine* engine, CRenderTarget* object) {
  engine->AddReleaseCandidate(object);
}
void NoteReleaseCandidate(CGraphEngine* engine, CVertexBuffer* object) {
  engine->AddReleaseCandidate(object);
}
void NoteReleaseCandidate(CGraphEngine* engine, CIndexBuffer* object) {
  engine->AddReleaseCandidate(object);
}
void NoteReleaseCandidate(CGraphEngine* engine, CViewport* object) {
  engine->AddReleaseCandidate(object);
}

namespace {

// Blend kinds: colour source and destination factors (the alpha channel always takes the source).
struct BlendFactors {
  bool enabled;
  GLenum source, destination;
};
constexpr BlendFactors kBlendKinds[7] = {
    {false, GL_ONE, GL_ZERO},
    {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {true, GL_ONE, GL_ONE},
    {true, GL_SRC_ALPHA, GL_ONE},
    {true, GL_ONE_MINUS_DST_COLOR, GL_ONE},
    {true, GL_ZERO, GL_SRC_COLOR},
    {true, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO},
};

// Anti-alias option 1 to 4 -> samples; anything else asks for none.
int32_t SamplesForLevel(uint32_t level) {
  return level >= 1 && level <= 4 ? int32_t(1u << level) : 0;
}

// Either extension will do, since both share the same enum values. CreateStates must ask first,
// because querying or setting the anisotropy limit without the extension is a GL error.
bool HasAnisotropy() {
  return epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
}

}  // namespace

// Only stores its arguments; no GL call happens before Initialize. The target size starts out
// equal to the view size until SetTargetSize changes it.
CGraphEngine::CGraphEngine(int32_t viewWidth, int32_t viewHeight, int32_t backBufferWidth,
                           int32_t backBufferHeight, platform::HWND window, void* module,
                           IDXOption* options, bool debugMode)
    : viewWidth_(viewWidth),
      viewHeight_(viewHeight),
      targetWidth_(viewWidth),
      targetHeight_(viewHeight),
      backBufferWidth_(backBufferWidth),
      backBufferHeight_(backBufferHeight),
      window_(window),
      module_(module),
      options_(options),
      debugMode_(debugMode) {}

// Holders of resources go before the managers that list them: the sprite shaders, the specular
// table and the texture cache first, then the managers. The device goes after them, so the
// resources can still delete their GL names while it exists.
CGraphEngine::~CGraphEngine() {
  transformedSpriteShader_.Release();
  spriteShader_.Release();
  specularTable_.Release();
  textureCache_.Clear();
  pixelShaders_.Clear();
  vertexShaders_.Clear();
  viewports_.Clear();
  renderTextures_.Clear();
  textures_.Clear();
  indexBuffers_.Clear();
  vertexBuffers_.Clear();
  DeleteShaderManager();
  ForgetStateCache();
  ReleaseDevice();
  plugins_.clear();
}

// Leaves the pointer null, so a second call does nothing and EnsureShaderManager can build a new
// manager later.
void CGraphEngine::DeleteShaderManager() {
  delete shaderManager_;
  shaderManager_ = nullptr;
}

// Makes the manager at its first use. If Init fails the half-made manager is deleted again, so
// shaderManager_ is either null or initialised, and the next call starts afresh.
bool CGraphEngine::EnsureShaderManager() {
  if (shaderManager_ != nullptr) return true;
  shaderManager_ = new CShaderManager(this, module_, debugMode_);
  if (shaderManager_->Init()) return true;
  DeleteShaderManager();
  return false;
}

// Asks the platform whether the window still exists and stores the answer with the window list's
// generation, so that a reader of windowCheck_ can tell for which state of the list it was taken.
bool CGraphEngine::CheckWindow() const {
  windowCheck_ = {window_, platform::WindowListGeneration(), platform::IsWindow(window_)};
  return windowCheck_.alive;
}

// --- the device ---

void CGraphEngine::ReleaseDevice() {
  ClearStates();
  spriteShader_.Release();
  transformedSpriteShader_.Release();
  DeleteShaderManager();
  DeleteShaderPrograms();
  ForgetStateCache();
  ReleaseDeviceGL();
  depthTest_ = false;
  depthWrite_ = false;
  colorWrite_ = true;
  blendKind_ = 0;
  alphaTest_ = false;
  alphaReference_ = 0;
}

// Does nothing if a device exists, and fails without a window. It first releases whatever an
// earlier attempt left, and every failing step releases again, so a failure leaves no half-built
// device and a later call can retry.
bool CGraphEngine::Initialize() {
  if (deviceCreated_) return true;
  if (window_ == nullptr) return false;
  ReleaseDevice();
  int32_t samples = 0;
  bool vertical_sync = false;
  if (options_ != nullptr) {
    uint32_t value = 0;
    // Option 0 is the anti-alias level and option 1 the vertical sync, which is on only for the
    // value 1. An option that cannot be read leaves the default: no anti-aliasing, no sync.
    if (options_->GetOption(0, &value)) samples = SamplesForLevel(value);
    value = 0;
    if (options_->GetOption(1, &value)) vertical_sync = value == 1;
  }
  if (!CreateDevice(samples, vertical_sync)) {
    ReleaseDevice();
    return false;
  }
  if (!spriteShader_.Init(this)) {
    usernotice::ShowError(ENGINE_TEXT("スプライトシェーダの初期化に失敗しました"));
    ReleaseDevice();
    return false;
  }
  if (!transformedSpriteShader_.Init(this)) {
    usernotice::ShowError(ENGINE_TEXT("変換済みスプライトシェーダの初期化に失敗しました"));
    ReleaseDevice();
    return false;
  }
  if (!CreateStates()) {
    ReleaseDevice();
    return false;
  }
  // Set only after complete success. RestoreDeviceObjects reads it to decide whether a reset has a
  // device to bring back.
  initializedOnce_ = true;
  return true;
}

// Makes the framebuffers, the default vertex array and the starting GL state. A false return may
// leave some names generated and deviceCreated_ set; the caller has to run ReleaseDevice, as
// Initialize does.
bool CGraphEngine::CreateDevice(int32_t samples, bool verticalSync) {
  if (!platform::MakeGLCurrent(window_)) return false;
  if (epoxy_gl_version() < 33) return false;
  const int32_t w = backBufferWidth_, h = backBufferHeight_;
  if (w < 1 || h < 1) return false;
  // Set before the first object is generated, so that a release after a failure further down
  // treats the device as existing.
  deviceCreated_ = true;
  // The attachments are checked at one pixel and sized at their first use; a size the device
  // cannot hold is refused now, as the full storage would have been.
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  if (w > max_size || h > max_size) return false;
  // Drains errors left by earlier GL users, so the out-of-memory test at the end judges only the
  // calls made here.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint max_samples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  maxSamples_ = std::max<GLint>(max_samples, 1);
  // With 16 samples wanted and a device limit of 8, this gives 8. Results of 0 or 1 both become 1,
  // the value that stands for no multisampling in the rest of the class.
  samples = std::min(samples, maxSamples_);
  if (samples < 2) samples = 1;

  glGenFramebuffers(1, &backFramebuffer_);
  glGenRenderbuffers(1, &backColor_);
  glGenRenderbuffers(1, &backDepth_);
  glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_);
  // Runs at most twice: if the framebuffer is incomplete with several samples, it is tried once
  // more with one sample, not with the next lower count. If one sample is refused too, the device
  // cannot be made.
  for (;;) {
    // GL takes a sample count of 0 as ordinary single-sampled storage, so one call serves both
    // cases.
    const GLsizei s = samples > 1 ? samples : 0;
    glBindRenderbuffer(GL_RENDERBUFFER, backColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, 1, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              backDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) break;
    if (samples == 1) return false;
    samples = 1;
  }
  // GL cannot read pixels from a multisampled framebuffer, nor scale or flip while resolving it.
  // Present and CopyBackBufferToSurface therefore resolve into this single-sampled colour buffer
  // first. It needs no depth.
  if (samples > 1) {
    glGenFramebuffers(1, &resolveFramebuffer_);
    glGenRenderbuffers(1, &resolveColor_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  backBufferSamples_ = samples;
  // The size the storage is made with is kept apart from backBufferWidth_ and backBufferHeight_,
  // because SetBackBufferSize may change those while this device lives on.
  backBufferMadeWidth_ = w;
  backBufferMadeHeight_ = h;
  backBufferStorageMade_ = false;

  // A core profile needs a vertex array bound for drawing and for index buffer bindings. This one
  // stands in whenever no vertex buffer's own array is selected.
  glGenVertexArrays(1, &defaultVertexArray_);
  glBindVertexArray(defaultVertexArray_);
  // Rows are read and written tightly packed. GL's default alignment of 4 would pad rows whose
  // byte length is not a multiple of 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Less-or-equal lets a later pass over the same geometry, at equal depth, still be drawn.
  glDepthFunc(GL_LEQUAL);
  if (!SetRenderTarget({backFramebuffer_, true})) return false;
  SetViewportRecord({0, 0, float(w), float(h), 0.0f, 1.0f});
  cullMode_ = 2;
  ApplyCullMode();
  platform::SetSwapInterval(verticalSync ? 1 : 0);
  verticalSync_ = verticalSync;
  return glGetError() != GL_OUT_OF_MEMORY;
}

// Copes with a partly built device: GL ignores the name 0 in its delete calls. The fields are
// reset even when GL cannot be called, so that stale names are not used with the next device.
void CGraphEngine::ReleaseDeviceGL() {
  if (CanCallGL()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    const GLuint framebuffers[] = {backFramebuffer_, resolveFramebuffer_};
    glDeleteFramebuffers(2, framebuffers);
    const GLuint renderbuffers[] = {backColor_, backDepth_, resolveColor_};
    glDeleteRenderbuffers(3, renderbuffers);
    glDeleteVertexArrays(1, &defaultVertexArray_);
  }
  backFramebuffer_ = backColor_ = backDepth_ = 0;
  resolveFramebuffer_ = resolveColor_ = 0;
  defaultVertexArray_ = 0;
  backBufferSamples_ = 1;
  backBufferMadeWidth_ = backBufferMadeHeight_ = 0;
  backBufferStorageMade_ = false;
  deviceCreated_ = false;
  deviceLost_ = false;
  verticalSync_ = false;
  currentTarget_ = {};
  currentIndexName_ = 0;
  currentIndex32Bit_ = false;
  currentDepth_ = -1;
}

// Builds ten sampler objects, two address modes times five filters, so that SelectSampler only has
// to bind one. Sampler objects override the filter and wrap settings of the textures. Old samplers
// are deleted first, which lets the method run again on a live device.
bool CGraphEngine::CreateStates() {
  ClearStates();
  if (!CanCallGL()) return false;
  const bool anisotropy = HasAnisotropy();
  GLfloat max_anisotropy = 1.0f;
  if (anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy);
  for (int clamp = 0; clamp < 2; ++clamp) {
    for (int filter = 0; filter < 5; ++filter) {
      GLuint sampler = 0;
      glGenSamplers(1, &sampler);
      // samplers_ keeps those made so far and statesCreated_ stays false, so selections are
      // refused and ClearStates can still delete the partial set.
      if (sampler == 0) return false;
      samplers_[clamp][filter] = sampler;
      const GLint address = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address);
      const bool point = filter == kFilterPoint;
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                          point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
      const GLfloat border[4] = {0, 0, 0, 0};
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
      // The wanted level is capped by the device: 16 on a device with a limit of 8 becomes 8.
      // Without the extension these filters stay trilinear, like the linear one.
      if (anisotropy && filter >= kFilterAnisotropic4) {
        const GLfloat wanted = filter == kFilterAnisotropic4   ? 4.0f
                               : filter == kFilterAnisotropic8 ? 8.0f
                                                               : 16.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::min(wanted, max_anisotropy));
      }
    }
  }
  statesCreated_ = true;
  currentSamplers_.fill(-1);
  currentBlend_ = -1;
  return true;
}

// The names are zeroed even if GL cannot be called, and the cached keys are set to -1, which no
// real selection produces, so the next selection reaches GL.
void CGraphEngine::ClearStates() {
  if (CanCallGL()) {
    for (auto& set : samplers_) {
      for (GLuint& sampler : set) {
        if (sampler != 0) glDeleteSamplers(1, &sampler);
      }
    }
  }
  for (auto& set : samplers_) set.fill(0);
  statesCreated_ = false;
  currentSamplers_.fill(-1);
  currentBlend_ = -1;
}

// Records the size for the next CreateDevice. The existing storage keeps its made size, but the
// transformed sprite and bicubic shaders take the new numbers at once.
bool CGraphEngine::SetBackBufferSize(int32_t width, int32_t height) {
  backBufferWidth_ = width;
  backBufferHeight_ = height;
  return true;
}

// A minimised window reports no loss, which puts off a reset until the window is back. deviceLost_
// itself stays set until ReleaseDeviceGL clears it.
bool CGraphEngine::IsDeviceLost() {
  if (window_ == nullptr || platform::IsIconic(window_)) return false;
  return deviceLost_;
}

// Returns the option's level, 0 to 4, not a sample count. CaptureToSurface passes it on to its
// render target.
int32_t CGraphEngine::GetMultisampleLevel() {
  if (options_ == nullptr) return 0;
  uint32_t value = 0;
  if (!options_->GetOption(0, &value)) return 0;
  return value >= 1 && value <= 4 ? int32_t(value) : 0;
}

// --- device reset ---

bool CGraphEngine::ReleaseDeviceObjects() {
  ForgetStateCache();
  ClearStates();
  DeleteShaderManager();
  transformedSpriteShader_.ReleaseConstantBuffers();
  spriteShader_.ReleaseConstantBuffers();
  DeleteShaderPrograms();
  for (const auto& shader : pixelShaders_.Objects()) shader->ReleaseDeviceObjects();
  for (const auto& shader : vertexShaders_.Objects()) shader->ReleaseDeviceObjects();
  for (const auto& target : renderTextures_.Objects()) target->ReleaseDeviceObjects();
  for (const auto& texture : textures_.Objects()) texture->ReleaseDeviceObjects();
  for (const auto& buffer : indexBuffers_.Objects()) buffer->ReleaseDeviceObjects();
  for (const auto& buffer : vertexBuffers_.Objects()) buffer->ReleaseDeviceObjects();
  ReleaseDeviceGL();
  return true;
}

// Second half of a reset. An engine that was never initialised has nothing to restore and
// succeeds. The first failure ends the pass with later objects not restored, so after false the
// caller cannot count on any particular resource.
bool CGraphEngine::RestoreDeviceObjects() {
  if (initializedOnce_ && !Initialize()) return false;
  if (!deviceCreated_) return true;
  for (const auto& buffer : vertexBuffers_.Objects()) {
    if (!buffer->Restore()) return false;
  }
  for (const auto& buffer : indexBuffers_.Objects()) {
    if (!buffer->Restore()) return false;
  }
  for (const auto& texture : textures_.Objects()) {
    // Only a texture that kept its source surface can be filled again from here. Others are passed
    // over without counting as a failure, and their owners have to supply the contents.
    if (texture->HasKeptSurface() && !texture->Restore()) return false;
  }
  for (const auto& target : renderTextures_.Objects()) {
    if (!target->Restore()) return false;
  }
  for (const auto& shader : vertexShaders_.Objects()) {
    if (!shader->Restore()) return false;
  }
  for (const auto& shader : pixelShaders_.Objects()) {
    if (!shader->Restore()) return false;
  }
  if (!spriteShader_.Restore() || !transformedSpriteShader_.Restore()) return false;
  // Initialize may have built the samplers already; CreateStates deletes that set before it makes
  // the new one.
  return CreateStates();
}

// --- plug-ins ---

bool CGraphEngine::AddPlugin(IDXPlugin* plugin) {
  if (plugin == nullptr) return false;
  if (std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) return false;
  plugins_.push_back(plugin);
  return true;
}

bool CGraphEngine::RemovePlugin(IDXPlugin* plugin) {
  auto it = std::find(plugins_.begin(), plugins_.end(), plugin);
  if (it == plugins_.end()) return false;
  plugins_.erase(it);
  return true;
}

bool CGraphEngine::IsAnyPluginDrawing() {
  for (IDXPlugin* plugin : plugins_) {
    if (plugin->IsDrawing()) return true;
  }
  return false;
}

// Walks a copy, because a plug-in may call RemovePlugin from inside Detach, and that would
// invalidate an iterator over plugins_. The collection afterwards picks up resources the plug-ins
// let go of.
void CGraphEngine::DetachAllPlugins() {
  const std::vector<IDXPlugin*> plugins = plugins_;
  for (IDXPlugin* plugin : plugins) plugin->Detach();
  CollectGarbage();
}

// --- resources ---

template <class Impl, class Interface>
Interface* CGraphEngine::Register(graphengine::CGraphicsObjectManager<Impl>& manager) {
  Impl* object = new Impl(this);
  object->AddRef();
  manager.Add(object);
  return object;
}

IIndexBuffer* CGraphEngine::CreateIndexBuffer() {
  return Register<CIndexBuffer, IIndexBuffer>(indexBuffers_);
}
IRenderTexture* CGraphEngine::CreateRenderTexture() {
  return Register<CRenderTarget, IRenderTexture>(renderTextures_);
}
ITexture* CGraphEngine::CreateTexture() {
  return Register<CTexture, ITexture>(textures_);
}
IVertexBuffer* CGraphEngine::CreateVertexBuffer() {
  return Register<CVertexBuffer, IVertexBuffer>(vertexBuffers_);
}
IViewport* CGraphEngine::CreateViewport() {
  return Register<CViewport, IViewport>(viewports_);
}
CVertexShader* CGraphEngine::CreateVertexShaderObject() {
  return Register<CVertexShader, CVertexShader>(vertexShaders_);
}
CPixelShader* CGraphEngine::CreatePixelShaderObject() {
  return Register<CPixelShader, CPixelShader>(pixelShaders_);
}

ITexture* CGraphEngine::GetSurfaceTexture(ISurface* surface, bool mipmaps) {
  return textureCache_.GetTexture(surface, mipmaps);
}

void CGraphEngine::CollectGarbage() {
  // The cache is purged first, so that textures it lets go of can be collected by textures_ in the
  // same pass.
  textureCache_.Purge();
  vertexBuffers_.CollectGarbage();
  indexBuffers_.CollectGarbage();
  textures_.CollectGarbage();
  renderTextures_.CollectGarbage();
  viewports_.CollectGarbage();
  vertexShaders_.CollectGarbage();
  pixelShaders_.CollectGarbage();
}

// An estimate, not a figure from the driver. Shaders count with the length of their source text,
// and the back buffer is left out. The 32-bit sum wraps at 4 GiB.
uint32_t CGraphEngine::GetVideoMemoryUsage() {
  uint32_t total = 0;
  for (const auto& buffer : vertexBuffers_.Objects()) total += buffer->GetByteSize();
  for (const auto& buffer : indexBuffers_.Objects()) total += buffer->GetByteSize();
  for (const auto& texture : textures_.Objects()) total += texture->GetByteEstimate();
  for (const auto& target : renderTextures_.Objects()) total += target->GetByteEstimate();
  for (const auto& shader : vertexShaders_.Objects())
    total += uint32_t(shader->GetSource().size());
  for (const auto& shader : pixelShaders_.Objects()) total += uint32_t(shader->GetSource().size());
  return total;
}

// A change reaches existing textures by dropping and rebuilding those with a kept surface; others
// keep their present contents. A texture that fails does not stop the loop, it only makes the
// result false. Without a device the flag is just stored for later.
bool CGraphEngine::SetMipmapColoring(bool on) {
  if (on == mipmapColoring_) return on;
  mipmapColoring_ = on;
  if (!deviceCreated_) return true;
  bool ok = true;
  for (const auto& texture : textures_.Objects()) {
    if (!texture->HasKeptSurface()) continue;
    texture->ReleaseDeviceObjects();
    if (!texture->Restore()) ok = false;
  }
  return ok;
}

// --- the frame ---

void CGraphEngine::EnsureBackBufferStorage() {
  if (backBufferStorageMade_ || backFramebuffer_ == 0 || !CanCallGL()) return;
  backBufferStorageMade_ = true;
  const GLsizei s = backBufferSamples_ > 1 ? backBufferSamples_ : 0;
  // New storage for an attached renderbuffer keeps the attachment; its contents start undefined,
  // as the storage made with the device did.
  glBindRenderbuffer(GL_RENDERBUFFER, backColor_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, backBufferMadeWidth_,
                                   backBufferMadeHeight_);
  glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, backBufferMadeWidth_,
                                   backBufferMadeHeight_);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Clears the colour of the current target. For 0x80FF0000 the values are red 1.0, green and blue 0
// and alpha 128/255, about 0.5. Fails if no framebuffer is selected.
bool CGraphEngine::ClearColor(uint32_t argb) {
  if (!CanCallGL() || currentTarget_.framebuffer == 0) return false;
  if (currentTarget_.framebuffer == backFramebuffer_) EnsureBackBufferStorage();
  // glClear obeys the colour mask, so with colour writes off the clear would do nothing. The mask
  // is opened here and closed again below.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
               float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The low bit of the blend key holds the colour-write flag. A key of -1 means the state is
  // unknown, and then the mask stays open until the next SelectBlend sets it.
  if (currentBlend_ >= 0 && (currentBlend_ & 1) == 0) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
  return true;
}

// Clears depth to 1.0, whatever depth is passed. On a target without a depth buffer it returns
// false, although the colour has been cleared by then.
bool CGraphEngine::Clear(uint32_t argb, float) {
  if (!ClearColor(argb)) return false;
  if (!currentTarget_.hasDepth) return false;
  // The depth mask governs glClear as well. It is opened for the clear and closed again if the low
  // bit of the cached depth key says that depth writes are off.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (currentDepth_ >= 0 && (currentDepth_ & 1) == 0) glDepthMask(GL_FALSE);
  return true;
}

// Works on a copy of the list, so plug-ins may add or remove others while preparing. The first
// failure ends the pass and skips the collection. Collecting here drops unused resources before
// drawing starts.
bool CGraphEngine::PreparePlugins() {
  const std::vector<IDXPlugin*> plugins = plugins_;
  for (IDXPlugin* plugin : plugins) {
    if (!plugin->Prepare()) return false;
  }
  CollectGarbage();
  return true;
}

// Selects the back buffer and brings the state to a known start: opaque, no depth, colour writes
// on, no alpha test. The chain stops at the first failure, and SetBlendKind fails as long as
// CreateStates has not succeeded.
bool CGraphEngine::BeginBackBuffer() {
  if (!CanCallGL() || backFramebuffer_ == 0) return false;
  // ForgetStateCache leaves the depth key alone, so it is cleared here; otherwise SelectDepth
  // might skip its GL calls on the strength of an old key.
  currentDepth_ = -1;
  if (!SetRenderTarget({backFramebuffer_, true})) return false;
  ForgetStateCache();
  return SetBlendKind(kBlendOpaque) && SetDepthTest(false) && SetDepthWrite(false) &&
         SetColorWrite(true) && SetAlphaTest(false, 0);
}

// Iterates over a copy for the same reason as PreparePlugins. A plug-in removed during the pass is
// still called, and one added during it waits for the next pass. Stops at the first failure.
bool CGraphEngine::DrawPlugins() {
  const std::vector<IDXPlugin*> plugins = plugins_;
  for (IDXPlugin* plugin : plugins) {
    if (!plugin->Draw()) return false;
  }
  return true;
}

// Lets go of the 2D textures on all eight stages, the program and the vertex array, so that a
// render target just drawn to is not still bound for sampling. Without GL there is nothing bound,
// which counts as success.
bool CGraphEngine::UnbindResources() {
  if (!CanCallGL()) return true;
  for (GLenum stage = 0; stage < 8; ++stage) {
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  UseProgram(0);
  BindVertexArray(defaultVertexArray_, nullptr);
  return true;
}

// Resolves the samples if there are several, copies the image to the window, swaps, and then puts
// the engine's state back, since the blits change the framebuffer bindings. The back buffer keeps
// its contents.
bool CGraphEngine::Present() {
  if (!CanCallGL() || backFramebuffer_ == 0) return false;
  EnsureBackBufferStorage();
  const int32_t w = backBufferMadeWidth_, h = backBufferMadeHeight_;
  GLuint source = backFramebuffer_;
  // A multisampled source can only be copied between rectangles of equal size, so the samples are
  // resolved one to one here and the flip and scaling are left to the second blit.
  if (backBufferSamples_ > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolveFramebuffer_;
  }
  int32_t dw = 0, dh = 0;
  platform::GetDrawableSize(window_, &dw, &dh);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The window may have no area, for example while minimised. The copy is skipped then, but the
  // swap and the error check still run.
  if (dw > 0 && dh > 0) {
    // Our rows run top-down; the window's run bottom-up.
    glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                      (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  }
  platform::SwapWindow(window_);
  // GL can hold several error flags, so they are read until none is left. Only out-of-memory marks
  // the device as lost, which IsDeviceLost then reports; other errors are dropped.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    if (error == GL_OUT_OF_MEMORY) deviceLost_ = true;
  }
  RestoreGLState();
  return true;
}

// Sets again what the engine relies on from its own records: target, viewport, pixel packing,
// depth function and culling. Blend, depth, samplers and programs are only marked unknown, so the
// next selection of each goes to GL.
void CGraphEngine::RestoreGLState() {
  glBindFramebuffer(GL_FRAMEBUFFER, currentTarget_.framebuffer);
  SetViewportRecord(viewport_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_SCISSOR_TEST);
  ApplyCullMode();
  ForgetStateCache();
  currentDepth_ = -1;
  glBindVertexArray(defaultVertexArray_);
  glActiveTexture(GL_TEXTURE0);
}

// Runs a whole plug-in frame into a temporary render target and copies the result to the surface,
// without presenting. The target has the size of the destination, not that of the back buffer.
bool CGraphEngine::CaptureToSurface(ISurface* destination) {
  if (destination == nullptr || !PreparePlugins()) return false;
  auto target = common::Ref<IRenderTexture>::Adopt(CreateRenderTexture());
  if (target == nullptr) return false;
  if (!target->CreateTarget(destination->GetWidth(), destination->GetHeight(), 1,
                            kRenderTextureRGBA8, GetMultisampleLevel(), true)) {
    usernotice::ShowError(ENGINE_TEXT("レンダーターゲットの作成に失敗しました"));
    return false;
  }
  // BeginBackBuffer comes first for its reset of the render state; target->Begin then redirects
  // the drawing.
  if (!BeginBackBuffer() || !target->Begin()) return false;
  if (!Clear(0, 1.0f) || !DrawPlugins()) {
    // Begin has succeeded by this point, so End has to be called on the failure path too, or the
    // temporary target would stay selected.
    target->End();
    return false;
  }
  if (!target->End() || !UnbindResources()) return false;
  return target->CopyToSurface(destination);
}

// Needs a 32-bit surface of exactly the size the back buffer was made with; nothing is scaled or
// converted. A size recorded by SetBackBufferSize since then does not count.
bool CGraphEngine::CopyBackBufferToSurface(ISurface* destination) {
  if (!CanCallGL() || destination == nullptr || destination->GetBitsPerPixel() != 32) return false;
  const int32_t w = backBufferMadeWidth_, h = backBufferMadeHeight_;
  if (destination->GetWidth() != w || destination->GetHeight() != h) return false;
  EnsureBackBufferStorage();
  GLuint source = backFramebuffer_;
  if (backBufferSamples_ > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The resolve has redirected drawing to resolveFramebuffer_; later draws must go to the
    // selected target again.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, currentTarget_.framebuffer);
    source = resolveFramebuffer_;
  }
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Copied row by row, because the address of each row comes from the surface, whose rows need not
  // be adjacent. No flip is needed: the back buffer already keeps its top row first.
  for (int32_t y = 0; y < h; ++y) {
    std::copy_n(pixels.data() + size_t(y) * size_t(w) * 4, size_t(w) * 4,
                destination->GetPixelAddress(0, y));
  }
  return true;
}

// --- state ---

void CGraphEngine::SetTargetSize(int32_t width, int32_t height) {
  targetWidth_ = width;
  targetHeight_ = height;
}

// Binds for drawing only and records the target, which ClearColor, Clear and RestoreGLState
// consult. The viewport is not adjusted; the caller has to set one that fits.
bool CGraphEngine::SetRenderTarget(const TargetBinding& target) {
  if (!CanCallGL()) return false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  currentTarget_ = target;
  return true;
}

// The record is stored even when GL cannot be called, so RestoreGLState can apply it later.
// Fractions are cut off: a width of 99.9 becomes 99.
void CGraphEngine::SetViewportRecord(const ViewportRecord& viewport) {
  viewport_ = viewport;
  if (!CanCallGL()) return;
  // Targets keep row 0 at the top in memory, so the engine's y is GL's y.
  glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width),
             GLsizei(viewport.height));
  glDepthRange(viewport.minZ, viewport.maxZ);
}

// Marks the cached selections as unknown without touching GL. The program uses UINT32_MAX because
// 0 is a valid value, meaning no program. The depth key is not included, and currentIndexName_ is
// kept on purpose, since BindVertexArray needs it to carry the index buffer over.
void CGraphEngine::ForgetStateCache() {
  currentVertexBuffer_ = nullptr;
  currentIndexBuffer_ = nullptr;
  currentProgram_ = UINT32_MAX;
  currentVertexShader_ = nullptr;
  currentPixelShader_ = nullptr;
  currentInputLayout_ = nullptr;
  currentConstants_.fill(nullptr);
  uniformWriteOwner_ = nullptr;
  currentBlend_ = -1;
  currentSamplers_.fill(-1);
}

// For a buffer about to lose its GL objects. The caches compare owner addresses, so a new object
// at the same address would otherwise pass for the bound one and its binding would be skipped.
void CGraphEngine::ForgetBuffer(const void* owner) {
  if (owner == nullptr) return;
  if (currentVertexBuffer_ == owner) {
    currentVertexBuffer_ = nullptr;
    if (CanCallGL()) glBindVertexArray(defaultVertexArray_);
  }
  if (currentIndexBuffer_ == owner) {
    currentIndexBuffer_ = nullptr;
    currentIndexName_ = 0;
  }
}

// Refuses stages outside 0 to 7 and filters outside 0 to 4. The cache key puts the clamped
// samplers after the repeating ones: filter 3 gives 3 when repeating and 8 when clamped.
bool CGraphEngine::SelectSampler(int32_t stage, int32_t filter, bool clamp) {
  if (stage < 0 || stage >= 8 || filter < 0 || filter >= 5) return false;
  if (!statesCreated_ || !CanCallGL()) return false;
  const int32_t index = (clamp ? 5 : 0) + filter;
  if (currentSamplers_[stage] == index) return true;
  glBindSampler(GLuint(stage), samplers_[clamp ? 1 : 0][filter]);
  currentSamplers_[stage] = index;
  return true;
}

// Skips the bind if the same owner is current. A null owner always binds, as UnbindResources needs
// for the default array.
void CGraphEngine::BindVertexArray(uint32_t vertexArray, const void* owner) {
  if (owner != nullptr && owner == currentVertexBuffer_) return;
  if (!CanCallGL()) return;
  glBindVertexArray(vertexArray);
  currentVertexBuffer_ = owner;
  // The index binding lives in the vertex array: carry the current index buffer over.
  if (currentIndexName_ != 0 && vertexArray != 0) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, currentIndexName_);
  }
}

// The binding is stored in the vertex array bound at this moment. Name and owner are recorded so
// that vertex and index buffers may be selected in either order, with BindVertexArray repeating
// the index binding on the new array.
void CGraphEngine::BindIndexBuffer(uint32_t buffer, bool is32Bit, const void* owner) {
  if (owner != nullptr && owner == currentIndexBuffer_) return;
  if (!CanCallGL()) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  currentIndexBuffer_ = owner;
  currentIndexName_ = buffer;
  currentIndex32Bit_ = is32Bit;
}

// For a program that does not come from a pair of shader objects. The selected pair is dropped, so
// that it is not taken for the program in use.
void CGraphEngine::UseProgram(uint32_t program) {
  currentVertexShader_ = nullptr;
  currentPixelShader_ = nullptr;
  currentInputLayout_ = nullptr;
  BindProgram(program);
}

// Binds unconditionally and without checking that GL can be called; both decisions are the
// caller's.
void CGraphEngine::BindOtherProgram(uint32_t program) {
  glUseProgram(program);
  currentProgram_ = program;
}

// --- shader objects and their programs ---

void CGraphEngine::SetCurrentVertexShader(CVertexShader* shader) {
  currentVertexShader_ = shader;
  currentInputLayout_ = shader != nullptr ? &shader->GetInputLayout() : nullptr;
}

void CGraphEngine::SetCurrentPixelShader(CPixelShader* shader) {
  currentPixelShader_ = shader;
}

// Links one pair and fixes its block bindings and texture units, which GLSL 3.30 cannot state in
// the shader text. Returns 0 on failure, with the linker's log sent to the debugger output. Both
// pointers must be non-null.
uint32_t CGraphEngine::LinkShaderProgram(const CVertexShader* vertex, const CPixelShader* pixel) {
  if (!CanCallGL() || !vertex->IsCreated() || !pixel->IsCreated()) return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex->GetShaderName());
  glAttachShader(program, pixel->GetShaderName());
  glLinkProgram(program);
  // Once linked, the program no longer needs the shaders. Detaching them lets a shader be deleted
  // at once instead of lingering until the program goes.
  glDetachShader(program, vertex->GetShaderName());
  glDetachShader(program, pixel->GetShaderName());
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    platform::WriteDebuggerOutput("renderer: shader link failed: " + log);
    glDeleteProgram(program);
    return 0;
  }
  // Constant buffers: the vertex stage's at binding 0, the pixel stage's at 1.
  const GLuint vertex_block = glGetUniformBlockIndex(program, "VertexConstantBuffer");
  if (vertex_block != GL_INVALID_INDEX) glUniformBlockBinding(program, vertex_block, 0);
  const GLuint pixel_block = glGetUniformBlockIndex(program, "PixelConstantBuffer");
  if (pixel_block != GL_INVALID_INDEX) glUniformBlockBinding(program, pixel_block, 1);
  // Textures by name: "DecaleMap" on stage 0, "AlphaClipperMap", "LightMap" and "BlurMap" on
  // stage 1, "DepthMap" on stage 2, "ShadowMap" (the first split's blurred shadow map) on stage 5,
  // "SpecularMap" (the specular table) on stage 7.
  static constexpr struct {
    const char* name;
    GLint unit;
  } kSamplerUnits[] = {{"DecaleMap", 0}, {"AlphaClipperMap", 1}, {"LightMap", 1},
                       {"BlurMap", 1},   {"DepthMap", 2},        {"ShadowMap", 5},
                       {"SpecularMap", 7}};
  // glUniform1i writes to the program in use, so this one has to be bound first. It stays bound
  // when the method returns.
  BindProgram(program);
  for (const auto& sampler : kSamplerUnits) {
    const GLint location = glGetUniformLocation(program, sampler.name);
    // A name the shaders do not use has location -1 and is passed over, so one table serves every
    // pair.
    if (location >= 0) glUniform1i(location, sampler.unit);
  }
  return program;
}

// Finds the program for the selected pair, linking it at first use. A failed link is not stored,
// so it is tried again at the next call. Both shaders must be selected, since linking dereferences
// them. The pair is also remembered as the last one used.
bool CGraphEngine::ApplyOtherShaderProgram() {
  const auto key = std::make_pair(static_cast<const void*>(currentVertexShader_),
                                  static_cast<const void*>(currentPixelShader_));
  auto it = shaderPrograms_.find(key);
  if (it == shaderPrograms_.end()) {
    const uint32_t program = LinkShaderProgram(currentVertexShader_, currentPixelShader_);
    if (program == 0) return false;
    it = shaderPrograms_.emplace(key, program).first;
  }
  lastPairVertex_ = key.first;
  lastPairPixel_ = key.second;
  lastPairProgram_ = it->second;
  BindProgram(it->second);
  return true;
}

// Deletes every program linked with this shader, as either stage. Programs are keyed by shader
// address, so an entry left behind could be found by a new shader at the same address.
void CGraphEngine::ForgetShader(const void* shader) {
  if (currentVertexShader_ == shader) SetCurrentVertexShader(nullptr);
  if (currentPixelShader_ == shader) currentPixelShader_ = nullptr;
  if (lastPairVertex_ == shader || lastPairPixel_ == shader) ForgetLastPair();
  for (auto it = shaderPrograms_.begin(); it != shaderPrograms_.end();) {
    if (it->first.first != shader && it->first.second != shader) {
      ++it;
      continue;
    }
    // GL may give the deleted name to a later program. With the old value still cached, binding
    // that program could be skipped as already done.
    if (currentProgram_ == it->second) currentProgram_ = UINT32_MAX;
    if (CanCallGL()) glDeleteProgram(it->second);
    it = shaderPrograms_.erase(it);
  }
}

// The table is emptied even when GL cannot be called, because the names mean nothing to a new
// device.
void CGraphEngine::DeleteShaderPrograms() {
  if (CanCallGL()) {
    for (const auto& [pair, program] : shaderPrograms_) glDeleteProgram(program);
  }
  shaderPrograms_.clear();
  ForgetLastPair();
  currentProgram_ = UINT32_MAX;
}

// The binding is also the index into currentConstants_, so it must lie within that array.
// LinkShaderProgram assigns 0 to the vertex stage and 1 to the pixel stage.
void CGraphEngine::BindOtherConstantBuffer(uint32_t binding, uint32_t buffer, const void* owner) {
  // This sets the general uniform point too.
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
  currentConstants_[binding] = owner;
  uniformWriteOwner_ = owner;
}

void CGraphEngine::BindOtherUniformWriteBuffer(uint32_t buffer, const void* owner) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  uniformWriteOwner_ = owner;
}

// Clears each binding point recorded for the owner, and the write binding, so that another buffer
// object at the same address is bound afresh.
void CGraphEngine::ForgetConstantBuffer(const void* owner) {
  for (const void*& current : currentConstants_) {
    if (current == owner) current = nullptr;
  }
  if (uniformWriteOwner_ == owner) uniformWriteOwner_ = nullptr;
}

// Brings the selections to the defaults and ignores failures, so it can run without a device. The
// cache is forgotten last, which makes the next selections go to GL even if they ask for the same
// values.
void CGraphEngine::ResetRenderState() {
  if (statesCreated_) {
    for (int32_t stage = 0; stage < 8; ++stage) SelectSampler(stage, kFilterLinear, false);
  }
  UnbindResources();
  SetBlendKind(kBlendOpaque);
  SetDepthTest(false);
  SetDepthWrite(false);
  SetColorWrite(true);
  SetAlphaTest(false, 0);
  ForgetStateCache();
}

// The kind is stored before it is checked. After a kind outside 0 to 6, SetColorWrite fails as
// well until a valid kind is set.
bool CGraphEngine::SetBlendKind(int32_t kind) {
  blendKind_ = kind;
  return SelectBlend();
}

bool CGraphEngine::SetColorWrite(bool enable) {
  colorWrite_ = enable;
  return SelectBlend();
}

bool CGraphEngine::SelectBlend() {
  if (blendKind_ < 0 || blendKind_ > 6) return false;
  if (!statesCreated_ || !CanCallGL()) return false;
  // One key covers blend kind and colour write: kind 3 with writes on gives 7, with writes off 6.
  // ClearColor relies on the low bit being the write flag.
  const int32_t key = blendKind_ * 2 + (colorWrite_ ? 1 : 0);
  if (key == currentBlend_) return true;
  const BlendFactors& factors = kBlendKinds[blendKind_];
  if (factors.enabled) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(factors.source, factors.destination, GL_ONE, GL_ZERO);
  } else {
    glDisable(GL_BLEND);
  }
  const GLboolean write = colorWrite_ ? GL_TRUE : GL_FALSE;
  glColorMask(write, write, write, write);
  currentBlend_ = key;
  return true;
}

// Makes no GL call, since the core profile has no fixed alpha test. The values go to the mesh
// shaders through SetShader3D and SetShader3DWorld. A reference of 128 is stored as about 0.502.
bool CGraphEngine::SetAlphaTest(bool enable, int32_t ref) {
  alphaTest_ = enable;
  alphaReference_ = float(ref) / 255.0f;
  return true;
}

bool CGraphEngine::SetDepthTest(bool enable) {
  depthTest_ = enable;
  return SelectDepth();
}

bool CGraphEngine::SetDepthWrite(bool enable) {
  depthWrite_ = enable;
  return SelectDepth();
}

bool CGraphEngine::SelectDepth() {
  if (!CanCallGL()) return false;
  // Bit 1 is the test and bit 0 the write flag, which Clear reads: test without write gives 2,
  // both give 3. With key 1 draws still write no depth, because GL updates the depth buffer only
  // while the test is enabled.
  const int32_t key = (depthTest_ ? 2 : 0) + (depthWrite_ ? 1 : 0);
  if (key == currentDepth_) return true;
  if (depthTest_) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(depthWrite_ ? GL_TRUE : GL_FALSE);
  currentDepth_ = key;
  return true;
}

// Accepts 0 for no culling and 1 or 2 for the two windings. Unlike the blend setters, it stores
// nothing when it refuses.
bool CGraphEngine::SetCullMode(int32_t mode) {
  if (mode < 0 || mode > 2 || !CanCallGL()) return false;
  cullMode_ = mode;
  ApplyCullMode();
  return true;
}

void CGraphEngine::ApplyCullMode() {
  // Winding is judged in target pixels with y down; because the targets are stored top-down, a
  // triangle that turns clockwise on the screen turns counter-clockwise in GL's window space.
  if (cullMode_ == 0) {
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Back faces are culled, so this picks the winding that survives: mode 1 keeps triangles that
  // turn counter-clockwise on the screen, mode 2 those that turn clockwise.
  glFrontFace(cullMode_ == 1 ? GL_CW : GL_CCW);
}

// Sets both sprite shaders, then the blend kind that goes with the mode. The mode is checked after
// the shaders are set, so a refused mode leaves them selected and the blend kind unchanged.
bool CGraphEngine::SetSpriteShader(uint32_t, bool projective, int32_t blendMode, bool textureAlpha,
                                   uint32_t mulColor, uint32_t addColor, uint32_t yuv, bool clipper,
                                   float clipLeft, float clipTop, float clipRight, float clipBottom,
                                   float clipperWidth, float clipperHeight, int32_t width,
                                   int32_t height) {
  if (!spriteShader_.SetVertexShader(projective, clipper, width, height)) return false;
  if (!spriteShader_.SetPixelShader(blendMode, textureAlpha, mulColor, addColor, yuv, clipper,
                                    clipLeft, clipTop, clipRight, clipBottom, clipperWidth,
                                    clipperHeight)) {
    return false;
  }
  // A negative mode would pick the screen shader through its low bits: refused like 4 and up.
  if (blendMode < 0 || blendMode > 3) return false;
  // Opaque means that nothing can make a pixel translucent, so the cheaper column of the table
  // applies. Mode 0 with mulColor 0x80FFFFFF has alpha 128 and gets kBlendAlpha; with 0xFFFFFFFF,
  // no texture alpha and no clipper it gets kBlendOpaque.
  const bool opaque = !textureAlpha && (mulColor >> 24) == 255 && !clipper;
  static constexpr int32_t kKinds[4][2] = {{kBlendAlpha, kBlendOpaque},
                                           {kBlendAlphaAdd, kBlendAdd},
                                           {kBlendMultiply, kBlendMultiply},
                                           {kBlendScreen, kBlendScreen}};
  SetBlendKind(kKinds[blendMode][opaque ? 1 : 0]);
  return true;
}

// The flag backBufferSize chooses which size the vertex shader works with, the back buffer's or
// the view's. Blending depends on vertexAlpha alone; textureAlpha only reaches the pixel shader.
bool CGraphEngine::SetTransformedSpriteShader(bool texture, bool vertexColor, bool vertexAlpha,
                                              bool textureAlpha, bool backBufferSize,
                                              uint32_t color) {
  const int32_t w = backBufferSize ? backBufferWidth_ : viewWidth_;
  const int32_t h = backBufferSize ? backBufferHeight_ : viewHeight_;
  if (!transformedSpriteShader_.SetVertexShader(w, h)) return false;
  if (!transformedSpriteShader_.SetPixelShader(texture, vertexColor, vertexAlpha, textureAlpha,
                                               color)) {
    return false;
  }
  SetBlendKind(vertexAlpha ? kBlendAlpha : kBlendOpaque);
  return true;
}

// Full set-up for a mesh draw. The specular table is made at the first specular draw and before
// the shaders are set, because its power is handed to them. The table then goes on stage 7, the
// unit LinkShaderProgram gives to "SpecularMap".
bool CGraphEngine::SetShader3D(const IRenderParam* render, const IDrawParam* draw,
                               const IShaderParam* shader) {
  if (render == nullptr || draw == nullptr || shader == nullptr) return false;
  const bool specular = shader->GetSpecularMode();
  if (specular && specularTable_.GetTexture() == nullptr) {
    auto canvas_maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    if (canvas_maker == nullptr || !specularTable_.Create(this, canvas_maker.get())) return false;
  }
  if (!EnsureShaderManager()) return false;
  if (!shaderManager_->SetMeshShader(*render, *draw, *shader, alphaTest_, alphaReference_,
                                     specularTable_.GetPower())) {
    return false;
  }
  ITexture* table = specularTable_.GetTexture();
  if (specular && table != nullptr) return table->Bind(7, kFilterLinear, 0, true);
  return true;
}

// Identifies the manager's present set-up, for handing back to SetShader3DWorld. It is 0 while no
// manager exists.
uint64_t CGraphEngine::GetShader3DStamp() const {
  return shaderManager_ != nullptr ? shaderManager_->GetSetupStamp() : 0;
}

// Shorter path for a further draw on a set-up made by SetShader3D, named by its stamp. It creates
// nothing: if the manager, or the table for a specular draw, does not exist, it fails and
// SetShader3D has to run first.
bool CGraphEngine::SetShader3DWorld(const IRenderParam* render, const IDrawParam* draw,
                                    const IShaderParam* shader, uint64_t stamp) {
  if (render == nullptr || draw == nullptr || shader == nullptr || shaderManager_ == nullptr) {
    return false;
  }
  const bool specular = shader->GetSpecularMode();
  if (specular && specularTable_.GetTexture() == nullptr) return false;
  if (!shaderManager_->SetMeshWorld(*render, *draw, *shader, alphaTest_, alphaReference_,
                                    specularTable_.GetPower(), stamp)) {
    return false;
  }
  ITexture* table = specularTable_.GetTexture();
  if (specular && table != nullptr) return table->Bind(7, kFilterLinear, 0, true);
  return true;
}

// Like the other filters below, makes the shader manager if needed and fails if that cannot be
// done.
bool CGraphEngine::SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width,
                                 int32_t height) {
  return EnsureShaderManager() &&
         shaderManager_->SetBlurFilter(g, w, taps, horizontal, width, height);
}

bool CGraphEngine::SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width,
                                         float height) {
  return EnsureShaderManager() &&
         shaderManager_->SetDepthOfFieldFilter(f1, f2, f3, f4, width, height);
}

bool CGraphEngine::SetSSAOFilter(int32_t w1, int32_t h1, float fov, float s4, float s5, float s6,
                                 float s7, float s8, float s9, float s10, float s11, int32_t w2,
                                 int32_t h2) {
  return EnsureShaderManager() &&
         shaderManager_->SetSSAOFilter(w1, h1, fov, {s4, s5, s6, s7, s8, s9, s10, s11}, w2, h2);
}

// The output size is the recorded back buffer size; the first two arguments are ignored.
bool CGraphEngine::SetBicubicFilter(uint32_t, uint32_t, int32_t sourceWidth, int32_t sourceHeight) {
  return EnsureShaderManager() &&
         shaderManager_->SetBicubicFilter(backBufferWidth_, backBufferHeight_, sourceWidth,
                                          sourceHeight);
}

bool CGraphEngine::ResetShaderState() {
  // A manager not made yet has no shaders selected: nothing to let go of.
  if (shaderManager_ != nullptr) shaderManager_->ResetShaderState();
  return true;
}

// Returns an engine without a device; Initialize has to succeed before it can draw. No reference
// is added here, unlike in Register.
IGraphEngine* CreateGraphEngine(int32_t viewWidth, int32_t viewHeight, int32_t backBufferWidth,
                                int32_t backBufferHeight, platform::HWND window, void* module,
                                IDXOption* options, bool debugMode) {
  return new CGraphEngine(viewWidth, viewHeight, backBufferWidth, backBufferHeight, window, module,
                          options, debugMode);
}

}  // namespace graphengined3d11
