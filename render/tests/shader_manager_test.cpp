// The 3D shader manager on a live renderer: every built-in family compiles and links, shaders are
// cached by number, the constant buffers hold the pass tables, a game archive's compiled entries
// give way to the built-in GLSL with one log line, failures are noticed once per number, and the
// debug folder's sources are compiled with the driver's log in their notices.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "image/canvas_maker.h"
#include "render/detail/builtin_3d_shaders.h"
#include "render/detail/shader_manager.h"
#include "render/render_param.h"
#include "render/shader_number.h"
#include "render/mesh_constants.h"
#include "render/shader_param.h"
#include "render/tests/render_fixture.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace rendertest {
namespace shadermanagertest {

using graphengine::CShaderParam;
using graphengined3d11::CShaderManager;

CShaderParam MeshKey() {
  CShaderParam key;
  key.shaderModel = 30;
  key.passType = graphengine::kPassMesh;
  return key;
}

CShaderParam ShadowKey(bool skinned) {
  CShaderParam key;
  key.shaderModel = 30;
  key.passType = graphengine::kPassShadowMap;
  key.vertexOperation = skinned;
  return key;
}

CShaderParam FilterKey(uint32_t pass, uint32_t taps = 0, bool g = false, bool w = false) {
  CShaderParam key;
  key.shaderModel = pass == graphengine::kPassBicubic ? 30 : 20;
  key.passType = pass;
  key.blurTaps = taps;
  key.blurG = g;
  key.blurW = w;
  return key;
}

std::vector<float> ReadFloats(const graphengined3d11::CConstantBuffer& buffer) {
  std::vector<uint8_t> bytes;
  if (!buffer.ReadBack(bytes)) return {};
  std::vector<float> floats(bytes.size() / 4);
  std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
  return floats;
}

// An SLK archive laid down by hand: raw entries (flags 0) after the table, in the given order.
std::string HandMadeArchive(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  const uint32_t table_size = 4 + 20 * uint32_t(entries.size());
  uint32_t offset = 12 + table_size;
  testsupport::LeBytes bytes;
  bytes.Chars("SLK").U32(0).bytes.resize(4);
  bytes.U32(2).U32(table_size).U32(uint32_t(entries.size()));
  for (const auto& [index, payload] : entries) {
    bytes.U32(0).U32(offset).U32(uint32_t(payload.size())).U32(uint32_t(payload.size())).U32(index);
    offset += uint32_t(payload.size());
  }
  for (const auto& entry : entries) bytes.Chars(entry.second);
  return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// A base folder of its own for the archive and the debug folder, and the debug channel captured.
class ShaderManagerTest : public RenderTest {
 protected:
  void SetUp() override {
    previousBase_ = filesystem::GetBaseFolderPath();
    filesystem::SetBaseFolderPath(dir_.engine());
  }
  void TearDown() override {
    RenderTest::TearDown();
    filesystem::SetBaseFolderPath(previousBase_);
  }
  CShaderManager* Manager() {
    EXPECT_TRUE(engine_->EnsureShaderManager());
    return engine_->GetShaderManager();
  }
  std::string DebugChannel() const {
    return filesystem::IsExistFile(dir_.engine() + "\\debugger.txt") ? dir_.ReadFile("debugger.txt")
                                                                     : std::string();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv channel_{"PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debugger.txt")};
  std::string previousBase_;
};

TEST_F(ShaderManagerTest, EveryBuiltInFamilyCompilesLinksAndIsCachedByNumber) {
  Start(8, 8, 8, 8);
  CShaderManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  CShaderParam all_mesh = MeshKey();
  all_mesh.texture = all_mesh.lighting = all_mesh.specularMode = all_mesh.grayscale = true;
  all_mesh.lightMap = all_mesh.edge = all_mesh.fog = all_mesh.z = true;
  CShaderParam skinned_mesh = MeshKey();
  skinned_mesh.vertexOperation = true;
  skinned_mesh.bumpMode = 3;
  skinned_mesh.textureLapping = 3;
  skinned_mesh.debugMode = 3;
  const struct {
    const char* name;
    CShaderParam key;
    bool alphaTest;
  } cases[] = {
      {"plain mesh", MeshKey(), false},
      {"mesh with every shading option", all_mesh, true},
      {"skinned mesh, bump 3", skinned_mesh, true},
      {"shadow map", ShadowKey(false), false},
      {"skinned shadow map with alpha test", ShadowKey(true), true},
      {"bicubic", FilterKey(graphengine::kPassBicubic), false},
      {"ambient occlusion", FilterKey(graphengine::kPassSSAO), false},
      {"depth of field", FilterKey(graphengine::kPassDepthOfField), false},
      {"blur 3", FilterKey(graphengine::kPassBlur, 3), false},
      {"blur 3w", FilterKey(graphengine::kPassBlur, 3, false, true), false},
      {"blur 5", FilterKey(graphengine::kPassBlur, 5), false},
      {"blur 5g", FilterKey(graphengine::kPassBlur, 5, true), false},
      {"blur 5w", FilterKey(graphengine::kPassBlur, 5, false, true), false},
      {"blur 7", FilterKey(graphengine::kPassBlur, 7), false},
      {"blur 9", FilterKey(graphengine::kPassBlur, 9), false},
      {"blur 11", FilterKey(graphengine::kPassBlur, 11), false},
      {"blur 11w", FilterKey(graphengine::kPassBlur, 11, false, true), false},
      {"blur 15w", FilterKey(graphengine::kPassBlur, 15, false, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    graphengined3d11::CVertexShader* vertex = manager->GetVertexShader(c.key);
    graphengined3d11::CPixelShader* pixel = manager->GetPixelShader(c.key, c.alphaTest);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    // The option defines travel in the text the driver compiled.
    const std::string text(pixel->GetSource().begin(), pixel->GetSource().end());
    EXPECT_NE(text.find(graphengine::WriteGlslOptionHeader(
                  graphengine::SelectPixelNumber(c.key, c.alphaTest))),
              std::string::npos);
    ASSERT_TRUE(vertex->Apply());
    ASSERT_TRUE(pixel->Apply());
    EXPECT_TRUE(engine_->ApplyShaderProgram()) << DebugChannel();
    // Asked again: the cached objects, with one more reference each.
    EXPECT_EQ(manager->GetVertexShader(c.key), vertex);
    EXPECT_EQ(manager->GetPixelShader(c.key, c.alphaTest), pixel);
    EXPECT_EQ(vertex->Release(), 3);
    EXPECT_EQ(pixel->Release(), 3);
    vertex->Release();
    pixel->Release();
  }
  // The four filters share vertex shader 1.
  EXPECT_EQ(manager->GetCachedVertexShaderCount(), 6u);
  EXPECT_EQ(manager->GetCachedPixelShaderCount(), std::size(cases));
}

TEST_F(ShaderManagerTest, FilterConstantsReadBackAsTheTables) {
  Start(8, 8, 8, 8);
  CShaderManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  const auto& vertex = manager->GetConstantBuffer(CShaderManager::kFilterVertexConstants);
  const auto& pixel = manager->GetConstantBuffer(CShaderManager::kFilterPixelConstants);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(manager->GetConstantBuffer(i).GetSize(),
              CShaderManager::kConstantBufferSizes[size_t(i)]);
  }

  ASSERT_TRUE(engine_->SetBlurFilter(false, false, 5, true, 100, 50));
  std::vector<float> f = ReadFloats(pixel);
  ASSERT_EQ(f.size(), 128u);
  const float plain[5] = {-0.02f, -0.01f, 0.0f, 0.01f, 0.02f};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(f[4 * i], plain[i]) << i;
    EXPECT_EQ(f[4 * i + 1], 0.0f) << i;
  }
  EXPECT_EQ(ReadFloats(vertex), (std::vector<float>{0.02f, -0.04f, -1.0f, 1.0f}));

  ASSERT_TRUE(engine_->SetBlurFilter(false, true, 5, true, 100, 50));
  f = ReadFloats(pixel);
  const float x[5] = {-0.035f, -0.015f, 0.0f, 0.015f, 0.035f};
  const float weight[5] = {2.0f, 2.0f, 1.0f, 2.0f, 2.0f};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(f[4 * i], x[i]) << i;
    EXPECT_EQ(f[4 * i + 2], weight[i]) << i;
  }
  EXPECT_EQ(manager->GetKey().blurW, true);

  ASSERT_TRUE(engine_->SetDepthOfFieldFilter(0.25f, 0.0f, 3.0f, 4.0f, 64.0f, 32.0f));
  f = ReadFloats(pixel);
  EXPECT_EQ(f[0], 0.25f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
  EXPECT_EQ(ReadFloats(vertex), (std::vector<float>{2.0f / 64, -2.0f / 32, -1.0f, 1.0f}));

  // Ambient occlusion over a zero-sized depth picture: the quotients of floats 9 and 11 give 0.
  ASSERT_TRUE(engine_->SetSSAOFilter(0, 0, 90.0f, 1, 2, 3, 1, 0, 1, 0, 0, 16, 8));
  f = ReadFloats(pixel);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[9], 0.0f);
  EXPECT_EQ(f[11], 0.0f);
  EXPECT_NEAR(f[8], 1.0f, 1e-6f);
  EXPECT_EQ(ReadFloats(vertex), (std::vector<float>{2.0f / 16, -2.0f / 8, -1.0f, 1.0f}));

  // Bicubic: the source size, and the vertex constants of the back buffer (8 x 8), whatever the
  // first two arguments say.
  ASSERT_TRUE(engine_->SetBicubicFilter(1000, 1000, 4, 2));
  f = ReadFloats(pixel);
  EXPECT_EQ(f[0], 4.0f);
  EXPECT_EQ(f[1], 2.0f);
  EXPECT_EQ(f[4 * 2], -0.25f);  // row -1, column -1
  EXPECT_EQ(f[4 * 2 + 1], -0.5f);
  EXPECT_EQ(ReadFloats(vertex), (std::vector<float>{0.25f, -0.25f, -1.0f, 1.0f}));
  EXPECT_EQ(manager->GetKey().passType, uint32_t(graphengine::kPassBicubic));
  EXPECT_EQ(manager->GetKey().shaderModel, 30u);
  // ResetShaderState lets go of the pair and the key; the next filter selects again.
  ASSERT_TRUE(engine_->ResetShaderState());
  EXPECT_EQ(manager->GetCurrentVertexShader(), nullptr);
  EXPECT_EQ(manager->GetKey().shaderModel, 0u);
  ASSERT_TRUE(engine_->SetBicubicFilter(0, 0, 4, 2));
  EXPECT_NE(manager->GetCurrentPixelShader(), nullptr);
}

TEST_F(ShaderManagerTest, MeshDrawsFillBindAndRefuseBadBones) {
  Start(8, 8, 8, 8);
  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  teskengine::CRenderParam render;
  render.screenWidth = 4;
  render.screenHeight = 8;
  teskengine::CDrawParam draw;
  CShaderParam key = MeshKey();
  ASSERT_TRUE(engine_->SetAlphaTest(true, 51));
  ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
  CShaderManager* manager = engine_->GetShaderManager();
  ASSERT_NE(manager, nullptr);
  const auto& vertex = manager->GetConstantBuffer(CShaderManager::kMeshVertexConstants);
  const auto& pixel = manager->GetConstantBuffer(CShaderManager::kMeshPixelConstants);
  EXPECT_EQ(engine_->GetCurrentConstantBuffer(0), &vertex);
  EXPECT_EQ(engine_->GetCurrentConstantBuffer(1), &pixel);
  EXPECT_TRUE(manager->GetKey().alphaTest);
  // The pixel number carries the alpha test.
  EXPECT_NE(engine_->GetCurrentPixelShader(), nullptr);
  std::vector<float> v = ReadFloats(vertex);
  ASSERT_EQ(v.size(), 1148u);
  EXPECT_EQ(v[107], 0.625f);   // ox of the half-texel offset on a 4 x 8 target
  EXPECT_EQ(v[111], 0.5625f);  // oy
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(v[48 + i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_FLOAT_EQ(ReadFloats(pixel)[35], 0.2f);
  EXPECT_EQ(engine_->GetSpecularTable().GetTexture(), nullptr);

  // Skinned with more bones than slots, or a bone outside the list: the draw fails and the
  // buffer keeps what the last good draw uploaded.
  struct BoneMatrices final : IMatrixList {
    int32_t GetCount() const override { return 2; }
    const float* GetMatrix(int32_t) const override { return identity; }
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  } matrices;
  struct BoneIndexes final : IMatrixIndexList {
    int32_t GetCount() const override { return count; }
    int32_t GetIndex(int32_t) const override { return index; }
    int32_t count = 1, index = 0;
  } indexes;
  draw.boneMatrices = &matrices;
  draw.boneIndexTable = &indexes;
  key.vertexOperation = true;
  const struct {
    const char* name;
    int32_t count, index;
    uint32_t pass;
  } bad[] = {
      {"mesh, 129 bones", 129, 0, graphengine::kPassMesh},
      {"mesh, bone equal to the matrix count", 1, 2, graphengine::kPassMesh},
      {"shadow, bone equal to the matrix count", 1, 2, graphengine::kPassShadowMap},
      {"shadow, negative bone", 1, -1, graphengine::kPassShadowMap},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    key.passType = c.pass;
    indexes.count = c.count;
    indexes.index = c.index;
    EXPECT_FALSE(engine_->SetShader3D(&render, &draw, &key));
  }
  EXPECT_EQ(ReadFloats(vertex), v);
  EXPECT_EQ(ReadFloats(manager->GetConstantBuffer(CShaderManager::kShadowVertexConstants)),
            std::vector<float>(1040, 0.0f));
  key.passType = graphengine::kPassShadowMap;
  indexes.count = 1;
  indexes.index = 1;
  ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
  EXPECT_EQ(ReadFloats(manager->GetConstantBuffer(CShaderManager::kShadowVertexConstants))[16 + 3],
            1.0f);  // the identity's rotation w
  EXPECT_FLOAT_EQ(ReadFloats(manager->GetConstantBuffer(CShaderManager::kShadowPixelConstants))[0],
                  0.2f);

  // The specular option makes the table once and binds it.
  key = MeshKey();
  key.specularMode = true;
  ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
  ITexture* table = engine_->GetSpecularTable().GetTexture();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetWidth(), 256);
  ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
  EXPECT_EQ(engine_->GetSpecularTable().GetTexture(), table);
  canvasmaker::DestroyCanvasMaker();
}

// Draws with and without skinning in turn: the vertex constants GL holds after each are exactly
// what MakeMeshVertexConstants makes for it, bone slots included (zero once skinning is off).
TEST_F(ShaderManagerTest, MeshVertexConstantsFollowSkinningOnAndOff) {
  Start(8, 8, 8, 8);
  teskengine::CRenderParam render;
  render.screenWidth = render.screenHeight = 8;
  struct BoneMatrices final : IMatrixList {
    int32_t GetCount() const override { return 1; }
    const float* GetMatrix(int32_t) const override { return moved; }
    float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 2, 1};
  } matrices;
  struct BoneIndexes final : IMatrixIndexList {
    int32_t GetCount() const override { return 1; }
    int32_t GetIndex(int32_t) const override { return 0; }
  } indexes;
  const struct {
    const char* name;
    bool skinned;
    float x;  // the world's translation
  } steps[] = {
      {"plain", false, 0.0f},  {"skinned", true, 1.0f},  {"plain after skinned", false, 1.0f},
      {"plain, moved", false, 2.0f}, {"skinned again", true, 3.0f}, {"skinned, moved", true, 4.0f},
      {"plain at last", false, 4.0f},
  };
  CShaderManager* manager = nullptr;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    teskengine::CDrawParam draw;
    draw.worldMatrix[3] = step.x;  // records hold the transposed matrix
    CShaderParam key = MeshKey();
    if (step.skinned) {
      key.vertexOperation = true;
      draw.skinned = true;
      draw.boneMatrices = &matrices;
      draw.boneIndexTable = &indexes;
    }
    ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
    manager = engine_->GetShaderManager();
    ASSERT_NE(manager, nullptr);
    graphengine::MeshVertexConstants want{};
    ASSERT_TRUE(graphengine::MakeMeshVertexConstants(render, draw, key, want));
    EXPECT_EQ(ReadFloats(manager->GetConstantBuffer(CShaderManager::kMeshVertexConstants)),
              std::vector<float>(want.begin(), want.end()));
    EXPECT_EQ(want[graphengine::kMeshBoneSlotsAt + 3] != 0.0f, step.skinned);  // rotation w
  }
}

