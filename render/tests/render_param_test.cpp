// The draw, scene and shadow parameter records: their defaults and the few operations they have.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/render_param.h"

namespace {

using teskengine::CDrawParam;
using teskengine::CRenderParam;
using teskengine::CRenderShadowParam;

bool IsIdentity(const float* m) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

TEST(RenderParams, FreshDrawParamDefaults) {
  CDrawParam p;
  const IDrawParam& d = p;
  EXPECT_TRUE(IsIdentity(d.GetWorldMatrix()));
  EXPECT_TRUE(d.IsLighting());
  EXPECT_FALSE(d.IsSkinned() || d.IsShadowReceive() || d.IsZPass() || d.IsSkyDome() || d.IsBump() ||
               d.IsEnvMapping() || d.IsSoftFogEdge() || d.IsEdge() || d.IsZOffset() ||
               d.HasTexture() || d.IsGrayscale());
  struct Value {
    const char* name;
    float got, want;
  };
  for (const Value& v :
       {Value{"mul r", d.GetMulColorR(), 1}, Value{"mul g", d.GetMulColorG(), 1},
        Value{"mul b", d.GetMulColorB(), 1}, Value{"mul a", d.GetMulColorA(), 1},
        Value{"add r", d.GetAddColorR(), 0}, Value{"add a", d.GetAddColorA(), 0},
        Value{"alpha", d.GetMulAlpha(), 1}, Value{"dof a", d.GetDofParamA(), 0.1f},
        Value{"dof b", d.GetDofParamB(), 0.1f}, Value{"mesh a", d.GetMeshFactorA(), 0},
        Value{"material a", d.GetMaterialFactorA(), 1},
        Value{"material b", d.GetMaterialFactorB(), 1},
        Value{"overlay a", d.GetOverlayFactorA(), 1}, Value{"overlay b", d.GetOverlayFactorB(), 1},
        Value{"specular r", d.GetSpecularColorR(), 1},
        Value{"specular b", d.GetSpecularColorB(), 1},
        Value{"specular a", d.GetSpecularColorA(), 0},
        Value{"specular power", d.GetSpecularPower(), 0}, Value{"grayscale", d.GetGrayscale(), 0}})
    EXPECT_EQ(v.got, v.want) << v.name;

  p.grayscale = -0.5f;
  EXPECT_FALSE(d.IsGrayscale());
  p.grayscale = 0.25f;
  EXPECT_TRUE(d.IsGrayscale());
  // HasTexture follows the main texture only.
  p.overlayTexture1 = reinterpret_cast<ITexture*>(&p);
  EXPECT_FALSE(d.HasTexture());
  p.texture = reinterpret_cast<ITexture*>(&p);
  EXPECT_TRUE(d.HasTexture());

  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  p.SetWorldMatrix(m);
  EXPECT_EQ(d.GetWorldMatrix()[7], 7.0f);
}

TEST(RenderParams, FreshRenderParamAndShadowList) {
  CRenderParam p;
  const IRenderParam& r = p;
  EXPECT_TRUE(IsIdentity(r.GetViewMatrix()));
  EXPECT_TRUE(IsIdentity(r.GetProjectionMatrix()));
  EXPECT_EQ(r.GetTextureFilter(), 1);
  EXPECT_EQ(r.GetZMapWidth(), 1);
  EXPECT_EQ(r.GetZMapHeight(), 1);
  EXPECT_EQ(r.GetLighting(), 1);
  EXPECT_EQ(r.GetFogMode() + r.GetLightMap() + r.GetSpecular() + r.GetSoftFogEdge(), 0);
  EXPECT_EQ(r.GetSceneValueA(), 0.02f);
  EXPECT_EQ(r.GetSceneValueB(), 0.0f);
  EXPECT_EQ(r.GetSceneValueC(), 0.5f);
  EXPECT_EQ(r.GetScreenWidth(), 0);
  EXPECT_FALSE(r.IsEdgePass() || r.IsShadow());
  EXPECT_EQ(r.GetZMapTexture(), nullptr);

  ASSERT_EQ(p.shadowList.size(), 3u);
  const IRenderShadowParam* first = r.GetShadowParam();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsIdentity(first->GetLightMatrix()));
  EXPECT_EQ(first->GetShadowValue(), 0.0f);

  float m[16] = {};
  m[3] = 9.0f;
  p.SetShadowParam(CRenderShadowParam(m, 0.0f, -1.0f, 0.0f, 0.7f, 25.0f));
  EXPECT_EQ(r.GetShadowParam()->GetLightMatrix()[3], 9.0f);
  EXPECT_EQ(r.GetShadowParam()->GetLightDirY(), -1.0f);
  EXPECT_EQ(r.GetShadowParam()->GetShadowValue(), 0.7f);
  EXPECT_EQ(r.GetShadowParam()->GetSplitDistance(), 25.0f);
  EXPECT_TRUE(IsIdentity(p.shadowList[1].GetLightMatrix()));  // only the first entry

