// The 3D renderer's passes against hand-written OpenGL 3.3 doing the same work on the same
// machine (Mesa's software rasteriser headless): the shadow-map pass of a 10,000-triangle mesh
// against a depth-only draw into a target of the same size, the SSAO and depth-of-field passes
// against the same filter shader over the same quad and target, and the two-pass blur against
// two plain copies through the same targets.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/math3d.h"
#include "engine3d/motion_render/renderer/post_effects.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "render/detail/builtin_3d_shaders.h"
#include "render/pass_constants.h"
#include "render/shader_number.h"

namespace {

using teskengine::MeshVertex;

// Handed to CShadowMap::Create, while the hand-written target takes kMapSize, so this one number
// sizes both sides of the shadow comparison: 4096 >> 3 = 512. Changing one without the other would
// have the two draws fill different numbers of pixels.
constexpr int32_t kMapShift = 3;  // 512 x 512
constexpr int32_t kMapSize = 4096 >> kMapShift;
constexpr int32_t kScreen = 256;

// One renderer, mesh and vertex buffer for the whole run, so their set-up stays out of the timed
// loops. `buffer` stays null when the renderer failed to start, which is why benchmarks come here
// through SharedOrSkip.
struct Shared3D {
  benchrender::HeadlessRenderer renderer{"render3d bench", kScreen, kScreen};
  std::vector<MeshVertex> mesh;  // a 50 x 100 grid of quads, 10,000 triangles, as a list
  IVertexBuffer* buffer = nullptr;
  Shared3D() {
    for (int z = 0; z < 50; ++z) {
      for (int x = 0; x < 100; ++x) {
        // Grid corner to position: i runs 0 to 100 and k 0 to 50, both mapped onto -1 to 1, and
        // the height cycles through 0, 0.1 and 0.2. Corner (0, 50) gives x = -1, z = 1 and, as 50
        // % 3 = 2, y = 0.2.
        auto v = [&](int i, int k) {
          MeshVertex out{};
          out.x = float(i) / 50.0f - 1.0f;
          out.y = 0.1f * float((i + k) % 3);
          out.z = float(k) / 25.0f - 1.0f;
          out.color0 = out.color1 = 0xFFFFFFFFu;
          return out;
        };
        // Two triangles a cell, split along the diagonal from (x, z) to (x + 1, z + 1). There is
        // no index buffer, so the two shared corners are stored twice: 5,000 cells x 6 = 30,000
        // vertices.
        mesh.insert(mesh.end(),
                    {v(x, z), v(x + 1, z), v(x + 1, z + 1), v(x, z), v(x + 1, z + 1), v(x, z + 1)});
      }
    }
    // The mesh is built either way, but without a renderer there is no engine to make the buffer
    // with.
    if (!renderer.ok) return;
    buffer = renderer.engine->CreateVertexBuffer();
    // The count is in vertices, 30,000, not triangles. The ten element kinds correspond to
    // attribute locations 0 to 9 in the full-layout variant of the hand-written draw.
    buffer->CreateWithData(int32_t(mesh.size()), teskengine::kMeshVertexKinds, 10, mesh.data());
  }
};

Shared3D& Shared() {
  // Built on the first call, so the window and context come up when a benchmark first asks for
  // them, not during static initialisation.
  static Shared3D shared;
  return shared;
}

// The shared renderer, or null with the benchmark skipped.
Shared3D* SharedOrSkip(benchmark::State& state) {
  Shared3D& s = Shared();
  if (s.renderer.ok) return &s;
  // Marks the run as failed but does not leave the caller's function, so a caller has to return on
  // null before touching the renderer or buffer.
  state.SkipWithError("no renderer");
  return nullptr;
}

// The light both shadow benchmarks fit: straight down onto a caster sphere over the mesh.
void FitTestLight(teskengine::CShadowMap& map) {
  teskengine::CSphereVolumeList casters;
  // Radius 1.5 holds the whole mesh: its farthest corner, such as (-1, 0.2, 1), is about 1.43 from
  // the origin. A wider or taller mesh needs a larger sphere here.
  casters.volumes.push_back({0.0f, 0.0f, 0.0f, 1.5f});
  map.lightDirection = {0.0f, -1.0f, 0.0f};
  map.FitDirectional(casters);
}

GLuint Compile(GLenum stage, const std::string& text) {
  const GLuint shader = glCreateShader(stage);
  // OpenGL copies the source inside glShaderSource, so this pointer need not outlive the call.
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// Takes the shader text from the engine's own built-in table by number, so the hand-written draw
// runs the same shader source as the pass it is measured against. The flag picks the vertex (true)
// or pixel (false) stage.
GLuint Link(uint32_t vertexNumber, uint32_t pixelNumber) {
  std::string vs, ps;
  graphengined3d11::GetBuiltin3DShaderText(vertexNumber, true, vs);
  graphengined3d11::GetBuiltin3DShaderText(pixelNumber, false, ps);
  const GLuint program = glCreateProgram();
  const GLuint v = Compile(GL_VERTEX_SHADER, vs), p = Compile(GL_FRAGMENT_SHADER, ps);
  glAttachShader(program, v);
  glAttachShader(program, p);
  glLinkProgram(program);
  // Shaders attached to a program are merely flagged here; they go away when the program itself is
  // deleted.
  glDeleteShader(v);
  glDeleteShader(p);
  return program;
}

// A texture target of the size with a depth buffer, like the engine's render textures.
struct Target {
  GLuint framebuffer = 0, texture = 0, depth = 0;
  // Leaves its own framebuffer bound. With two targets made in a row the later one is current, so
  // the timed loops bind the one they draw into.
  Target(int32_t size, GLenum internal, GLenum format, GLenum type) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), size, size, 0, format, type, nullptr);
    // Storage exists for level 0 alone. Limiting the levels and using filters without mipmaps
    // keeps the texture complete, so it can also be sampled as a source.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &texture);
  }
};