TEST_F(ShaderManagerTest, SpecularDrawWithoutCanvasMakerFails) {
  Start(8, 8, 8, 8);
  canvasmaker::DestroyCanvasMaker();
  teskengine::CRenderParam render;
  teskengine::CDrawParam draw;
  CShaderParam key = MeshKey();
  key.specularMode = true;
  EXPECT_FALSE(engine_->SetShader3D(&render, &draw, &key));
  EXPECT_EQ(engine_->GetShaderManager(), nullptr);
  key.specularMode = false;
  EXPECT_TRUE(engine_->SetShader3D(&render, &draw, &key));
}

TEST_F(ShaderManagerTest, GameArchiveGlslIsUsedAndCompiledEntriesGiveWayWithOneLogLine) {
  const CShaderParam plain = MeshKey();
  CShaderParam textured = MeshKey();
  textured.texture = true;
  const uint32_t plain_vertex = graphengine::SelectVertexNumber(plain);
  const uint32_t plain_pixel = graphengine::SelectPixelNumber(plain, false);
  const uint32_t textured_pixel = graphengine::SelectPixelNumber(textured, false);
  // The plain mesh's pixel shader is ours and paints everything one colour; the other two
  // entries are compiled Direct3D code.
  const std::string glsl = graphengine::MakeShaderEntryText(
      "pixel", plain_pixel,
      "layout(std140) uniform PixelConstantBuffer { vec4 pc[12]; };\n"
      "out vec4 FragColor;\nvoid main() { FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n");
  const std::string dxbc = std::string("DXBC") + std::string(28, '\x01');
  dir_.WriteFile(
      "Data/Shader.slk",
      HandMadeArchive({{plain_vertex, dxbc}, {plain_pixel, glsl}, {textured_pixel, dxbc}}));
  Start(8, 8, 8, 8);
  CShaderManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetArchive().GetTable().size(), 3u);

  graphengined3d11::CPixelShader* ours = manager->GetPixelShader(plain, false);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(std::string(ours->GetSource().begin(), ours->GetSource().end()), glsl);
  graphengined3d11::CVertexShader* vertex = manager->GetVertexShader(plain);
  graphengined3d11::CPixelShader* fallback = manager->GetPixelShader(textured, false);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(fallback, nullptr);
  std::string builtin;
  ASSERT_TRUE(graphengined3d11::GetBuiltin3DShaderText(textured_pixel, false, builtin));
  EXPECT_EQ(std::string(fallback->GetSource().begin(), fallback->GetSource().end()), builtin);
  EXPECT_EQ(Count(DebugChannel(), "not GLSL text"), 1u);
  for (auto* shader : {static_cast<IInterface*>(ours), static_cast<IInterface*>(vertex),
                       static_cast<IInterface*>(fallback)}) {
    shader->Release();
  }
}

