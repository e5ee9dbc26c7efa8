// Mesh and shadow-map draw constants (see mesh_constants.h). Which getter of the parameter
// records feeds which float is tabled in render/README.md.
#include "render/mesh_constants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "foundation/math_kit.h"
#include "render/render_param.h"
#include "render/shader_param.h"

namespace graphengine {
namespace {

// The light parameter block's values the mesh constants read: 0 to 32.
constexpr int32_t kLightValues = 33;

using Mat4 = math::Matrix;

Mat4 MeshLoad(const float* m) {
  Mat4 r;
  // Reads 16 floats, so m must point at a whole matrix. The copy lets the products below work in
  // place without touching the parameter records.
  std::copy(m, m + 16, r.m);
  return r;
}

Mat4 MeshIdentity() {
  Mat4 r;
  math::MatrixIdentity(&r);
  return r;
}

// a · b with element (row, column) at 4 row + column.
Mat4 MeshMultiply(Mat4 a, const Mat4& b) {
  // The product replaces the first operand, which is why a is taken by value.
  math::MatrixMultiply(&a, &b);
  return a;
}

template <size_t N>
void MeshPut(std::array<float, N>& out, size_t at, const Mat4& m) {
  // There is no bounds check here: at + 16 must not exceed N.
  std::copy(m.m, m.m + 16, out.begin() + ptrdiff_t(at));
}

float MeshReciprocal(float x) {
  // A zero range or sum becomes 0, so that no infinity is written into the constants.
  return x == 0.0f ? 0.0f : 1.0f / x;
}

math::Vector3 MeshUnit(float x, float y, float z) {
  math::Vector3 v{x, y, z};
  math::NormalizeVector3(&v);
  return v;
}

// Bone slots of 8 floats from `first`: the rotation quaternion q of each named matrix, then its
// dual quaternion half, t ⊗ q times one half. Bone matrices are row-vector form (translation in
// elements 12 to 14), the form math::QuaternionFromMatrix reads. Refuses before writing anything
// when a list is missing, the drawn mesh names more bones than there are slots or a bone outside
// the matrix list.
template <size_t N>
bool MeshPutBones(const IDrawParam& draw, std::array<float, N>& out, size_t first) {
  const IMatrixList* matrices = draw.GetBoneMatrices();
  const IMatrixIndexList* indexes = draw.GetBoneIndexTable();
  if (matrices == nullptr || indexes == nullptr) return false;
  const int32_t count = indexes->GetCount();
  if (count > kBoneSlots) return false;
  const int32_t matrix_count = matrices->GetCount();
  // This separate pass is what lets a bad index be refused before any write. Merged into the loop
  // below, a bad last index would leave the earlier slots filled.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = indexes->GetIndex(i);
    if (index < 0 || index >= matrix_count) return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const float* source = matrices->GetMatrix(indexes->GetIndex(i));
    // A null matrix shows up only in this second pass, so a false from here can leave the slots of
    // earlier bones written.
    if (source == nullptr) return false;
    const Mat4 m = MeshLoad(source);
    math::Quaternion q;
    math::QuaternionFromMatrix(&m, &q);
    const float tx = m.m[12], ty = m.m[13], tz = m.m[14];
    // With first = 124, bone 2 starts at float 140 and bone 127 ends at float 1147, the last of
    // the mesh array. With first = 16 the last slot likewise ends the shadow array at 1039.
    float* slot = out.data() + first + size_t(8 * i);
    slot[0] = q.x;
    slot[1] = q.y;
    slot[2] = q.z;
    slot[3] = q.w;
    // The vector part of t ⊗ q is t times q.w plus the cross product t x q. With no rotation, q =
    // (0, 0, 0, 1), and t = (2, 4, 6), these three floats are 1, 2 and 3.
    slot[4] = 0.5f * (tx * q.w + ty * q.z - tz * q.y);
    slot[5] = 0.5f * (ty * q.w + tz * q.x - tx * q.z);
    slot[6] = 0.5f * (tz * q.w + tx * q.y - ty * q.x);
    // The scalar part is minus the dot product of t and the vector part of q, so it is zero for a
    // bone that does not rotate.
    slot[7] = 0.5f * -(tx * q.x + ty * q.y + tz * q.z);
  }
  return true;
}

// The matrices of the vertex head (see MakeMeshVertexMatrices), inlined into the head.
[[gnu::always_inline]] inline bool PutMeshMatrices(const IRenderParam& render,
                                                  const IDrawParam& draw,
                                                  const IShaderParam& shader,
                                                  MeshVertexConstants& out) {
  const Mat4 w = MeshLoad(draw.GetWorldMatrix());
  // World, view and projection matrices act on column vectors, so the one applied first stands
  // rightmost. Swapping the operands would apply the view before the world.
  const Mat4 vw = MeshMultiply(MeshLoad(render.GetViewMatrix()), w);
  const Mat4 pvw = MeshMultiply(MeshLoad(render.GetProjectionMatrix()), vw);
  MeshPut(out, 0, w);
  MeshPut(out, 16, vw);
  MeshPut(out, 32, pvw);
  if (shader.GetShadowMode()) {
    const IRenderShadowParam* shadow = render.GetShadowParam();
    // The first three matrices are already in out when this fails, so a caller must not use the
    // constants after false.
    if (shadow == nullptr) return false;
    MeshPut(out, 48, MeshMultiply(MeshLoad(shadow->GetLightMatrix()), w));
  } else {
    // Written even without shadows: MakeMeshVertexMatrices does not clear the array, and an
    // earlier draw's shadow matrix would otherwise stay here.
    MeshPut(out, 48, MeshIdentity());
  }
  const int32_t target_w = render.GetScreenWidth(), target_h = render.GetScreenHeight();
  // Takes clip space to screen-texture coordinates: x and y are halved, y is flipped, and elements
  // 3 and 7 multiply w, so they become plain offsets after the divide by w. At width 800 the
  // offset is 0.5 + 0.000625, so the left edge, x / w = -1, lands on 0.000625, the centre of the
  // first texel.
  Mat4 t = MeshIdentity();
  t.m[0] = 0.5f;
  t.m[5] = -0.5f;
  t.m[3] = target_w == 0 ? 0.5f : 0.5f + 0.5f / float(target_w);
  t.m[7] = target_h == 0 ? 0.5f : 0.5f + 0.5f / float(target_h);
  MeshPut(out, 104, MeshMultiply(t, pvw));
  return true;
}

}  // namespace

