// Our GLSL for the transformed sprite family and the bicubic stretch.
#include "render/detail/sprite_programs.h"

#include <epoxy/gl.h>

#include <string>

#include "platform/debugger_output.h"
#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

namespace {

// Attribute locations follow the element kinds (see CVertexBuffer): POSITION 0, COLOR 0 at 3,
// TEXCOORD 0 at 5. The pixel-space position becomes clip space through ToScreen, then GL's: y
// turned over (target row 0 is the top row in memory) and depth 0..w moved to -w..w.
constexpr char kTransformedVertexSource[] = R"(#version 330 core
layout(location = 0) in vec4 Position;
layout(location = 3) in vec4 Color0;
layout(location = 5) in vec2 TexCoord0;
uniform vec4 ToScreen;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  vec4 clip = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w,
                   Position.z, Position.w);
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
  vColor = Color0;
  vTexCoord = TexCoord0;
}
)";

constexpr char kTransformedPixelSource[] = R"(
uniform sampler2D DecaleMap;
uniform vec4 MulColor;
in vec4 vColor;
in vec2 vTexCoord;
out vec4 FragColor;
void main() {
  vec3 rgb = vec3(1.0);
  float a = 1.0;
#if USE_TEXTURE
  vec4 t = texture(DecaleMap, vTexCoord);
  rgb *= t.rgb;
#if USE_TEXTURE_ALPHA
  a *= t.a;
#endif
#endif
#if USE_VERTEX_COLOR
  rgb *= vColor.rgb;
#endif
#if USE_VERTEX_ALPHA
  a *= vColor.a;
#endif
#if USE_MUL_COLOR
  rgb *= MulColor.rgb;
#endif
  FragColor = vec4(rgb, a);
}
)";

// Catmull-Rom over the 4 x 4 texels around the sample point: exact at texel centres, so a 1:1
// stretch gives the picture back unchanged.
constexpr char kBicubicPixelSource[] = R"(#version 330 core
uniform sampler2D DecaleMap;
uniform vec2 SourceSize;
in vec4 vColor;
in vec2 vTexCoord;
out vec4 FragColor;
vec4 Weights(float f) {
  float f2 = f * f;
  float f3 = f2 * f;
  return vec4(-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0,
              -1.5 * f3 + 2.0 * f2 + 0.5 * f, 0.5 * f3 - 0.5 * f2);
}
void main() {
  vec2 position = vTexCoord * SourceSize - 0.5;
  vec2 base = floor(position);
  vec2 f = position - base;
  vec4 wx = Weights(f.x);
  vec4 wy = Weights(f.y);
  ivec2 last = textureSize(DecaleMap, 0) - 1;
  vec4 sum = vec4(0.0);
  for (int j = 0; j < 4; ++j) {
    vec4 row = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
      ivec2 texel = clamp(ivec2(base) + ivec2(k - 1, j - 1), ivec2(0), last);
      row += texelFetch(DecaleMap, texel, 0) * wx[k];
    }
    sum += row * wy[j];
  }
  FragColor = clamp(sum, 0.0, 1.0) * vColor;
}
)";

GLuint CompileStage(GLenum stage, const std::string& source) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
  platform::WriteDebuggerOutput("renderer: shader compile failed: " + log);
  glDeleteShader(shader);
  return 0;
}

void SetSamplerUnit(CGraphEngine* engine, GLuint program, const char* name, GLint unit) {
  const GLint location = glGetUniformLocation(program, name);
  if (location < 0) return;
  engine->UseProgram(program);
  glUniform1i(location, unit);
}

}  // namespace

uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
  if (vertex == 0) return 0;
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 1), '\0');
  glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
  platform::WriteDebuggerOutput("renderer: shader link failed: " + log);
  glDeleteProgram(program);
  return 0;
}

// --- transformed sprites ---

bool CTransformedSpriteShader::Init(CGraphEngine* engine) {
  Release();
  engine_ = engine;
  if (Get(PixelShaderNumber(true, false, false, false, 0xFFFFFFFF)) == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CTransformedSpriteShader::Release() {
  if (engine_ != nullptr && engine_->CanCallGL()) {
    for (auto& [number, program] : programs_) {
      if (program.name != 0) glDeleteProgram(program.name);
    }
  }
  programs_.clear();
}

uint32_t CTransformedSpriteShader::PixelShaderNumber(bool texture, bool vertexColor,
                                                     bool vertexAlpha, bool textureAlpha,
                                                     uint32_t color) {
  return (texture ? 16u : 0u) | (vertexColor ? 8u : 0u) | (vertexAlpha ? 4u : 0u) |
         (textureAlpha ? 2u : 0u) | (color != 0xFFFFFFFF ? 1u : 0u);
}

const CTransformedSpriteShader::Program* CTransformedSpriteShader::Get(uint32_t number) {
  auto it = programs_.find(number);
  if (it != programs_.end()) return &it->second;
  if (engine_ == nullptr || !engine_->CanCallGL() || number > 31) return nullptr;
  std::string pixel = "#version 330 core\n";
  pixel += "#define USE_TEXTURE " + std::to_string((number >> 4) & 1) + "\n";
  pixel += "#define USE_VERTEX_COLOR " + std::to_string((number >> 3) & 1) + "\n";
  pixel += "#define USE_VERTEX_ALPHA " + std::to_string((number >> 2) & 1) + "\n";
  pixel += "#define USE_TEXTURE_ALPHA " + std::to_string((number >> 1) & 1) + "\n";
  pixel += "#define USE_MUL_COLOR " + std::to_string(number & 1) + "\n";
  pixel += kTransformedPixelSource;
  Program program;
  program.name = BuildProgram(kTransformedVertexSource, pixel.c_str());
  if (program.name == 0) return nullptr;
  program.to_screen = glGetUniformLocation(program.name, "ToScreen");
  program.mul_color = glGetUniformLocation(program.name, "MulColor");
  SetSamplerUnit(engine_, program.name, "DecaleMap", 0);
  return &programs_.emplace(number, program).first->second;
}

bool CTransformedSpriteShader::Set(int32_t width, int32_t height, uint32_t number, uint32_t color) {
  if (width < 1 || height < 1) return false;
  const Program* program = Get(number);
  if (program == nullptr) return false;
  engine_->UseProgram(program->name);
  glUniform4f(program->to_screen, 2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f);
  glUniform4f(program->mul_color, float((color >> 16) & 255) / 255.0f,
              float((color >> 8) & 255) / 255.0f, float(color & 255) / 255.0f,
              float(color >> 24) / 255.0f);
  return true;
}

// --- bicubic ---

void CBicubicFilter::Release() {
  if (program_ != 0 && engine_ != nullptr && engine_->CanCallGL()) glDeleteProgram(program_);
  program_ = 0;
}

bool CBicubicFilter::Set(CGraphEngine* engine, int32_t width, int32_t height, int32_t sourceWidth,
                         int32_t sourceHeight) {
  if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1) return false;
  if (program_ == 0) {
    engine_ = engine;
    program_ = BuildProgram(kTransformedVertexSource, kBicubicPixelSource);
    if (program_ == 0) return false;
    to_screen_ = glGetUniformLocation(program_, "ToScreen");
    source_size_ = glGetUniformLocation(program_, "SourceSize");
    SetSamplerUnit(engine, program_, "DecaleMap", 0);
  }
  engine->UseProgram(program_);
  glUniform4f(to_screen_, 2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f);
  glUniform2f(source_size_, float(sourceWidth), float(sourceHeight));
  return true;
}

}  // namespace graphengined3d11
