// Shader keys and numbers: the key record's comparisons, the option bits of both stages, the
// filter table both ways and the option headers decoded from numbers.
#include <gtest/gtest.h>

#include <string>

#include "render/scene_shader_param.h"
#include "render/shader_number.h"
#include "render/shader_param.h"

namespace {

using graphengine::CShaderParam;

// Counts the getter calls, to show that Matches stops at the first mismatch.
class CountingParam final : public IShaderParam {
 public:
  // The values are copied, so changing the caller's record afterwards does not change what this
  // object answers.
  explicit CountingParam(const CShaderParam& values) : v_(values) {}
  // Getters forward to the copy through Count, and one call adds one whatever the value is. A
  // getter that skipped Count would make the exact totals checked below too low.
  uint32_t GetShaderModel() const override { return Count(v_.GetShaderModel()); }
  uint32_t GetPassType() const override { return Count(v_.GetPassType()); }
  // The five pass tests are counted as well, so a Matches that asked any of them would end above
  // the expected 22.
  bool IsShadowMapPass() const override { return Count(v_.IsShadowMapPass()); }
  bool IsBlurPass() const override { return Count(v_.IsBlurPass()); }
  bool IsDepthOfFieldPass() const override { return Count(v_.IsDepthOfFieldPass()); }
  bool IsSSAOPass() const override { return Count(v_.IsSSAOPass()); }
  bool IsBicubicPass() const override { return Count(v_.IsBicubicPass()); }
  bool GetShadowMode() const override { return Count(v_.GetShadowMode()); }
  uint32_t GetBumpMode() const override { return Count(v_.GetBumpMode()); }
  bool GetFog() const override { return Count(v_.GetFog()); }
  bool GetLightMap() const override { return Count(v_.GetLightMap()); }
  bool GetZ() const override { return Count(v_.GetZ()); }
  bool GetLighting() const override { return Count(v_.GetLighting()); }
  bool GetSoftFogEdge() const override { return Count(v_.GetSoftFogEdge()); }
  uint32_t GetTextureLapping() const override { return Count(v_.GetTextureLapping()); }
  bool GetTexture() const override { return Count(v_.GetTexture()); }
  uint32_t GetDebugMode() const override { return Count(v_.GetDebugMode()); }
  bool GetVertexOperation() const override { return Count(v_.GetVertexOperation()); }
  bool GetEnvMapping() const override { return Count(v_.GetEnvMapping()); }
  bool GetSpecularMode() const override { return Count(v_.GetSpecularMode()); }
  bool GetSkyDome() const override { return Count(v_.GetSkyDome()); }
  bool GetZOffset() const override { return Count(v_.GetZOffset()); }
  bool GetGrayscale() const override { return Count(v_.GetGrayscale()); }
  bool GetEdge() const override { return Count(v_.GetEdge()); }
  bool IsBlurG() const override { return Count(v_.IsBlurG()); }
  bool IsBlurW() const override { return Count(v_.IsBlurW()); }
  uint32_t GetBlurTaps() const override { return Count(v_.GetBlurTaps()); }

  // Mutable because the getters that raise it are const. It runs on across calls, so a test sets
  // it to 0 right before the call it wants to measure.
  mutable int calls = 0;

