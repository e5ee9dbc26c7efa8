// Mesh and shadow-map draw constants from parameter records: matrices, colours, the light
// block's derived values, the half-texel offset and the dual-quaternion bone slots with the
// checks that keep a draw inside its 128 slots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/mesh_constants.h"
#include "render/render_param.h"
#include "render/shader_param.h"

namespace {

using graphengine::CShaderParam;
using teskengine::CDrawParam;
using teskengine::CRenderParam;

class Matrices final : public IMatrixList {
 public:
  explicit Matrices(std::vector<std::array<float, 16>> m) : m_(std::move(m)) {}
  int32_t GetCount() const override { return int32_t(m_.size()); }
  const float* GetMatrix(int32_t i) const override { return m_[size_t(i)].data(); }

 private:
  std::vector<std::array<float, 16>> m_;
};

class Indexes final : public IMatrixIndexList {
 public:
  explicit Indexes(std::vector<int32_t> i) : i_(std::move(i)) {}
  int32_t GetCount() const override { return int32_t(i_.size()); }
  int32_t GetIndex(int32_t i) const override { return i_[size_t(i)]; }

 private:
  std::vector<int32_t> i_;
};

// Record matrices are for column vectors, translation in the last column.
std::array<float, 16> Translation(float x, float y, float z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// Bone matrices are row-vector form, translation in the last row.
std::array<float, 16> BoneTranslation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A scene whose light block holds value i = i + 1 (so that none is 0).
struct Scene {
  Scene() {
    auto* block = new teskengine::CLightParamList;
    std::vector<float> values(33);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(i + 1);
    block->SetValues(values);
    render.SetLightParamList(block);
    block->Release();
  }
  CRenderParam render;
  CDrawParam draw;
  CShaderParam shader;
  graphengine::MeshVertexConstants vertex;
};

TEST(MeshConstants, MatricesColoursAndOffsets) {
  Scene s;
  const auto world = Translation(1, 2, 3);
  s.draw.SetWorldMatrix(world.data());
  const auto view = Translation(0, 0, 10);
  std::copy(view.begin(), view.end(), s.render.viewMatrix);
  s.render.projectionMatrix[0] = 2.0f;
  s.render.screenWidth = 4;
  s.render.screenHeight = 8;
  s.draw.mulColor[0] = 0.25f;
  s.draw.mulAlpha = 0.75f;
  s.render.edgeColor[0] = 0.5f;
  s.render.eye[2] = -5.0f;
  s.render.farClip = 1000.0f;
  s.draw.meshFactorB = 7.0f;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
  const auto& v = s.vertex;
  EXPECT_EQ(v[3], 1.0f);         // W
  EXPECT_EQ(v[16 + 11], 13.0f);  // V W: z translation 3 + 10
  EXPECT_EQ(v[32 + 3], 2.0f);    // P V W: x scaled by 2
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[size_t(48 + i)], i % 5 == 0 ? 1.0f : 0.0f);
  EXPECT_EQ(v[64], 0.25f);
  EXPECT_EQ(v[67], 0.75f);
  EXPECT_EQ(v[74], -5.0f);
  // The texture-space matrix: x 0.5 x + ox, y -0.5 y + oy with ox 0.625 and oy 0.5625.
  EXPECT_EQ(v[104 + 0], 1.0f);
  EXPECT_FLOAT_EQ(v[104 + 3], 0.5f * 2.0f + 0.625f);
  EXPECT_FLOAT_EQ(v[104 + 7], -0.5f * 2.0f + 0.5625f);
  EXPECT_EQ(v[120], 0.02f);
  EXPECT_EQ(v[121], 1000.0f);
  EXPECT_EQ(v[101], 7.0f);
  for (size_t i = 124; i < v.size(); ++i) ASSERT_EQ(v[i], 0.0f) << i;

  // The edge pass takes the edge colour and keeps the alpha; shadow mode needs a light.
  s.shader.edge = true;
  s.shader.shadowMode = true;
  s.render.shadowList[0].matrix[3] = 4.0f;
  s.render.screenWidth = 0;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
  EXPECT_EQ(v[64], 0.5f);
  EXPECT_EQ(v[67], 0.75f);
  EXPECT_EQ(v[48 + 3], 5.0f);                       // S W: 4 + the world's 1
  EXPECT_FLOAT_EQ(v[104 + 3], 0.5f * 2.0f + 0.5f);  // no target width: ox 0.5
  s.render.shadowList.clear();
  EXPECT_FALSE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
}

TEST(MeshConstants, LightBlockValues) {
  Scene s;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
  const auto& v = s.vertex;
  EXPECT_EQ(v[76], 28.0f);  // value 27
  EXPECT_EQ(v[82], 33.0f);  // value 32
  EXPECT_EQ(v[84], 21.0f);  // value 20
  EXPECT_FLOAT_EQ(v[87], 1.0f / 24.0f);
  const float len = std::sqrt(25.0f * 25 + 26 * 26 + 27 * 27);
  EXPECT_FLOAT_EQ(v[88], 25.0f / len);
  const float a = 21, b = 22, g = 23;
  EXPECT_FLOAT_EQ(v[92], a * 3.0f * 3.14159265f / 16.0f);
  EXPECT_EQ(v[93], -2 * g);
  EXPECT_EQ(v[94], 1 + g * g);
  EXPECT_FLOAT_EQ(v[95], b * 0.7853982f * (1 - g) * (1 - g));
  EXPECT_FLOAT_EQ(v[96], 1.0f / (a + b));
  EXPECT_EQ(v[97], -(a + b));

  graphengine::MeshPixelConstants p;
  s.draw.specularPower = 16.0f;
  graphengine::MakeMeshPixelConstants(s.render, s.draw, 0.5f, 32.0f, p);
  const float l = std::sqrt(9.0f * 9 + 10 * 10 + 11 * 11);
  EXPECT_FLOAT_EQ(p[0], -9.0f / l);
  EXPECT_EQ(p[4], 12.0f);
  EXPECT_EQ(p[16], 1.0f);
  EXPECT_EQ(p[20], 4.0f * 5.0f);
  EXPECT_FLOAT_EQ(p[23], 7.0f / 8.0f);
  EXPECT_EQ(p[28], 1.0f);  // material and overlay factors
  EXPECT_EQ(p[31], 1.0f);
  EXPECT_EQ(p[32], 0.1f);  // depth-of-field values
  EXPECT_EQ(p[35], 0.5f);
  EXPECT_EQ(p[36], 0.5f);  // scene value C
  EXPECT_EQ(p[43], 0.5f);
  EXPECT_EQ(p[44], 0.0f);
  EXPECT_EQ(p[45], 0.0f);

  // No light block: every value 0, the divisions give 0 and zero vectors stay zero.
  CRenderParam bare;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(bare, s.draw, s.shader, s.vertex));
  for (size_t f : {87u, 88u, 96u}) EXPECT_EQ(v[f], 0.0f) << f;
  graphengine::MakeMeshPixelConstants(bare, s.draw, 0.5f, 0.0f, p);
  for (size_t f : {0u, 23u, 43u}) EXPECT_EQ(p[f], 0.0f) << f;
  for (float f : p) ASSERT_TRUE(std::isfinite(f));
}

