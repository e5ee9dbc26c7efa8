// The sprite engine's list drawing and a screen transition on the software rasteriser, each
// against a minimal hand-written OpenGL 3.3 program drawing the same frame in the same run:
// - 500 sprites of 256 x 256 over 20 textures (runs of 25 sprites sharing one) at 1024 x 768:
//   the list renderer (vertices written into its ring, one draw per run) against one buffer
//   filled from the CPU and one draw per texture run with the same shader math. Counters: draw
//   calls per frame and the CPU time per frame spent writing vertices;
// - the vertex work of that list alone (written and handed to GL, no drawing) against the same
//   quads written by hand into one array uploaded into one buffer;
// - the wavy cross-fade (type 39, 36 x H vertices a frame) against the same rows written and
//   drawn by hand.
// Both sides wait for the frame to finish (glFinish). Run headless:
// SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "bench/headless_renderer.h"
#include "render/sprites/sprite.h"
#include "render/transitions/view_transition.h"

namespace {

constexpr int32_t kViewW = 1024, kViewH = 768;
constexpr int32_t kSprites = 500, kTextures = 20, kSide = 256;
constexpr int32_t kRun = kSprites / kTextures;

struct Scene : benchrender::HeadlessRenderer {
  Scene() : HeadlessRenderer("sprite bench", kViewW, kViewH) {
    std::mt19937 rng(7);
    for (int32_t t = 0; t < kTextures; ++t) {
      auto* s = new graphengined3d11::CSurface;
      s->CreatePixel(kSide, kSide);
      benchrender::FillWithNoise(s, kSide, kSide, rng);
      surfaces.push_back(s);
    }
    for (int32_t i = 0; i < kSprites; ++i) {
      positions.push_back({float(rng() % (kViewW - kSide)), float(rng() % (kViewH - kSide))});
    }
  }
  struct Position {
    float x, y;
  };
  std::vector<graphengined3d11::CSurface*> surfaces;
  std::vector<Position> positions;
};

Scene& Shared() {
  static Scene scene;
  return scene;
}

double Microseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The scene's 500 sprites with their textures made.
pirrow::SpriteList MakeSprites(Scene& s) {
  pirrow::SpriteList list;
  for (int32_t i = 0; i < kSprites; ++i) {
    auto sprite = common::AdoptRef(new pirrow::CSprite());
    sprite->SetSurface(s.surfaces[size_t(i / kRun)]);
    const float x = s.positions[size_t(i)].x, y = s.positions[size_t(i)].y;
    auto corner = [](float px, float py, float u, float v) {
      return pirrow::SpriteCorner{px * 2 / kViewW, -py * 2 / kViewH, 0.5f, 1, u, v};
    };
    sprite->SetDrawParameters(corner(x, y, 0, 0), corner(x + kSide, y, kSide, 0),
                              corner(x, y + kSide, 0, kSide),
                              corner(x + kSide, y + kSide, kSide, kSide), kViewW, kViewH);
    sprite->SetFilterMode(0);
    sprite->MakeTexture(s.engine);
    list.push_back(std::move(sprite));
  }
  return list;
}

void BM_SpriteListFrame(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  pirrow::SpriteList list = MakeSprites(s);
  pirrow::CSpriteListRenderer renderer;
  renderer.SetView(0, 0, kViewW, kViewH);
  double buildMicros = 0;
  int64_t drawCalls = 0;
  auto frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    const bool built = renderer.Prepare(kViewW, kViewH, list, s.engine);
    const double micros = Microseconds(std::chrono::steady_clock::now() - start);
    const bool ok = built && s.engine->BeginBackBuffer() && s.engine->ClearColor(0xFF000000) &&
                    renderer.Draw(list, s.engine);
    glFinish();
    return ok ? micros : -1.0;
  };
  // The first turn of the ring makes its buffers, one a frame: a game pays that once.
  for (int32_t i = 0; i < pirrow::CSpriteListRenderer::kRingSize; ++i) {
    if (frame() < 0) {
      state.SkipWithError("frame failed");
      return;
    }
  }
  for (auto _ : state) {
    const double micros = frame();
    if (micros < 0) {
      state.SkipWithError("frame failed");
      break;
    }
    buildMicros += micros;
    drawCalls += renderer.lastDrawCalls;
  }
  s.engine->UnbindResources();
  renderer.ReleaseBuffers();
  list.clear();
  s.engine->CollectGarbage();
  const double frames = double(state.iterations());
  state.counters["draws_per_frame"] = frames > 0 ? double(drawCalls) / frames : 0;
  state.counters["vertex_us_per_frame"] = frames > 0 ? buildMicros / frames : 0;
}
BENCHMARK(BM_SpriteListFrame)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

GLuint Link(const char* vertexText, const char* pixelText) {
  const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText);
  const GLuint pixel = Compile(GL_FRAGMENT_SHADER, pixelText);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(pixel);
  return program;
}

