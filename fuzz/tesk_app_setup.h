// The live application object the TeskEngine fuzz targets call into: a main system with a clock,
// debug mode on and a recording renderer, a component supplier, the VM's string and array
// objects, and the loose files of one skinned model with a motion and one particle effect. Restart
// makes a fresh application object: engines 0 (released) and 1, engine 1 holding four instances
// (the model playing its motion, the effect, two empty ones), every load done on the calling
// thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "foundation/component_supplier.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "parts/core/draw_plugin_manager.h"
#include "tests/support/mot_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/recording_graph_engine.h"
#include "vm/vm_interfaces.h"

namespace teskfuzz {

class MainSystem final : public IMainSystem, public ITimer, public IDebugMode {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(this);
    if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
    if (IsEqualInterfaceID(*id, IID_IGraphEngine)) {
      renderer.AddRef();
      return static_cast<IGraphEngine*>(&renderer);
    }
    return nullptr;
  }
  uint32_t GetTime() override { return time += 16; }
  // Debug mode: the loose 3D folder is read.
  bool IsDebugMode() override { return true; }
  uint32_t time = 1000;
  rendertest::RecordingGraphEngine renderer;
};

class Models final : public IGlimberModelEngine {
 public:
  bool Register(IGlimberModel*) override { return true; }
  bool Unregister(IGlimberModel*) override { return true; }
};

class Manager final : public IDrawD3DPluginManager {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  bool AttachPlugin(int32_t, IDrawD3DPlugin*) override { return true; }
  bool DetachPlugin(int32_t) override { return true; }
  bool RemovePlugin(IDrawD3DPlugin*) override { return true; }
};

class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  IMainSystem* GetMainSystem() override { return &system; }
  void* QueryComponent(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IImageReader)) return imagereader::GetImageReader();
    if (IsEqualInterfaceID(*id, IID_IGraph)) return graph::GetGraph();
    if (IsEqualInterfaceID(*id, IID_IGlimberModelEngine)) {
      return static_cast<IGlimberModelEngine*>(&models);
    }
    if (IsEqualInterfaceID(*id, IID_IDrawD3DPluginManager)) {
      return static_cast<IDrawD3DPluginManager*>(&manager);
    }
    return nullptr;
  }
  MainSystem system;
  Models models;
  Manager manager;
};

class Text final : public IString {
 public:
  const char* GetText() override { return text.c_str(); }
  void Set(const char* value) override { text = value != nullptr ? value : ""; }
  std::string text;
};

// A one-dimensional array of the VM for the list and histogram rows; indices are checked.
class Array final : public IVMArray {
 public:
  int32_t GetElementType() override { return 11; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values.size()); }
  int32_t GetRank() override { return 1; }
  int32_t* GetIntPtr(int32_t i) override {
    return Fits(i) ? reinterpret_cast<int32_t*>(&values[size_t(i)]) : nullptr;
  }
  float* GetFloatPtr(int32_t i) override {
    return Fits(i) ? reinterpret_cast<float*>(&values[size_t(i)]) : nullptr;
  }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t i, int32_t v) override {
    if (!Fits(i)) return false;
    values[size_t(i)] = uint32_t(v);
    return true;
  }
  bool SetFloat(int32_t i, float v) override {
    if (!Fits(i)) return false;
    std::memcpy(&values[size_t(i)], &v, sizeof v);
    return true;
  }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (count < 1 || sizes[0] < 1) {
      values.clear();
      return true;
    }
    if (sizes[0] > (1 << 20)) return false;
    values.assign(size_t(sizes[0]), 0u);
    return true;
  }
  bool Realloc(const int32_t* sizes, int32_t count) override { return Alloc(sizes, count); }
  bool Free() override {
    values.clear();
    return true;
  }
  bool Fits(int32_t i) const { return i >= 0 && size_t(i) < values.size(); }
  std::vector<uint32_t> values;
};

inline Supplier* g_supplier = nullptr;

// Inches in the model file, metres in the model.
inline float Inches(float metres) {
  return metres / teskengine::CPolyData::kPOLScale;
}

