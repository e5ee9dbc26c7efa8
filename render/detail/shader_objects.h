// Shader constants, vertex input layouts and shader objects on OpenGL.
//
// - A constant buffer is a uniform buffer laid out std140, so float tables upload unchanged. The
//   vertex stage's buffer is bound at uniform binding 0, the pixel stage's at binding 1; a
//   shader declares them as the blocks "VertexConstantBuffer" and "PixelConstantBuffer".
// - An input layout is the attribute table of a list of element kinds: each kind has a fixed
//   attribute location by its meaning (POSITION 0, NORMAL 1, TANGENT 2, COLOR 0/1 at 3/4,
//   TEXCOORD 0/1/2 at 5/6/7, BLENDINDICES 0 at 8, BLENDWEIGHT at 9, BLENDINDICES 1 at 10);
//   colours are normalised bytes, kinds 9 and 11 integer attributes.
// - Vertex and pixel shader objects keep their GLSL text (an archive entry whose first line names
//   its stage) in place of compiled code, compile it into a GL shader, and are linked in pairs
//   into programs by the renderer on first use. Text that is not ours (compiled Direct3D code
//   such as a "DXBC" blob) is refused, never handed to GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/detail/resources.h"

namespace graphengined3d11 {

class CVertexShader;
class CPixelShader;
void NoteReleaseCandidate(CGraphEngine* engine, CVertexShader* object);
void NoteReleaseCandidate(CGraphEngine* engine, CPixelShader* object);

class CConstantBuffer {
 public:
  CConstantBuffer() = default;
  CConstantBuffer(const CConstantBuffer&) = delete;
  CConstantBuffer& operator=(const CConstantBuffer&) = delete;
  virtual ~CConstantBuffer() { Release(); }

  // A buffer of `size` bytes (a multiple of 16), contents undefined until Update.
  bool Create(uint32_t size, CGraphEngine* engine);
  void Release();
  bool IsCreated() const { return buffer_ != 0; }
  // Binds at the vertex (0) or pixel (1) binding unless it is bound there already.
  bool BindVS();
  bool BindPS();
  // Makes the buffer hold the `size` bytes of floats at `data` (nothing is sent when they equal
  // the last upload). The caller may promise that the bytes from `used` on are all zero: then,
  // once the buffer's are too, only the first `used` bytes are compared and sent.
  bool Update(const float* data, uint32_t used = UINT32_MAX);
  // The buffer's contents as GL holds them.
  bool ReadBack(std::vector<uint8_t>& out) const;
  uint32_t GetSize() const { return size_; }

 private:
  CGraphEngine* engine_ = nullptr;
  uint32_t buffer_ = 0;
  uint32_t size_ = 0;
  std::vector<uint8_t> uploaded_;  // what the buffer holds (empty until the first upload)
  uint32_t zeroFrom_ = UINT32_MAX;  // the buffer's bytes from here on are zero
};

struct InputElement {
  uint32_t kind;
  uint32_t location;
  int32_t components;
  uint32_t type;  // GL component type
  bool normalized;
  bool integer;
  uint32_t offset;
};

class CInputLayout {
 public:
  virtual ~CInputLayout() = default;

  // One element per kind in list order, each right after the previous; false for an empty list
  // or a kind outside 0 to 11 (the layout is then empty).
  bool Create(const std::vector<uint32_t>& kinds);
  bool Create(const uint32_t* kinds, int32_t kindCount);
  void Release();
  bool IsCreated() const { return !elements_.empty(); }
  const std::vector<InputElement>& GetElements() const { return elements_; }
  uint32_t GetStride() const { return stride_; }
  // Points the attributes of the bound vertex array into the bound array buffer.
  void ApplyToVertexArray() const;

  // Bytes of one element kind in the stride; 0 for an unknown kind.
  static uint32_t ElementBytes(uint32_t kind);

 private:
  std::vector<InputElement> elements_;
  uint32_t stride_ = 0;
};

class CVertexShader final : public TResource<CVertexShader, IInterface> {
 public:
  explicit CVertexShader(CGraphEngine* engine) : TResource(engine) {}
  ~CVertexShader() override;

  // From an entry's text and the element kinds it reads; false for an empty or foreign text, a
  // text of another stage, a compile error or a bad kind.
  bool Create(const uint8_t* source, size_t size, const std::vector<uint32_t>& kinds);
  // Records it (and its input layout) as the renderer's current vertex shader.
  bool Apply();
  // Compiles the kept text again (true when there is none).
  bool Restore();
  // Device reset: drops the GL shader, keeps the text and the kinds.
  void ReleaseDeviceObjects();
  bool IsCreated() const { return shader_ != 0; }
  uint32_t GetShaderName() const { return shader_; }
  const std::vector<uint8_t>& GetSource() const { return source_; }
  const std::vector<uint32_t>& GetKinds() const { return kinds_; }
  const CInputLayout& GetInputLayout() const { return layout_; }

 private:
  uint32_t shader_ = 0;
  std::vector<uint8_t> source_;
  CInputLayout layout_;
  std::vector<uint32_t> kinds_;
};

class CPixelShader final : public TResource<CPixelShader, IInterface> {
 public:
  explicit CPixelShader(CGraphEngine* engine) : TResource(engine) {}
  ~CPixelShader() override;

  bool Create(const uint8_t* source, size_t size);
  // Records it as the renderer's current pixel shader.
  bool Apply();
  bool Restore();
  void ReleaseDeviceObjects();
  bool IsCreated() const { return shader_ != 0; }
  uint32_t GetShaderName() const { return shader_; }
  const std::vector<uint8_t>& GetSource() const { return source_; }

 private:
  uint32_t shader_ = 0;
  std::vector<uint8_t> source_;
};

// Compiles one stage from text ("vertex" or "pixel" named on its first line); 0 on failure,
// with the driver's log in the debug output.
uint32_t CompileShaderEntry(const uint8_t* source, size_t size, bool vertexStage);

// The driver's log of the last compilation that failed (empty after one that succeeded).
const std::string& GetLastShaderCompileLog();

// Compiles GLSL text of `size` bytes as one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER); 0 on
// failure, with the driver's log in the debug output.
uint32_t CompileGlslStage(uint32_t stage, const char* text, size_t size);

}  // namespace graphengined3d11