// A bound framebuffer of the view size with colour and depth, and one vertex array.
struct HandTarget {
  HandTarget() {
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kViewW, kViewH);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kViewW, kViewH);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              buffers[1]);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glViewport(0, 0, kViewW, kViewH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
  }
  ~HandTarget() {
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteRenderbuffers(2, buffers);
    glDeleteFramebuffers(1, &framebuffer);
  }
  GLuint framebuffer = 0, buffers[2] = {}, vao = 0, vbo = 0;
  const benchrender::CullFaceKept culling;  // made before the constructor turns it off
};

GLuint MakeTexture(graphengined3d11::CSurface* surface) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->GetPitch() / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface->GetWidth(), surface->GetHeight(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, surface->GetPixelAddress(0, 0));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

void Restore(Scene& s) {
  // The renderer's caches no longer know what is bound.
  s.engine->ForgetStateCache();
  s.engine->ResetRenderState();
}

// The vertex work alone, frame after frame: the list renderer writing and handing over the 500
// sprites' vertices, against the same quads written by hand into one array and one buffer.
void BM_SpriteListVertices(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  pirrow::SpriteList list = MakeSprites(s);
  pirrow::CSpriteListRenderer renderer;
  renderer.SetView(0, 0, kViewW, kViewH);
  for (auto _ : state) {
    if (!renderer.Prepare(kViewW, kViewH, list, s.engine)) {
      state.SkipWithError("build failed");
      break;
    }
  }
  glFinish();
  renderer.ReleaseBuffers();
  list.clear();
  s.engine->CollectGarbage();
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteListVertices)->Unit(benchmark::kMicrosecond);

struct HandVertex {
  float x, y, z, u, v;
};

// Six vertices for each of the scene's quads from its pixel corners.
void WriteHandVertices(const Scene& s, HandVertex* v) {
  for (int32_t i = 0; i < kSprites; ++i) {
    const float x0 = s.positions[size_t(i)].x * 2 / kViewW - 1;
    const float y0 = 1 - s.positions[size_t(i)].y * 2 / kViewH;
    const float x1 = x0 + float(kSide) * 2 / kViewW, y1 = y0 - float(kSide) * 2 / kViewH;
    const HandVertex c[4] = {
        {x0, y0, 0.5f, 0, 0}, {x1, y0, 0.5f, 1, 0}, {x0, y1, 0.5f, 0, 1}, {x1, y1, 0.5f, 1, 1}};
    for (int k : {0, 1, 2, 2, 1, 3}) *v++ = c[k];
  }
}

void BM_HandWrittenVertices(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  HandTarget target;
  std::vector<HandVertex> vertices(size_t(kSprites) * 6);
  for (auto _ : state) {
    WriteHandVertices(s, vertices.data());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(HandVertex)), vertices.data(),
                 GL_STREAM_DRAW);
  }
  glFinish();
  Restore(s);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_HandWrittenVertices)->Unit(benchmark::kMicrosecond);

// The same 500 quads by hand: six vertices each written from the pixel corners into one CPU
// array, uploaded into one buffer, one draw per texture run; the sprite shader's opaque path.
void BM_HandWrittenSpriteFrame(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const GLuint program = Link(R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 5) in vec2 TexCoord0;
out vec2 uv;
void main() { uv = TexCoord0; gl_Position = vec4(Position.x, -Position.y, 2.0 * Position.z - 1.0, 1.0); }
)",
                              R"(#version 330 core
uniform sampler2D DecaleMap;
in vec2 uv;
out vec4 FragColor;
void main() { vec4 t = texture(DecaleMap, uv); FragColor = vec4(t.rgb, t.a); }
)");
  HandTarget target;
  std::vector<GLuint> textures;
  for (graphengined3d11::CSurface* surface : s.surfaces) textures.push_back(MakeTexture(surface));
  using Vertex = HandVertex;
  std::vector<Vertex> vertices(size_t(kSprites) * 6);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(12));
  glUseProgram(program);
  glDisable(GL_BLEND);
  double buildMicros = 0;
  auto frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    WriteHandVertices(s, vertices.data());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    const double micros = Microseconds(std::chrono::steady_clock::now() - start);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int32_t t = 0; t < kTextures; ++t) {
      glBindTexture(GL_TEXTURE_2D, textures[size_t(t)]);
      glDrawArrays(GL_TRIANGLES, t * kRun * 6, kRun * 6);
    }
    glFinish();
    return micros;
  };
  // As on the engine's side, the first frames are not counted.
  for (int32_t i = 0; i < pirrow::CSpriteListRenderer::kRingSize; ++i) frame();
  for (auto _ : state) buildMicros += frame();
  glDeleteTextures(GLsizei(textures.size()), textures.data());
  glDeleteProgram(program);
  Restore(s);
  const double frames = double(state.iterations());
  state.counters["draws_per_frame"] = kTextures;
  state.counters["vertex_us_per_frame"] = frames > 0 ? buildMicros / frames : 0;
}
BENCHMARK(BM_HandWrittenSpriteFrame)->Unit(benchmark::kMillisecond);

