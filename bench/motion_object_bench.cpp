// The skinned motion object against plain peers on the same machine (Mesa's software rasteriser
// headless for the draws):
// - the draw of a 60-bone, 9,600-triangle skinned mesh through the motion object (mesh draw,
//   shader selection, constants with the bones as dual quaternions, indexed draw) against a
//   hand-written OpenGL 3.3 draw of the same vertices and indices with the same built-in vertex
//   and pixel shaders (the same dual-quaternion skinning), its constants and bone slots filled by
//   hand;
// - the per-frame CPU side: the object's update (skinning matrices offset x bone, world and
//   world-view-projection, depth, shadow sphere) plus the mesh constants with their bone slots,
//   against a plain loop computing the same matrices and slots over flat arrays.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/motion_render/bone.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "render/detail/builtin_3d_shaders.h"
#include "render/mesh_constants.h"
#include "render/scene_shader_param.h"
#include "render/shader_number.h"
#include "tests/support/pol_writer.h"

namespace {

constexpr int32_t kBones = 60;
// 120 columns by 40 rows by 2 triangles give the 9,600 triangles, over 121 x 41 = 4,961 vertices,
// which 16-bit indices can address.
constexpr int32_t kColumns = 2 * kBones;  // two quads along x per bone
constexpr int32_t kRows = 40;
constexpr int32_t kScreen = 256;

// A strip along x, bone b covering x in b..b + 1; every vertex blends its bone and the next.
testsupport::PolDesc SkinnedGrid() {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o;
  o.name = "grid(nolighting)";
  for (int32_t i = 0; i <= kColumns; ++i) {
    for (int32_t j = 0; j <= kRows; ++j) {
      testsupport::PolVertexDesc v;
      const float x = float(i) / 2.0f;
      // File positions and the bone steps below are divided by kPOLScale so that the model spans x
      // 0..60 and y -0.5..0.5 in the units that Pose uses, one unit per bone.
      v.x = x / teskengine::CPolyData::kPOLScale;
      v.y = (float(j) / float(kRows) - 0.5f) / teskengine::CPolyData::kPOLScale;
      // The last column (i = 120) would give bone 60, so it is clamped to bone 59 and along
      // becomes 1.
      const int32_t bone = std::min(i / 2, kBones - 1);
      const float along = x - float(bone);
      const int32_t next = std::min(bone + 1, kBones - 1);
      // The weights add up to 1. Column i = 3 has x = 1.5, so bone 1 with along = 0.5: weights
      // 0.75 for bone 1 and 0.25 for bone 2. In the last two columns both entries name bone 59.
      v.weights = {{bone, 1.0f - 0.5f * along}, {next, 0.5f * along}};
      o.vertices.push_back(v);
      o.uv1.push_back({float(i) / float(kColumns), float(j) / float(kRows)});
    }
  }
  o.colours = {0xFFFFFFFFu};
  // Must follow the order in which the vertices were pushed, j running fastest: at(1, 0) = 41.
  auto at = [](int32_t i, int32_t j) { return uint32_t(i * (kRows + 1) + j); };
  for (int32_t i = 0; i < kColumns; ++i) {
    for (int32_t j = 0; j < kRows; ++j) {
      // The two triangles share the diagonal from (i + 1, j) to (i, j + 1) and run the same way
      // round.
      const uint32_t quad[2][3] = {{at(i, j), at(i + 1, j), at(i, j + 1)},
                                   {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)}};
      for (const auto& f : quad) {
        testsupport::PolFaceDesc face;
        for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
        o.faces.push_back(face);
      }
    }
  }
  d.objects = {o};
  for (int32_t b = 0; b < kBones; ++b) {
    testsupport::PolBoneDesc bone;
    bone.name = b == 0 ? "Root" : "bone" + std::to_string(b);
    bone.id = uint32_t(b);
    // A single chain, each bone the child of the one before. The root's parent is all ones, the
    // unsigned form of the -1 that Pose gives it.
    bone.parent = b == 0 ? 0xFFFFFFFFu : uint32_t(b - 1);
    bone.t[0] = b == 0 ? 0.0f : 1.0f / teskengine::CPolyData::kPOLScale;
    d.bones.push_back(bone);
  }
  return d;
}