// The loose files: "hero" (a strip along X of two bones, the tip's pair of vertices on bone 1)
// with the motion "bend" (the joint turning about Z over 5 frames), and the effect "sparks" of
// two emitters on paths.
inline void WriteResources() {
  testsupport::PolDesc model;
  model.materials = {{"plain"}};
  testsupport::PolObjectDesc strip;
  strip.name = "strip(alpha)";
  for (int i = 0; i < 3; ++i) {
    for (int side = 0; side < 2; ++side) {
      testsupport::PolVertexDesc v;
      v.x = Inches(float(i));
      v.y = Inches(side == 0 ? -0.2f : 0.2f);
      v.weights = {{i == 2 ? 1 : 0, 1.0f}};
      strip.vertices.push_back(v);
      strip.uv1.push_back({0.5f * float(i), float(side)});
    }
  }
  strip.colours = {0xFFFFFFFFu};
  const uint32_t faces[4][3] = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    strip.faces.push_back(face);
  }
  model.objects = {strip};
  testsupport::PolBoneDesc root;
  root.name = "Root";
  testsupport::PolBoneDesc joint;
  joint.name = "joint";
  joint.id = 1;
  joint.parent = 0;
  joint.t[0] = Inches(1.0f);
  model.bones = {root, joint};
  testsupport::MotDesc bend;
  bend.frameCount = 5;
  bend.tracks = {{"Root", 0, -1, {}}, {"joint", 1, 0, {}}};
  for (int f = 0; f < 5; ++f) {
    bend.tracks[0].keys.push_back({});
    testsupport::MotKeyDesc k;
    k.translation[0] = Inches(1.0f);
    k.rotation[2] = 0.2f * float(f);
    k.rotation[3] = 1.0f;
    bend.tracks[1].keys.push_back(k);
  }
  const auto effect = common::AdoptRef(new teskengine::CParticleEffect("sparks", ""));
  teskengine::CEmitter a;
  a.name = "a";
  a.spawnDistance = 2.0f;
  a.positionKeys.emplace_back(3, 0, teskengine::CEmitterPos(0, 0, 0, 0, 0));
  a.positionKeys.emplace_back(20, 0, teskengine::CEmitterPos(4, 1, -2, 0, 0));
  teskengine::CEmitter b;
  b.name = "b";
  effect->emitters = {a, b};
  std::string text;
  if (!effect->SaveToText(text)) std::abort();
  const std::string folder = fuzzsupport::ScratchFolder() + "/DebugData/01_First/3D/";
  const std::vector<uint8_t> pol = testsupport::WritePol(model);
  const std::vector<uint8_t> mot = testsupport::BuildMOT(bend);
  const std::vector<uint8_t> fx(text.begin(), text.end());
  std::error_code error;
  std::filesystem::create_directories(folder + "hero", error);
  std::filesystem::create_directories(folder + "sparks", error);
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::abort();
  };
  write(folder + "hero/hero.pol", pol);
  write(folder + "hero/bend.mot", mot);
  write(folder + "sparks/sparks.3de", fx);
}

// A fresh application object with engines 0 (released) and 1, engine 1 holding four instances:
// the model with its motion, the effect, and two empty ones.
inline void Restart() {
  TeskEngine_Init(g_supplier);
  // Reports wait in the queue, which every input empties.
  teskengine::ResetErrorLogMainThread();
  teskengine::CApp* app = teskengine::GetApp();
  if (app->CreateEngine() != 0 || app->CreateEngine() != 1) std::abort();
  app->ReleaseEngine(0);
  teskengine::COrvelEngine* engine = app->GetEngine(1);
  engine->model.instances.SetUseWorker(false);
  for (int i = 0; i < 4; ++i) engine->model.instances.CreateInstance(&engine->model.detection);
  teskengine::CSceneInstance* hero = engine->model.instances.Get(0);
  hero->type = teskengine::CSceneInstance::kSkinnedMerged;
  teskengine::CSceneInstance* sparks = engine->model.instances.Get(1);
  sparks->type = teskengine::CSceneInstance::kParticleEffect;
  if (!hero->Load("hero") || !hero->LoadMotion("bend") || !sparks->Load("sparks") ||
      hero->GetPolyData() == nullptr || sparks->GetParticleEffect() == nullptr) {
    std::abort();
  }
  hero->motionState.mode = teskengine::CMotionState::kLoop;
  hero->motionState.end = hero->motionState.loopEnd = 4.0f;
  engine->model.instances.UpdateAll(16, 1);
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool Done() const { return p_ >= end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  // Small numbers are the likely ones: a byte below 0xF0 is the value less 8, else a whole word.
  int32_t Int() {
    const uint8_t b = Byte();
    return b < 0xF0 ? int32_t(b) - 8 : int32_t(Word());
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};


// The libraries started, the loose files written and a first application object made; the
// worker thread ends at exit before the statics it waits on go.
inline void StartApp() {
  fuzzsupport::QuietNotices();
  filesystem::SetBaseFolderPath(fuzzsupport::ScratchFolder());
  if (!canvasmaker::CreateCanvasMaker() || !imagereader::CreateImageReader()) std::abort();
  graph::CreateGraph();
  teskapi::StartTeskEngineLibrary();
  teskengine::StartMotionRender();
  teskengine::StartParticles();
  teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
  loaders.poly = teskengine::GetPolyDataLoader();
  teskengine::RegisterResourceLoaders(loaders);
  WriteResources();
  g_supplier = new Supplier();
  Restart();
  std::atexit([] { TeskEngine_Release(); });
}

}  // namespace teskfuzz
