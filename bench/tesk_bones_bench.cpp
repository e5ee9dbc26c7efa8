// The TeskEngine bone functions against their plain work: the world positions of every bone of
// 100 posed instances of a 60-bone chain through TeskEngine_Dispatch (GetBoneWorldPos) against the
// same bone matrices read from the instances and multiplied by their world matrices directly, and
// the bone pictures of the chain (MakeBoneDebugLines, 12 lines a bone) against filling the same
// number of line vertices in a plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "tests/support/mot_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"

namespace {

using testsupport::TeskHarness;

// Both position benchmarks use the same two counts, so one iteration covers 100 * 60 = 6000 bone
// positions in each and their rates compare directly.
constexpr int32_t kBones = 60;
constexpr int32_t kInstances = 100;

// Model and motion files hold lengths divided by kPOLScale, so scaling by the same factor gives
// the metres back.
float Inches(float metres) {
  return metres / teskengine::CPolyData::kPOLScale;
}

// The chain model "chain" (bones 0.1 apart along X, each turned a little) and its motion "pose".
void WriteChain(TeskHarness& h) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o;
  o.name = "piece";
  // The three turns give the corners (0,0), (1,0) and (0,1): one triangle, weighted wholly to bone
  // 0. The mesh is there only to carry the skeleton.
  for (int i = 0; i < 3; ++i) {
    testsupport::PolVertexDesc v;
    v.x = Inches(float(i % 2));
    v.y = Inches(float(i / 2));
    v.weights = {{0, 1.0f}};
    o.vertices.push_back(v);
    o.uv1.push_back({0, 0});
  }
  o.colours = {0xFFFFFFFFu};
  o.faces.push_back({});
  d.objects = {o};
  testsupport::MotDesc m;
  m.frameCount = 1;
  for (int32_t b = 0; b < kBones; ++b) {
    testsupport::PolBoneDesc bone;
    bone.name = "bone" + std::to_string(b);
    bone.id = uint32_t(b);
    // The root has no parent: 0xFFFFFFFF here and -1 in the motion track are the same 32 bits.
    // Each other bone hangs from the one before it, which makes a single chain.
    bone.parent = b == 0 ? 0xFFFFFFFFu : uint32_t(b - 1);
    bone.t[0] = b == 0 ? 0.0f : Inches(0.1f);
    d.bones.push_back(bone);
    testsupport::MotKeyDesc key;
    key.translation[0] = bone.t[0];
    // A quaternion holds half the angle, so sin and cos of 0.05 turn each bone 0.1 radian about Z
    // relative to its parent. The turns add up along the chain, to about 6 radians at the last
    // bone, so the positions do not lie on one line.
    key.rotation[2] = std::sin(0.05f);
    key.rotation[3] = std::cos(0.05f);
    // The track repeats the bone's name, number and parent from the model, and its key repeats the
    // bone's translation, so the pose only adds the turn.
    m.tracks.push_back({bone.name, int32_t(b), b == 0 ? -1 : b - 1, {key}});
  }
  const std::vector<uint8_t> pol = testsupport::WritePol(d);
  const std::vector<uint8_t> mot = testsupport::BuildMOT(m);
  // The folder and file names must match Load("chain") and LoadMotion("pose") in Prepare.
  const std::string folder = "DebugData/01_First/3D/chain/";
  h.world().dir().WriteFile(folder + "chain.pol", std::string(pol.begin(), pol.end()));
  h.world().dir().WriteFile(folder + "pose.mot", std::string(mot.begin(), mot.end()));
}

// The loaders and services, the harness, engine 0 with `count` posed instances of the chain and
// one line instance after them; false when a step failed.
bool Prepare(TeskHarness& h, int32_t count) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  teskengine::StartMotionRender();
  teskengine::StartParticles();
  // The current set is read, changed in one field and registered whole, so the other loaders in it
  // are kept.
  teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
  loaders.poly = teskengine::GetPolyDataLoader();
  teskengine::RegisterResourceLoaders(loaders);
  h.world().host().debugMode = true;
  // The benchmarks pass engine number 0 in their arguments, so any other number counts as a
  // failure.
  if (!h.Start(false) || h.app().CreateEngine() != 0) return false;
  WriteChain(h);
  teskengine::COrvelEngine* engine = h.app().GetEngine(0);
  engine->model.instances.SetUseWorker(false);
  // The loop runs count + 1 times: instances 0 to count - 1 are models, and number count becomes
  // the line instance, which leaves the loop before anything is loaded.
  for (int32_t i = 0; i <= count; ++i) {
    const int32_t n = engine->model.instances.CreateInstance(&engine->model.detection);
    teskengine::CSceneInstance* instance = engine->model.instances.Get(n);
    if (i == count) {
      instance->type = teskengine::CSceneInstance::kDebugLines;
      break;
    }
    instance->type = teskengine::CSceneInstance::kSkinnedMerged;
    instance->SetPos(float(i), 0.0f, 0.5f);
    if (!instance->Load("chain") || !instance->LoadMotion("pose")) return false;
  }
  // This is the one update; the benchmarks read the bone matrices it leaves and never advance the
  // pose. The size check below looks at instance 0 only.
  engine->model.instances.UpdateAll(16, 1);
  return engine->model.instances.Get(0)->GetBoneMatrices().size() == size_t(kBones);
}

