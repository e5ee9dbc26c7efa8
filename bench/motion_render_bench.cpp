// Skeletal animation on the CPU against plain peers in the same run:
// - sampling a motion and the world pass to skinning matrices for 100 skeletons of 60 bones over
//   1,000 frames, by hand over the bone list and through the skeleton as the engine does it,
//   against a plain loop doing the same number of 4x4 matrix products over flat arrays (bones
//   per second; the ratio of the two is the figure to watch), and, where Debian's libglm-dev is
//   installed, against the same sampling written with GLM;
// - GetBlendedMatrixList, which recomposes each bone's parent chain, against GetSQTList plus the
//   skeleton's world pass on the same motion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#if defined(PLAYHOST_BENCH_GLM)
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/norm.hpp>  // dual_quaternion.hpp uses its length2 without including it
#include <glm/gtx/dual_quaternion.hpp>
#endif

#include "engine3d/motion_render/bone.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/motion_render/skeleton.h"
#include "tests/support/mot_writer.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 60;
constexpr int kFrames = 1000;

// 60 bones, each the child of the one before except every tenth, which hangs from the root;
// keys turn about changing axes so that no product is trivial.
testsupport::MotDesc Motion() {
  testsupport::MotDesc d;
  d.frameCount = 64;
  for (int b = 0; b < kBones; ++b) {
    testsupport::MotTrackDesc t;
    t.name = "bone" + std::to_string(b);
    t.id = b;
    t.parentId = b == 0 ? -1 : b % 10 == 0 ? 0 : b - 1;
    for (uint32_t f = 0; f < d.frameCount; ++f) {
      testsupport::MotKeyDesc k;
      const float angle = 0.02f * float(f + 1) * float(b % 7 + 1);
      k.rotation[b % 3] = std::sin(angle);
      k.rotation[3] = std::cos(angle);
      k.translation[0] = 3.0f;
      k.translation[1] = float(b % 5);
      t.keys.push_back(k);
    }
    d.tracks.push_back(t);
  }
  return d;
}

teskengine::CMotionData* Load() {
  static const std::vector<uint8_t> bytes = testsupport::BuildMOT(Motion());
  auto* data = new teskengine::CMotionData("bench", nullptr);
  data->LoadMOT({bytes.data(), bytes.size()});
  return data;
}

void SkeletonSamplingAndSkinning(benchmark::State& state) {
  teskengine::CMotionData* motion = Load();
  std::vector<int32_t> parents;
  for (const auto& t : motion->GetTracks()) parents.push_back(t.parentIndex);
  std::vector<teskengine::CBoneList> skeletons(kSkeletons);
  for (auto& s : skeletons) s.Create(parents);
  std::vector<teskengine::CSQT> pose;
  std::vector<math::Matrix> out(kBones);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int i = 0; i < kSkeletons; ++i) {
        teskengine::CBoneList& s = skeletons[size_t(i)];
        motion->GetSQTList(pose, float(f % 63) + 0.5f + 0.001f * float(i));
        for (int b = 0; b < kBones; ++b) s.GetBone(b)->local = pose[size_t(b)];
        s.UpdateWorldTransforms();
        for (int b = 0; b < kBones; ++b) out[size_t(b)] = s.GetWorldTransform(b).ToMatrix();
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSkeletons * kBones);
  motion->Release();
}
BENCHMARK(SkeletonSamplingAndSkinning)->Unit(benchmark::kMillisecond);

// The engine's own frame for each skeleton: the motion's transforms at the frame, the skeleton's
// update (no dynamic bones) and its matrix list.
void SkeletonUpdateAndMatrixList(benchmark::State& state) {
  teskengine::CMotionData* motion = Load();
  std::vector<int32_t> parents;
  for (const auto& t : motion->GetTracks()) parents.push_back(t.parentIndex);
  std::vector<teskengine::CSkeleton> skeletons(kSkeletons);
  for (auto& s : skeletons) s.GetBones().Create(parents);
  std::vector<teskengine::CSQT> pose;
  std::vector<math::Matrix> out(kBones);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int i = 0; i < kSkeletons; ++i) {
        teskengine::CSkeleton& s = skeletons[size_t(i)];
        motion->GetSQTList(pose, float(f % 63) + 0.5f + 0.001f * float(i));
        s.Update(pose, 1.0f / 60.0f);
        s.GetMatrixList(out);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSkeletons * kBones);
  motion->Release();
}
BENCHMARK(SkeletonUpdateAndMatrixList)->Unit(benchmark::kMillisecond);

// The same number of bone matrices, each one 4x4 product of flat float arrays.
void PlainMatrixProducts(benchmark::State& state) {
  std::vector<std::array<float, 16>> locals(size_t(kSkeletons) * kBones);
  for (size_t i = 0; i < locals.size(); ++i) {
    locals[i] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 7), 1, 0, 1};
    locals[i][1] = 0.01f * float(i % 13);
  }
  std::vector<std::array<float, 16>> world(locals.size());
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int s = 0; s < kSkeletons; ++s) {
        const size_t base = size_t(s) * kBones;
        world[base] = locals[base];
        for (int b = 1; b < kBones; ++b) {
          const float* a = locals[base + size_t(b)].data();
          const float* p = world[base + size_t(b) - 1].data();
          float* o = world[base + size_t(b)].data();
          for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
              o[4 * r + c] = a[4 * r] * p[c] + a[4 * r + 1] * p[4 + c] + a[4 * r + 2] * p[8 + c] +
                             a[4 * r + 3] * p[12 + c];
            }
          }
        }
      }
      benchmark::DoNotOptimize(world.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSkeletons * kBones);
}
BENCHMARK(PlainMatrixProducts)->Unit(benchmark::kMillisecond);