TEST(MeshConstants, BoneSlotsAndTheirChecks) {
  Scene s;
  s.shader.vertexOperation = true;
  Matrices matrices({BoneTranslation(0, 0, 0), BoneTranslation(2, 4, 6)});
  s.draw.boneMatrices = &matrices;
  Indexes indexes({1, 0});
  s.draw.boneIndexTable = &indexes;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
  const std::array<float, 8> expected = {0, 0, 0, 1, 1, 2, 3, 0};  // q, then 0.5 t q
  for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.vertex[124 + i], expected[i]) << i;
  EXPECT_EQ(s.vertex[132 + 3], 1.0f);
  EXPECT_EQ(s.vertex[132 + 4], 0.0f);
  EXPECT_EQ(s.vertex[140 + 3], 0.0f);  // slot 2 unused

  graphengine::ShadowVertexConstants shadow;
  ASSERT_TRUE(graphengine::MakeShadowVertexConstants(s.render, s.draw, true, shadow));
  for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(shadow[16 + i], expected[i]) << i;
  EXPECT_EQ(shadow[0], 1.0f);

  struct Case {
    const char* what;
    std::vector<int32_t> indexes;
    bool ok;
  };
  const Case cases[] = {
      {"empty part", {}, true},
      {"index equal to the count", {0, 2}, false},
      {"negative index", {-1}, false},
      {"128 bones", std::vector<int32_t>(128, 1), true},
      {"129 bones", std::vector<int32_t>(129, 1), false},
  };
  for (const Case& c : cases) {
    Indexes list(c.indexes);
    s.draw.boneIndexTable = &list;
    EXPECT_EQ(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex), c.ok)
        << c.what;
    EXPECT_EQ(graphengine::MakeShadowVertexConstants(s.render, s.draw, true, shadow), c.ok)
        << c.what;
  }
  s.draw.boneIndexTable = nullptr;
  EXPECT_FALSE(graphengine::MakeMeshVertexConstants(s.render, s.draw, s.shader, s.vertex));
  EXPECT_TRUE(graphengine::MakeShadowVertexConstants(s.render, s.draw, false, shadow));
}

}  // namespace