// What a hand-written draw owns: the program of two built-in shaders, a vertex array with one
// buffer of vertices, and the vertex and pixel constant blocks bound to slots 0 and 1 as the
// engine binds them; all deleted at the end.
struct HandWrittenDraw {
  // ubo[0] holds the vertex block and ubo[1] the pixel block. Both are 0 until SetConstantBlocks,
  // and deleting name 0 is ignored, so the destructor works without that call.
  GLuint program = 0, vao = 0, vbo = 0, ubo[2] = {0, 0};
  // Leaves the vertex array and its buffer bound: the glVertexAttribPointer calls a caller makes
  // next are recorded in this vertex array and read from this buffer. Binding another of either in
  // between would misdirect them.
  HandWrittenDraw(uint32_t vertexNumber, uint32_t pixelNumber, const void* vertices,
                  size_t vertexBytes)
      : program(Link(vertexNumber, pixelNumber)) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
  }
  // The constant blocks' first contents; the program is then the one in use.
  void SetConstantBlocks(const void* vertex, size_t vertexBytes, const void* pixel,
                         size_t pixelBytes) {
    glGenBuffers(2, ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(vertexBytes), vertex, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[1]);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(pixelBytes), pixel, GL_DYNAMIC_DRAW);
    // Two links are needed: the program's block is tied to a slot here, and the buffer is tied to
    // the same slot by glBindBufferBase below.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexConstantBuffer"), 0);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "PixelConstantBuffer"), 1);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo[1]);
    // glUniform1i acts on the program in use, so sampler units can be set only after this call.
    glUseProgram(program);
  }
  ~HandWrittenDraw() {
    glDeleteBuffers(2, ubo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
  }
  // A copy would delete the same OpenGL names a second time.
  HandWrittenDraw(const HandWrittenDraw&) = delete;
  HandWrittenDraw& operator=(const HandWrittenDraw&) = delete;
};

void Forget(Shared3D& s) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The cache is dropped before the reset, so that the reset is not judged against state the
  // direct OpenGL calls have since changed.
  s.renderer.engine->ForgetStateCache();
  s.renderer.engine->ResetRenderState();
}

