// Sprite pixels. Number bits: 0-1 blend mode (0 normal, 1 additive, 2 multiply, 3 screen),
// 2 multiply alpha, 3 texture alpha, 4 add colour, 5 multiply colour, 6 alpha clipper, 7 YUV.
#define BLEND_MODE (SHADER_NUMBER & 3)
#define MUL_ALPHA ((SHADER_NUMBER & 4) != 0)
#define TEXTURE_ALPHA ((SHADER_NUMBER & 8) != 0)
#define ADD_COLOR ((SHADER_NUMBER & 16) != 0)
#define MUL_COLOR ((SHADER_NUMBER & 32) != 0)
#define CLIPPER ((SHADER_NUMBER & 64) != 0)
#define YUV ((SHADER_NUMBER & 128) != 0)

layout(std140) uniform PixelConstantBuffer {
  vec4 MulColor;
  vec4 AddColor;
  vec4 AlphaClipperRect;         // left, top, right, bottom in target pixels
  vec4 AlphaClipperTextureSize;  // 1 / width, 1 / height, 0, 0
};
uniform sampler2D DecaleMap;
uniform sampler2D AlphaClipperMap;
in vec4 vTexCoord0;
out vec4 FragColor;

void main() {
  vec2 uv = vTexCoord0.xy;
  vec2 p = vTexCoord0.zw;
  vec4 t = texture(DecaleMap, uv);
#if YUV
  vec4 chroma = texture(DecaleMap, uv * 0.5);
  float y = t.r;
  float cb = chroma.g;
  float cr = chroma.b;
  t.rgb = vec3(1.16364 * y - 0.00275 * cb + 1.59907 * cr - 0.87971,
               1.16364 * y - 0.39128 * cb - 0.81847 * cr + 0.53433,
               1.16364 * y + 2.02626 * cb + 0.00177 * cr - 1.09726);
#endif
  vec3 c = t.rgb;
#if MUL_COLOR
  c *= MulColor.rgb;
#endif
#if ADD_COLOR
  c += AddColor.rgb;
#endif
#if CLIPPER
  vec4 r = AlphaClipperRect;
  if (p.x < r.x || p.y < r.y || p.x >= r.z || p.y >= r.w) discard;
  float k = texture(AlphaClipperMap, (p - r.xy) * AlphaClipperTextureSize.xy).a;
#endif
#if MUL_ALPHA || TEXTURE_ALPHA
  float a = 1.0;
#if TEXTURE_ALPHA
  a *= t.a;
#endif
#if MUL_ALPHA
  a *= MulColor.a;
#endif
#if CLIPPER
  a *= k;
#endif
#if BLEND_MODE == 2
  c = 1.0 + (c - 1.0) * a;
#elif BLEND_MODE == 3
  c = c * a;
#endif
#else
#if CLIPPER
  float a = k;
#else
  float a = t.a;
#endif
#endif
  FragColor = vec4(c, a);
}