#if defined(PLAYHOST_BENCH_GLM)
// The same sampling with GLM's types and functions, over the same keys: the shorter arc, a linear
// blend when the keys are within 0.01 (glm::slerp alone takes the arc down to its epsilon), then
// the world pass either as GLM users usually write it (a 4x4 product per bone) or in GLM's dual
// quaternions like the skeleton (a 3x4 matrix per bone, what skinning reads).
struct GlmMotion {
  std::vector<int32_t> parents;
  std::vector<std::vector<glm::quat>> rotations;
  std::vector<std::vector<glm::vec3>> translations;
  int32_t frames = 0;
};

GlmMotion LoadGlm() {
  teskengine::CMotionData* motion = Load();
  GlmMotion g;
  g.frames = motion->GetFrameCount();
  for (const auto& t : motion->GetTracks()) {
    g.parents.push_back(t.parentIndex);
    g.rotations.emplace_back();
    g.translations.emplace_back();
    for (const teskengine::CSQT& k : t.keys) {
      g.rotations.back().push_back(glm::quat(k.rotation.w, k.rotation.x, k.rotation.y, k.rotation.z));
      g.translations.back().push_back(glm::vec3(k.translation.x, k.translation.y, k.translation.z));
    }
  }
  motion->Release();
  return g;
}

template <class World>
void GlmSampling(benchmark::State& state, World world) {
  const GlmMotion g = LoadGlm();
  std::vector<glm::quat> q(kBones);
  std::vector<glm::vec3> t(kBones);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int i = 0; i < kSkeletons; ++i) {
        const float frame = float(f % 63) + 0.5f + 0.001f * float(i);
        const int32_t f0 = std::min(int32_t(frame), g.frames - 1);
        const int32_t f1 = std::min(f0 + 1, g.frames - 1);
        const float u = f1 == f0 ? 0.0f : frame - float(f0);
        for (int b = 0; b < kBones; ++b) {
          const glm::quat a = g.rotations[size_t(b)][size_t(f0)];
          glm::quat c = g.rotations[size_t(b)][size_t(f1)];
          float d = glm::dot(a, c);
          if (d < 0.0f) c = -c, d = -d;
          q[size_t(b)] = 1.0f - d > 0.01f ? glm::slerp(a, c, u) : glm::lerp(a, c, u);
          t[size_t(b)] = glm::mix(g.translations[size_t(b)][size_t(f0)],
                                  g.translations[size_t(b)][size_t(f1)], u);
        }
        world(g.parents, q, t);
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSkeletons * kBones);
}

void GlmMatrixSampling(benchmark::State& state) {
  std::vector<glm::mat4> out(kBones);
  GlmSampling(state, [&](const std::vector<int32_t>& parents, const std::vector<glm::quat>& q,
                         const std::vector<glm::vec3>& t) {
    // The bench motion lists every parent before its children.
    for (size_t b = 0; b < size_t(kBones); ++b) {
      glm::mat4 local = glm::mat4_cast(q[b]);
      local[3] = glm::vec4(t[b], 1.0f);
      out[b] = parents[b] < 0 ? local : out[size_t(parents[b])] * local;
    }
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(GlmMatrixSampling)->Unit(benchmark::kMillisecond);

void GlmDualQuaternionSampling(benchmark::State& state) {
  std::vector<glm::dualquat> world(kBones);
  std::vector<glm::mat3x4> out(kBones);
  GlmSampling(state, [&](const std::vector<int32_t>& parents, const std::vector<glm::quat>& q,
                         const std::vector<glm::vec3>& t) {
    for (size_t b = 0; b < size_t(kBones); ++b) {
      const glm::dualquat local(q[b], t[b]);
      world[b] = parents[b] < 0 ? local : world[size_t(parents[b])] * local;
    }
    for (size_t b = 0; b < size_t(kBones); ++b) out[b] = glm::mat3x4_cast(world[b]);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(GlmDualQuaternionSampling)->Unit(benchmark::kMillisecond);
#endif

void BlendedMatrixList(benchmark::State& state) {
  teskengine::CMotionData* a = Load();
  teskengine::CMotionData* b = Load();
  std::vector<math::Matrix> out;
  float frame = 0.5f;
  for (auto _ : state) {
    a->GetBlendedMatrixList(*b, 0.5f, out, frame, frame + 3.0f);
    frame = frame > 60.0f ? 0.5f : frame + 0.25f;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
  a->Release();
  b->Release();
}
BENCHMARK(BlendedMatrixList);

void SQTListAndWorldPass(benchmark::State& state) {
  teskengine::CMotionData* a = Load();
  std::vector<int32_t> parents;
  for (const auto& t : a->GetTracks()) parents.push_back(t.parentIndex);
  teskengine::CBoneList bones;
  bones.Create(parents);
  std::vector<teskengine::CSQT> pose;
  std::vector<math::Matrix> out(kBones);
  float frame = 0.5f;
  for (auto _ : state) {
    a->GetSQTList(pose, frame);
    for (int i = 0; i < kBones; ++i) bones.GetBone(i)->local = pose[size_t(i)];
    bones.UpdateWorldTransforms();
    for (int i = 0; i < kBones; ++i) out[size_t(i)] = bones.GetWorldTransform(i).ToMatrix();
    frame = frame > 60.0f ? 0.5f : frame + 0.25f;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
  a->Release();
}
BENCHMARK(SQTListAndWorldPass);

}  // namespace

BENCHMARK_MAIN();
