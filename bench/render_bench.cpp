// The renderer's own cost on the software rasteriser, each against a peer in the same run:
// - upload of a 1280 x 720 surface and a full-screen sprite drawn through SetSpriteShader, against
//   a minimal hand-written OpenGL 3.3 program doing the same (one texture made and filled, one
//   quad, the same shader math); both wait for the frame to finish;
// - 10^5 SetSpriteShader calls with unchanged options (the state caches skip every bind) against
//   calls alternating between two option sets (new shaders, blend state and constants each time).
// - a frame with no plug-ins (PreparePlugins ... Present) against a bare clear, blit and swap;
// - a texture-cache hit against a std::unordered_map lookup of the same surface;
// - a device reset (release and restore) of 500 resources against making the same 500 GL objects
//   from scratch with plain GL calls.
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/headless_renderer.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

struct SpriteVertex {
  float x, y, z, u, v, w, unused;
};
constexpr uint32_t kSpriteKinds[3] = {kElementPosition3, kElementTexCoord0, kElementTexCoord1};
constexpr SpriteVertex kFullScreen[4] = {{-1, 1, 0.5f, 0, 0, 1, 0},
                                         {1, 1, 0.5f, 1, 0, 1, 0},
                                         {-1, -1, 0.5f, 0, 1, 1, 0},
                                         {1, -1, 0.5f, 1, 1, 1, 0}};

// One window and renderer for every benchmark of the run.
struct Renderer : benchrender::HeadlessRenderer {
  Renderer() : HeadlessRenderer("render bench", kWidth, kHeight) {
    picture = new graphengined3d11::CSurface;
    picture->CreatePixelAlpha(kWidth, kHeight);
    std::mt19937 rng(1);
    benchrender::FillWithNoise(picture, kWidth, kHeight, rng);
  }
  graphengined3d11::CSurface* picture = nullptr;
};

Renderer& Shared() {
  static Renderer renderer;
  return renderer;
}

void BM_EngineUploadAndSpriteDraw(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  IGraphEngine* engine = r.engine;
  ITexture* texture = engine->CreateTexture();
  IVertexBuffer* quad = engine->CreateVertexBuffer();
  quad->CreateWithData(4, kSpriteKinds, 3, kFullScreen);
  for (auto _ : state) {
    bool ok = texture->Create(r.picture, false) && engine->BeginBackBuffer() &&
              texture->Bind(0, kFilterPoint, 0, true) &&
              engine->SetSpriteShader(0, true, 0, false, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0, 0, 0,
                                      kWidth, kHeight) &&
              quad->Bind() && quad->DrawTriangleStrip();
    glFinish();
    if (!ok) {
      state.SkipWithError("draw failed");
      break;
    }
  }
  engine->UnbindResources();
  texture->Release();
  quad->Release();
  engine->CollectGarbage();
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_EngineUploadAndSpriteDraw)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// The same frame by hand: a framebuffer of the size, a fresh texture filled from the surface, one
// program doing what sprite pixel shader 0 does, one quad.
void BM_HandWrittenGLUploadAndDraw(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const GLuint vertex = Compile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 5) in vec2 TexCoord0;
out vec2 uv;
void main() { uv = TexCoord0; gl_Position = vec4(Position.x, -Position.y, 2.0 * Position.z - 1.0, 1.0); }
)");
  const GLuint pixel = Compile(GL_FRAGMENT_SHADER, R"(#version 330 core
uniform sampler2D DecaleMap;
in vec2 uv;
out vec4 FragColor;
void main() { vec4 t = texture(DecaleMap, uv); FragColor = vec4(t.rgb, t.a); }
)");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  glLinkProgram(program);
  GLuint framebuffer = 0, color = 0, vao = 0, buffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof kFullScreen, kFullScreen, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), nullptr);
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                        reinterpret_cast<const void*>(12));
  glUseProgram(program);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  const benchrender::CullFaceKept culling;
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, kWidth, kHeight);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, r.picture->GetPitch() / 4);
  for (auto _ : state) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 r.picture->GetPixelAddress(0, 0));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    glDeleteTextures(1, &texture);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vao);
  glDeleteRenderbuffers(1, &color);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(pixel);
  // The renderer's caches no longer know what is bound.
  r.engine->ForgetStateCache();
  r.engine->ResetRenderState();
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_HandWrittenGLUploadAndDraw)->Unit(benchmark::kMillisecond);

// 10^5 selections per run; `alternate` switches between two option sets on every call.
void SpriteShaderCalls(benchmark::State& state, bool alternate) {
  Renderer& r = Shared();
  if (!r.ok || !r.engine->BeginBackBuffer()) {
    state.SkipWithError("no renderer");
    return;
  }
  IGraphEngine* engine = r.engine;
  int64_t calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      const bool second = alternate && (i & 1) != 0;
      benchmark::DoNotOptimize(engine->SetSpriteShader(0, true, second ? 1 : 0, second,
                                                       second ? 0x80FFFFFF : 0xFFFFFFFF, 0, 0,
                                                       false, 0, 0, 0, 0, 0, 0, kWidth, kHeight));
    }
    calls += 100000;
  }
  glFinish();
  state.SetItemsProcessed(calls);
}
void BM_SetSpriteShaderUnchanged(benchmark::State& state) {
  SpriteShaderCalls(state, false);
}
void BM_SetSpriteShaderAlternating(benchmark::State& state) {
  SpriteShaderCalls(state, true);
}
BENCHMARK(BM_SetSpriteShaderUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSpriteShaderAlternating)->Unit(benchmark::kMillisecond);