 private:
  // A template, so that bool and uint32_t getters share one counter and get their value back in
  // its own type.
  template <typename T>
  T Count(T value) const {
    ++calls;
    return value;
  }
  CShaderParam v_;
};

// First the comparison of two records, then the one against the parameter interface. The interface
// has no getter for alpha test, so Matches takes it as a second argument.
TEST(ShaderParam, KeyComparisonsIncludeAlphaTest) {
  CShaderParam a, b;
  // Alpha test is the sole difference between the two records, so IsDifferent can answer true only
  // by looking at it.
  b.alphaTest = true;
  EXPECT_TRUE(a.IsDifferent(b));
  EXPECT_FALSE(a.IsDifferent(a));
  a.Assign(b);
  EXPECT_TRUE(a.alphaTest);
  EXPECT_FALSE(a.IsDifferent(b));

  // Non-default values of three kinds (pass type, flag, number), so that AssignFrom has something
  // to carry over. Alpha test stays false here, which the IsDifferent check below relies on.
  CShaderParam wanted;
  wanted.passType = graphengine::kPassMesh;
  wanted.texture = true;
  wanted.blurTaps = 9;
  CountingParam asked(wanted);
  CShaderParam key;
  // Set beforehand so that the reset shows: on a fresh key the flag would be false even if
  // AssignFrom left it alone.
  key.alphaTest = true;
  key.AssignFrom(asked);  // the interface's values; alpha test back to false
  EXPECT_FALSE(key.alphaTest);
  EXPECT_FALSE(key.IsDifferent(wanted));
  EXPECT_TRUE(key.Matches(asked, false));
  EXPECT_FALSE(key.Matches(asked, true));

  // A mismatch in the first field asks nothing further; the pass tests are never asked.
  key.shaderModel = 30;
  // AssignFrom and the two Matches calls above have already raised the counter.
  asked.calls = 0;
  EXPECT_FALSE(key.Matches(asked, false));
  EXPECT_EQ(asked.calls, 1);
  // Back to the model that the wanted set has, so the comparison now runs through to its last
  // field.
  key.shaderModel = 0;
  asked.calls = 0;
  EXPECT_TRUE(key.Matches(asked, false));
  EXPECT_EQ(asked.calls, 22);  // shader model, pass type and the 20 options

  key.Reset();
  EXPECT_FALSE(key.IsDifferent(CShaderParam()));
  CShaderParam odd;
  // A type that none of the five pass tests claims: an unknown value must not fall into one of
  // them.
  odd.passType = 7;
  EXPECT_FALSE(odd.IsShadowMapPass() || odd.IsBlurPass() || odd.IsDepthOfFieldPass() ||
               odd.IsSSAOPass() || odd.IsBicubicPass());
}

// The packed compare must agree with the value-by-value one for every field, for both parameter
// classes the renderer hands over, and give way to it where a value does not fit.
TEST(ShaderParam, PackedKeysAgreeWithTheValueByValueCompare) {
  // One field under its names in both parameter classes. The setters are plain function pointers,
  // which works because the lambdas in the table capture nothing.
  struct Case {
    const char* field;
    void (*set)(CShaderParam&);
    void (*setScene)(teskengine::CShaderParam&);
  };
  using SP = teskengine::CShaderParam;
  // A row changes one field to a value the base below does not have, such as model 30 against 20.
  // Lighting is the exception, since the base already has it on. A new field in the key needs a
  // row here to be covered.
  const Case cases[] = {
      {"model", [](CShaderParam& p) { p.shaderModel = 30; }, [](SP& p) { p.ShaderLevel = 30; }},
      {"pass", [](CShaderParam& p) { p.passType = 5; }, [](SP& p) { p.Kind = 5; }},
      {"shadow", [](CShaderParam& p) { p.shadowMode = true; }, [](SP& p) { p.ShadowMode = true; }},
      {"bump", [](CShaderParam& p) { p.bumpMode = 3; }, [](SP& p) { p.BumpMode = 3; }},
      {"fog", [](CShaderParam& p) { p.fog = true; }, [](SP& p) { p.Fog = true; }},
      {"light map", [](CShaderParam& p) { p.lightMap = true; }, [](SP& p) { p.LightMap = true; }},
      {"z", [](CShaderParam& p) { p.z = true; }, [](SP& p) { p.ZPass = true; }},
      {"lighting", [](CShaderParam& p) { p.lighting = true; }, [](SP& p) { p.Lighting = true; }},
      {"soft fog", [](CShaderParam& p) { p.softFogEdge = true; },
       [](SP& p) { p.SoftFogEdge = true; }},
      {"lapping", [](CShaderParam& p) { p.textureLapping = 2; },
       [](SP& p) { p.TextureLapping = 2; }},
      {"texture", [](CShaderParam& p) { p.texture = true; }, [](SP& p) { p.Texture = true; }},
      {"debug", [](CShaderParam& p) { p.debugMode = 3; }, [](SP& p) { p.Debug = 3; }},
      {"vertex op", [](CShaderParam& p) { p.vertexOperation = true; },
       [](SP& p) { p.VertexOperation = true; }},
      {"env", [](CShaderParam& p) { p.envMapping = true; }, [](SP& p) { p.EnvMapping = true; }},
      {"specular", [](CShaderParam& p) { p.specularMode = true; },
       [](SP& p) { p.Specular = true; }},
      {"sky dome", [](CShaderParam& p) { p.skyDome = true; }, [](SP& p) { p.SkyDome = true; }},
      {"z offset", [](CShaderParam& p) { p.zOffset = true; }, [](SP& p) { p.ZOffset = true; }},
      {"grayscale", [](CShaderParam& p) { p.grayscale = true; }, [](SP& p) { p.Grayscale = true; }},
      {"edge", [](CShaderParam& p) { p.edge = true; }, [](SP& p) { p.Edge = true; }},
      {"blur g", [](CShaderParam& p) { p.blurG = true; }, [](SP& p) { p.BlurG = true; }},
      {"blur w", [](CShaderParam& p) { p.blurW = true; }, [](SP& p) { p.BlurW = true; }},
      {"taps", [](CShaderParam& p) { p.blurTaps = 13; }, [](SP& p) { p.BlurTaps = 13; }},
  };
  // A base with a few options on, so that turning one on or changing a number is seen.
  CShaderParam base;
  base.shaderModel = 20;
  base.lighting = true;
  SP sceneBase;
  sceneBase.ShaderLevel = 20;
  sceneBase.Lighting = true;
  // 0 is the answer for a set that does not pack, so it is ruled out before keys are compared: two
  // zeros would be equal without showing anything.
  EXPECT_NE(base.GetPackedKey(), 0u);
  // Both classes must put the same options at the same bits, or a key made from one would not
  // match the other.
  EXPECT_EQ(base.GetPackedKey(), sceneBase.GetPackedKey());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Both copies start from the base again for each row, so changes do not add up and a failure
    // points to the one field named in the trace.
    CShaderParam changed = base;
    c.set(changed);
    SP sceneChanged = sceneBase;
    c.setScene(sceneChanged);
    if (std::string(c.field) == "lighting") {  // on in the base: the change is turning it off
      changed.lighting = sceneChanged.Lighting = false;
    }
    // Stops at the first field that does not pack, because the key comparisons below mean nothing
    // for it.
    ASSERT_NE(changed.GetPackedKey(), 0u);
    EXPECT_EQ(changed.GetPackedKey(), sceneChanged.GetPackedKey());
    // A field missing from the packing would leave the key equal to that of the base, and Matches
    // would then take two different sets for the same.
    EXPECT_NE(changed.GetPackedKey(), base.GetPackedKey());
    // Both alpha settings are tried, as the flag is handed over beside the parameter set and has
    // to be compared with it.
    for (const bool alpha : {false, true}) {
      CShaderParam key = base;
      key.alphaTest = alpha;
      // These wrappers define no packed key of their own and stand for the value-by-value way,
      // while the scene records stand for the packed one.
      const CountingParam askedBase(base), askedChanged(changed);
      // Both ways agree: the base matches itself, the changed set matches neither base form.
      EXPECT_EQ(key.Matches(sceneBase, alpha), key.Matches(askedBase, alpha));
      EXPECT_TRUE(key.Matches(sceneBase, alpha));
      // Equal options are not enough: the opposite alpha test must still refuse the match.
      EXPECT_FALSE(key.Matches(sceneBase, !alpha));
      EXPECT_FALSE(key.Matches(sceneChanged, alpha));
      EXPECT_FALSE(key.Matches(askedChanged, alpha));
      EXPECT_FALSE(key.Matches(changed, alpha));
      key.Assign(changed);
      // Assign has just copied alpha test from the changed set, where it is false. Without setting
      // it again, the match below would fail in the round with alpha true.
      key.alphaTest = alpha;
      EXPECT_TRUE(key.Matches(sceneChanged, alpha));
      EXPECT_FALSE(key.Matches(sceneBase, alpha));
    }
  }