// An entry the archive cannot read (its payload lies past the end) is a failure of that number,
// noticed once; it does not fall back to our shaders.
TEST_F(ShaderManagerTest, UnreadableArchiveEntryIsNoticedOnce) {
  const uint32_t number = graphengine::SelectVertexNumber(MeshKey());
  testsupport::LeBytes bytes;
  bytes.Chars("SLK").bytes.push_back(0);
  bytes.U32(2).U32(24).U32(1).U32(0).U32(1000).U32(10).U32(10).U32(number);
  dir_.WriteFile("Data/Shader.slk", std::string(bytes.bytes.begin(), bytes.bytes.end()));
  Start(8, 8, 8, 8);
  CShaderManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  testsupport::NoticeCapture capture;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(manager->GetVertexShader(MeshKey()), nullptr);
  ASSERT_EQ(capture.Notices().size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(capture.Notices()[0]),
            common::TextToUtf8(FormatToString(
                ENGINE_TEXT("頂点シェーダ【 0x%08x 】の作成に失敗しました"), number)));
  EXPECT_EQ(manager->GetCachedVertexShaderCount(), 0u);
}

TEST_F(ShaderManagerTest, ArchiveThatDoesNotOpenFailsTheManager) {
  dir_.WriteFile("Data/Shader.slk", "SLK");
  Start(8, 8, 8, 8);
  EXPECT_FALSE(engine_->EnsureShaderManager());
  EXPECT_EQ(engine_->GetShaderManager(), nullptr);
  EXPECT_FALSE(engine_->SetBicubicFilter(0, 0, 8, 8));
}

