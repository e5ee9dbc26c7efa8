// The shaders of the 3D passes (meshes, the shadow map and the full-screen filters) and their six
// constant buffers. A draw describes the wanted shader with an IShaderParam; it becomes one shader
// number per stage, and each number's shader comes, in this order, from the stage's cache, from
// the shader sources of the debug folder (debug mode only, compiled by the driver), from the
// built-in shaders (bicubic pass), from the game's "Data\Shader.slk" (entries holding GLSL text)
// or from our built-in GLSL. A number that failed is remembered, and noticed once, until Clear or
// the next device reset (which deletes the manager).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "foundation/ref.h"
#include "render/detail/shader_objects.h"
#include "render/mesh_constants.h"
#include "render/shader_archive.h"
#include "render/shader_param.h"

class IDrawParam;
class IRenderParam;

namespace graphengined3d11 {

class CGraphEngine;

class CShaderManager {
 public:
  // The constant buffers: mesh vertex and pixel, shadow-map vertex and pixel, filter vertex and
  // pixel, with their byte sizes.
  enum ConstantBufferIndex {
    kMeshVertexConstants = 0,
    kMeshPixelConstants = 1,
    kShadowVertexConstants = 2,
    kShadowPixelConstants = 3,
    kFilterVertexConstants = 4,
    kFilterPixelConstants = 5,
  };
  static constexpr std::array<uint32_t, 6> kConstantBufferSizes = {4592, 192, 4160, 16, 16, 512};

  // Compiling is allowed in debug mode when the folder "Shader" exists in the first debug-data
  // folder.
  CShaderManager(CGraphEngine* engine, void* module, bool debugMode);
  CShaderManager(const CShaderManager&) = delete;
  CShaderManager& operator=(const CShaderManager&) = delete;
  virtual ~CShaderManager();

  // Clear, the six constant buffers, then "Data\Shader.slk" when it exists (false when it does
  // not open).
  bool Init();
  // Lets go of the current pair, the key, the constant buffers, both caches, the remembered
  // failures and the archive.
  void Clear();
  // Releases the current pair and resets the key: the next draw selects again.
  void ResetShaderState();

  // One stage's shader for the wanted pass, one reference for the caller, or null.
  CVertexShader* GetVertexShader(const IShaderParam& param);
  CPixelShader* GetPixelShader(const IShaderParam& param, bool alphaTest);

  // The per-draw and filter operations: shaders selected when the key changes, constants filled,
  // uploaded and bound.
  bool SetMeshShader(const IRenderParam& render, const IDrawParam& draw, const IShaderParam& shader,
                     bool alphaTest, float alphaReference, float specularPower);
  // A mesh draw whose shader, scene values and draw values other than its world matrix are those
  // of the last set-up, made when GetSetupStamp() answered `stamp`: only the constants that follow
  // the world matrix are made and sent. False, with nothing changed, when another set-up or reset
  // came between, when the alpha test, its reference or the specular power differ, or for skinned
  // and shadow-map draws: the caller then sets the draw up in full.
  bool SetMeshWorld(const IRenderParam& render, const IDrawParam& draw, const IShaderParam& shader,
                    bool alphaTest, float alphaReference, float specularPower, uint64_t stamp);
  // Changes with every set-up of shaders or constants, every reset and every clear; never the same
  // in two managers.
  uint64_t GetSetupStamp() const { return setups_; }
  bool SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width, int32_t height);
  bool SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width, float height);
  bool SetSSAOFilter(int32_t w1, int32_t h1, float fov, const std::array<float, 8>& s, int32_t w2,
                     int32_t h2);
  bool SetBicubicFilter(int32_t backBufferWidth, int32_t backBufferHeight, int32_t sourceWidth,
                        int32_t sourceHeight);

  bool IsCompilerAvailable() const { return compilerAvailable_; }
  const CConstantBuffer& GetConstantBuffer(int32_t index) const {
    return constantBuffers_[size_t(index)];
  }
  const graphengine::CShaderParam& GetKey() const { return key_; }
  const CVertexShader* GetCurrentVertexShader() const { return currentVertex_.get(); }
  const CPixelShader* GetCurrentPixelShader() const { return currentPixel_.get(); }
  size_t GetCachedVertexShaderCount() const { return vertexCache_.size(); }
  size_t GetCachedPixelShaderCount() const { return pixelCache_.size(); }
  const graphengine::CShaderArchive& GetArchive() const { return archive_; }

  // The debug folder's shader root: "Shader" in the first debug-data folder.
  static std::string GetShaderFolder();

 private:
  bool SelectVertexShader(const IShaderParam& param);
  bool SelectPixelShader(const IShaderParam& param, bool alphaTest);
  // Releases the current pair and the key, then selects both for `param`; the key is stored by
  // the caller.
  bool SelectPair(const IShaderParam& param, bool alphaTest);
  bool SetFilterKey(const graphengine::CShaderParam& key);
  bool UploadFilter(float width, float height, const float* pixelConstants);
  void ReleaseCurrent();

  // Made from the first source that has the number; null (with its notice) when none.
  CVertexShader* MakeVertexShader(uint32_t number, bool bicubic);
  CPixelShader* MakePixelShader(uint32_t number, bool bicubic);
  // The debug folder's source of a shader number as the text handed to the compiler; false when
  // the number has no source files or one cannot be read (its notice shown).
  bool ReadDebugShaderText(uint32_t number, bool vertex, std::string& main_path, std::string& text);
  CVertexShader* CompileVertexShader(uint32_t number);
  CPixelShader* CompilePixelShader(uint32_t number);
  // An archive entry that holds GLSL text; false (with one log line for the first foreign entry)
  // when the entry is missing or not ours. `failed` tells a missing from an unreadable entry.
  bool ReadArchiveEntry(uint32_t number, std::vector<uint8_t>& out, bool& unreadable);
  CVertexShader* CreateVertexShader(uint32_t number, const uint8_t* text, size_t size);
  CPixelShader* CreatePixelShader(const uint8_t* text, size_t size);

  CGraphEngine* engine_;
  void* module_;
  bool compilerAvailable_ = false;
  graphengine::CShaderArchive archive_;
  bool foreignArchiveLogged_ = false;
  common::Ref<CVertexShader> currentVertex_;
  common::Ref<CPixelShader> currentPixel_;
  graphengine::CShaderParam key_;
  // key_.GetPackedKey(), kept with every change of the key (0: compare value by value).
  uint64_t keyPacked_ = 0;
  std::map<uint32_t, common::Ref<CVertexShader>> vertexCache_;
  std::map<uint32_t, common::Ref<CPixelShader>> pixelCache_;
  std::set<uint32_t> failedVertexNumbers_;
  std::set<uint32_t> failedPixelNumbers_;
  std::array<CConstantBuffer, 6> constantBuffers_;
  // The mesh vertex constants of the last draw: a draw without skinning writes only the part
  // before the bone slots, which hold zeros unless `meshBonesWritten_`.
  graphengine::MeshVertexConstants meshVertex_{};
  bool meshBonesWritten_ = false;
  uint64_t setups_;
  // What the last set-up, when it was a mesh draw without skinning, made its constants with.
  bool meshReusable_ = false;
  float meshAlphaReference_ = 0.0f;
  float meshSpecularPower_ = 0.0f;
  // Marks a new set-up: the constants and shaders are no longer those a stamp was read for.
  void NextSetup() {
    ++setups_;
    meshReusable_ = false;
  }
};

}  // namespace graphengined3d11