// The chain's world matrices, each joint turned by `degrees` about Z.
std::vector<math::Matrix> Pose(float degrees) {
  teskengine::CBoneList bones;
  std::vector<int32_t> parents(kBones);
  // Gives -1 for the root and b - 1 for the rest, the same chain as in SkinnedGrid; the two must
  // agree for the offsets to fit the mesh.
  for (int32_t b = 0; b < kBones; ++b) parents[size_t(b)] = b - 1;
  bones.Create(parents);
  // A quaternion takes half the angle, hence 360 and not 180: 6 degrees give about 0.0524 radians.
  // Turns add up along the chain, so with 6 degrees the last of the 60 bones has turned through
  // 360 degrees and the strip curls into a ring.
  const float half = degrees * 3.1415927f / 360.0f;
  for (int32_t b = 0; b < kBones; ++b) {
    teskengine::CSQT local;
    local.rotation = {0.0f, 0.0f, std::sin(half), std::cos(half)};
    local.translation = {b == 0 ? 0.0f : 1.0f, 0.0f, 0.0f};
    bones.GetBone(b)->local = local;
  }
  std::vector<math::Matrix> out(kBones);
  bones.UpdateWorldMatrices(out.data());
  return out;
}

// The inverses of the unbent pose, which take a vertex from model space into its bone's space.
// Bone b sits at x = b there, so its offset moves by -b, and offset x bone gives the identity as
// long as the chain is straight.
std::vector<math::Matrix> Offsets() {
  const std::vector<math::Matrix> bind = Pose(0.0f);
  std::vector<math::Matrix> out(bind.size());
  for (size_t i = 0; i < bind.size(); ++i) math::MatrixInverse(&bind[i], &out[i]);
  return out;
}

struct Camera {
  math::Matrix view, projection;
  Camera() {
    // The bent chain curls within x -10..30, y -5..30: seen from 40 in front.
    const math::Vector3 eye{10.0f, 10.0f, -40.0f}, target{10.0f, 10.0f, 0.0f}, up{0, 1, 0};
    teskengine::MatrixLookAt(&view, &eye, &target, &up);
    teskengine::CProjection p;
    // The clip distances 1 and 100 are repeated as nearClip and farClip in SharedScene; change
    // them together.
    p.SetParam(kScreen, kScreen, 1.0f, 100.0f, 60.0f);
    projection = p.matrix;
  }
};

// The scene that the benchmarks share. The renderer is the first member, so it is set up before
// the objects that use its engine and destroyed after them. The constructor returns at the first
// step that fails and leaves ok false, so each benchmark tests ok before it uses anything else.
struct SharedScene {
  benchrender::HeadlessRenderer renderer{"motion object bench", kScreen, kScreen};
  teskengine::CPolyData* data = nullptr;
  teskengine::CSurfaceTextureManager textures;
  teskengine::CMotionObject object;
  teskengine::CRenderer view;
  Camera camera;
  std::vector<math::Matrix> bones = Pose(6.0f);
  std::vector<math::Matrix> offsets = Offsets();
  bool ok = false;

  SharedScene() {
    teskengine::StartMotionRender();
    const std::vector<uint8_t> bytes = testsupport::WritePol(SkinnedGrid());
    data = new teskengine::CPolyData("grid", nullptr, nullptr);
    if (!data->Load(bytes.data(), bytes.size(), nullptr, 0, "grid.pol", nullptr, nullptr, false))
      return;
    if (!renderer.ok || !object.Create(data, false, &textures)) return;
    object.meshList().SetMulAlpha(1.0f, nullptr, 0.0f);
    if (!object.Build(renderer.engine) || !view.Init(renderer.engine)) return;
    // The offsets must be in place before Update below, which multiplies them with the bones to
    // get the skinning matrices.
    object.SetOffsetMatrices(offsets);
    teskengine::CRenderParam& render = view.renderParam();
    // The renderer's parameters get the same camera that is passed to Update, so the shader
    // constants and the object's own matrices describe one view.
    teskengine::CopyMatrixToRecord(camera.view, render.viewMatrix);
    teskengine::CopyMatrixToRecord(camera.projection, render.projectionMatrix);
    render.nearClip = 1.0f;
    render.farClip = 100.0f;
    render.lighting = 0;
    render.screenWidth = render.screenHeight = kScreen;
    view.config().ShadingLevel = 2;
    // Exactly one mesh is required because the benchmarks take meshes().front() as the whole
    // model: the hand-written draw uses that mesh's bone palette for all the indices, which would
    // be wrong for the triangles of a second mesh.
    ok = object.Update(bones, camera.view, camera.projection, 0.0f, 0.1f, 3) &&
         object.meshList().meshes().size() == 1;
    // Follows Update here as it does in the CPU benchmark. BM_MotionObjectDraw does no update of
    // its own and draws the state left by the latest one.
    object.ApplyDrawFlags();
  }
};