TEST_F(ShaderManagerTest, AFailedNumberIsNoticedOnceUntilTheManagerIsRebuilt) {
  Start(8, 8, 8, 8);
  const std::string notice =
      common::TextToUtf8(ENGINE_TEXT("ピクセルシェーダ【 0x00000000 】の作成に失敗しました"));
  {
    testsupport::NoticeCapture capture;
    // 13 taps have no filter file: pixel number 0, which nothing holds.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(engine_->SetBlurFilter(false, false, 13, true, 8, 8));
    ASSERT_EQ(capture.Notices().size(), 1u);
    EXPECT_EQ(capture.Notices()[0], notice);
  }
  // A good filter in between still works, and the key after a failure is reset.
  ASSERT_TRUE(engine_->SetBlurFilter(false, false, 5, true, 8, 8));
  {
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(engine_->SetBlurFilter(false, true, 7, true, 8, 8));
    EXPECT_EQ(engine_->GetShaderManager()->GetKey().passType, 0u);
    EXPECT_TRUE(capture.Notices().empty());
  }
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_EQ(engine_->GetShaderManager(), nullptr);
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(engine_->SetBlurFilter(false, false, 13, true, 8, 8));
  EXPECT_EQ(capture.Notices().size(), 1u);
}

// A mesh vertex of kinds 1 to 10, as the mesh shaders read them.
struct MeshVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  uint8_t color0[4];
  uint8_t color1[4];
  float uv0[2], uv1[2], uv2[2];
  uint8_t bones[4];
  float weights[4];
};
static_assert(sizeof(MeshVertex) == 88);

