// The built-in GLSL of the 3D passes. Every vertex shader ends in the renderer's clip-space step
// (y turned over, depth 0..w moved to -w..w); constant blocks are the std140 tables the shader
// manager uploads, read as arrays of vec4 (float k of a table is component k % 4 of entry k / 4).
#include "render/detail/builtin_3d_shaders.h"

#include "render/shader_number.h"
#include "render/slk_writer.h"

namespace graphengined3d11 {
namespace {

// Rows(first, v): the 4x4 matrix stored row by row from entry `first`, times v.
constexpr char kMatrixRows[] = R"(
vec4 Rows(int first, vec4 v) {
  return vec4(dot(c[first], v), dot(c[first + 1], v), dot(c[first + 2], v), dot(c[first + 3], v));
}
)";

// Bones are dual quaternions of two entries each from entry BONE_BASE: blended by the four
// weights (each flipped to the first bone's hemisphere), normalised, then applied.
constexpr char kDualQuaternionSkinning[] = R"(
void Skin(inout vec3 position, inout vec3 normal) {
  vec4 first = c[BONE_BASE + 2 * int(BlendIndices.x)];
  vec4 real = vec4(0.0);
  vec4 dual = vec4(0.0);
  for (int k = 0; k < 4; ++k) {
    int slot = BONE_BASE + 2 * int(BlendIndices[k]);
    float weight = BlendWeight[k];
    if (dot(c[slot], first) < 0.0) weight = -weight;
    real += weight * c[slot];
    dual += weight * c[slot + 1];
  }
  float len = length(real);
  if (len > 0.0) {
    real /= len;
    dual /= len;
  }
  position += 2.0 * cross(real.xyz, cross(real.xyz, position) + real.w * position) +
              2.0 * (real.w * dual.xyz - dual.w * real.xyz + cross(real.xyz, dual.xyz));
  normal += 2.0 * cross(real.xyz, cross(real.xyz, normal) + real.w * normal);
}
)";

constexpr char kMeshInputs[] = R"(
layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 Normal;
layout(location = 3) in vec4 Color0;
layout(location = 5) in vec2 TexCoord0;
layout(location = 6) in vec2 TexCoord1;
layout(location = 8) in uvec4 BlendIndices;
layout(location = 9) in vec4 BlendWeight;
)";

// Mesh vertex constants (287 entries): W at entry 0, V W at 4, P V W at 8, shadow light S W at 12
// (texture coordinates of the shadow map in x, y, the light depth in z),
// draw colour and alpha at 16, add colour at 17, eye at 18, bones from entry 31. The block itself
// is declared by MeshVertexSource, ahead of the helpers that read it.
constexpr char kMeshVertexBody[] = R"(out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vAdd;
out vec2 vTexCoord0;
out vec2 vTexCoord1;
out float vDepth;
out vec4 vShadow;
void main() {
  vec3 position = Position;
  vec3 normal = Normal;
#if nVertexOperation
  Skin(position, normal);
#endif
  vec4 p = vec4(position, 1.0);
  vShadow = Rows(12, p);
  vec4 clip = Rows(8, p);
  vWorld = Rows(0, p).xyz;
  vNormal = vec3(dot(c[0].xyz, normal), dot(c[1].xyz, normal), dot(c[2].xyz, normal));
#if Edge
  vColor = c[16];
#else
  // The mesh layout keeps its colours as 0xAARRGGBB words (bytes B, G, R, A).
  vColor = Color0.bgra * c[16];
#endif
  vAdd = c[17];
  vTexCoord0 = TexCoord0;
  vTexCoord1 = TexCoord1;
  vDepth = clip.w;
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

// Pixel-stage blocks name their array "pc": block members share one name space across the
// stages of a program.
// Mesh pixel constants: the unit vector towards the light at entry 0, light colour at 1, ambient
// colour at 2 (a new scene's light gives 1.2 and its ambient 0.5, so that a face turned away
// from the light keeps half its colour and one facing it is brightened), eye at 6 (the far clip
// in 6.w), grayscale amount 8.z, alpha reference 8.w, specular colour at 10 with the specular
// power over the table's in 10.w.
constexpr char kMeshPixelBody[] = R"(
layout(std140) uniform PixelConstantBuffer {
  vec4 pc[12];
};
uniform sampler2D DecaleMap;
uniform sampler2D LightMap;
uniform sampler2D SpecularMap;
uniform sampler2D ShadowMap;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vAdd;
in vec2 vTexCoord0;
in vec2 vTexCoord1;
in float vDepth;
in vec4 vShadow;
out vec4 FragColor;
void main() {
#if nZ
  // The depth-map pass: the view depth over the far clip (pixel entry 27) in red.
  float depth = pc[6].w != 0.0 ? vDepth / pc[6].w : 0.0;
  FragColor = vec4(depth, depth, depth, 1.0);
  return;
#endif
  vec4 color = vColor;
#if nTexture
  color *= texture(DecaleMap, vTexCoord0);
#endif
#ifdef ALPHATEST
  if (color.a < pc[8].w) discard;
#endif
#if nLightMap
  color.rgb *= texture(LightMap, vTexCoord1).rgb;
#endif
#if nLighting
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, pc[0].xyz), 0.0);
  color.rgb *= pc[2].rgb + pc[1].rgb * diffuse;
