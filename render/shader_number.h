// Shader numbers of the 3D passes: one 32-bit number per stage, its low two bits the kind
// (1 filter, 2 shadow map, 3 mesh), the bits above the options. The number is the shader's index
// in a shader archive, and the option header handed to the compiler is decoded from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IShaderParam;

namespace graphengine {

inline constexpr uint32_t kFilterVertexNumber = 1;
inline constexpr uint32_t kShadowVertexNumber = 2;
inline constexpr uint32_t kSkinnedShadowVertexNumber = 0x4002;
inline constexpr uint32_t kShadowPixelNumber = 6;
inline constexpr uint32_t kAlphaTestBit = 1u << 24;

// Mesh numbers: 3 (vertex) or 7 (pixel) plus each option at its bit.
uint32_t MakeVertexNumber(const IShaderParam& param);
uint32_t MakePixelNumber(const IShaderParam& param, bool alphaTest);
// The number the shader manager asks for, by pass: shadow map, filters, else mesh.
uint32_t SelectVertexNumber(const IShaderParam& param);
uint32_t SelectPixelNumber(const IShaderParam& param, bool alphaTest);

// Filter pixel shaders by source file name ("ps_bicubic.fx", "ps_shadeoff5w.fx", ...):
// 16 x index + 5, or 0 for a name not in the table.
uint32_t MakeFilterNumber(std::string_view file_name);
// The reverse, for numbers whose low two bits are 1; empty otherwise.
std::string GetFilterName(uint32_t number);

// The options decoded from a number, whatever its kind.
struct ShaderOptions {
  uint32_t shadowMode, bumpMode, specularMode, fog, lightMap, z, lighting, softFogEdge,
      textureLapping, texture, debug, vertexOperation, envMapping, skyDome, zOffset, grayscale,
      edge;
  bool alphaTest;
};
ShaderOptions DecodeShaderNumber(uint32_t number);

// The option header as the shader sources of the original compiler path read it: one
// "static int name = value;" line per option (tabs and CR LF as they are), then the ALPHATEST and
// SOFTFOGEDGE defines when their bits are set. No terminating NUL.
std::string WriteOptionHeader(uint32_t number);
// The same options for GLSL: "#define name value" lines in the same order, then the two defines.
std::string WriteGlslOptionHeader(uint32_t number);

}  // namespace graphengine