// The left half of clip space as two triangles, white, on bone 0 with full weight.
std::vector<MeshVertex> LeftHalf() {
  const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {-1, 1}, {0, -1}, {0, 1}};
  std::vector<MeshVertex> out;
  for (const auto& corner : corners) {
    MeshVertex v{};
    v.position[0] = corner[0];
    v.position[1] = corner[1];
    v.position[2] = 0.5f;
    v.normal[2] = 1.0f;
    for (uint8_t& c : v.color0) c = 255;
    v.weights[0] = 1.0f;
    out.push_back(v);
  }
  return out;
}

// Identity world, view and projection: clip space is the vertex position. The draw colour tints
// the white vertices; a skinned draw moves them by its bone's translation.
TEST_F(ShaderManagerTest, MeshDrawsTintAndSkinThroughTheBuiltInShaders) {
  Start(8, 8, 8, 8);
  const uint32_t kinds[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<MeshVertex> vertices = LeftHalf();
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(6, kinds, 10, vertices.data()));
  teskengine::CRenderParam render;
  teskengine::CDrawParam draw;
  draw.mulColor[1] = 0.5f;
  draw.mulColor[2] = 0.0f;
  struct OneBone final : IMatrixList {
    int32_t GetCount() const override { return 1; }
    const float* GetMatrix(int32_t) const override { return matrix; }
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};  // x + 1
  } bone;
  struct FirstBone final : IMatrixIndexList {
    int32_t GetCount() const override { return 1; }
    int32_t GetIndex(int32_t) const override { return 0; }
  } index;
  draw.boneMatrices = &bone;
  draw.boneIndexTable = &index;
  for (const bool skinned : {false, true}) {
    SCOPED_TRACE(skinned);
    CShaderParam key = MeshKey();
    key.vertexOperation = skinned;
    ASSERT_TRUE(engine_->BeginBackBuffer());
    ASSERT_TRUE(engine_->ClearColor(0xFF000000));
    ASSERT_TRUE(engine_->SetCullMode(0));
    ASSERT_TRUE(engine_->SetShader3D(&render, &draw, &key));
    ASSERT_TRUE(buffer->Bind());
    ASSERT_TRUE(buffer->DrawTriangles(0, 2)) << DebugChannel();
    SurfacePtr frame = MakeSurface(8, 8);
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
    const uint32_t tinted = 0xFF8000FF, black = 0x000000FF;
    for (const int32_t y : {0, 7}) {
      EXPECT_EQ(frame->Get(1, y) & 0xFFFFFF00u, (skinned ? black : tinted) & 0xFFFFFF00u) << y;
      EXPECT_EQ(frame->Get(6, y) & 0xFFFFFF00u, (skinned ? tinted : black) & 0xFFFFFF00u) << y;
    }
    engine_->UnbindResources();
  }
  buffer->Release();
}