// At the end of a hand-written benchmark, after its objects are gone: the engine's state cache
// forgets what the hand-written calls changed behind it.
struct ForgetAtEnd {
  Shared3D& s;
  ~ForgetAtEnd() { Forget(s); }
};

// ---- the shadow-map pass

void ShadowPass(benchmark::State& state, bool withBlur) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  IGraphEngine* graph = s.renderer.engine;
  teskengine::CShadowMap map(graph);
  if (!map.Create(kMapShift)) {
    state.SkipWithError("no shadow map");
    return;
  }
  // Fitted once before the loop, so the fit is not part of the measured time.
  FitTestLight(map);
  math::Matrix world;
  // With an identity world matrix the mesh is drawn where it was built, which matches the
  // hand-written draw: that one uses the light's view and projection alone.
  math::MatrixIdentity(&world);
  for (auto _ : state) {
    // Both faces, as the hand-written draw.
    graph->SetCullMode(0);
    bool ok;
    if (withBlur) {
      ok = map.BeginRender() && map.DrawMesh(world, false, nullptr, nullptr) && s.buffer->Bind() &&
           s.buffer->DrawTriangles(0, 10000);
      // The call stands before `&& ok` so that it runs even when the draw failed; the other way
      // round, short-circuiting would skip it and leave the pass open. The later passes end their
      // targets the same way.
      ok = map.EndRender() && ok;
    } else {
      // Goes straight to the map's texture instead of BeginRender and EndRender, which leaves the
      // blur out. The clear and the depth state then have to be set here; white and depth 1 are
      // also what the hand-written draw clears to.
      ok = map.mapTexture()->Begin() && graph->Clear(0xFFFFFFFFu, 1.0f) &&
           graph->SetDepthTest(true) && graph->SetDepthWrite(true) &&
           map.DrawMesh(world, false, nullptr, nullptr) && s.buffer->Bind() &&
           s.buffer->DrawTriangles(0, 10000);
      ok = map.mapTexture()->End() && ok;
    }
    graph->ResetRenderState();
    // Waits for the rasteriser, so the time covers the drawing and not just the queuing of
    // commands.
    glFinish();
    if (!ok) state.SkipWithError("pass failed");
  }
}
void BM_ShadowMapPassDrawOnly(benchmark::State& state) {
  ShadowPass(state, false);
}
void BM_ShadowMapPassWithBlur(benchmark::State& state) {
  ShadowPass(state, true);
}
BENCHMARK(BM_ShadowMapPassDrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowMapPassWithBlur)->Unit(benchmark::kMillisecond);