bool MakeMeshVertexMatrices(const IRenderParam& render, const IDrawParam& draw,
                            const IShaderParam& shader, MeshVertexConstants& out) {
  // Writes floats 0 to 63 and 104 to 119 and nothing else, so the colours, light values and bones
  // already in out are kept.
  return PutMeshMatrices(render, draw, shader, out);
}

bool MakeMeshVertexHead(const IRenderParam& render, const IDrawParam& draw,
                        const IShaderParam& shader, MeshVertexConstants& out) {
  // Clears the padding floats that no line below writes, such as 75, 79 and 123. The fill stops
  // before float 124, leaving the bone slots alone.
  std::fill(out.begin(), out.begin() + kMeshBoneSlotsAt, 0.0f);
  if (!PutMeshMatrices(render, draw, shader, out)) return false;
  // Only the three colour channels switch to the scene's edge colour; the alpha in float 67 comes
  // from the draw in both cases.
  if (shader.GetEdge()) {
    out[64] = render.GetEdgeColorR();
    out[65] = render.GetEdgeColorG();
    out[66] = render.GetEdgeColorB();
  } else {
    out[64] = draw.GetMulColorR();
    out[65] = draw.GetMulColorG();
    out[66] = draw.GetMulColorB();
  }
  out[67] = draw.GetMulAlpha();
  out[68] = draw.GetAddColorR();
  out[69] = draw.GetAddColorG();
  out[70] = draw.GetAddColorB();
  out[71] = draw.GetAddColorA();
  out[72] = render.GetEyeX();
  out[73] = render.GetEyeY();
  out[74] = render.GetEyeZ();
  float lights[kLightValues];
  render.GetLightParams(lights, kLightValues);
  auto value = [&lights](int32_t index) { return lights[index]; };
  // Each triple fills the first three floats of a four-float entry. The highest value read is 30 +
  // 2 = 32, which is why 33 values are fetched.
  for (int32_t i = 0; i < 3; ++i) {
    out[size_t(76 + i)] = value(27 + i);
    out[size_t(80 + i)] = value(30 + i);
    out[size_t(84 + i)] = value(20 + i);
  }
  out[87] = MeshReciprocal(value(23));
  const math::Vector3 dir = MeshUnit(value(24), value(25), value(26));
  out[88] = dir.x;
  out[89] = dir.y;
  out[90] = dir.z;
  const float a = value(20), b = value(21), g = value(22);
  // The factor is 3π / 16, about 0.589; the default value 20 of 0.25 gives about 0.147.
  out[92] = a * (3.0f * std::numbers::pi_v<float> * 0.0625f);
  // With the default g of 0.05 these two floats are -0.1 and 1.0025.
  out[93] = -2.0f * g;
  out[94] = 1.0f + g * g;
  out[95] = b * 0.7853982f * (1.0f - g) * (1.0f - g);
  // The defaults 0.25 and 1.25 add up to 1.5, giving 0.6667 here and -1.5 in the next float.
  out[96] = MeshReciprocal(a + b);
  out[97] = -(a + b);
  out[100] = draw.GetMeshFactorA();
  out[101] = draw.GetMeshFactorB();
  out[120] = render.GetSceneValueA();
  out[121] = render.GetFarClip();
  out[122] = render.GetSceneValueB();
  return true;
}