// A loss marked as a failed present marks it: the reset deletes the manager (its shader objects
// stay listed with their text, counted in the estimate, and come back compiled for whoever holds
// them), and the next filter makes a new manager that draws as before.
TEST_F(ShaderManagerTest, ForcedLossRebuildsTheManagerAndRestoresItsShaderObjects) {
  Start(6, 5, 6, 5);
  SurfacePtr picture = MakePicture(6, 5);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(picture.get(), false));
  const uint32_t base_memory = engine_->GetVideoMemoryUsage();
  ASSERT_TRUE(engine_->SetBicubicFilter(0, 0, 6, 5));
  const CShaderParam bicubic = FilterKey(graphengine::kPassBicubic);
  graphengined3d11::CVertexShader* vertex = Manager()->GetVertexShader(bicubic);
  graphengined3d11::CPixelShader* pixel = Manager()->GetPixelShader(bicubic, false);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(pixel, nullptr);
  const uint32_t code = uint32_t(vertex->GetSource().size() + pixel->GetSource().size());
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), base_memory + code);

  engine_->SimulateDeviceLoss();
  ASSERT_TRUE(engine_->IsDeviceLost());
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_EQ(engine_->GetShaderManager(), nullptr);
  EXPECT_FALSE(vertex->IsCreated());
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), base_memory + code);
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_FALSE(engine_->IsDeviceLost());
  EXPECT_TRUE(vertex->IsCreated());
  EXPECT_TRUE(pixel->IsCreated());
  vertex->Release();
  pixel->Release();
  engine_->CollectGarbage();  // only the renderer's lists held them
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), base_memory);

  // The picture through the rebuilt manager's bicubic pass, 1:1: exact.
  const auto quad = MakeQuad(0, 0, 6, 5, 1, 1);
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(4, kQuadKinds, 3, quad.data()));
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->SetBicubicFilter(0, 0, 6, 5));
  ASSERT_TRUE(texture->Bind(0, kFilterPoint, 0, true));
  ASSERT_TRUE(buffer->Bind());
  ASSERT_TRUE(buffer->DrawTriangleStrip());
  SurfacePtr frame = MakeSurface(6, 5);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x)
      ASSERT_EQ(frame->Get(x, y), picture->Get(x, y)) << x << "," << y;
  buffer->Release();
  texture->Release();
}