#if nSpecularMode
  vec3 toEye = normalize(pc[6].xyz - vWorld);
  float facing = max(dot(n, normalize(toEye + pc[0].xyz)), 0.0);
  color.rgb += pc[10].rgb * texture(SpecularMap, vec2(facing, pc[10].w)).r;
#endif
#endif
#if nShadowMode
  // A plain depth compare against the first split's map (stage 5): a surface farther from the
  // light than what the map holds at its texel lies in shadow and keeps half its colour. The map
  // spans the casters' depths only; a surface beyond them counts as lying at the map's far end,
  // so it is shaded where a caster covers its texel and lit where the map is clear (1.0).
  if (vShadow.w > 0.0) {
    vec3 s = vShadow.xyz / vShadow.w;
    if (min(s.z, 1.0) > texture(ShadowMap, s.xy).r + 0.005) color.rgb *= 0.5;
  }
#endif
  color.rgb += vAdd.rgb;
#if Grayscale
  float gray = dot(color.rgb, vec3(0.299, 0.587, 0.114));
  color.rgb = mix(color.rgb, vec3(gray), pc[8].z);
#endif
  FragColor = clamp(color, 0.0, 1.0);
}
)";

// Shadow-map vertex constants (260 entries): P V W at entry 0, bones from entry 4. The picture
// holds the depth 0..1 of the nearest surface.
constexpr char kShadowVertexBody[] = R"(out vec2 vTexCoord0;
out float vDepth;
void main() {
  vec3 position = Position;
  vec3 normal = Normal;
#if nVertexOperation
  Skin(position, normal);
#endif
  vec4 clip = Rows(0, vec4(position, 1.0));
  vTexCoord0 = TexCoord0;
  vDepth = clip.w != 0.0 ? clip.z / clip.w : 0.0;
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

constexpr char kShadowPixelBody[] = R"(
layout(std140) uniform PixelConstantBuffer {
  vec4 pc[1];
};
uniform sampler2D DecaleMap;
in vec2 vTexCoord0;
in float vDepth;
out vec4 FragColor;
void main() {
#ifdef ALPHATEST
  if (texture(DecaleMap, vTexCoord0).a < pc[0].x) discard;
#endif
  FragColor = vec4(vDepth, vDepth, vDepth, 1.0);
}
)";

// Filter quads are laid out like the transformed sprites: pixel-space positions mapped to clip
// space by (2 / W, -2 / H, -1, 1).
constexpr char kFilterVertexBody[] = R"(
layout(std140) uniform VertexConstantBuffer {
  vec4 ToScreen;
};
layout(location = 0) in vec4 Position;
layout(location = 3) in vec4 Color0;
layout(location = 5) in vec2 TexCoord0;
out vec4 vColor;
out vec2 vTexCoord0;
void main() {
  vec4 clip = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w,
                   Position.z, Position.w);
  vColor = Color0;
  vTexCoord0 = TexCoord0;
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

constexpr char kFilterPixelPrologue[] = R"(
layout(std140) uniform PixelConstantBuffer {
  vec4 f[32];
};
uniform sampler2D DecaleMap;
in vec4 vColor;
in vec2 vTexCoord0;
out vec4 FragColor;
)";

// Catmull-Rom over the 4 x 4 texels around the sample point (source size in f[0].xy): exact at
// texel centres, so a 1:1 stretch gives the picture back unchanged.
constexpr char kBicubicBody[] = R"(
vec4 Weights(float t) {
  float t2 = t * t;
  float t3 = t2 * t;
  return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0,
              -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}
void main() {
  vec2 position = vTexCoord0 * f[0].xy - 0.5;
  vec2 base = floor(position);
  vec2 t = position - base;
  vec4 wx = Weights(t.x);
  vec4 wy = Weights(t.y);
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

// Ambient occlusion: DecaleMap holds depth in red. Each of the 24 spiral samples (entries 3 to
// 26) closer to the eye than the centre by less than the range (1 / f[0].y) occludes; f[0].x is
// the strength.
constexpr char kSsaoBody[] = R"(
void main() {
  float centre = texture(DecaleMap, vTexCoord0).r;
  float range = f[0].y != 0.0 ? 1.0 / f[0].y : 0.0;
  float occluded = 0.0;
  for (int i = 0; i < 24; ++i) {
    float depth = texture(DecaleMap, vTexCoord0 + f[3 + i].xy).r;
    float d = centre - depth;
    if (d > 0.0 && d < range) occluded += 1.0;
  }
  float ao = clamp(1.0 - f[0].x * occluded / 24.0, 0.0, 1.0);
  // White with the occlusion in alpha: the composite lays the occlusion colour over the scene by
  // it (or, to show the occlusion alone, draws white times its complement).
  FragColor = vec4(1.0, 1.0, 1.0, 1.0 - ao);
}
)";

