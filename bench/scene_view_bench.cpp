// An engine's frame through its scene view against a hand-written OpenGL 3.3 renderer on the same
// machine (Mesa's software rasteriser headless): N static instances (1, 10, 100) of one unlit
// model, drawn by the engine (model step, view build, view draw) and by a plain program that
// draws the same mesh with the same built-in shaders and constants once per instance; and the
// texture uploads of a model with 16 textured parts until its loading ends, with the view's
// worker mode (one upload per frame) against direct mode (everything at once).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/component_supplier.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "render/detail/builtin_3d_shaders.h"
#include "render/mesh_constants.h"
#include "render/render_param.h"
#include "render/scene_shader_param.h"
#include "render/shader_number.h"
#include "tests/support/pol_writer.h"
#include "tests/support/png_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kScreen = 256;
constexpr uint32_t kColour = 0xFF3366CCu;
constexpr float kHalf = 0.05f;  // the square's half side, in metres
constexpr int32_t kTextures = 16;
constexpr int32_t kTextureSide = 256;

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// Time moves only when a benchmark adds to now, so the engine sees the same time steps however
// long a frame really takes. QueryInterface casts to ITimer before the conversion to void*,
// because with two base classes the address of that base can differ from the object's own.
class Clock final : public IMainSystem, public ITimer {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_ITimer) ? static_cast<ITimer*>(this) : nullptr;
  }
  uint32_t GetTime() override { return now; }
  uint32_t now = 1000;
};

// Hands out the clock as main system and has no other component to offer. It does not own system_,
// which must outlive it.
class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  explicit Supplier(IMainSystem* system) : system_(system) {}
  IMainSystem* GetMainSystem() override { return system_; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }

 private:
  IMainSystem* system_;
};

float Inches(float metres) { return metres / teskengine::CPolyData::kPOLScale; }

// A square of half side kHalf at the origin in the XY plane, unlit, both-sided; `material` is its
// material index.
testsupport::PolObjectDesc Square(float cx, float cy, uint32_t material, const std::string& name) {
  testsupport::PolObjectDesc o;
  // The two settings travel in the object's name; nothing else in this function asks for an unlit
  // or both-sided square.
  o.name = name + "(both)(nolighting)";
  o.material = material;
  // The corners run lower left, lower right, upper left, upper right, and the two faces share the
  // edge between 1 and 2. The V coordinate runs downwards: corner (-1, -1) gets UV (0, 1) and
  // corner (1, 1) gets (1, 0).
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    testsupport::PolVertexDesc v;
    v.x = Inches(cx + c[0] * kHalf);
    v.y = Inches(cy + c[1] * kHalf);
    o.vertices.push_back(v);
    o.uv1.push_back({c[0] * 0.5f + 0.5f, 0.5f - c[1] * 0.5f});
  }
  o.colours = {kColour};
  const uint32_t faces[2][3] = {{0, 2, 1}, {1, 2, 3}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  return o;
}

// The game folder, the loaders, the picture services and a worker, kept for the whole run.
struct World {
  // Members are destroyed in reverse order, so the renderer, declared first, outlives the picture
  // services and the worker below it.
  benchrender::HeadlessRenderer renderer{"scene view bench", kScreen, kScreen};
  testsupport::TempDir dir;
  DebugOn debug;
  graph::CGraph pictureGraph;
  common::Ref<ICanvasMaker> maker;
  common::Ref<IImageReader> reader;
  Clock clock;
  Supplier* supplier = nullptr;
  thread::CWorkerThreadManager worker;
  bool ok = false;

