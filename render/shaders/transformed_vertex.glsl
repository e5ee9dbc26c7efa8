// Transformed sprite vertices: POSITION in target pixels (x, y, z, w), COLOR 0, TEXCOORD 0.
layout(std140) uniform VertexConstantBuffer {
  vec4 ToScreen;  // (2 / W, -2 / H, -1, 1)
};
layout(location = 0) in vec4 Position;
layout(location = 3) in vec4 Color0;
layout(location = 5) in vec2 TexCoord0;
out vec4 vColor;
out vec4 vTexCoord0;

void main() {
  vec4 clip = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w,
                   Position.z, Position.w);
  vColor = Color0;
  vTexCoord0 = vec4(TexCoord0, 0.0, 0.0);
  // Clip space to GL's: y turned over, depth 0..w moved to -w..w.
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
