// Sprite vertices: POSITION in clip space (x, y, z), TEXCOORD 0 the texture's u, v, TEXCOORD 1.x
// the position's w. Number 256 + 2 * screen position + projective.
// TexCoord0.zw carries the pixel position on the target for the alpha clipper.
#define PROJECTIVE (((SHADER_NUMBER - 256) & 1) != 0)
#define SCREEN_POSITION (((SHADER_NUMBER - 256) & 2) != 0)

layout(std140) uniform VertexConstantBuffer {
  vec4 ToScreen;  // (W / 2, -H / 2, W / 2, H / 2)
};
layout(location = 0) in vec3 Position;
layout(location = 5) in vec2 TexCoord0;
layout(location = 6) in vec2 TexCoord1;
out vec4 vTexCoord0;

void main() {
#if PROJECTIVE
  float w = TexCoord1.x;
#else
  float w = 1.0;
#endif
  vec4 clip = vec4(Position, w);
  vTexCoord0 = vec4(TexCoord0, 0.0, 0.0);
#if SCREEN_POSITION
  vTexCoord0.zw = (Position.xy / w) * ToScreen.xy + ToScreen.zw;
#endif
  // Clip space to GL's: y turned over (target row 0 is the top row in memory), depth 0..w
  // moved to -w..w.
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