// Built on the first call, which each benchmark makes before its timed loop.
SharedScene& Shared() {
  static SharedScene shared;
  return shared;
}

// Does not look at the compile status: a shader that failed to compile makes the link fail, and
// Link reports that.
GLuint Compile(GLenum stage, const std::string& text) {
  const GLuint shader = glCreateShader(stage);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// Builds a program from two built-in shaders given by number and returns 0 when it does not link,
// which the caller tests.
GLuint Link(uint32_t vertexNumber, uint32_t pixelNumber) {
  std::string vs, ps;
  graphengined3d11::GetBuiltin3DShaderText(vertexNumber, true, vs);
  graphengined3d11::GetBuiltin3DShaderText(pixelNumber, false, ps);
  const GLuint program = glCreateProgram();
  const GLuint v = Compile(GL_VERTEX_SHADER, vs), p = Compile(GL_FRAGMENT_SHADER, ps);
  glAttachShader(program, v);
  glAttachShader(program, p);
  glLinkProgram(program);
  // Only marks the shaders for deletion; they live on until the program they are attached to is
  // deleted.
  glDeleteShader(v);
  glDeleteShader(p);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked != 0 ? program : 0;
}

// A colour and depth target of the same size and RGBA8 format as the engine's render texture in
// BM_MotionObjectDraw. It holds raw GL names, so the context must be current both when it is made
// and when it is destroyed. The constructor leaves its framebuffer bound.
struct Target {
  GLuint framebuffer = 0, texture = 0, depth = 0;
  Target() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreen, kScreen, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Only level 0 has storage, so the level range is cut down to it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kScreen, kScreen);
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

// The dual quaternion of a rigid row-vector matrix into 8 floats, as the shaders read bones.
void PutBone(const float* m, float* slot) {
  math::Matrix copy;
  // Copied because the quaternion function takes a Matrix and the callers have only a pointer to
  // 16 floats.
  std::memcpy(copy.m, m, sizeof copy.m);
  math::Quaternion q;
  math::QuaternionFromMatrix(&copy, &q);
  // With row vectors the translation is in the fourth row, elements 12 to 14.
  const float tx = m[12], ty = m[13], tz = m[14];
  slot[0] = q.x;
  slot[1] = q.y;
  slot[2] = q.z;
  slot[3] = q.w;
  // The second half is 0.5 * t * q, with the translation t as a quaternion whose w is 0. Without
  // rotation, q = (0, 0, 0, 1), a shift of 2 along x gives slot[4] = 1 and zeros in the other
  // three. The form has no room for scale, so the matrix must be rigid.
  slot[4] = 0.5f * (tx * q.w + ty * q.z - tz * q.y);
  slot[5] = 0.5f * (ty * q.w + tz * q.x - tx * q.z);
  slot[6] = 0.5f * (tz * q.w + tx * q.y - ty * q.x);
  slot[7] = 0.5f * -(tx * q.x + ty * q.y + tz * q.z);
}

// ---- the draw

void BM_MotionObjectDraw(benchmark::State& state) {
  SharedScene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no scene");
    return;
  }
  IGraphEngine* graph = s.renderer.engine;
  IRenderTexture* target = graph->CreateRenderTexture();
  if (!target->CreateTarget(kScreen, kScreen, 1, kRenderTextureRGBA8, 0, false)) {
    state.SkipWithError("no target");
    return;
  }
  for (auto _ : state) {
    // The chain stops at the first step that fails, so nothing is drawn into a target that did not
    // begin.
    bool ok = target->Begin() && graph->Clear(0xFF000000u, 1.0f) && graph->SetCullMode(0) &&
              s.object.Draw(0, &s.view, graph);
    // End() stands first so that it runs even when an earlier step failed; the other way round, &&
    // would skip it.
    ok = target->End() && ok;
    // GL calls may return before the work is done; waiting here puts the rasterising itself into
    // the measured time.
    glFinish();
    if (!ok) state.SkipWithError("draw failed");
  }
  state.counters["triangles"] = double(2 * kColumns * kRows);
  // The pixels the mesh covered, to show both draws do the same work.
  auto picture = common::AdoptRef(new graphengined3d11::CSurface);
  if (picture->CreatePixelAlpha(kScreen, kScreen) && target->CopyToSurface(picture.get())) {
    // Counts pixels whose first byte is above 128, with the mesh standing out against the black
    // clear. It runs after the loop and is not timed; BM_HandWrittenSkinnedDraw counts in the same
    // way.
    int32_t covered = 0;
    for (int32_t y = 0; y < kScreen; ++y) {
      const uint8_t* p = picture->GetPixelAddress(0, y);
      for (int32_t x = 0; x < kScreen; ++x) covered += p[4 * x] > 128 ? 1 : 0;
    }
    state.counters["covered"] = double(covered);
  }
  target->Release();
  s.renderer.engine->ForgetStateCache();
  graph->ResetRenderState();
}
BENCHMARK(BM_MotionObjectDraw)->Unit(benchmark::kMillisecond);