  // Values beyond their bits do not pack and are compared one by one.
  CShaderParam wide = base;
  // 16 is too large for the debug field, so the whole key becomes 0 instead of the value being cut
  // down to fit.
  wide.debugMode = 16;
  EXPECT_EQ(wide.GetPackedKey(), 0u);
  SP sceneWide = sceneBase;
  sceneWide.Debug = 16;
  EXPECT_EQ(sceneWide.GetPackedKey(), 0u);
  // Both keys are 0 here, and the match comes from comparing the values. The next two checks have
  // one side that packs and one that does not, and must find the difference in either direction.
  EXPECT_TRUE(wide.Matches(sceneWide, false));
  EXPECT_FALSE(wide.Matches(sceneBase, false));
  EXPECT_FALSE(base.Matches(sceneWide, false));
  // A negative value does not fit either; it must not be masked into some valid debug number.
  sceneWide.Debug = -1;
  EXPECT_EQ(sceneWide.GetPackedKey(), 0u);
  EXPECT_FALSE(base.Matches(sceneWide, false));
  wide.blurTaps = 256;
  // Debug goes back to a value that fits, leaving the 256 taps as the one reason the key is 0.
  wide.debugMode = 0;
  EXPECT_EQ(wide.GetPackedKey(), 0u);
  EXPECT_FALSE(wide.Matches(base, false));
}