  p.shadowList.clear();
  p.SetShadowParam(CRenderShadowParam());
  EXPECT_TRUE(p.shadowList.empty());
  EXPECT_EQ(r.GetShadowParam(), nullptr);
}

TEST(RenderParams, LightParamsByIndexAndReference) {
  CRenderParam p;
  EXPECT_EQ(p.GetLightParam(0), 0.0f);  // no block
  auto* block = new teskengine::CLightParamList;
  block->SetValues({1.5f, 2.5f, 3.5f});
  p.SetLightParamList(block);
  EXPECT_EQ(p.GetLightParam(0), 1.5f);
  EXPECT_EQ(p.GetLightParam(2), 3.5f);
  EXPECT_EQ(p.GetLightParam(-1), 0.0f);
  EXPECT_EQ(p.GetLightParam(3), 0.0f);
  // The record holds its own reference: the block outlives our release.
  EXPECT_EQ(block->Release(), 1);
  EXPECT_EQ(p.GetLightParam(1), 2.5f);
  auto* next = new teskengine::CLightParamList;
  next->AddRef();
  p.SetLightParamList(next);  // releases the first block (ASan would see a leak otherwise)
  EXPECT_EQ(p.GetLightParam(0), 1.0f);  // the new block holds the defaults
  EXPECT_EQ(next->Release(), 2);
  EXPECT_EQ(next->Release(), 1);  // the record's reference goes with the record
}

// The whole-block read gives what reads by index give: the values, then 0 past the block's end,
// all 0 without a block, and the block's latest values after a change.
TEST(RenderParams, LightParamsReadAsABlockMatchReadsByIndex) {
  CRenderParam p;
  float values[6] = {9, 9, 9, 9, 9, 9};
  p.GetLightParams(values, 6);
  EXPECT_EQ(std::vector<float>(values, values + 6), std::vector<float>(6, 0.0f));
  auto block = common::AdoptRef(new teskengine::CLightParamList);
  block->SetValues({1.5f, 2.5f, 3.5f});
  p.SetLightParamList(block.get());
  p.GetLightParams(values, 6);
  EXPECT_EQ(std::vector<float>(values, values + 6),
            (std::vector<float>{1.5f, 2.5f, 3.5f, 0.0f, 0.0f, 0.0f}));
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(values[i], p.GetLightParam(i)) << i;
  ASSERT_TRUE(block->SetValue(1, -4.0f));
  p.GetLightParams(values, 2);
  EXPECT_EQ(values[1], -4.0f);
  EXPECT_EQ(p.GetLightParam(1), -4.0f);
}

// The record reads its block once and again after each change of any kind: every change made
// between two reads shows in the second.
TEST(RenderParams, LightParamsShowEveryChangeOfTheBlock) {
  CRenderParam p;
  auto block = common::AdoptRef(new teskengine::CLightParamList);
  p.SetLightParamList(block.get());
  EXPECT_EQ(p.GetLightParam(3), 0.3f);  // a default
  struct Case {
    const char* change;
    std::function<void(teskengine::CLightParamList&)> apply;
    int32_t index;
    float expected;
  };
  auto other = common::AdoptRef(new teskengine::CLightParamList);
  other->SetValue(7, 9.0f);
  const Case cases[] = {
      {"one value", [](teskengine::CLightParamList& b) { b.SetValue(3, 0.75f); }, 3, 0.75f},
      {"all values", [](teskengine::CLightParamList& b) { b.SetValues({4.0f, 5.0f}); }, 1, 5.0f},
      {"cut short", [](teskengine::CLightParamList& b) { b.SetValues({4.0f}); }, 1, 0.0f},
      {"defaults", [](teskengine::CLightParamList& b) { b.SetDefault(); }, 1, 1.0f},
      {"copied", [&](teskengine::CLightParamList& b) { b.CopyFrom(other.get()); }, 7, 9.0f},
  };
  for (const Case& c : cases) {
    c.apply(*block);
    EXPECT_EQ(p.GetLightParam(c.index), c.expected) << c.change;
  }
  // Another block is read afresh, even one changed as often as the last.
  auto third = common::AdoptRef(new teskengine::CLightParamList);
  third->SetValue(7, 2.0f);
  p.SetLightParamList(other.get());
  EXPECT_EQ(p.GetLightParam(7), 9.0f);
  p.SetLightParamList(third.get());
  EXPECT_EQ(p.GetLightParam(7), 2.0f);
  p.SetLightParamList(nullptr);
  EXPECT_EQ(p.GetLightParam(7), 0.0f);
}

}  // namespace