void BM_HandWrittenSkinnedDraw(benchmark::State& state) {
  SharedScene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no scene");
    return;
  }
  // The programs the engine selects for this draw, by their numbers.
  teskengine::CMesh* mesh = s.object.meshList().meshes().front();
  teskengine::CDrawParam draw;
  // Repeats by hand the steps that lead to the shader choice: draw parameters, bone table,
  // selection, then the two numbers passed to Link.
  mesh->FillDrawParam(0, draw);
  draw.boneIndexTable = &mesh->facePack.matrixIndexList();
  teskengine::CShaderParam selection;
  if (!selection.Setup(draw, s.view.renderParam(), s.view.config(), false)) {
    state.SkipWithError("no selection");
    return;
  }
  const GLuint program = Link(graphengine::SelectVertexNumber(selection),
                              graphengine::SelectPixelNumber(selection, false));
  if (program == 0) {
    state.SkipWithError("no program");
    return;
  }
  // The same vertices and indices.
  const teskengine::CWriteVertexList& list = s.object.meshList().vertexList();
  std::vector<uint8_t> vertices(size_t(list.GetCount()) * teskengine::kWriteVertexSize);
  list.Write(vertices.data(), *s.data, false, false, false, true);
  std::vector<uint16_t> indices(size_t(s.object.meshList().GetNumofVertex()));
  s.object.meshList().WriteIndices16(indices.data());
  Target target;
  GLuint vao = 0, vbo = 0, ibo = 0, ubo[2] = {0, 0};
  glGenVertexArrays(1, &vao);
  // Bound before the buffers because the vertex array records the index buffer binding and, with
  // each attribute pointer, the array buffer bound at that moment. The loop then needs to bind
  // only the vertex array.
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(),
               GL_STATIC_DRAW);
  // The layout of one vertex as list.Write stores it. The entries follow each other without gaps,
  // and the last, four floats at offset 72, ends at byte 88. The locations have to match the
  // inputs of the built-in vertex shader.
  const struct {
    GLuint location;
    GLint size;
    GLenum type;
    bool normalized, integer;
    size_t offset;
  } elements[] = {
      {0, 3, GL_FLOAT, false, false, 0},         {1, 3, GL_FLOAT, false, false, 12},
      {2, 3, GL_FLOAT, false, false, 24},        {3, 4, GL_UNSIGNED_BYTE, true, false, 36},
      {4, 4, GL_UNSIGNED_BYTE, true, false, 40}, {5, 2, GL_FLOAT, false, false, 44},
      {6, 2, GL_FLOAT, false, false, 52},        {7, 2, GL_FLOAT, false, false, 60},
      {8, 4, GL_UNSIGNED_BYTE, false, true, 68}, {9, 4, GL_FLOAT, false, false, 72}};
  for (const auto& e : elements) {
    glEnableVertexAttribArray(e.location);
    const void* offset = reinterpret_cast<const void*>(e.offset);
    // The integer form hands the bytes to the shader as integers; the plain call would turn them
    // into floats.
    if (e.integer) {
      glVertexAttribIPointer(e.location, e.size, e.type, teskengine::kWriteVertexSize, offset);
    } else {
      glVertexAttribPointer(e.location, e.size, e.type, e.normalized ? GL_TRUE : GL_FALSE,
                            teskengine::kWriteVertexSize, offset);
    }
  }
  // The lengths come from the engine's own constant blocks, so the buffers stay as large as the
  // shaders expect if those blocks grow. Slots that the loop does not fill stay zero.
  std::vector<float> vertexConstants(graphengine::MeshVertexConstants().size(), 0.0f);
  std::vector<float> pixelConstants(graphengine::MeshPixelConstants().size(), 0.0f);
  glGenBuffers(2, ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(vertexConstants.size() * 4), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo[1]);
  // The pixel constants stay zero and are uploaded once here, while the vertex constants are sent
  // again in every pass.
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(pixelConstants.size() * 4), pixelConstants.data(),
               GL_DYNAMIC_DRAW);
  // Ties the two blocks to binding points 0 and 1, the ones that glBindBufferBase fills in the
  // loop.
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexConstantBuffer"), 0);
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "PixelConstantBuffer"), 1);
  const teskengine::CMatrixList& skinning = s.object.skinningMatrices();
  // Maps the mesh's own bone slots to bones of the skeleton; the vertices refer to the slots.
  const teskengine::CPackMatrixIndexList& palette = mesh->facePack.matrixIndexList();
  const benchrender::CullFaceKept culling;  // the loop turns it off
  for (auto _ : state) {
    // The constants by hand: W, V W, P V W (column form), the colour, the bones.
    math::Matrix m = s.object.world();
    teskengine::CopyMatrixToRecord(m, vertexConstants.data());
    // MatrixMultiply works in place, so m goes from world to world-view and then to
    // world-view-projection. Each stage has to be copied out before the next multiplication
    // overwrites it.
    math::MatrixMultiply(&m, &s.camera.view);
    teskengine::CopyMatrixToRecord(m, vertexConstants.data() + 16);
    math::MatrixMultiply(&m, &s.camera.projection);
    teskengine::CopyMatrixToRecord(m, vertexConstants.data() + 32);
    for (int i = 0; i < 4; ++i) vertexConstants[size_t(64 + i)] = 1.0f;
    // Slot b starts at float 124 + 8 * b, so slot 2 is at 140. The matrix comes from the palette
    // entry and not from skeleton bone b, because the shader looks bones up by slot.
    for (int32_t b = 0; b < palette.GetCount(); ++b)
      PutBone(skinning.GetMatrix(palette.GetIndex(b)),
              vertexConstants.data() + 124 + 8 * size_t(b));
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kScreen, kScreen);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo[1]);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(vertexConstants.size() * 4),
                    vertexConstants.data());
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // glClear leaves the depth buffer alone while depth writes are off, so this has to come before
    // the clear.
    glDepthMask(GL_TRUE);
    // Black and depth 1, the same clear as in the engine's draw, so the covered counts start from
    // the same background.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    glFinish();
  }
  state.counters["triangles"] = double(indices.size() / 3);
  std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
  // Reads from the framebuffer that the last pass left bound, so it has to come before the
  // unbinding below.
  glReadPixels(0, 0, kScreen, kScreen, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int32_t covered = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) covered += pixels[i] > 128 ? 1 : 0;
  state.counters["covered"] = double(covered);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glDeleteBuffers(2, ubo);
  glDeleteBuffers(1, &ibo);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  // The raw GL calls above changed bindings and state without going through the engine, so what it
  // remembers no longer holds and has to be dropped before it draws again.
  s.renderer.engine->ForgetStateCache();
  s.renderer.engine->ResetRenderState();
}
BENCHMARK(BM_HandWrittenSkinnedDraw)->Unit(benchmark::kMillisecond);

