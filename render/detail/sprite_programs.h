// The 2D shader families on OpenGL: the sprite shaders (260 variants chosen by the drawing
// options) and the transformed sprite shaders (pre-transformed pixel-space quads, 33 variants). The
// two sprite families are our GLSL packed into SLK archives at build time and embedded in the
// program; a shader is made from its archive entry on first use and kept while the device lives.
//
// Every vertex shader of the renderer ends in the same clip space: x right, y up, depth 0 to w;
// the last step turns it into GL's (y flipped so that target row 0 is the top row in memory, and
// depth moved to -w to w).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/ref.h"
#include "render/detail/shader_objects.h"
#include "render/shader_archive.h"

namespace graphengined3d11 {

class CGraphEngine;

// 0xAARRGGBB -> (r, g, b, a) in 0 to 1.
void ColorToFloats(uint32_t argb, float* out);

// What both sprite families share: an archive of GLSL entries (opened on a copy of the built-in
// bytes), caches of the shader objects made from it by number, and one constant buffer per stage.
class CSpriteShaderBase {
 public:
  CSpriteShaderBase() = default;
  CSpriteShaderBase(const CSpriteShaderBase&) = delete;
  CSpriteShaderBase& operator=(const CSpriteShaderBase&) = delete;
  virtual ~CSpriteShaderBase();

  // Releases the constant buffers and every cached shader object, closes the archive and forgets
  // the renderer.
  void Release();
  // Device reset: only the constant buffers go; the shader objects are the managers' to restore.
  void ReleaseConstantBuffers();
  // Makes the constant buffers again (true without a renderer).
  bool Restore();

  size_t GetCachedVertexShaderCount() const { return vertexShaders_.size(); }
  // The cached shader of a number, or null.
  const CVertexShader* FindVertexShader(uint32_t number) const {
    const auto it = vertexShaders_.find(number);
    return it != vertexShaders_.end() ? it->second.get() : nullptr;
  }
  const CPixelShader* FindPixelShader(uint32_t number) const {
    const auto it = pixelShaders_.find(number);
    return it != pixelShaders_.end() ? it->second.get() : nullptr;
  }
  size_t GetCachedPixelShaderCount() const { return pixelShaders_.size(); }
  const CConstantBuffer& GetVertexConstants() const { return vertexConstants_; }
  const CConstantBuffer& GetPixelConstants() const { return pixelConstants_; }

 protected:
  // programBytes: the archive is the program's own and is read where it is (not copied).
  bool Open(const uint8_t* archive, size_t size, CGraphEngine* engine, uint32_t pixelConstantSize,
            bool programBytes = false);
  // The cached shader of the number, or one made from the archive entry (null when that fails).
  CVertexShader* GetVertexShader(uint32_t number, const std::vector<uint32_t>& kinds);
  CPixelShader* GetPixelShader(uint32_t number);

  CGraphEngine* engine_ = nullptr;
  graphengine::CShaderArchive archive_;
  std::map<uint32_t, common::Ref<CVertexShader>> vertexShaders_;
  std::map<uint32_t, common::Ref<CPixelShader>> pixelShaders_;
  CConstantBuffer vertexConstants_;
  CConstantBuffer pixelConstants_;
  uint32_t pixelConstantSize_ = 0;
};

// The sprite family: pixel shaders 0 to 255 from the drawing options, vertex shaders 256 to 259.
class CSpriteShader final : public CSpriteShaderBase {
 public:
  // From the program's built-in archive.
  bool Init(CGraphEngine* engine);
  // From the given archive bytes (copied).
  bool InitFromArchive(const uint8_t* archive, size_t size, CGraphEngine* engine);

  // 256 + 2 * screenPosition + projective; uploads ToScreen for the screen-position variants.
  bool SetVertexShader(bool projective, bool screenPosition, int32_t width, int32_t height);
  bool SetPixelShader(int32_t blendMode, bool textureAlpha, uint32_t mulColor, uint32_t addColor,
                      uint32_t yuv, bool clipper, float clipLeft, float clipTop, float clipRight,
                      float clipBottom, float clipperWidth, float clipperHeight);

  static uint32_t PixelShaderNumber(int32_t blendMode, bool textureAlpha, uint32_t mulColor,
                                    uint32_t addColor, uint32_t yuv, bool clipper);
  static uint32_t VertexShaderNumber(bool projective, bool screenPosition) {
    return 256u + (screenPosition ? 2u : 0u) + (projective ? 1u : 0u);
  }
};

// The transformed family: pre-transformed pixel-space quads, pixel shaders 0 to 31, vertex
// shader 32.
class CTransformedSpriteShader final : public CSpriteShaderBase {
 public:
  bool Init(CGraphEngine* engine);
  bool InitFromArchive(const uint8_t* archive, size_t size, CGraphEngine* engine);

  // Pixel variant number: bit 4 texture, 3 vertex colour, 2 vertex alpha, 1 texture alpha,
  // 0 colour not white.
  static uint32_t PixelShaderNumber(bool texture, bool vertexColor, bool vertexAlpha,
                                    bool textureAlpha, uint32_t color);
  static constexpr uint32_t kVertexShaderNumber = 32;
  // Maps W x H pixels to the clip space.
  bool SetVertexShader(int32_t width, int32_t height);
  bool SetPixelShader(bool texture, bool vertexColor, bool vertexAlpha, bool textureAlpha,
                      uint32_t color);
};

// Compiles and links one program; 0 on failure (the driver's log goes to the debug output).
uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace graphengined3d11
