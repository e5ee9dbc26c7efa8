// Scene instances against plain peers in the same run:
// - UpdateAll over 1,000 static instances followed by each one's world matrix (what a frame asks
//   of them), against a plain loop that builds the same scale x Ry x Rx x Rz x translation
//   matrices from flat arrays into an array;
// - UpdateAll over 1,000 skinned instances of a two-bone model playing a motion, against calling
//   the motion's sampling and the skeleton's update and world pass for 1,000 skeletons directly;
// - a model's load through the worker until it is usable, against the same load on the calling
//   thread (the cache emptied before each load).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/skeleton.h"
#include "foundation/host_interfaces.h"
#include "foundation/thread.h"
#include "tests/support/mot_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kInstances = 1000;

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// Dividing by kPOLScale means that multiplying a stored coordinate by that scale gives the metres
// back.
float Inches(float metres) { return metres / teskengine::CPolyData::kPOLScale; }

// A two-bone strip and a 64-frame motion turning its joint, in a temporary loose folder.
struct World {
  // The loaders and the motion service are registered and the files written before the manager
  // opens the folder. The worker starts last, when everything its jobs could need exists.
  World() {
    teskengine::ResourceLoaderSet loaders;
    loaders.poly = teskengine::GetPolyDataLoader();
    loaders.motion = teskengine::GetMotionDataLoader();
    teskengine::RegisterResourceLoaders(loaders);
    teskengine::RegisterMotionRenderServices(teskengine::GetMotionRenderServiceObject());
    testsupport::PolDesc d;
    d.materials = {{"plain"}};
    testsupport::PolObjectDesc o;
    o.name = "strip";
    // Three rows at x = 0, 1 and 2 metres, each with a vertex at y = -0.2 and one at y = 0.2. The
    // vertex index is 2 * i + side, so row 1 holds vertices 2 and 3.
    for (int i = 0; i < 3; ++i) {
      for (int side = 0; side < 2; ++side) {
        testsupport::PolVertexDesc v;
        v.x = Inches(float(i));
        v.y = Inches(side == 0 ? -0.2f : 0.2f);
        // Rows 0 and 1 follow bone 0 entirely and row 2 follows bone 1, so turning the joint moves
        // only the far end of the strip.
        v.weights = {{i == 2 ? 1 : 0, 1.0f}};
        o.vertices.push_back(v);
        o.uv1.push_back({0.0f, 0.0f});
      }
    }
    o.colours = {0xFFFFFFFFu};
    // Two triangles for each of the two quads between neighbouring rows. There is one UV per
    // vertex, in the same order, which is why a face can use the same index for both.
    const uint32_t faces[4][3] = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
    for (const auto& f : faces) {
      testsupport::PolFaceDesc face;
      for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
      o.faces.push_back(face);
    }
    d.objects = {o};
    testsupport::PolBoneDesc root, joint;
    root.name = "Root";
    root.id = 0;
    joint.name = "joint";
    joint.id = 1;
    joint.parent = 0;
    // The joint sits at x = 1 metre, on the middle row of vertices.
    joint.t[0] = Inches(1.0f);
    d.bones = {root, joint};
    const std::vector<uint8_t> pol = testsupport::WritePol(d);
    dir.WriteFile("3D/hero/hero.pol", std::string(pol.begin(), pol.end()));
    dir.WriteFile("3D/hero/hero.opr", "");
    testsupport::MotDesc m;
    m.frameCount = 64;
    testsupport::MotTrackDesc rootTrack{"Root", 0, -1, {}}, jointTrack{"joint", 1, 0, {}};
    for (uint32_t f = 0; f < m.frameCount; ++f) {
      testsupport::MotKeyDesc still, bent;
      // The key repeats the joint's 1 metre offset from its bone above, so the joint turns in
      // place. With sine in z and cosine in w the quaternion is a turn about z by twice the angle:
      // frame 50 has 0.5, a turn of 1 radian.
      bent.translation[0] = Inches(1.0f);
      bent.rotation[2] = std::sin(0.01f * float(f));
      bent.rotation[3] = std::cos(0.01f * float(f));
      rootTrack.keys.push_back(still);
      jointTrack.keys.push_back(bent);
    }
    m.tracks = {rootTrack, jointTrack};
    const std::vector<uint8_t> mot = testsupport::BuildMOT(m);
    dir.WriteFile("3D/hero/walk.mot", std::string(mot.begin(), mot.end()));
    dir.WriteFile("3D/hero/walk.mpr", "");
    manager = std::make_unique<teskengine::CResourceManager>(&debug);
    manager->Open(dir.engine(), dir.engine() + "\\3D\\");
    worker.Start();
  }
  // Jobs are waited for and cleared before the manager goes, because a load still running could
  // use it. The global registrations are undone last, so the next benchmark's World can make its
  // own.
  ~World() {
    worker.WaitAll();
    worker.Clear();
    manager.reset();
    teskengine::TakeQueuedErrors();
    teskengine::RegisterMotionRenderServices(nullptr);
    teskengine::RegisterResourceLoaders({});
  }
  testsupport::TempDir dir;
  DebugOn debug;
  std::unique_ptr<teskengine::CResourceManager> manager;
  thread::CWorkerThreadManager worker;
};