// The same mesh, depth only, into an RG16F target of the map's size, with the same shadow
// shaders and their constant block; positions only, or (`fullLayout`) every element of the
// 88-byte vertex fed as the engine's layout feeds them.
void HandWrittenDepthOnly(benchmark::State& state, bool fullLayout) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  // Declared ahead of the target and the draw, hence destroyed after them. Moved below them, it
  // would reset the engine's cache while OpenGL objects were still to be deleted.
  const ForgetAtEnd forget{s};
  Target target(kMapSize, GL_RG16F, GL_RG, GL_HALF_FLOAT);
  HandWrittenDraw draw(graphengine::kShadowVertexNumber, graphengine::kShadowPixelNumber,
                       s.mesh.data(), s.mesh.size() * sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  // The stride is the whole vertex, so even the positions-only variant steps 88 bytes to read 12.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
  if (fullLayout) {
    // Offsets are packed without gaps after the 12-byte position; the last element starts at 72
    // and its 16 bytes end at 88. They are written out by hand, so a change to MeshVertex has to
    // be repeated here.
    const struct {
      GLuint location;
      GLint size;
      GLenum type;
      bool normalized, integer;
      size_t offset;
    } elements[] = {
        {1, 3, GL_FLOAT, false, false, 12},        {2, 3, GL_FLOAT, false, false, 24},
        {3, 4, GL_UNSIGNED_BYTE, true, false, 36}, {4, 4, GL_UNSIGNED_BYTE, true, false, 40},
        {5, 2, GL_FLOAT, false, false, 44},        {6, 2, GL_FLOAT, false, false, 52},
        {7, 2, GL_FLOAT, false, false, 60},        {8, 4, GL_UNSIGNED_BYTE, false, true, 68},
        {9, 4, GL_FLOAT, false, false, 72}};
    for (const auto& e : elements) {
      glEnableVertexAttribArray(e.location);
      const void* offset = reinterpret_cast<const void*>(e.offset);
      if (e.integer) {
        glVertexAttribIPointer(e.location, e.size, e.type, sizeof(MeshVertex), offset);
      } else {
        glVertexAttribPointer(e.location, e.size, e.type, e.normalized ? GL_TRUE : GL_FALSE,
                              sizeof(MeshVertex), offset);
      }
    }
  }
  // The light matrices the engine's pass fits, as its constant block holds them.
  teskengine::CShadowMap fitted(s.renderer.engine);
  // Create is not called on this map: it serves to compute the two matrices, and the drawing goes
  // to `target`.
  FitTestLight(fitted);
  math::Matrix lightViewProjection = fitted.lightView();
  math::MatrixMultiply(&lightViewProjection, &fitted.lightProjection());
  // 1,040 floats make a 4,160-byte vertex block, with the matrix copied to its front and the rest
  // left zero. The four pixel floats are the 16 bytes passed below.
  std::vector<float> vertexConstants(1040, 0.0f), pixelConstants(4, 0.0f);
  teskengine::CopyMatrixToRecord(lightViewProjection, vertexConstants.data());
  draw.SetConstantBlocks(vertexConstants.data(), vertexConstants.size() * 4, pixelConstants.data(),
                         16);
  glDisable(GL_BLEND);
  const benchrender::CullFaceKept culling;
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // Depth writes must be on for the clear as well as the draw: glClear leaves depth untouched
  // while the mask is off.
  glDepthMask(GL_TRUE);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kMapSize, kMapSize);
    glClearColor(1, 1, 1, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // SetConstantBlocks leaves ubo[1] on the general binding point. Without this bind, the
    // 4,160-byte update would aim at the 16-byte pixel block and be rejected. The unchanged
    // contents are sent again in each iteration, so the upload is timed too.
    glBindBuffer(GL_UNIFORM_BUFFER, draw.ubo[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(vertexConstants.size() * 4),
                    vertexConstants.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(s.mesh.size()));
    glFinish();
  }
}
void BM_HandWrittenDepthOnlyDraw(benchmark::State& state) {
  HandWrittenDepthOnly(state, false);
}
void BM_HandWrittenDepthOnlyDrawFullLayout(benchmark::State& state) {
  HandWrittenDepthOnly(state, true);
}
BENCHMARK(BM_HandWrittenDepthOnlyDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenDepthOnlyDrawFullLayout)->Unit(benchmark::kMillisecond);

// ---- filter passes

