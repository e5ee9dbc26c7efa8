// Shader numbers and the option headers decoded from them (see shader_number.h).
#include "render/shader_number.h"

#include <array>
#include <cstdio>

#include "render/shader_param.h"

namespace graphengine {
namespace {

// Packs shader options into a 32-bit number and turns such a number back into option text for
// shader source. The two Select functions take the pass: shadow and filter passes get fixed or
// table-based numbers, a scene pass gets one composed bit by bit. DecodeShaderNumber reads those
// same bit positions, and both header writers go through it and share one table of option lines. A
// bit position is therefore written out in the Make functions and in the decoder, and has to
// change in all of them together.
uint32_t NumberFlag(bool on, int bit) {
  return on ? 1u << bit : 0u;
}
// Keeps two bits, so a larger value cannot spill into neighbouring options: 5 is stored as 1.
uint32_t NumberField(uint32_t value, int bit) {
  return (value & 3u) << bit;
}
uint32_t NumberBits(uint32_t number, int bit, uint32_t mask) {
  return (number >> bit) & mask;
}

// A file's position makes its number, so reordering or inserting names changes existing numbers.
// GetFilterName reads a four-bit position counted from 1, which leaves room for 15 names.
constexpr std::array<std::string_view, 13> kFilterFiles = {
    "ps_bicubic.fx",     "ps_ssao.fx",      "ps_dof.fx",        "ps_shadeoff3.fx",
    "ps_shadeoff3w.fx",  "ps_shadeoff5.fx", "ps_shadeoff5g.fx", "ps_shadeoff5w.fx",
    "ps_shadeoff7.fx",   "ps_shadeoff9.fx", "ps_shadeoff11.fx", "ps_shadeoff11w.fx",
    "ps_shadeoff15w.fx",
};

// One row per option line of the header, in header order.
struct OptionLine {
  // Must hold exactly one %d, since it is passed to snprintf with a single int.
  const char* header_format;  // the "static int" line
  const char* glsl_name;
  // A member pointer, so that both writers can fetch each row's value in the same loop.
  uint32_t ShaderOptions::*field;
};
constexpr OptionLine kOptionLines[] = {
    {"static int nShadowMode\t\t= %d;\r\n", "nShadowMode", &ShaderOptions::shadowMode},
    {"static int nBumpMode\t\t= %d;\r\n", "nBumpMode", &ShaderOptions::bumpMode},
    {"static int nSpecularMode\t= %d;\r\n", "nSpecularMode", &ShaderOptions::specularMode},
    {"static int nFog\t\t\t\t= %d;\r\n", "nFog", &ShaderOptions::fog},
    {"static int nLightMap\t\t= %d;\r\n", "nLightMap", &ShaderOptions::lightMap},
    {"static int nZ\t\t\t\t= %d;\r\n", "nZ", &ShaderOptions::z},
    {"static int nLighting\t\t= %d;\r\n", "nLighting", &ShaderOptions::lighting},
    {"static int nSoftFogEdge\t\t= %d;\r\n", "nSoftFogEdge", &ShaderOptions::softFogEdge},
    {"static int TextureLapping\t= %d;\r\n", "TextureLapping", &ShaderOptions::textureLapping},
    {"static int nTexture\t\t\t= %d;\r\n", "nTexture", &ShaderOptions::texture},
    {"static int nDebug\t\t\t= %d;\r\n", "nDebug", &ShaderOptions::debug},
    {"static int nVertexOperation\t= %d;\r\n", "nVertexOperation", &ShaderOptions::vertexOperation},
    {"static int nEnvMapping\t\t= %d;\r\n", "nEnvMapping", &ShaderOptions::envMapping},
    {"static int SkyDome\t\t\t= %d;\r\n", "SkyDome", &ShaderOptions::skyDome},
    {"static int ZOffset\t\t\t= %d;\r\n", "ZOffset", &ShaderOptions::zOffset},
    {"static int Grayscale\t\t\t= %d;\r\n", "Grayscale", &ShaderOptions::grayscale},
    {"static int Edge\t\t\t\t= %d;\r\n", "Edge", &ShaderOptions::edge},
};

}  // namespace

// A textured, lit draw with bump mode 2 gives 3 + 16 + 128 + 262144 = 262291. Overlays, debug
// mode, light map, grayscale and alpha test are left out, so draws differing only in these share
// one vertex number.
uint32_t MakeVertexNumber(const IShaderParam& p) {
  return 3u | NumberFlag(p.GetTexture(), 4) | NumberFlag(p.GetLighting(), 7) |
         NumberFlag(p.GetEnvMapping(), 8) | NumberFlag(p.GetZ(), 9) | NumberFlag(p.GetFog(), 13) |
         NumberFlag(p.GetVertexOperation(), 14) | NumberFlag(p.GetSkyDome(), 15) |
         NumberFlag(p.GetSoftFogEdge(), 16) | NumberField(p.GetBumpMode(), 17) |
         NumberFlag(p.GetZOffset(), 19) | NumberFlag(p.GetShadowMode(), 20) |
         NumberFlag(p.GetSpecularMode(), 22) | NumberFlag(p.GetEdge(), 23);
}

// The low bits are 7 where a vertex number has 3, which keeps the two kinds apart. Fog,
// environment mapping, skinning, sky dome, Z offset and edge are not stored, so a header written
// from a pixel number shows them as 0.
uint32_t MakePixelNumber(const IShaderParam& p, bool alphaTest) {
  return 7u | NumberFlag(p.GetTexture(), 4) | NumberField(p.GetTextureLapping(), 5) |
         NumberFlag(p.GetLighting(), 7) | NumberFlag(p.GetZ(), 9) |
         NumberField(p.GetDebugMode(), 10) | NumberFlag(p.GetLightMap(), 12) |
         NumberFlag(p.GetSoftFogEdge(), 16) | NumberField(p.GetBumpMode(), 17) |
         NumberFlag(p.GetShadowMode(), 20) | NumberFlag(p.GetGrayscale(), 21) |
         NumberFlag(p.GetSpecularMode(), 22) | NumberFlag(alphaTest, 24);
}

// In the shadow pass skinning alone decides, and the four filter kinds share one vertex number.
uint32_t SelectVertexNumber(const IShaderParam& p) {
  if (p.IsShadowMapPass())
    return p.GetVertexOperation() ? kSkinnedShadowVertexNumber : kShadowVertexNumber;
  if (p.IsBlurPass() || p.IsDepthOfFieldPass() || p.IsSSAOPass() || p.IsBicubicPass())
    return kFilterVertexNumber;
  return MakeVertexNumber(p);
}

uint32_t SelectPixelNumber(const IShaderParam& p, bool alphaTest) {
  if (p.IsShadowMapPass()) return kShadowPixelNumber | (alphaTest ? kAlphaTestBit : 0u);
  if (p.IsBlurPass()) {
    char name[48];
    // 5 taps with the G flag give "ps_shadeoff5g.fx"; G wins when both flags are set. A
    // combination that is not in kFilterFiles, such as 3 taps with G, ends as number 0.
    std::snprintf(name, sizeof name, "ps_shadeoff%u%s.fx", p.GetBlurTaps(),
                  p.IsBlurG() ? "g" : (p.IsBlurW() ? "w" : ""));
    return MakeFilterNumber(name);
  }
  if (p.IsDepthOfFieldPass()) return MakeFilterNumber("ps_dof.fx");
  if (p.IsSSAOPass()) return MakeFilterNumber("ps_ssao.fx");
  if (p.IsBicubicPass()) return MakeFilterNumber("ps_bicubic.fx");
  return MakePixelNumber(p, alphaTest);
}

// "ps_shadeoff7.fx" is the ninth name and gives 16 * 9 + 5 = 149. The smallest real number is 21,
// so 0 can stand for an unknown name.
uint32_t MakeFilterNumber(std::string_view file_name) {
  for (size_t i = 0; i < kFilterFiles.size(); ++i)
    if (kFilterFiles[i] == file_name) return 16u * uint32_t(i + 1) + 5u;
  return 0;
}

std::string GetFilterName(uint32_t number) {
  // Filter numbers end in binary 01 and composed scene numbers in 11, so the latter get an empty
  // name here.
  if ((number & 3u) != 1u) return {};
  const uint32_t index = NumberBits(number, 4, 0xF);
  // Position 0 and those past the end of the list also give an empty name. For 149 the position is
  // 9, which is element 8.
  if (index < 1 || index > kFilterFiles.size()) return {};
  return std::string(kFilterFiles[index - 1]);
}

// Does not check what kind of number it gets; the fields mean something only for numbers laid out
// as in the Make functions. 262291 gives texture 1, lighting 1 and bumpMode 2.
ShaderOptions DecodeShaderNumber(uint32_t n) {
  ShaderOptions o{};
  o.shadowMode = NumberBits(n, 20, 1);
  o.bumpMode = NumberBits(n, 17, 3);
  o.specularMode = NumberBits(n, 22, 1);
  o.fog = NumberBits(n, 13, 1);
  o.lightMap = NumberBits(n, 12, 1);
  o.z = NumberBits(n, 9, 1);
  o.lighting = NumberBits(n, 7, 1);
  o.softFogEdge = NumberBits(n, 16, 1);
  o.textureLapping = NumberBits(n, 5, 3);
  o.texture = NumberBits(n, 4, 1);
  o.debug = NumberBits(n, 10, 3);
  o.vertexOperation = NumberBits(n, 14, 1);
  o.envMapping = NumberBits(n, 8, 1);
  o.skyDome = NumberBits(n, 15, 1);
  o.zOffset = NumberBits(n, 19, 1);
  o.grayscale = NumberBits(n, 21, 1);
  o.edge = NumberBits(n, 23, 1);
  o.alphaTest = NumberBits(n, 24, 1) != 0;
  return o;
}

std::string WriteOptionHeader(uint32_t number) {
  const ShaderOptions o = DecodeShaderNumber(number);
  std::string header;
  // Decoded values are at most 3, so each takes one digit and the longest row fits easily.
  char line[64];
  for (const OptionLine& row : kOptionLines) {
    std::snprintf(line, sizeof line, row.header_format, int(o.*row.field));
    header += line;
  }
  // Alpha test has no row in the table: its define is present or absent, so a shader must test for
  // its existence, not its value. Soft fog edges appear both as a row and as a define.
  if (o.alphaTest) header += "\r\n#define ALPHATEST\r\n";
  if (o.softFogEdge != 0) header += "\r\n#define SOFTFOGEDGE\r\n";
  return header;
}

// Writes the same rows in the same order, but as macros with plain LF line ends, for example
// "#define nBumpMode 2".
std::string WriteGlslOptionHeader(uint32_t number) {
  const ShaderOptions o = DecodeShaderNumber(number);
  std::string header;
  for (const OptionLine& row : kOptionLines)
    header += "#define " + std::string(row.glsl_name) + " " + std::to_string(o.*row.field) + "\n";
  if (o.alphaTest) header += "#define ALPHATEST\n";
  if (o.softFogEdge != 0) header += "#define SOFTFOGEDGE\n";
  return header;
}

}  // namespace graphengine