void StaticUpdateAll(benchmark::State& state) {
  World world;
  teskengine::CInstanceList list(&world.worker);
  std::vector<teskengine::CSceneInstance*> items;
  for (int i = 0; i < kInstances; ++i) {
    teskengine::CSceneInstance* item = list.Get(list.CreateInstance(nullptr));
    item->type = teskengine::CSceneInstance::kStaticMerged;
    item->SetPos(float(i), 0.5f * float(i), 2.0f);
    // The first component turns about Y, the second about X and the third about Z, as
    // StaticPlainLoop applies them. The modulo gives instances varied angles: instance 100 gets
    // 100, 10 and 10.
    item->rotation = {float(i % 360), float(i % 90), float(i % 45)};
    items.push_back(item);
  }
  std::vector<math::Matrix> worlds(kInstances);
  for (auto _ : state) {
    list.UpdateAll(16, 1);
    // Storing each matrix and passing the array to DoNotOptimize keeps the compiler from dropping
    // the reads as unused.
    for (size_t i = 0; i < items.size(); ++i) worlds[i] = items[i]->GetWorldMatrix();
    benchmark::DoNotOptimize(worlds.data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

void StaticPlainLoop(benchmark::State& state) {
  // Three floats per instance, so instance i owns elements 3 * i to 3 * i + 2. The positions and
  // angles are those of StaticUpdateAll; a change to one function must be made in the other to
  // keep the comparison fair.
  std::vector<float> pos(3 * kInstances), rot(3 * kInstances), scale(3 * kInstances, 1.0f);
  for (int i = 0; i < kInstances; ++i) {
    pos[3 * i] = float(i);
    pos[3 * i + 1] = 0.5f * float(i);
    pos[3 * i + 2] = 2.0f;
    rot[3 * i] = float(i % 360);
    rot[3 * i + 1] = float(i % 90);
    rot[3 * i + 2] = float(i % 45);
  }
  std::vector<math::Matrix> worlds(kInstances);
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      math::Matrix m, r, t;
      const math::Vector3 s{scale[3 * i], scale[3 * i + 1], scale[3 * i + 2]};
      const math::Vector3 p{pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
      teskengine::MatrixScaling(&m, &s);
      math::MatrixRotationY(&r, rot[3 * i]);
      // Each product is accumulated in m. Matrix multiplication does not commute, so the order
      // scale, Y, X, Z, translation must stay as it is for the result to be the same transform.
      math::MatrixMultiply(&m, &r);
      math::MatrixRotationX(&r, rot[3 * i + 1]);
      math::MatrixMultiply(&m, &r);
      math::MatrixRotationZ(&r, rot[3 * i + 2]);
      math::MatrixMultiply(&m, &r);
      teskengine::MatrixTranslation(&t, &p);
      math::MatrixMultiply(&m, &t);
      worlds[size_t(i)] = m;
    }
    benchmark::DoNotOptimize(worlds.data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

void SkinnedUpdateAll(benchmark::State& state) {
  World world;
  // With false the loads do not go through the worker, so the loop below can load model and motion
  // without waiting for jobs.
  teskengine::CInstanceList list(&world.worker, false);
  list.SetResourceManager(world.manager.get());
  for (int i = 0; i < kInstances; ++i) {
    teskengine::CSceneInstance* item = list.Get(list.CreateInstance(nullptr));
    item->type = teskengine::CSceneInstance::kSkinnedMerged;
    item->Load("hero");
    item->LoadMotion("walk");
    item->motionState.mode = teskengine::CMotionState::kLoop;
    // The motion has 64 frames, numbered 0 to 63, so the loop runs to the last one. The start
    // frames are staggered by i % 60: instance 61 starts at frame 1.
    item->motionState.end = 63.0f;
    item->motionState.loopEnd = 63.0f;
    item->motionState.frame = float(i % 60);
  }
  for (auto _ : state) {
    list.UpdateAll(16, 1);
    benchmark::DoNotOptimize(list.Get(0)->GetBoneMatrices().data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

void SkinnedDirect(benchmark::State& state) {
  World world;
  teskengine::CCachedResource* model = world.manager->LoadPolyData("hero", true);
  auto* motion = new teskengine::CMotion(world.manager.get());
  motion->Load("hero", "walk");
  std::vector<teskengine::CSkeleton> skeletons(kInstances);
  std::vector<float> frames(kInstances);
  for (int i = 0; i < kInstances; ++i) {
    skeletons[size_t(i)].Load(model, world.manager.get());
    frames[size_t(i)] = float(i % 60);
  }
  // One pose buffer serves all the skeletons in turn, since Update uses each sample before the
  // next one replaces it. The matrices have a vector per skeleton, so their storage can be reused
  // from one iteration to the next.
  std::vector<teskengine::CSQT> pose;
  std::vector<std::vector<math::Matrix>> matrices(kInstances);
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      // A step of 0.48 frames in 0.016 seconds is 30 frames per second. fmod wraps the frame below
      // 63: 62.9 + 0.48 = 63.38 becomes 0.38.
      frames[size_t(i)] = std::fmod(frames[size_t(i)] + 0.48f, 63.0f);
      motion->GetData()->GetSQTList(pose, frames[size_t(i)]);
      skeletons[size_t(i)].Update(pose, 0.016f);
      skeletons[size_t(i)].GetMatrixList(matrices[size_t(i)]);
    }
    benchmark::DoNotOptimize(matrices[0].data());
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
  // The model and motion references held by this function are given back while world, and with it
  // the manager, still exists.
  motion->Release();
  model->Release();
}

void LoadThroughWorker(benchmark::State& state) {
  World world;
  teskengine::CInstanceList list(&world.worker, state.range(0) != 0);
  list.SetResourceManager(world.manager.get());
  teskengine::CSceneInstance* item = list.Get(list.CreateInstance(nullptr));
  item->type = teskengine::CSceneInstance::kSkinnedMerged;
  for (auto _ : state) {
    item->Load("hero");
    world.worker.WaitAll();  // loaded: the instance's data is usable
    benchmark::DoNotOptimize(item->GetPolyData());
    // Emptying the cache is kept out of the timing. Unload must come before ReleaseIdle: while the
    // instance still holds the model it is not idle, and the next Load would find it in the cache
    // instead of reading it again.
    state.PauseTiming();
    item->Unload();
    world.manager->ReleaseIdle();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(StaticUpdateAll);
BENCHMARK(StaticPlainLoop);
BENCHMARK(SkinnedUpdateAll);
BENCHMARK(SkinnedDirect);
// The argument reaches the instance list as its worker flag: 1 loads through the worker, 0 on the
// calling thread.
BENCHMARK(LoadThroughWorker)->Arg(1)->Arg(0)->ArgName("worker");
BENCHMARK_MAIN();