  // An early return leaves ok false, and each benchmark then skips itself with an error instead of
  // using a half-built world.
  World() {
    teskengine::RegisterResourceLoaders({teskengine::GetPolyDataLoader(), nullptr, nullptr});
    teskengine::StartMotionRender();
    teskengine::InstallSceneView();
    if (!renderer.ok || !canvasmaker::CreateCanvasMaker() || !imagereader::CreateImageReader())
      return;
    // AdoptRef takes over the reference that the getter returns without adding another, so the
    // smart pointer's release balances it.
    maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader = common::AdoptRef(imagereader::GetImageReader());
    supplier = new Supplier(&clock);
    // The plain square, and a model of 16 squares each with a texture of its own.
    testsupport::PolDesc plain;
    plain.materials = {{"plain"}};
    plain.objects = {Square(0.0f, 0.0f, 0, "square")};
    Write("square", plain);
    testsupport::PolDesc textured;
    for (int32_t i = 0; i < kTextures; ++i) {
      const std::string texture = "t" + std::to_string(i) + ".png";
      textured.materials.push_back({"m" + std::to_string(i), false, {{texture, 1}}});
      // Four columns and four rows with centres at -0.3, -0.1, 0.1 and 0.3. Part 6 is in column 2,
      // row 1, at (0.1, -0.1). The squares are 0.1 wide, so a gap of 0.1 stays between neighbours.
      textured.objects.push_back(Square(float(i % 4) * 0.2f - 0.3f, float(i / 4) * 0.2f - 0.3f,
                                        uint32_t(i), "part" + std::to_string(i)));
      testsupport::PngDesc png;
      png.width = png.height = kTextureSide;
      // Colour type 2 is PNG truecolour, three bytes per pixel. With a side of 256 the low byte of
      // p is the column and p >> 8 the row. Red is shifted by i, wrapping at 256, and blue is i *
      // 16, at most 240, so no two of the textures are the same.
      png.colourType = 2;
      for (int32_t p = 0; p < kTextureSide * kTextureSide; ++p) {
        png.rows.insert(png.rows.end(), {uint8_t(p + i), uint8_t(p >> 8), uint8_t(i * 16)});
      }
      const std::vector<uint8_t> bytes = testsupport::PngFile(png);
      dir.WriteFile("3D/tiles/" + texture, std::string(bytes.begin(), bytes.end()));
    }
    Write("tiles", textured);
    teskengine::ResetErrorLogMainThread();
    // The worker starts last, after all the files are written, and ok is true only if it did
    // start.
    ok = worker.Start();
  }
  // Folder and file carry the same name, and that name is what Place later passes to Load. The
  // .opr file beside the model is left empty.
  void Write(const std::string& name, const testsupport::PolDesc& desc) {
    const std::vector<uint8_t> bytes = testsupport::WritePol(desc);
    dir.WriteFile("3D/" + name + "/" + name + ".pol", std::string(bytes.begin(), bytes.end()));
    dir.WriteFile("3D/" + name + "/" + name + ".opr", "");
  }
};

// Built on first use, so the renderer and the files exist only once something asks for them. Every
// benchmark and main share this one object.
World& Shared() {
  static World world;
  return world;
}

// One engine over a resource manager of its own, drawn in mode 2 over the whole screen, the camera
// 2 in front of the origin.
struct Scene {
  std::unique_ptr<teskengine::CResourceManager> manager;
  std::unique_ptr<teskengine::COrvelEngine> engine;
  World& w;
  explicit Scene(World& world) : w(world) {
    // The manager belongs to this scene alone, so a new Scene does not find models cached by an
    // earlier one. UploadsUntilLoaded depends on that to load everything again in each iteration.
    manager = std::make_unique<teskengine::CResourceManager>(w.maker.get(), &w.pictureGraph,
                                                             w.reader.get(), &w.debug);
    manager->Open(w.dir.engine(), w.dir.engine() + "\\3D\\");
    engine = std::make_unique<teskengine::COrvelEngine>(&w.worker);
    engine->Init(w.supplier, w.renderer.engine, manager.get());
    teskengine::ResetErrorLogMainThread();
    teskengine::COrvelModel& m = engine->model;
    m.viewportWidth = m.viewportHeight = kScreen;
    m.projection.SetParam(kScreen, kScreen, 1.0f, 20.0f, 90.0f);
    // HandWrittenFrame repeats the projection values and this camera position by hand. A change
    // here must be made there too, or the two benchmarks no longer draw the same picture.
    m.camera.z = -2.0f;
    engine->SetDrawMode(2);
  }
  // The engine goes first, then the worker finishes the jobs already queued, and only then does
  // the manager go, which those jobs may still be using. Left to the default member order there
  // would be no wait between the two.
  ~Scene() {
    engine.reset();
    w.worker.WaitAll();
    manager.reset();
    teskengine::TakeQueuedErrors();
  }
  // Loading may still be under way on the worker when this returns. Callers either run Settle or
  // keep building frames until the engine reports nothing loading.
  void Place(const std::string& model, float x, float y) {
    teskengine::COrvelModel& m = engine->model;
    teskengine::CSceneInstance* instance =
        m.instances.Get(m.instances.CreateInstance(&m.detection));
    instance->type = teskengine::CSceneInstance::kStaticMerged;
    instance->SetPos(x, y, 0.0f);
    instance->Load(model);
  }
  bool Frame() {
    // Each frame advances the shared clock by 16 ms, whatever the real time. The view is not built
    // if the model step fails.
    w.clock.now += 16;
    return engine->BuildModel() && engine->BuildView();
  }
  // Builds with the worker emptied between them until nothing has loaded for three rounds.
  bool Settle() {
    // Any round that is still loading sets the count back to 0, so three quiet rounds in a row are
    // needed. The limit of 200 rounds turns a load that does not end into a false result instead
    // of a hang.
    int quiet = 0;
    for (int i = 0; i < 200 && quiet < 3; ++i) {
      if (!Frame()) return false;
      w.worker.WaitAll();
      quiet = engine->IsLoading() ? 0 : quiet + 1;
    }
    return quiet >= 3;
  }
};