// One filter pass by hand: the engine's filter program, its two constant blocks, one quad of the
// transformed-sprite layout, sources on stages 0 to 2, into an RGBA8 target.
void HandWrittenFilter(benchmark::State& state, uint32_t pixelNumber,
                       const graphengine::FilterPixelConstants& constants, int32_t sources) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  const ForgetAtEnd forget{s};
  Target target(kScreen, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  Target source(kScreen, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  // Corners in pixels, 0 to 256, ordered for a triangle strip: the first three make one triangle
  // and the last three the other. The vertex constants made from the target's size take them to
  // clip space.
  const teskengine::SpriteVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                            {kScreen, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                            {0, kScreen, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                            {kScreen, kScreen, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
  HandWrittenDraw draw(graphengine::kFilterVertexNumber, pixelNumber, quad, sizeof quad);
  glEnableVertexAttribArray(0);
  // The vertex is 28 bytes: four position floats (0 to 15), four colour bytes (16 to 19) and two
  // texture coordinates (20 to 27).
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 28, reinterpret_cast<const void*>(16));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 28, reinterpret_cast<const void*>(20));
  const graphengine::FilterVertexConstants toScreen =
      graphengine::MakeFilterVertexConstants(float(kScreen), float(kScreen));
  draw.SetConstantBlocks(toScreen.data(), 16, constants.data(), 512);
  static const char* kNames[3] = {"DecaleMap", "BlurMap", "DepthMap"};
  // `sources` may be at most 3, the length of kNames. The same texture goes on each stage used; a
  // sampler name absent from the program gives location -1, which glUniform1i ignores.
  for (int32_t i = 0; i < sources; ++i) {
    glUniform1i(glGetUniformLocation(draw.program, kNames[i]), i);
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, source.texture);
    // A sampler object left on this unit would override the texture's own nearest filtering, so it
    // is unbound.
    glBindSampler(GLuint(i), 0);
  }
  glDisable(GL_BLEND);
  // Also stops depth writes. The loop needs no clear, since the quad covers the whole target and
  // blending is off.
  glDisable(GL_DEPTH_TEST);
  const benchrender::CullFaceKept culling;
  glDisable(GL_CULL_FACE);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kScreen, kScreen);
    // This time the pixel block is the one sent again, 512 bytes an iteration.
    glBindBuffer(GL_UNIFORM_BUFFER, draw.ubo[1]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 512, constants.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
}

// Read by both the engine pass and the hand-written filter, in the same order, so the two run with
// equal settings.
constexpr float kSSAOValues[8] = {1.0f, 100.0f, 1.0f, 1.0f, 0.01f, 0.05f, 0.0f, 0.1f};

// The occlusion pass of CSSAOFrame (set-up, target, depth map bound, sprite), its blur aside.
void BM_SSAOPass(benchmark::State& state) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  IGraphEngine* graph = s.renderer.engine;
  teskengine::CRenderTarget depth, occlusion;
  teskengine::CSprite sprite;
  // Targets and sprite are made before the loop, so allocation is not timed.
  if (!depth.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !occlusion.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !sprite.Create(graph, kScreen, kScreen, 1, 1.0f, 1.0f)) {
    state.SkipWithError("no targets");
    return;
  }
  const float* v = kSSAOValues;
  for (auto _ : state) {
    bool ok = graph->SetDepthTest(false) && graph->SetDepthWrite(false) && graph->SetBlendKind(0) &&
              graph->SetSSAOFilter(kScreen, kScreen, 60.0f, v[0], v[1], v[2], v[3], v[4], v[5],
                                   v[6], v[7], kScreen, kScreen) &&
              occlusion.BeginRender() && depth.texture()->Bind(0, kFilterPoint, 0, true) &&
              sprite.Draw();
    ok = occlusion.EndRender() && ok;
    graph->ResetRenderState();
    glFinish();
    if (!ok) state.SkipWithError("pass failed");
  }
}
BENCHMARK(BM_SSAOPass)->Unit(benchmark::kMillisecond);

void BM_HandWrittenSSAOFilter(benchmark::State& state) {
  graphengine::FilterPixelConstants constants;
  const float* v = kSSAOValues;
  graphengine::MakeSsaoConstants(kScreen, kScreen, 60.0f,
                                 {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}, constants);
  // Shader number 37, with one source because the engine's pass binds stage 0 alone.
  HandWrittenFilter(state, 16u * 2u + 5u, constants, 1);
}
BENCHMARK(BM_HandWrittenSSAOFilter)->Unit(benchmark::kMillisecond);