// The wavy cross-fade through the transition object: both images drawn once, then the effect
// at a moving progress each frame.
void BM_WavyTransitionFrame(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  auto* transition = new viewtrans::CDXTransition();
  if (!transition->Create(s.engine, kViewW, kViewH, 0) || !transition->Begin(39) ||
      !s.engine->BeginBackBuffer()) {
    transition->Release();
    state.SkipWithError("no transition");
    return;
  }
  float progress = 0;
  for (auto _ : state) {
    transition->SetProgress(progress);
    progress = progress >= 1 ? 0 : progress + 1.0f / 64;
    const bool ok = transition->Draw(s.engine);
    glFinish();
    if (!ok) {
      state.SkipWithError("draw failed");
      break;
    }
  }
  s.engine->UnbindResources();
  transition->Release();
  s.engine->CollectGarbage();
}
BENCHMARK(BM_WavyTransitionFrame)->Unit(benchmark::kMillisecond);

// The same rows by hand: 18 vertices a row for each picture computed on the CPU, one buffer,
// two blended draws with the transformed-sprite shader's math.
void BM_HandWrittenWavyFrame(benchmark::State& state) {
  Scene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const GLuint program = Link(R"(#version 330 core
uniform vec4 ToScreen;
layout(location = 0) in vec4 Position;
layout(location = 3) in vec4 Color0;
layout(location = 5) in vec2 TexCoord0;
out vec4 colour;
out vec2 uv;
void main() {
  colour = Color0;
  uv = TexCoord0;
  vec4 clip = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w, Position.z, Position.w);
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)",
                              R"(#version 330 core
uniform sampler2D DecaleMap;
in vec4 colour;
in vec2 uv;
out vec4 FragColor;
void main() { FragColor = vec4(texture(DecaleMap, uv).rgb, colour.a); }
)");
  HandTarget target;
  // Two view-sized pictures to mix (their content does not change the work).
  graphengined3d11::CSurface* big = new graphengined3d11::CSurface;
  big->CreatePixel(kViewW, kViewH);
  const GLuint pictures[2] = {MakeTexture(big), MakeTexture(big)};
  big->Release();
  struct Vertex {
    float x, y, z, w;
    uint8_t colour[4];
    float u, v;
  };
  std::vector<Vertex> vertices(size_t(kViewH) * 36);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void*>(16));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(20));
  glUseProgram(program);
  glUniform4f(glGetUniformLocation(program, "ToScreen"), 2.0f / kViewW, -2.0f / kViewH, -1, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float progress = 0;
  for (auto _ : state) {
    const double p = progress;
    progress = progress >= 1 ? 0 : progress + 1.0f / 64;
    const int a = int(p * 255);
    const int shift = int(kViewH * p);
    const double envelope = p < 0.5 ? 2 * p : 2 * (1 - p);
    Vertex* out = vertices.data();
    for (int layer = 0; layer < 2; ++layer) {
      const uint8_t alpha = uint8_t(layer == 0 ? 255 - a : a);
      for (int32_t y = 0; y < kViewH; ++y) {
        const int32_t r = (shift + y) % kViewH;
        const double degrees = layer == 0 ? double(720 * y / kViewH) + 1440 * p
                                          : double(360 * y / kViewH) + 1440 * p + 90;
        const float offset =
            float(int(std::sin(degrees * std::numbers::pi / 180) * kViewW * 0.5 * envelope));
        const float v0 = float(r) / kViewH, v1 = float(r + 1) / kViewH;
        for (int copy = -1; copy <= 1; ++copy) {
          const float l = offset + float(copy * kViewW), rr = l + kViewW;
          const float top = float(y), bottom = float(y + 1);
          const Vertex c[4] = {{l, top, 0.5f, 1, {255, 255, 255, alpha}, 0, v0},
                               {rr, top, 0.5f, 1, {255, 255, 255, alpha}, 1, v0},
                               {l, bottom, 0.5f, 1, {255, 255, 255, alpha}, 0, v1},
                               {rr, bottom, 0.5f, 1, {255, 255, 255, alpha}, 1, v1}};
          for (int k : {0, 1, 2, 1, 3, 2}) *out++ = c[k];
        }
      }
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int layer = 0; layer < 2; ++layer) {
      glBindTexture(GL_TEXTURE_2D, pictures[layer]);
      glDrawArrays(GL_TRIANGLES, layer * kViewH * 18, kViewH * 18);
    }
    glFinish();
  }
  glDisable(GL_BLEND);
  glDeleteTextures(2, pictures);
  glDeleteProgram(program);
  Restore(s);
}
BENCHMARK(BM_HandWrittenWavyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