// Debug mode with a "Shader" folder: sources compiled from the folder, never the archive.
class DebugShaderTest : public ShaderManagerTest {
 protected:
  void WriteSource(const std::string& relative, const std::string& text) {
    dir_.WriteFile("DebugData/01_First/Shader/" + relative, text);
  }
};

TEST_F(DebugShaderTest, SourcesCompileWithTheHeaderAndFailuresShowTheirNoticeOnce) {
  WriteSource("Filter/shader_vs_output.fx", "// shared declarations\n");
  WriteSource(
      "Filter/ps_bicubic.fx",
      "layout(std140) uniform PixelConstantBuffer { vec4 f[32]; };\n"
      "out vec4 FragColor;\n"
      "void main() { FragColor = vec4(float(nTexture), float(TextureLapping), 0.0, 1.0); }\n");
  WriteSource("Renderer/shader_vs_output.fx", "");
  WriteSource("Renderer/shader_ps.fx", "void main() { this is not GLSL; }\n");
  // The archive holds the filter vertex shader, but the compiler path never reads it.
  dir_.WriteFile(
      "Data/Shader.slk",
      HandMadeArchive({{1, graphengine::MakeShaderEntryText("vertex", 1, "void main() {}\n")}}));
  debugMode_ = true;
  Start(8, 8, 8, 8);
  CShaderManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsCompilerAvailable());

  const CShaderParam bicubic = FilterKey(graphengine::kPassBicubic);
  graphengined3d11::CPixelShader* pixel = manager->GetPixelShader(bicubic, false);
  ASSERT_NE(pixel, nullptr);
  const std::string text(pixel->GetSource().begin(), pixel->GetSource().end());
  // Header first (bicubic is filter index 1: nTexture 1, TextureLapping 0), then the output
  // file, then the main file.
  const size_t header = text.find("#define nTexture 1\n");
  const size_t output = text.find("// shared declarations");
  const size_t main = text.find("void main()");
  EXPECT_NE(header, std::string::npos);
  EXPECT_LT(header, output);
  EXPECT_LT(output, main);
  EXPECT_NE(main, std::string::npos);
  pixel->Release();

  const std::string shader_root = dir_.engine() + "\\DebugData\\01_First\\Shader";
  {
    testsupport::NoticeCapture capture;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(manager->GetVertexShader(bicubic), nullptr);
    ASSERT_EQ(capture.Notices().size(), 1u);
    EXPECT_EQ(testsupport::DecodeNoticeText(capture.Notices()[0]),
              common::TextToUtf8(
                  FormatToString(ENGINE_TEXT("シェーダファイル【 %s 】\nの読み込みに失敗しました"),
                                 shader_root + "\\Filter\\vs.fx")));
  }
  {
    testsupport::NoticeCapture capture;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(manager->GetPixelShader(MeshKey(), false), nullptr);
    ASSERT_EQ(capture.Notices().size(), 1u);
    const std::string head = common::TextToUtf8(FormatToString(
        ENGINE_TEXT("ピクセルシェーダファイル【 %s 】\nのコンパイルに失敗しました\n"),
        shader_root + "\\Renderer\\shader_ps.fx"));
    const std::string got = testsupport::DecodeNoticeText(capture.Notices()[0]);
    ASSERT_EQ(got.substr(0, head.size()), head);
    // Then the driver's log (which names an error) and the whole text that was compiled.
    EXPECT_NE(got.find("rror", head.size()), std::string::npos);
    EXPECT_NE(got.find("this is not GLSL"), std::string::npos);
    EXPECT_NE(got.find("#define nShadowMode 0"), std::string::npos);
  }
  // Shadow-map vertex shaders: the skinned number (bit 14) compiles the blend source, the plain
  // one its own (missing here).
  WriteSource("ShadowMap/shader_vs_output.fx", "layout(location = 0) in vec3 Position;\n");
  WriteSource("ShadowMap/vs_shadowmap_blend.fx",
              "// blend source\n"
              "void main() { gl_Position = vec4(Position, float(nVertexOperation)); }\n");
  graphengined3d11::CVertexShader* skinned = manager->GetVertexShader(ShadowKey(true));
  ASSERT_NE(skinned, nullptr);
  const std::string skinned_text(skinned->GetSource().begin(), skinned->GetSource().end());
  EXPECT_NE(skinned_text.find("#define nVertexOperation 1\n"), std::string::npos);
  EXPECT_NE(skinned_text.find("// blend source"), std::string::npos);
  skinned->Release();
  {
    testsupport::NoticeCapture capture;
    EXPECT_EQ(manager->GetVertexShader(ShadowKey(false)), nullptr);
    ASSERT_EQ(capture.Notices().size(), 1u);
    EXPECT_NE(testsupport::DecodeNoticeText(capture.Notices()[0]).find("\\vs_shadowmap.fx"),
              std::string::npos);
  }
  // Kinds without sources fail without a notice.
  testsupport::NoticeCapture capture;
  EXPECT_EQ(manager->GetPixelShader(FilterKey(graphengine::kPassBlur, 13), false), nullptr);
  EXPECT_TRUE(capture.Notices().empty());
}

TEST_F(DebugShaderTest, WithoutTheFolderOrOutsideDebugModeNothingIsCompiled) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    if (!debug) dir_.MakeFolder("DebugData/01_First/Shader");
    debugMode_ = debug;
    // Debug mode without the folder: a fresh base folder.
    testsupport::TempDir other;
    if (debug) filesystem::SetBaseFolderPath(other.engine());
    Start(8, 8, 8, 8);
    EXPECT_FALSE(Manager()->IsCompilerAvailable());
    ASSERT_TRUE(engine_->SetBicubicFilter(0, 0, 8, 8));
    engine_->Release();
    engine_ = nullptr;
    platform::DestroyWindow(window_);
    window_ = nullptr;
  }
}

}  // namespace shadermanagertest
}  // namespace rendertest
