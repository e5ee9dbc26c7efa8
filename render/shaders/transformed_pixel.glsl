// Transformed sprite pixels. Number bits: 4 texture, 3 vertex colour, 2 vertex alpha,
// 1 texture alpha, 0 colour not white.
#define USE_TEXTURE ((SHADER_NUMBER & 16) != 0)
#define USE_VERTEX_COLOR ((SHADER_NUMBER & 8) != 0)
#define USE_VERTEX_ALPHA ((SHADER_NUMBER & 4) != 0)
#define USE_TEXTURE_ALPHA ((SHADER_NUMBER & 2) != 0)
#define USE_MUL_COLOR ((SHADER_NUMBER & 1) != 0)

layout(std140) uniform PixelConstantBuffer {
  vec4 MulColor;
};
uniform sampler2D DecaleMap;
in vec4 vColor;
in vec4 vTexCoord0;
out vec4 FragColor;

void main() {
  vec3 rgb = vec3(1.0);
  float a = 1.0;
#if USE_TEXTURE
  vec4 t = texture(DecaleMap, vTexCoord0.xy);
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