// A default record selects the mesh kinds, 3 for the vertex stage and 7 for the pixel stage, and
// the options are or-ed in above them.
TEST(ShaderNumber, MeshOptionsSitAtTheirBits) {
  struct Case {
    const char* option;
    void (*set)(CShaderParam&);
    uint32_t vertex_bits;  // above the kind 3
    uint32_t pixel_bits;   // above the kind 7
  };
  // A 0 means that the stage ignores the option. Example: bump 3 is 3 << 17 = 0x60000 in both
  // columns, giving vertex number 0x60003 and pixel number 0x60007; lapping 3 leaves the vertex
  // number at 3 and makes the pixel number 0x67.
  const Case cases[] = {
      {"texture", [](CShaderParam& p) { p.texture = true; }, 1u << 4, 1u << 4},
      {"lapping 3", [](CShaderParam& p) { p.textureLapping = 3; }, 0, 3u << 5},
      {"lighting", [](CShaderParam& p) { p.lighting = true; }, 1u << 7, 1u << 7},
      {"env mapping", [](CShaderParam& p) { p.envMapping = true; }, 1u << 8, 0},
      {"z", [](CShaderParam& p) { p.z = true; }, 1u << 9, 1u << 9},
      {"debug 2", [](CShaderParam& p) { p.debugMode = 2; }, 0, 2u << 10},
      {"light map", [](CShaderParam& p) { p.lightMap = true; }, 0, 1u << 12},
      {"fog", [](CShaderParam& p) { p.fog = true; }, 1u << 13, 0},
      {"vertex op", [](CShaderParam& p) { p.vertexOperation = true; }, 1u << 14, 0},
      {"sky dome", [](CShaderParam& p) { p.skyDome = true; }, 1u << 15, 0},
      {"soft fog", [](CShaderParam& p) { p.softFogEdge = true; }, 1u << 16, 1u << 16},
      {"bump 3", [](CShaderParam& p) { p.bumpMode = 3; }, 3u << 17, 3u << 17},
      {"z offset", [](CShaderParam& p) { p.zOffset = true; }, 1u << 19, 0},
      {"shadow", [](CShaderParam& p) { p.shadowMode = true; }, 1u << 20, 1u << 20},
      {"grayscale", [](CShaderParam& p) { p.grayscale = true; }, 0, 1u << 21},
      {"specular", [](CShaderParam& p) { p.specularMode = true; }, 1u << 22, 1u << 22},
      {"edge", [](CShaderParam& p) { p.edge = true; }, 1u << 23, 0},
  };
  for (const Case& c : cases) {
    CShaderParam p;
    c.set(p);
    // Compared for equality rather than by masking, so a stray bit set by an option fails too.
    EXPECT_EQ(graphengine::SelectVertexNumber(p), 3u | c.vertex_bits) << c.option;
    EXPECT_EQ(graphengine::SelectPixelNumber(p, false), 7u | c.pixel_bits) << c.option;
    // Alpha test is bit 24 of the pixel number; SelectVertexNumber does not take it at all.
    EXPECT_EQ(graphengine::SelectPixelNumber(p, true), 7u | c.pixel_bits | (1u << 24)) << c.option;
  }
}