// The composite of CDOFFrame (sources bound, set-up, sprite), its blur aside.
void BM_DepthOfFieldPass(benchmark::State& state) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  IGraphEngine* graph = s.renderer.engine;
  teskengine::CRenderTarget source, target;
  teskengine::CSprite sprite;
  if (!source.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !target.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !sprite.Create(graph, kScreen, kScreen, 1, 1.0f, 1.0f)) {
    state.SkipWithError("no targets");
    return;
  }
  for (auto _ : state) {
    bool ok = target.BeginRender() && graph->SetDepthTest(false) && graph->SetDepthWrite(false) &&
              graph->SetBlendKind(0) && source.texture()->Bind(0, kFilterPoint, 0, true) &&
              source.texture()->Bind(1, kFilterLinear, 0, true) &&
              source.texture()->Bind(2, kFilterPoint, 0, true) &&
              graph->SetDepthOfFieldFilter(100.0f, 10.0f, 1.0f, 0.1f, kScreen, kScreen) &&
              sprite.Draw();
    ok = target.EndRender() && ok;
    graph->ResetRenderState();
    glFinish();
    if (!ok) state.SkipWithError("pass failed");
  }
}
BENCHMARK(BM_DepthOfFieldPass)->Unit(benchmark::kMillisecond);

void BM_HandWrittenDepthOfFieldFilter(benchmark::State& state) {
  graphengine::FilterPixelConstants constants;
  graphengine::MakeDepthOfFieldConstants(100.0f, 10.0f, 1.0f, 0.1f, float(kScreen), constants);
  // Shader number 53; the three sources match stages 0 to 2 of the engine's pass.
  HandWrittenFilter(state, 16u * 3u + 5u, constants, 3);
}
BENCHMARK(BM_HandWrittenDepthOfFieldFilter)->Unit(benchmark::kMillisecond);

// ---- blur

void BM_TwoPassBlur(benchmark::State& state) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  IGraphEngine* graph = s.renderer.engine;
  teskengine::CBlurBuffer blur;
  teskengine::CRenderTarget source;
  if (!blur.Create(1, kScreen, kScreen, 5, graph, true, false) ||
      !source.Create(kScreen, kScreen, 1, 0, false, graph)) {
    state.SkipWithError("no targets");
    return;
  }
  for (auto _ : state) {
    const bool ok = blur.Blur(graph, source.texture(), kScreen, kScreen);
    glFinish();
    if (!ok) state.SkipWithError("blur failed");
  }
}
BENCHMARK(BM_TwoPassBlur)->Unit(benchmark::kMillisecond);

// Two plain copies (the transformed-sprite shader, one texture read a pixel) through the same
// kind of targets: source to A, A to B.
void BM_TwoPlainCopies(benchmark::State& state) {
  Shared3D* ready = SharedOrSkip(state);
  if (ready == nullptr) return;
  Shared3D& s = *ready;
  IGraphEngine* graph = s.renderer.engine;
  teskengine::CRenderTarget source, a, b;
  teskengine::CSprite sprite;
  if (!source.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !a.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !b.Create(kScreen, kScreen, 1, 0, false, graph) ||
      !sprite.Create(graph, kScreen, kScreen, 1, 1.0f, 1.0f)) {
    state.SkipWithError("no targets");
    return;
  }
  for (auto _ : state) {
    bool ok = graph->SetDepthTest(false) && graph->SetDepthWrite(false) &&
              graph->SetTransformedSpriteShader(true, false, false, true, false, 0xFFFFFFFFu);
    ok =
        ok && a.BeginRender() && source.texture()->Bind(0, kFilterLinear, 0, true) && sprite.Draw();
    ok = a.EndRender() && ok;
    // The shader is selected again, so both copies pay for a selection. This half has to follow
    // a.EndRender, as it samples what the first half drew into `a`.
    ok = ok && graph->SetTransformedSpriteShader(true, false, false, true, false, 0xFFFFFFFFu) &&
         b.BeginRender() && a.texture()->Bind(0, kFilterLinear, 0, true) && sprite.Draw();
    ok = b.EndRender() && ok;
    // The next iteration draws into `a` again, and its texture should not still be bound for
    // sampling by then.
    a.texture()->Unbind(0);
    graph->ResetRenderState();
    glFinish();
    if (!ok) state.SkipWithError("copy failed");
  }
}
BENCHMARK(BM_TwoPlainCopies)->Unit(benchmark::kMillisecond);

}  // namespace
// Expands to main, which has to be at global scope, hence outside the unnamed namespace.
BENCHMARK_MAIN();
