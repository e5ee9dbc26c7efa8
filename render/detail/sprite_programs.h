// The 2D shader families on OpenGL: the transformed sprite shaders (pre-transformed pixel-space
// quads, 32 pixel variants chosen by the drawing options) and the bicubic stretch. Programs are
// compiled from our own GLSL on first use and kept while the device lives.
//
// Every vertex shader of the renderer ends in the same clip space: x right, y up, depth 0 to w;
// the last step turns it into GL's (y flipped so that target row 0 is the top row in memory, and
// depth moved to -w to w).
#pragma once

#include <cstdint>
#include <map>

namespace graphengined3d11 {

class CGraphEngine;

class CTransformedSpriteShader {
 public:
  CTransformedSpriteShader() = default;
  CTransformedSpriteShader(const CTransformedSpriteShader&) = delete;
  CTransformedSpriteShader& operator=(const CTransformedSpriteShader&) = delete;
  virtual ~CTransformedSpriteShader() = default;

  // Compiles the plain textured variant to find out early whether the driver takes our GLSL.
  bool Init(CGraphEngine* engine);
  // Deletes every program (device release).
  void Release();

  // Pixel variant number: bit 4 texture, 3 vertex colour, 2 vertex alpha, 1 texture alpha,
  // 0 colour not white.
  static uint32_t PixelShaderNumber(bool texture, bool vertexColor, bool vertexAlpha,
                                    bool textureAlpha, uint32_t color);
  // Selects the variant, maps W x H pixels to the clip space and uploads the colour.
  bool Set(int32_t width, int32_t height, uint32_t number, uint32_t color);

 private:
  struct Program {
    uint32_t name = 0;
    int32_t to_screen = -1, mul_color = -1;
  };
  const Program* Get(uint32_t number);

  CGraphEngine* engine_ = nullptr;
  std::map<uint32_t, Program> programs_;
};

// A bicubic (Catmull-Rom) sampling pass: the texture at stage 0 drawn with quads laid out like the
// transformed sprites.
class CBicubicFilter {
 public:
  CBicubicFilter() = default;
  CBicubicFilter(const CBicubicFilter&) = delete;
  CBicubicFilter& operator=(const CBicubicFilter&) = delete;
  virtual ~CBicubicFilter() = default;

  void Release();
  // Pixel space W x H; sourceWidth x sourceHeight: the texel grid of the sampled texture.
  bool Set(CGraphEngine* engine, int32_t width, int32_t height, int32_t sourceWidth,
           int32_t sourceHeight);

 private:
  CGraphEngine* engine_ = nullptr;
  uint32_t program_ = 0;
  int32_t to_screen_ = -1, source_size_ = -1;
};

// Compiles and links one program; 0 on failure (the driver's log goes to the debug output).
uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace graphengined3d11
