// The sprite shader families: archives of our GLSL, shader objects by number, constants.
#include "render/detail/sprite_programs.h"

#include <epoxy/gl.h>

#include <string>

#include "platform/debugger_output.h"
#include "render/detail/builtin_shaders.h"
#include "render/detail/shader_objects.h"
#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

namespace {

GLuint CompileStage(GLenum stage, const std::string& source) {
  return CompileGlslStage(stage, source.data(), source.size());
}

}  // namespace

// Every failure path deletes what was made before it, so a 0 return leaves no GL object behind and
// a non-zero return gives the caller just the program to delete.
uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
  if (vertex == 0) return 0;
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
  if (fragment == 0) {
    // The vertex stage compiled, and nothing else refers to it yet, so it has to be deleted here.
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // GL only marks an attached shader for deletion and frees it together with the program, so both
  // stages can be let go right after linking, whether or not it worked.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating zero and is 0 when there is no log; at least one
  // byte keeps the buffer usable in that case.
  std::string log(size_t(length > 0 ? length : 1), '\0');
  glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
  platform::WriteDebuggerOutput("renderer: shader link failed: " + log);
  glDeleteProgram(program);
  return 0;
}

// out needs room for four floats. The alpha byte comes first in the number but last in the output:
// 0x80FF4000 gives 1.0, 64/255 (about 0.251), 0.0 and 128/255 (about 0.502).
void ColorToFloats(uint32_t argb, float* out) {
  out[0] = float((argb >> 16) & 255) / 255.0f;
  out[1] = float((argb >> 8) & 255) / 255.0f;
  out[2] = float(argb & 255) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// --- what both sprite families share ---

CSpriteShaderBase::~CSpriteShaderBase() {
  Release();
}

// Starts from an empty state, so opening again drops the shaders cached from the previous archive;
// their numbers would otherwise answer for the new one.
bool CSpriteShaderBase::Open(const uint8_t* archive, size_t size, CGraphEngine* engine,
                             uint32_t pixelConstantSize, bool programBytes) {
  Release();
  if (engine == nullptr || archive == nullptr || size == 0) return false;
  if (!(programBytes ? archive_.OpenProgramMemory(archive, size)
                     : archive_.OpenMemory(archive, size))) {
    return false;
  }
  // The engine and the constant size are kept because Restore makes both constant buffers again
  // from them after a device reset.
  engine_ = engine;
  pixelConstantSize_ = pixelConstantSize;
  // The vertex buffer is 16 bytes in both families: the four floats of to_screen. The pixel size
  // differs by family and has to match the array its SetPixelShader uploads.
  return vertexConstants_.Create(16, engine) && pixelConstants_.Create(pixelConstantSize, engine);
}

// With engine_ null afterwards, the shader getters answer null for every number and Restore has
// nothing to do, until the next Open.
void CSpriteShaderBase::Release() {
  ReleaseConstantBuffers();
  vertexShaders_.clear();
  pixelShaders_.clear();
  archive_.Close();
  engine_ = nullptr;
}

// engine_, the archive and the shader caches stay, which is what lets Restore bring the family
// back without another Open.
void CSpriteShaderBase::ReleaseConstantBuffers() {
  vertexConstants_.Release();
  pixelConstants_.Release();
}

bool CSpriteShaderBase::Restore() {
  if (engine_ == nullptr) return true;
  return vertexConstants_.Create(16, engine_) &&
         pixelConstants_.Create(pixelConstantSize_, engine_);
}

// The cache owns the result, so the pointer holds until Release. kinds counts only when the shader
// is first made; later calls with the same number get the cached object whatever they pass. A
// failure is not cached, so the next call tries again.
CVertexShader* CSpriteShaderBase::GetVertexShader(uint32_t number,
                                                  const std::vector<uint32_t>& kinds) {
  const auto it = vertexShaders_.find(number);
  if (it != vertexShaders_.end()) return it->second.get();
  std::vector<uint8_t> text;
  if (engine_ == nullptr || !archive_.Read(number, text)) return nullptr;
  // AdoptRef takes over the reference that came with the new object, so the early return below
  // lets it go.
  auto shader = common::AdoptRef(engine_->CreateVertexShaderObject());
  if (!shader->Create(text.data(), text.size(), kinds)) return nullptr;
  return vertexShaders_.emplace(number, std::move(shader)).first->second.get();
}

// Works like GetVertexShader, without a vertex layout. Both read the same archive, so vertex and
// pixel shaders of a family share one range of numbers.
CPixelShader* CSpriteShaderBase::GetPixelShader(uint32_t number) {
  const auto it = pixelShaders_.find(number);
  if (it != pixelShaders_.end()) return it->second.get();
  std::vector<uint8_t> text;
  if (engine_ == nullptr || !archive_.Read(number, text)) return nullptr;
  auto shader = common::AdoptRef(engine_->CreatePixelShaderObject());
  if (!shader->Create(text.data(), text.size())) return nullptr;
  return pixelShaders_.emplace(number, std::move(shader)).first->second.get();
}

// --- sprites ---

bool CSpriteShader::Init(CGraphEngine* engine) {
  const uint8_t* archive = nullptr;
  size_t size = 0;
  if (!FindBuiltinShaderArchive(kSpriteShaderResource, archive, size)) {
    // Open, which would have released the old state, is not reached here, so it is done by hand.
    Release();
    return false;
  }
  // 64 bytes are the 16 floats that SetPixelShader fills.
  return Open(archive, size, engine, 64, true);
}

bool CSpriteShader::InitFromArchive(const uint8_t* archive, size_t size, CGraphEngine* engine) {
  return Open(archive, size, engine, 64);
}

// Bits 0 and 1 hold the blend mode, and each higher bit switches on one option. Mode 1 with
// texture alpha, mulColor 0x80FFFFFF and addColor 0 gives 1 + 4 + 8 = 13. The alpha of addColor is
// ignored. The largest result is 255, just below the vertex shader numbers that start at 256.
uint32_t CSpriteShader::PixelShaderNumber(int32_t blendMode, bool textureAlpha, uint32_t mulColor,
                                          uint32_t addColor, uint32_t yuv, bool clipper) {
  return (uint32_t(blendMode) & 3u) | ((mulColor >> 24) != 255 ? 4u : 0u) |
         (textureAlpha ? 8u : 0u) | ((addColor & 0xFFFFFF) != 0 ? 16u : 0u) |
         ((mulColor & 0xFFFFFF) != 0xFFFFFF ? 32u : 0u) | (clipper ? 64u : 0u) |
         (yuv != 0 ? 128u : 0u);
}

// Applies the shader, binds the constants and uploads them only for the variants that need the
// screen position.
bool CSpriteShader::SetVertexShader(bool projective, bool screenPosition, int32_t width,
                                    int32_t height) {
  // The order is the vertex layout: 12 + 8 + 8 = 28 bytes per vertex. It is built once and shared
  // by all four variants.
  static const std::vector<uint32_t> kKinds = {kElementPosition3, kElementTexCoord0,
                                               kElementTexCoord1};
  CVertexShader* shader = GetVertexShader(VertexShaderNumber(projective, screenPosition), kKinds);
  if (shader == nullptr || !shader->Apply() || !vertexConstants_.BindVS()) return false;
  if (screenPosition) {
    // A scale pair, then an offset pair, from clip space to target pixels. For 800 x 600 they are
    // (400, -300) and (400, 300), so (-1, 1) lands on pixel (0, 0) and (1, -1) on (800, 600).
    const float to_screen[4] = {float(width) * 0.5f, float(height) * -0.5f, float(width) * 0.5f,
                                float(height) * 0.5f};
    vertexConstants_.Update(to_screen);
  }
  return true;
}

// The options choose the variant, while the exact colours and rectangle travel as constants, so a
// new tint usually needs no new shader object.
bool CSpriteShader::SetPixelShader(int32_t blendMode, bool textureAlpha, uint32_t mulColor,
                                   uint32_t addColor, uint32_t yuv, bool clipper, float clipLeft,
                                   float clipTop, float clipRight, float clipBottom,
                                   float clipperWidth, float clipperHeight) {
  CPixelShader* shader =
      GetPixelShader(PixelShaderNumber(blendMode, textureAlpha, mulColor, addColor, yuv, clipper));
  if (shader == nullptr || !shader->Apply() || !pixelConstants_.BindPS()) return false;
  // Four groups of four floats: multiply colour, add colour, clip rectangle, and the clipper's
  // reciprocal size with two zeros as filling.
  float constants[16];
  ColorToFloats(mulColor, constants);
  ColorToFloats(addColor, constants + 4);
  // ColorToFloats also wrote the alpha of addColor here; only its rgb is used.
  constants[7] = 0.0f;
  constants[8] = clipLeft;
  constants[9] = clipTop;
  constants[10] = clipRight;
  constants[11] = clipBottom;
  // The reciprocal is stored, so a 200 wide clipper gives 0.005. A zero size, as may come with no
  // clipper, gives 0 and not infinity.
  constants[12] = clipperWidth != 0.0f ? 1.0f / clipperWidth : 0.0f;
  constants[13] = clipperHeight != 0.0f ? 1.0f / clipperHeight : 0.0f;
  constants[14] = 0.0f;
  constants[15] = 0.0f;
  pixelConstants_.Update(constants);
  return pixelConstants_.IsCreated();
}

// --- transformed sprites ---

bool CTransformedSpriteShader::Init(CGraphEngine* engine) {
  const uint8_t* archive = nullptr;
  size_t size = 0;
  if (!FindBuiltinShaderArchive(kTransformedSpriteShaderResource, archive, size)) {
    Release();
    return false;
  }
  // 16 bytes hold the one colour that SetPixelShader uploads.
  return Open(archive, size, engine, 16, true);
}

bool CTransformedSpriteShader::InitFromArchive(const uint8_t* archive, size_t size,
                                               CGraphEngine* engine) {
  return Open(archive, size, engine, 16);
}

// Texture, vertex alpha and texture alpha with a white colour give 16 + 4 + 2 = 22. The colour
// test covers all four bytes, so 0x80FFFFFF also sets bit 0. The largest number is 31, right below
// kVertexShaderNumber.
uint32_t CTransformedSpriteShader::PixelShaderNumber(bool texture, bool vertexColor,
                                                     bool vertexAlpha, bool textureAlpha,
                                                     uint32_t color) {
  return (texture ? 16u : 0u) | (vertexColor ? 8u : 0u) | (vertexAlpha ? 4u : 0u) |
         (textureAlpha ? 2u : 0u) | (color != 0xFFFFFFFF ? 1u : 0u);
}

bool CTransformedSpriteShader::SetVertexShader(int32_t width, int32_t height) {
  static const std::vector<uint32_t> kKinds = {kElementPosition4, kElementColor0,
                                               kElementTexCoord0};
  // Both sizes are divisors below.
  if (width < 1 || height < 1) return false;
  CVertexShader* shader = GetVertexShader(kVertexShaderNumber, kKinds);
  if (shader == nullptr || !shader->Apply() || !vertexConstants_.BindVS()) return false;
  // Scale, then offset, from pixels to clip space, the opposite way to the sprite family. For 800
  // x 600, pixel (0, 0) goes to (-1, 1) and (800, 600) to (1, -1); the negative y scale turns rows
  // counted downwards into y up.
  const float to_screen[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
  return vertexConstants_.Update(to_screen);
}

bool CTransformedSpriteShader::SetPixelShader(bool texture, bool vertexColor, bool vertexAlpha,
                                              bool textureAlpha, uint32_t color) {
  CPixelShader* shader =
      GetPixelShader(PixelShaderNumber(texture, vertexColor, vertexAlpha, textureAlpha, color));
  if (shader == nullptr || !shader->Apply() || !pixelConstants_.BindPS()) return false;
  float constants[4];
  ColorToFloats(color, constants);
  pixelConstants_.Update(constants);
  return pixelConstants_.IsCreated();
}

}  // namespace graphengined3d11