// The non-mesh passes: type 1 has its own kinds, 2 and 6, while types 2 to 5 share vertex number 1
// and pick their pixel shader by a table index, as index * 16 + 5.
TEST(ShaderNumber, PassesAndFilterTable) {
  auto pass = [](uint32_t type, bool vertex_op = false) {
    CShaderParam p;
    p.passType = type;
    p.vertexOperation = vertex_op;
    p.texture = true;  // options do not reach the non-mesh numbers
    return p;
  };
  EXPECT_EQ(graphengine::SelectVertexNumber(pass(1)), 2u);
  // The vertex operation keeps its mesh position here, bit 14: 0x4000 | 2.
  EXPECT_EQ(graphengine::SelectVertexNumber(pass(1, true)), 0x4002u);
  EXPECT_EQ(graphengine::SelectPixelNumber(pass(1), false), 6u);
  EXPECT_EQ(graphengine::SelectPixelNumber(pass(1), true), 6u | (1u << 24));
  for (uint32_t type : {2u, 3u, 4u, 5u}) EXPECT_EQ(graphengine::SelectVertexNumber(pass(type)), 1u);
  EXPECT_EQ(graphengine::SelectPixelNumber(pass(3), false), 3u * 16 + 5);
  EXPECT_EQ(graphengine::SelectPixelNumber(pass(4), false), 2u * 16 + 5);
  // Alpha test is asked for, yet the number stays 21 without bit 24: unlike type 1, this filter
  // pass does not carry the flag.
  EXPECT_EQ(graphengine::SelectPixelNumber(pass(5), true), 1u * 16 + 5);

  struct Blur {
    uint32_t taps;
    bool g, w;
    uint32_t index;  // 0: no such shader
  };
  // Taps and both flags choose the index together: 3 taps give 4, or 5 with w set. The last two
  // rows are combinations that have no shader, 13 taps without w and 7 taps with it.
  for (const Blur& b : {Blur{3, false, false, 4}, Blur{3, false, true, 5}, Blur{5, true, true, 7},
                        Blur{5, false, true, 8}, Blur{15, false, true, 13},
                        Blur{13, false, false, 0}, Blur{7, false, true, 0}}) {
    CShaderParam p = pass(2);
    p.blurTaps = b.taps;
    p.blurG = b.g;
    p.blurW = b.w;
    const uint32_t number = graphengine::SelectPixelNumber(p, false);
    // A missing shader gives plain 0, not index 0 with the low bits 5. Index 13, for example,
    // gives 16 * 13 + 5 = 213.
    EXPECT_EQ(number, b.index == 0 ? 0u : 16 * b.index + 5) << b.taps;
  }

  // From name to number: index 12 gives 197. The upper-case name on the next line gives 0, the
  // same answer as for a blur without a shader.
  EXPECT_EQ(graphengine::MakeFilterNumber("ps_shadeoff11w.fx"), 12u * 16 + 5);
  EXPECT_EQ(graphengine::MakeFilterNumber("PS_DOF.FX"), 0u);
  // 213 is also the number the 15-tap row above selects, so both directions of the table agree on
  // it.
  EXPECT_EQ(graphengine::GetFilterName(13 * 16 + 5), "ps_shadeoff15w.fx");
  EXPECT_EQ(graphengine::GetFilterName(1 * 16 + 1), "ps_bicubic.fx");  // low bits 1 suffice
  // Indices 14 and 0 have no name and give an empty string. On the last line the index is valid,
  // but low bits 6 do not mark a filter.
  EXPECT_EQ(graphengine::GetFilterName(14 * 16 + 5), "");
  EXPECT_EQ(graphengine::GetFilterName(0 * 16 + 5), "");
  EXPECT_EQ(graphengine::GetFilterName(1 * 16 + 6), "");
}