// ---- the CPU side of a frame

void MotionObjectFrameCPU(benchmark::State& state, int32_t level) {
  SharedScene& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no scene");
    return;
  }
  teskengine::CMesh* mesh = s.object.meshList().meshes().front();
  // The selection and the constants are kept across passes and filled again each time; only the
  // draw parameters are new in each pass.
  teskengine::CShaderParam selection;
  graphengine::MeshVertexConstants constants;
  for (auto _ : state) {
    // Shadow level 1: the blob sphere, so that the frame computes what the plain loop does (the
    // bone box of level 3 is BM_MotionObjectFrameCPUBoneBox).
    bool ok = s.object.Update(s.bones, s.camera.view, s.camera.projection, 0.0f, 0.1f, level);
    s.object.ApplyDrawFlags();
    teskengine::CDrawParam draw;
    mesh->FillDrawParam(0, draw);
    draw.boneIndexTable = &mesh->facePack.matrixIndexList();
    // The constants are made from the selection, so they are skipped when the update or the setup
    // fails.
    ok = ok && selection.Setup(draw, s.view.renderParam(), s.view.config(), false) &&
         graphengine::MakeMeshVertexConstants(s.view.renderParam(), draw, selection, constants);
    benchmark::DoNotOptimize(constants.data());
    if (!ok) state.SkipWithError("update failed");
  }
  // Counts bones, so the rate reads as bones per second and compares with BM_PlainSkinningLoop,
  // which counts the same way.
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
void BM_MotionObjectFrameCPU(benchmark::State& state) {
  MotionObjectFrameCPU(state, 1);
}
void BM_MotionObjectFrameCPUBoneBox(benchmark::State& state) {
  MotionObjectFrameCPU(state, 3);
}
BENCHMARK(BM_MotionObjectFrameCPU);
BENCHMARK(BM_MotionObjectFrameCPUBoneBox);