// Puts the float's bits in the low half of an argument slot with the high half zero: 1.0f becomes
// 0x3F800000, not the integer 1.
uint64_t FloatSlot(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void BM_BoneWorldPositionsThroughDispatch(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h, kInstances)) {
    state.SkipWithError("the chain did not load");
    return;
  }
  float out[3] = {};
  // The slots are engine, instance, bone, a point in the bone's space (here its origin) and three
  // addresses for the result. Only slots 1 and 2 change in the loops; out must outlive the calls
  // because the slots point into it.
  uint64_t args[9] = {0, 0, 0, FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f),
                      uint64_t(reinterpret_cast<uintptr_t>(&out[0])),
                      uint64_t(reinterpret_cast<uintptr_t>(&out[1])),
                      uint64_t(reinterpret_cast<uintptr_t>(&out[2]))};
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int32_t i = 0; i < kInstances; ++i) {
      args[1] = uint32_t(i);
      for (int32_t b = 0; b < kBones; ++b) {
        args[2] = uint32_t(b);
        uint64_t result = 0;
        TeskEngine_Dispatch(teskapi::kGetBoneWorldPos, args, &result);
        sum += double(out[0]) + double(out[1]);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["positions"] = benchmark::Counter(
      double(kInstances) * kBones * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoneWorldPositionsThroughDispatch)->Unit(benchmark::kMicrosecond);

void BM_BoneWorldPositionsDirect(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h, kInstances)) {
    state.SkipWithError("the chain did not load");
    return;
  }
  teskengine::CApp& app = h.app();
  // The same zero point that the dispatch benchmark passes in slots 3 to 5.
  const math::Vector3 origin{0.0f, 0.0f, 0.0f};
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int32_t i = 0; i < kInstances; ++i) {
      const teskengine::CSceneInstance* instance = app.GetInstance(0, i);
      const std::vector<math::Matrix>& bones = instance->GetBoneMatrices();
      // The instance, its bones and its world matrix are fetched once for 60 bones, while the
      // dispatch benchmark names engine, instance and bone again in each call.
      const math::Matrix world = instance->GetWorldMatrix();
      for (int32_t b = 0; b < kBones; ++b) {
        // MatrixMultiply writes its product into the first argument, so the bone matrix is copied
        // to keep the instance's own unchanged. The order is bone first, then world.
        math::Matrix m = bones[size_t(b)];
        math::MatrixMultiply(&m, &world);
        math::Vector3 at;
        math::TransformVector3(&origin, &at, &m);
        sum += double(at.x) + double(at.y);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["positions"] = benchmark::Counter(
      double(kInstances) * kBones * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoneWorldPositionsDirect)->Unit(benchmark::kMicrosecond);

void BM_BonePicturesThroughDispatch(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h, 1)) {
    state.SkipWithError("the chain did not load");
    return;
  }
  // Line instance 1, model instance 0, bone 3 selected, bone 5 marked.
  uint64_t args[5] = {0, 1, 0, 3, 5};
  // Prepare with a count of 1 makes model instance 0 and line instance 1, the numbers used in the
  // slots above.
  const teskengine::CSceneInstance* lines = h.app().GetInstance(0, 1);
  for (auto _ : state) {
    uint64_t result = 0;
    TeskEngine_Dispatch(teskapi::kMakeBoneDebugLines, args, &result);
    benchmark::DoNotOptimize(lines->debugLines.data());
  }
  // 60 bones of 12 lines make 720. The check runs after the last iteration, so it would also catch
  // calls that append to the list instead of replacing it.
  if (lines->debugLines.size() != size_t(kBones) * 12) state.SkipWithError("wrong line count");
}
BENCHMARK(BM_BonePicturesThroughDispatch)->Unit(benchmark::kMicrosecond);

void BM_LineVerticesPlainLoop(benchmark::State& state) {
  // The vector lives outside the timed loop and clear() keeps its capacity, so only the first
  // iteration pays for growth.
  std::vector<teskengine::CLine> lines;
  for (auto _ : state) {
    lines.clear();
    for (int32_t b = 0; b < kBones * 12; ++b) {
      teskengine::CLine line;
      line.a = {float(b), 0.0f, 0.0f, 0xC0C0C0u};
      line.b = {0.0f, float(b), 0.0f, 0xC0C0C0u};
      lines.push_back(line);
    }
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_LineVerticesPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