// The renderer's own overhead per frame: the host's frame protocol with no plug-in attached.
void BM_FrameWithoutPlugins(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  IGraphEngine* engine = r.engine;
  for (auto _ : state) {
    bool ok = engine->PreparePlugins();
    engine->ResetRenderState();
    ok = ok && engine->BeginBackBuffer() && engine->ClearColor(0xFF000000) &&
         engine->DrawPlugins() && engine->UnbindResources() && engine->Present();
    glFinish();
    if (!ok) {
      state.SkipWithError("frame failed");
      break;
    }
  }
}
BENCHMARK(BM_FrameWithoutPlugins)->Unit(benchmark::kMillisecond);

// The peer: an off-screen framebuffer of the size cleared, blitted to the window and swapped.
void BM_BareClearBlitSwap(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  GLuint framebuffer = 0, color = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &color);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    platform::SwapWindow(r.window);
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &color);
}
BENCHMARK(BM_BareClearBlitSwap)->Unit(benchmark::kMillisecond);

// 10^5 requests for a cached surface's texture (each reference released again).
void BM_TextureCacheHit(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  ITexture* held = r.engine->GetSurfaceTexture(r.picture, false);
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      ITexture* texture = r.engine->GetSurfaceTexture(r.picture, false);
      benchmark::DoNotOptimize(texture);
      texture->Release();
    }
  }
  held->Release();
  r.engine->CollectGarbage();
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TextureCacheHit)->Unit(benchmark::kMillisecond);

// The peer: the same lookups in a std::unordered_map holding the texture, with the same reference
// counting.
void BM_UnorderedMapLookup(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  ITexture* texture = r.engine->CreateTexture();
  std::unordered_map<ISurface*, ITexture*> map;
  map.emplace(r.picture, texture);
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      auto it = map.find(r.picture);
      it->second->AddRef();
      benchmark::DoNotOptimize(it->second);
      it->second->Release();
    }
  }
  texture->Release();
  r.engine->CollectGarbage();
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

// 250 textures of 64 x 64 and 250 vertex buffers of 64 vertices made with data.
constexpr int kResourcePairs = 250;
constexpr int32_t kTextureSide = 64;
constexpr int32_t kBufferVertices = 64;

void BM_DeviceResetOf500Resources(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  auto* surface = new graphengined3d11::CSurface;
  surface->CreatePixelAlpha(kTextureSide, kTextureSide);
  const std::vector<SpriteVertex> vertices(kBufferVertices, kFullScreen[0]);
  std::vector<IInterface*> resources;
  for (int i = 0; i < kResourcePairs; ++i) {
    ITexture* texture = r.engine->CreateTexture();
    texture->Create(surface, false);
    IVertexBuffer* buffer = r.engine->CreateVertexBuffer();
    buffer->CreateWithData(kBufferVertices, kSpriteKinds, 3, vertices.data());
    resources.push_back(texture);
    resources.push_back(buffer);
  }
  for (auto _ : state) {
    const bool ok = r.engine->ReleaseDeviceObjects() && r.engine->RestoreDeviceObjects();
    glFinish();
    if (!ok) {
      state.SkipWithError("reset failed");
      break;
    }
  }
  for (IInterface* resource : resources) resource->Release();
  surface->Release();
  r.engine->CollectGarbage();
}
BENCHMARK(BM_DeviceResetOf500Resources)->Unit(benchmark::kMillisecond);

// The peer: the same 500 objects made (and deleted) with plain GL calls.
void BM_Create500GLObjects(benchmark::State& state) {
  Renderer& r = Shared();
  if (!r.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const std::vector<uint8_t> pixels(size_t(kTextureSide) * kTextureSide * 4, 0x80);
  const std::vector<SpriteVertex> vertices(kBufferVertices, kFullScreen[0]);
  std::vector<GLuint> textures(kResourcePairs), buffers(kResourcePairs);
  for (auto _ : state) {
    glGenTextures(kResourcePairs, textures.data());
    glGenBuffers(kResourcePairs, buffers.data());
    for (int i = 0; i < kResourcePairs; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, pixels.data());
      glBindBuffer(GL_ARRAY_BUFFER, buffers[size_t(i)]);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SpriteVertex)),
                   vertices.data(), GL_STATIC_DRAW);
    }
    glFinish();
    glDeleteTextures(kResourcePairs, textures.data());
    glDeleteBuffers(kResourcePairs, buffers.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}
BENCHMARK(BM_Create500GLObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