// The same matrices and slots over flat arrays: skinning = offset x bone, the world from scale,
// three turns and the position, world x view x projection, and one dual quaternion per bone.
void BM_PlainSkinningLoop(benchmark::State& state) {
  SharedScene& s = Shared();
  // 16 floats per matrix and 8 per dual quaternion, bone after bone. The inputs are copied before
  // timing so that the loop reads plain contiguous memory.
  std::vector<float> offsets(size_t(kBones) * 16), bones(size_t(kBones) * 16),
      skinning(size_t(kBones) * 16), slots(size_t(kBones) * 8);
  for (int32_t b = 0; b < kBones; ++b) {
    std::memcpy(&offsets[16 * size_t(b)], s.offsets[size_t(b)].m, 64);
    std::memcpy(&bones[16 * size_t(b)], s.bones[size_t(b)].m, 64);
  }
  float world[16], wvp[16];
  for (auto _ : state) {
    for (int32_t b = 0; b < kBones; ++b) {
      const float* a = &offsets[16 * size_t(b)];
      const float* m = &bones[16 * size_t(b)];
      float* out = &skinning[16 * size_t(b)];
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          // Row r of the offset times column c of the bone matrix: with row vectors the offset
          // acts first and the bone second.
          out[4 * r + c] = a[4 * r] * m[c] + a[4 * r + 1] * m[4 + c] + a[4 * r + 2] * m[8 + c] +
                           a[4 * r + 3] * m[12 + c];
        }
      }
    }
    math::Matrix w, r;
    // Unit scale, zero angles and no shift make the world an identity matrix, but the products are
    // still carried out, as this loop is there to measure them. The order is scale, turns about Y,
    // X and Z, then position.
    const math::Vector3 one{1, 1, 1}, origin{0, 0, 0};
    teskengine::MatrixScaling(&w, &one);
    math::MatrixRotationY(&r, 0.0f);
    math::MatrixMultiply(&w, &r);
    math::MatrixRotationX(&r, 0.0f);
    math::MatrixMultiply(&w, &r);
    math::MatrixRotationZ(&r, 0.0f);
    math::MatrixMultiply(&w, &r);
    teskengine::MatrixTranslation(&r, &origin);
    math::MatrixMultiply(&w, &r);
    // Saved before w goes on to become world x view x projection.
    std::memcpy(world, w.m, 64);
    math::MatrixMultiply(&w, &s.camera.view);
    math::MatrixMultiply(&w, &s.camera.projection);
    std::memcpy(wvp, w.m, 64);
    // Converts all 60 bones in skeleton order, with no palette in between.
    for (int32_t b = 0; b < kBones; ++b)
      PutBone(&skinning[16 * size_t(b)], &slots[8 * size_t(b)]);
    // All three results are handed over, so the compiler cannot drop the work behind any of them.
    benchmark::DoNotOptimize(slots.data());
    benchmark::DoNotOptimize(world);
    benchmark::DoNotOptimize(wvp);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_PlainSkinningLoop);

}  // namespace

BENCHMARK_MAIN();