// Instance i of n on a grid over the view.
void GridPosition(int32_t i, int32_t n, float& x, float& y) {
  // Finds the smallest square grid that holds n cells, then takes the centre of cell i. For n = 10
  // the side is 4 and the step 0.9, so i = 5 is in column 1, row 1, at (-0.45, -0.45). For n = 1
  // the only cell is centred on the origin.
  int32_t side = 1;
  while (side * side < n) ++side;
  const float step = 3.6f / float(side);
  x = -1.8f + step * (float(i % side) + 0.5f);
  y = -1.8f + step * (float(i / side) + 0.5f);
}

void EngineFrame(benchmark::State& state) {
  World& w = Shared();
  if (!w.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const int32_t n = int32_t(state.range(0));
  IGraphEngine* graph = w.renderer.engine;
  {
    // The inner block destroys the scene before the renderer's state is reset below, so nothing
    // that the scene does while it closes comes after the reset.
    Scene scene(w);
    for (int32_t i = 0; i < n; ++i) {
      float x, y;
      GridPosition(i, n, x, y);
      scene.Place("square", x, y);
    }
    // Settling before the timed loop keeps model loading out of the measured frames.
    if (!scene.Settle()) {
      state.SkipWithError("the scene did not load");
      return;
    }
    for (auto _ : state) {
      const bool ok = scene.Frame() && graph->BeginBackBuffer() &&
                      graph->Clear(0xFF000000u, 1.0f) && scene.engine->Draw();
      // glFinish waits until the GL has carried out the commands, so an iteration includes the
      // drawing itself and not just the queuing of it. HandWrittenFrame does the same.
      glFinish();
      if (!ok) {
        state.SkipWithError("the frame failed");
        break;
      }
    }
  }
  w.renderer.engine->ForgetStateCache();
  w.renderer.engine->ResetRenderState();
}

// The caller owns the returned shader. A null length array tells the GL that the text ends at its
// terminating zero, and the GL copies it, so the string need not outlive the call.
GLuint Compile(GLenum stage, const std::string& text) {
  const GLuint shader = glCreateShader(stage);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The same square, the same shaders (chosen from the same draw and scene values) and the same
// constants, drawn once per instance with only the world matrix changing.
void HandWrittenFrame(benchmark::State& state) {
  World& w = Shared();
  if (!w.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  const int32_t n = int32_t(state.range(0));
  IGraphEngine* graph = w.renderer.engine;

  // The scene values an engine's view hands its renderer, its light parameters among them.
  Scene lights(w);
  teskengine::CRenderParam render;
  render.SetLightParamList(lights.engine->model.lightParams);
  math::Matrix view, projection;
  // The view matrix is the inverse of the camera's position: a camera at z = -2 moves the world by
  // +2. render.eye below holds the position itself.
  const math::Vector3 back{0.0f, 0.0f, 2.0f};
  teskengine::MatrixTranslation(&view, &back);
  teskengine::CProjection p;
  p.SetParam(kScreen, kScreen, 1.0f, 20.0f, 90.0f);
  projection = p.matrix;
  teskengine::CopyMatrixToRecord(view, render.viewMatrix);
  teskengine::CopyMatrixToRecord(projection, render.projectionMatrix);
  render.nearClip = 1.0f;
  render.farClip = 20.0f;
  render.screenWidth = render.screenHeight = kScreen;
  render.eye[2] = -2.0f;
  teskengine::CDrawParam draw;
  // Matches the "(nolighting)" in the engine square's name. The flag feeds both the shader
  // selection and the constants, so it must be set before Setup.
  draw.lighting = false;
  teskengine::CRenderConfig config;
  config.ShadingLevel = 3;
  teskengine::CShaderParam selection;
  // The one selection yields both shader numbers here and is passed again to
  // MakeMeshVertexConstants in the loop, so the constants fit the shaders that were chosen.
  selection.Setup(draw, render, config, true);
  std::string vs, ps;
  graphengined3d11::GetBuiltin3DShaderText(graphengine::MakeVertexNumber(selection), true, vs);
  graphengined3d11::GetBuiltin3DShaderText(graphengine::MakePixelNumber(selection, false), false,
                                           ps);
  const GLuint program = glCreateProgram();
  const GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, ps);
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; it goes away with the program at the end of the
  // function.
  glDeleteShader(v);
  glDeleteShader(f);

  std::vector<teskengine::MeshVertex> vertices(4);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    teskengine::MeshVertex& out = vertices[size_t(i)];
    out = {};
    // These positions are in metres already, so they skip the Inches conversion that Square needs
    // for the model file. Corner order and colour are the same as there.
    out.x = corners[i][0] * kHalf;
    out.y = corners[i][1] * kHalf;
    out.nz = -1.0f;
    out.color0 = out.color1 = kColour;
    out.blendWeights[0] = 1.0f;
  }
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  // One vertex array over one vertex and index buffer, or (second argument 1) one of each per
  // instance, as every engine instance builds its own.
  const bool perInstance = state.range(1) != 0;
  // Buffer 2 * a holds the vertices and 2 * a + 1 the indices of array a. With n = 10 and
  // perInstance set there are 10 vertex arrays and 20 buffers, otherwise 1 and 2.
  const size_t arrays = perInstance ? size_t(n) : 1;
  std::vector<GLuint> vaos(arrays), meshBuffers(2 * arrays);
  glGenVertexArrays(GLsizei(arrays), vaos.data());
  glGenBuffers(GLsizei(2 * arrays), meshBuffers.data());
  GLuint buffers[2] = {};
  glGenBuffers(2, buffers);
  const GLsizei stride = sizeof(teskengine::MeshVertex);
  // While a vertex buffer is bound, the pointer argument of glVertexAttribPointer is read as a
  // byte offset into it, hence the cast from a number.
  auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  for (size_t a = 0; a < arrays; ++a) {
    // The vertex array must be bound first: the attribute settings and the index buffer binding
    // that follow are recorded in it, and the draw loop later restores them with a single bind.
    glBindVertexArray(vaos[a]);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffers[2 * a]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(teskengine::MeshVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshBuffers[2 * a + 1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, nx)));
    // Every element of the mesh layout, as the engine's input layout enables them.
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, tx)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          at(offsetof(teskengine::MeshVertex, color0)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          at(offsetof(teskengine::MeshVertex, color1)));
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, u2)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, u0)));
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, u1)));
    glEnableVertexAttribArray(8);
    glVertexAttribIPointer(8, 4, GL_UNSIGNED_BYTE, stride,
                           at(offsetof(teskengine::MeshVertex, blendIndices)));
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(teskengine::MeshVertex, blendWeights)));
  }

  graphengine::MeshVertexConstants vertexConstants{};
  graphengine::MeshPixelConstants pixelConstants{};
  // Nothing in the pixel constants depends on the instance, so they are filled and uploaded once.
  // The vertex constants hold the world matrix; their buffer is only allocated here and refilled
  // before each draw.
  graphengine::MakeMeshPixelConstants(render, draw, 0.0f, 1.0f, pixelConstants);
  glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(vertexConstants), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(pixelConstants), pixelConstants.data(), GL_DYNAMIC_DRAW);
  // Links the shaders' blocks to binding points 0 and 1, the same points that the loop gives to
  // buffers[0] and buffers[1].
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexConstantBuffer"), 0);
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "PixelConstantBuffer"), 1);

  const benchrender::CullFaceKept culling;  // the loop turns it off

  std::vector<math::Matrix> worlds(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    float x, y;
    GridPosition(i, n, x, y);
    const math::Vector3 t{x, y, 0.0f};
    teskengine::MatrixTranslation(&worlds[size_t(i)], &t);
  }
  for (auto _ : state) {
    bool ok = graph->BeginBackBuffer() && graph->Clear(0xFF000000u, 1.0f);
    // The state is set in every frame after the two graph calls, so the drawing does not depend on
    // what those calls leave behind.
    glViewport(0, 0, kScreen, kScreen);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[1]);
    // glBindBufferBase also changes the general GL_UNIFORM_BUFFER binding, which is now
    // buffers[1]. Without this bind, glBufferSubData below would write the vertex constants over
    // the pixel constants.
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    for (size_t i = 0; i < worlds.size(); ++i) {
      glBindVertexArray(vaos[perInstance ? i : 0]);
      teskengine::CopyMatrixToRecord(worlds[i], draw.worldMatrix);
      // The call stands before && ok so that it still runs, and fills the constants, after an
      // earlier failure.
      ok = graphengine::MakeMeshVertexConstants(render, draw, selection, vertexConstants) && ok;
      glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(vertexConstants), vertexConstants.data());
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
    if (!ok) {
      state.SkipWithError("the frame failed");
      break;
    }
  }
  glBindVertexArray(0);
  glDeleteBuffers(2, buffers);
  glDeleteBuffers(GLsizei(meshBuffers.size()), meshBuffers.data());
  glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
  glDeleteProgram(program);
  // The code above changed GL state directly, past the engine, so its cached state may no longer
  // hold. The cache is dropped and the render state set again before the next benchmark uses the
  // same renderer.
  graph->ResetRenderState();
  w.renderer.engine->ForgetStateCache();
  w.renderer.engine->ResetRenderState();
}