// Depth of field: the sharp picture (stage 0), its blurred copy (stage 1) and the depth map
// (stage 2), which holds the view depth over the far clip f[0].x in red; the blurred copy shows
// in proportion to the distance from the focus distance f[0].y times the lens factor f[0].z.
constexpr char kDepthOfFieldBody[] = R"(
uniform sampler2D BlurMap;
uniform sampler2D DepthMap;
void main() {
  float distance = texture(DepthMap, vTexCoord0).r * f[0].x;
  float amount = clamp(abs(distance - f[0].y) * f[0].z, 0.0, 1.0);
  FragColor = mix(texture(DecaleMap, vTexCoord0), texture(BlurMap, vTexCoord0), amount);
}
)";

// Blur: TAPS samples at the offsets of entries 0 .. TAPS - 1. Plain: equal weights; "w": the
// weights in z; "g": Gaussian weights over the taps.
constexpr char kBlurBody[] = R"(
void main() {
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = 0; i < TAPS; ++i) {
#if defined(BLUR_W)
    float weight = f[i].z;
#elif defined(BLUR_G)
    float x = float(i - TAPS / 2) / (float(TAPS) / 3.0);
    float weight = exp(-0.5 * x * x);
#else
    float weight = 1.0;
#endif
    sum += texture(DecaleMap, vTexCoord0 + f[i].xy) * weight;
    total += weight;
  }
  FragColor = total > 0.0 ? sum / total : vec4(0.0);
}
)";

// Filter file index -> blur taps and variant ("", "g" or "w"); 0 taps for the other filters.
struct BlurVariant {
  int taps;
  const char* define;
};
constexpr BlurVariant kBlurVariants[14] = {
    {0, ""},       {0, ""},       {0, ""}, {0, ""}, {3, ""},  {3, "BLUR_W"},  {5, ""},
    {5, "BLUR_G"}, {5, "BLUR_W"}, {7, ""}, {9, ""}, {11, ""}, {11, "BLUR_W"}, {15, "BLUR_W"},
};

std::string MeshVertexSource(bool shadow) {
  std::string body = kMeshInputs;
  body += shadow ? "#define BONE_BASE 4\n" : "#define BONE_BASE 31\n";
  body += shadow ? "layout(std140) uniform VertexConstantBuffer {\n  vec4 c[260];\n};\n"
                 : "layout(std140) uniform VertexConstantBuffer {\n  vec4 c[287];\n};\n";
  body += kMatrixRows;
  body += "#if nVertexOperation\n";
  body += kDualQuaternionSkinning;
  body += "#endif\n";
  body += shadow ? kShadowVertexBody : kMeshVertexBody;
  return body;
}

}  // namespace

std::string Make3DShaderText(uint32_t number, bool vertexStage, std::string_view body) {
  return graphengine::MakeShaderEntryText(
      vertexStage ? "vertex" : "pixel", number,
      graphengine::WriteGlslOptionHeader(number) + std::string(body));
}

bool GetBuiltin3DShaderText(uint32_t number, bool vertexStage, std::string& out) {
  const uint32_t kind = number & 3u;
  std::string body;
  if (vertexStage) {
    if (number == graphengine::kFilterVertexNumber) {
      body = kFilterVertexBody;
    } else if (number == graphengine::kShadowVertexNumber ||
               number == graphengine::kSkinnedShadowVertexNumber) {
      body = MeshVertexSource(true);
    } else if (kind == 3) {
      body = MeshVertexSource(false);
    } else {
      return false;
    }
  } else if (kind == 1) {
    const uint32_t index = (number >> 4) & 15u;
    if (graphengine::GetFilterName(number).empty() || number != 16u * index + 5u) return false;
    body = kFilterPixelPrologue;
    if (index == 1) {
      body += kBicubicBody;
    } else if (index == 2) {
      body += kSsaoBody;
    } else if (index == 3) {
      body += kDepthOfFieldBody;
    } else {
      const BlurVariant& blur = kBlurVariants[index];
      body += "#define TAPS " + std::to_string(blur.taps) + "\n";
      if (*blur.define != '\0') body += "#define " + std::string(blur.define) + "\n";
      body += kBlurBody;
    }
  } else if ((number & ~graphengine::kAlphaTestBit) == graphengine::kShadowPixelNumber) {
    body = kShadowPixelBody;
  } else if (kind == 3) {
    body = kMeshPixelBody;
  } else {
    return false;
  }
  out = Make3DShaderText(number, vertexStage, body);
  return true;
}

}  // namespace graphengined3d11