bool MakeMeshVertexConstants(const IRenderParam& render, const IDrawParam& draw,
                             const IShaderParam& shader, MeshVertexConstants& out) {
  // This clears the slots and the head call clears the rest, so together they leave no float from
  // an earlier draw. Without skinning the slots stay zero.
  std::fill(out.begin() + kMeshBoneSlotsAt, out.end(), 0.0f);
  if (!MakeMeshVertexHead(render, draw, shader, out)) return false;
  if (shader.GetVertexOperation() && !MeshPutBones(draw, out, kMeshBoneSlotsAt)) return false;
  return true;
}

void MakeMeshPixelConstants(const IRenderParam& render, const IDrawParam& draw,
                            float alpha_reference, float specularPower, MeshPixelConstants& out) {
  out.fill(0.0f);
  float lights[kLightValues];
  render.GetLightParams(lights, kLightValues);
  auto value = [&lights](int32_t index) { return lights[index]; };
  // The direction is normalised, then negated: the default (-1, -1, 1) is stored as about (0.577,
  // 0.577, -0.577).
  const math::Vector3 light = MeshUnit(value(8), value(9), value(10));
  out[0] = -light.x;
  out[1] = -light.y;
  out[2] = -light.z;
  for (int32_t i = 0; i < 3; ++i) {
    out[size_t(4 + i)] = value(11 + i);
    out[size_t(8 + i)] = value(14 + i);
    out[size_t(12 + i)] = value(17 + i);
  }
  for (int32_t i = 0; i < 4; ++i) out[size_t(16 + i)] = value(i);
  // Products worked out once per draw; the default values 3 to 7 give 0.03, 0.002, 0.06 and about
  // 0.033. The quotient is 0 when value 7 is 0.
  out[20] = value(3) * value(4);
  out[21] = value(5) * value(6);
  out[22] = value(5) * value(7);
  out[23] = value(7) == 0.0f ? 0.0f : value(6) / value(7);
  out[24] = render.GetEyeX();
  out[25] = render.GetEyeY();
  out[26] = render.GetEyeZ();
  out[27] = render.GetFarClip();
  out[28] = draw.GetMaterialFactorA();
  out[29] = draw.GetMaterialFactorB();
  out[30] = draw.GetOverlayFactorA();
  out[31] = draw.GetOverlayFactorB();
  out[32] = draw.GetDofParamA();
  out[33] = draw.GetDofParamB();
  out[34] = draw.GetGrayscale();
  out[35] = alpha_reference;
  out[36] = render.GetSceneValueC();
  out[40] = draw.GetSpecularColorR();
  out[41] = draw.GetSpecularColorG();
  out[42] = draw.GetSpecularColorB();
  // This is the row coordinate into the specular table, whose exponent grows from 0 to
  // specularPower down the rows. A draw power of 8 with a table power of 32 gives 0.25, which is
  // row 64 of 256, filled with exponent 8.
  out[43] = specularPower == 0.0f ? 0.0f : draw.GetSpecularPower() / specularPower;
  out[44] = render.GetSoftFogEdgeRange();
  out[45] = MeshReciprocal(render.GetSoftFogEdgeRange());
}

bool MakeShadowVertexConstants(const IRenderParam& render, const IDrawParam& draw, bool skinned,
                               ShadowVertexConstants& out) {
  out.fill(0.0f);
  // Same multiplication order as the mesh draw. The matrix takes floats 0 to 15, so the bones
  // start at 16.
  const Mat4 pvw =
      MeshMultiply(MeshLoad(render.GetProjectionMatrix()),
                   MeshMultiply(MeshLoad(render.GetViewMatrix()), MeshLoad(draw.GetWorldMatrix())));
  MeshPut(out, 0, pvw);
  if (skinned && !MeshPutBones(draw, out, 16)) return false;
  return true;
}

}  // namespace graphengine