// From the instance's load to the end of loading: frames (model step, view build, draw) without
// waiting on the worker, counted until the engine reports nothing loading.
void UploadsUntilLoaded(benchmark::State& state, bool useWorker) {
  World& w = Shared();
  if (!w.ok) {
    state.SkipWithError("no renderer");
    return;
  }
  IGraphEngine* graph = w.renderer.engine;
  int64_t frames = 0;
  for (auto _ : state) {
    // A scene per iteration gives an empty cache each time. Building and destroying it happens
    // inside the timed part, equally for both modes.
    Scene scene(w);
    scene.engine->model.SetUseWorker(useWorker);
    scene.engine->GetView()->SetUseWorker(useWorker);
    scene.Place("tiles", 0.0f, 0.0f);
    bool loading = true;
    // The limit only stops a load that does not end. Because of the i < 2 term below, at least
    // three frames are drawn before loading can count as finished, unless one of them fails.
    for (int i = 0; i < 100000 && loading; ++i) {
      const bool ok = scene.Frame() && graph->BeginBackBuffer() &&
                      graph->Clear(0xFF000000u, 1.0f) && scene.engine->Draw();
      ++frames;
      if (!ok) break;
      // A frame that found nothing queued and nothing left to upload ends the load.
      loading = scene.engine->IsLoading() || !scene.engine->GetView()->IsReady() ||
                scene.engine->GetView()->IsLoading() || i < 2;
    }
    glFinish();
    // Waiting for whatever the worker still has queued is not part of the load being measured.
    state.PauseTiming();
    w.worker.WaitAll();
    state.ResumeTiming();
  }
  // kAvgIterations divides the total by the number of iterations: 60 frames over 3 iterations are
  // reported as 20.
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  w.renderer.engine->ForgetStateCache();
  w.renderer.engine->ResetRenderState();
}

void WorkerMode(benchmark::State& state) { UploadsUntilLoaded(state, true); }
void DirectMode(benchmark::State& state) { UploadsUntilLoaded(state, false); }

}  // namespace

BENCHMARK(EngineFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
// The first argument is the number of instances; the second chooses one shared mesh (0) or buffers
// of its own for each instance (1).
BENCHMARK(HandWrittenFrame)
    ->Args({1, 0})->Args({10, 0})->Args({100, 0})
    ->Args({1, 1})->Args({10, 1})->Args({100, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WorkerMode)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectMode)->Unit(benchmark::kMillisecond);

// The worker is stopped before the shared world goes at exit.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the program here, before anything has built the shared world.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If no benchmark used the world, for instance because a filter matched none, this call builds
  // it and the lines below close its worker in the same way.
  World& w = Shared();
  w.worker.WaitAll();
  w.worker.StopThread();
  w.worker.Clear();
  return 0;
}