TEST(ShaderNumber, OptionHeaders) {
  // The expected text is exact down to tabs and CRLF line ends, as the header is compared whole.
  // Its length is used again below to find where the defines begin.
  const std::string zeros =
      "static int nShadowMode\t\t= 0;\r\n"
      "static int nBumpMode\t\t= 0;\r\n"
      "static int nSpecularMode\t= 0;\r\n"
      "static int nFog\t\t\t\t= 0;\r\n"
      "static int nLightMap\t\t= 0;\r\n"
      "static int nZ\t\t\t\t= 0;\r\n"
      "static int nLighting\t\t= 0;\r\n"
      "static int nSoftFogEdge\t\t= 0;\r\n"
      "static int TextureLapping\t= 0;\r\n"
      "static int nTexture\t\t\t= 0;\r\n"
      "static int nDebug\t\t\t= 0;\r\n"
      "static int nVertexOperation\t= 0;\r\n"
      "static int nEnvMapping\t\t= 0;\r\n"
      "static int SkyDome\t\t\t= 0;\r\n"
      "static int ZOffset\t\t\t= 0;\r\n"
      "static int Grayscale\t\t\t= 0;\r\n"
      "static int Edge\t\t\t\t= 0;\r\n";
  // 3 is the vertex kind without options, so the low kind bits must not show up in any line.
  EXPECT_EQ(graphengine::WriteOptionHeader(3), zeros);

  // Bump 3, soft fog edge and alpha test: the values, then both defines in order.
  const std::string header = graphengine::WriteOptionHeader(7u | 3u << 17 | 1u << 16 | 1u << 24);
  EXPECT_NE(header.find("static int nBumpMode\t\t= 3;\r\n"), std::string::npos);
  EXPECT_NE(header.find("static int nSoftFogEdge\t\t= 1;\r\n"), std::string::npos);
  // Cutting at the length of the all-zero text works because the values here are single digits,
  // which keeps the option lines equally long. ALPHATEST comes first although its bit, 24, is
  // above bit 16 of the soft fog edge.
  EXPECT_EQ(header.substr(zeros.size()), "\r\n#define ALPHATEST\r\n\r\n#define SOFTFOGEDGE\r\n");

  // A filter number shows its index in the texture, lapping and lighting lines: 13 = 0b1101.
  const std::string filter = graphengine::WriteOptionHeader(13 * 16 + 5);
  // 13 * 16 + 5 = 213 = 0b11010101: bit 4 is 1 for texture, bits 5 and 6 hold 2 for lapping, and
  // bit 7 is 1 for lighting.
  EXPECT_NE(filter.find("static int nTexture\t\t\t= 1;\r\n"), std::string::npos);
  EXPECT_NE(filter.find("static int TextureLapping\t= 2;\r\n"), std::string::npos);
  EXPECT_NE(filter.find("static int nLighting\t\t= 1;\r\n"), std::string::npos);
  // Kind 2 with bit 14, the number of a type 1 pass with a vertex operation.
  EXPECT_NE(graphengine::WriteOptionHeader(0x4002).find("nVertexOperation\t= 1;"),
            std::string::npos);

  const std::string glsl = graphengine::WriteGlslOptionHeader(3u | 2u << 10 | 1u << 23 | 1u << 24);
  // The 24 characters are the whole first line, its line feed and the start of the next define, so
  // no blank line may come between them.
  EXPECT_EQ(glsl.substr(0, 24), "#define nShadowMode 0\n#d");
  EXPECT_NE(glsl.find("#define nDebug 2\n"), std::string::npos);
  // Edge is the last option line and ALPHATEST follows directly, without the blank lines of the
  // other header.
  EXPECT_NE(glsl.find("#define Edge 1\n#define ALPHATEST\n"), std::string::npos);
  // Bit 16 is not set, so the define must be absent. The search is case-sensitive and would not be
  // satisfied by a mixed-case nSoftFogEdge.
  EXPECT_EQ(glsl.find("SOFTFOGEDGE"), std::string::npos);
  EXPECT_EQ(glsl.find('\r'), std::string::npos);
}

}  // namespace
