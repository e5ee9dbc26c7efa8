// The scene tests' world: a resource manager over a temporary loose folder with a generated
// two-bone model ("hero"), a model with a collision mesh ("floor"), a two-frame motion ("walk"),
// the core's polygon-data loader and the motion-render library's motions and skeletons, a fake
// particle-effect loader, and a running worker thread of the tests' own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "foundation/host_interfaces.h"
#include "foundation/thread.h"
#include "tests/support/mot_writer.h"
#include "tests/support/temp_dir.h"

namespace scenetest {

// Sets up a small world on disk and in memory in which scene instances can load real models and
// motions. The fixture registers loaders and services, writes the files, opens the manager, starts
// the worker and only then makes the instance list; the teardown takes this apart from the list
// backwards. Models and motions go through the real loaders, while particle effects are parsed
// from a short text. Errors are queued instead of shown, so a test can take and compare them. A
// derived fixture can swap in its own render services.
class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// A particle effect with a frame range and an optional loop.
class FakeEffect final : public common::RefCounted<teskengine::IParticleEffect> {
 public:
  void SetSound(IMemory*) override {}
  void GetFrameRange(int32_t& s, int32_t& e) override {
    s = start;
    e = end;
  }
  // Both ends must differ from -1 for a loop to count. The values are handed out either way, so a
  // caller has to go by the answer: "0 12 -1 -1" answers false.
  bool GetLoopFrames(int32_t& s, int32_t& e) const override {
    s = loopStart;
    e = loopEnd;
    return loopStart != -1 && loopEnd != -1;
  }
  int32_t GetEditCounter() const override { return 1; }
  // The loop ends start at -1, so a text with just two numbers gives a range without a loop.
  int32_t start = 0, end = 0, loopStart = -1, loopEnd = -1;
};

// The core's polygon-data loader, writing down the thread of every load; the effect text
// "start end loopStart loopEnd" makes a fake effect ("bad" makes none).
class Loaders final : public teskengine::IResourceLoaders {
 public:
  teskengine::CCachedResource* LoadPolyData(const std::string& name,
                                            teskengine::IResourceCacheOwner* cache,
                                            teskengine::FileBytes pol, teskengine::FileBytes opr,
                                            const std::string& file, bool merge) override {
    // Noted before the load, so even a load that fails leaves its thread behind.
    polyThread = std::this_thread::get_id();
    return teskengine::GetPolyDataLoader()->LoadPolyData(name, cache, pol, opr, file, merge);
  }
  // Passes the manager on as well. It notes the thread like the shorter form, so a test need not
  // know which of the two was called.
  teskengine::CCachedResource* LoadPolyDataFor(teskengine::CResourceManager* manager,
                                               const std::string& name,
                                               teskengine::IResourceCacheOwner* cache,
                                               teskengine::FileBytes pol,
                                               teskengine::FileBytes opr, const std::string& file,
                                               bool merge) override {
    polyThread = std::this_thread::get_id();
    return teskengine::GetPolyDataLoader()->LoadPolyDataFor(manager, name, cache, pol, opr, file,
                                                            merge);
  }
  teskengine::CCachedResource* LoadMotionData(const std::string& key,
                                              teskengine::IResourceCacheOwner* cache,
                                              teskengine::FileBytes mot,
                                              teskengine::FileBytes mpr) override {
    return teskengine::GetMotionDataLoader()->LoadMotionData(key, cache, mot, mpr);
  }
  teskengine::IParticleEffect* LoadParticleEffect(const std::string&, const std::string&,
                                                  teskengine::FileBytes text,
                                                  teskengine::CResourceManager*) override {
    // The bytes carry a length and no promise of a closing zero, which sscanf needs.
    const std::string t(reinterpret_cast<const char*>(text.data), text.size);
    if (t == "bad") return nullptr;
    auto* effect = new FakeEffect;
    // sscanf answers how many numbers it stored. The first two, the range, are required and the
    // loop is optional. An empty text answers with a negative number and so is refused too.
    if (sscanf(t.c_str(), "%d %d %d %d", &effect->start, &effect->end, &effect->loopStart,
               &effect->loopEnd) < 2) {
      // The effect is reference counted, so its one reference is released instead of deleting it.
      effect->Release();
      return nullptr;
    }
    return effect;
  }
  // Written on the worker and read on the test's thread, hence atomic. Before the first load it
  // equals no running thread's id.
  std::atomic<std::thread::id> polyThread{};
};

// A flat square of 2 m by 2 m at height zero, centred on the origin. Its single object is named
// "collision".
inline testsupport::PolDesc FloorDesc() {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o;
  o.name = "collision";
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    testsupport::PolVertexDesc v;
    v.x = motiontest::Inches(c[0]);
    v.z = motiontest::Inches(c[1]);
    o.vertices.push_back(v);
    // One texture coordinate per vertex, in the same order, which lets the faces below use one
    // index for both lists.
    o.uv1.push_back({0.0f, 0.0f});
  }
  o.colours = {0xFFFFFFFFu};
  // The triangles share the edge from corner 1 to corner 2 and run round the same way. For both,
  // the cross product of the edges from the first corner points to +Y, so the square faces one way
  // as a whole.
  const uint32_t faces[2][3] = {{0, 2, 1}, {1, 2, 3}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  d.objects = {o};
  return d;
}

// The motion-render library's services, each creator open to a test's own version.
class ForwardingServices : public teskengine::IMotionRenderServices {
 public:
  using IMotionRenderServices::IMotionRenderServices;
  virtual ~ForwardingServices() = default;
  teskengine::ISkeleton* CreateSkeleton() override { return base_->CreateSkeleton(); }
  teskengine::IMotion* CreateMotion(teskengine::CResourceManager* m) override {
    return base_->CreateMotion(m);
  }
  teskengine::IMotionObject* CreateMotionObject() override { return base_->CreateMotionObject(); }
  teskengine::IBillboard* CreateBillboard(teskengine::CGameTextureManager* t) override {
    return base_->CreateBillboard(t);
  }
  teskengine::ILineListView* CreateLineListView() override { return base_->CreateLineListView(); }
  teskengine::IShadowSphere* CreateShadowSphere() override { return base_->CreateShadowSphere(); }
  teskengine::IDetectPolygonList* CreateDetectPolygonList() override {
    return base_->CreateDetectPolygonList();
  }
  teskengine::IDetectPolygonMap* CreateDetectPolygonMap() override {
    return base_->CreateDetectPolygonMap();
  }
  teskengine::IHeightDetection* CreateHeightDetection() override {
    return base_->CreateHeightDetection();
  }
  teskengine::CRenderer* CreateRenderer() override { return base_->CreateRenderer(); }
  void DestroyRenderer(teskengine::CRenderer* r) override { base_->DestroyRenderer(r); }
  bool InitRenderer(teskengine::CRenderer* r, IGraphEngine* g,
                    teskengine::CResourceManager* m) override {
    return base_->InitRenderer(r, g, m);
  }
  bool ResetRenderState(teskengine::CRenderer* r) override { return base_->ResetRenderState(r); }
  teskengine::CRenderParam* GetRenderParam(teskengine::CRenderer* r) override {
    return base_->GetRenderParam(r);
  }
  teskengine::CRenderConfig* GetRenderConfig(teskengine::CRenderer* r) override {
    return base_->GetRenderConfig(r);
  }

 private:
  // Taken from the library directly and not from the registered services. An object of this class
  // can therefore be registered itself without its calls coming back to it.
  teskengine::IMotionRenderServices* base_ = teskengine::GetMotionRenderServiceObject();
};

class SceneWorld : public testing::Test {
 protected:
  // A failed ASSERT in here ends the setup early and skips the test, but the teardown still runs.
  // It therefore has to cope with a world that is only partly built.
  void SetUp() override {
    teskengine::RegisterResourceLoaders({&loaders_, &loaders_, &loaders_});
    // Called from SetUp and not from a constructor, where a derived fixture's override would not
    // take effect yet.
    teskengine::RegisterMotionRenderServices(ServicesForTest());
    teskengine::SetErrorLogMainThread();
    // Keeps messages in the queue that Errors() empties.
    teskengine::SetShowErrorsAtOnce(false);
    WritePol("hero", motiontest::StripDesc());
    WritePol("floor", FloorDesc());
    // The root rises by 1 m from the first key to the second, while the joint repeats one key and
    // stays still. Each track has as many keys as frameCount says.
    testsupport::MotDesc walk;
    walk.frameCount = 2;
    testsupport::MotKeyDesc still, moved;
    moved.translation[1] = motiontest::Inches(1.0f);
    walk.tracks = {{"Root", 0, -1, {still, moved}}, {"joint", 1, 0, {still, still}}};
    const std::vector<uint8_t> mot = testsupport::BuildMOT(walk);
    Loose("hero\\walk.mot", std::string(mot.begin(), mot.end()));
    // The property file exists but is empty.
    Loose("hero\\walk.mpr", "");
    // The same bytes under a second name, which gives the tests another motion to swap with.
    Loose("hero\\run.mot", std::string(mot.begin(), mot.end()));
    Loose("hero\\run.mpr", "");
    // Frames 2 to 40 with a loop from 5 to 30; "smoke" below has a range but no loop.
    Loose("fire\\fire.3de", "2 40 5 30");
    Loose("smoke\\smoke.3de", "0 12 -1 -1");
    // This file can be found and read, and only the loader turns it down.
    Loose("bad\\bad.3de", "bad");
    manager_ = std::make_unique<teskengine::CResourceManager>(&debug_);
    ASSERT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\3D\\"));
    ASSERT_TRUE(worker_.Start());
    // The list works with plain pointers to the worker and the manager, so both must outlive it.
    list_ = std::make_unique<teskengine::CInstanceList>(&worker_);
    list_->SetResourceManager(manager_.get());
  }
  // The order matters. The list goes first, then the worker finishes its jobs, and only then the
  // manager they load from. Taking the queued errors keeps them out of the next test, and the
  // registrations are undone last, when nothing uses them any more.
  void TearDown() override {
    list_.reset();
    worker_.WaitAll();
    worker_.Clear();
    manager_.reset();
    teskengine::TakeQueuedErrors();
    teskengine::SetShowErrorsAtOnce(true);
    teskengine::ResetErrorLogMainThread();
    teskengine::RegisterMotionRenderServices(nullptr);
    teskengine::RegisterResourceLoaders({});
  }
  // The point where a derived fixture supplies its own services. What it returns stays registered
  // until the teardown, so it must live at least that long.
  virtual teskengine::IMotionRenderServices* ServicesForTest() {
    return teskengine::GetMotionRenderServiceObject();
  }
  // Turns a manager-style name into a path below "3D", the folder the manager was opened with.
  void Loose(std::string name, const std::string& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("3D/" + name, bytes);
  }
  void WritePol(const std::string& model, const testsupport::PolDesc& desc) {
    // The namespace is needed: the bare name would find this method itself.
    const std::vector<uint8_t> bytes = testsupport::WritePol(desc);
    Loose(model + "\\" + model + ".pol", std::string(bytes.begin(), bytes.end()));
    Loose(model + "\\" + model + ".opr", "");
  }
  // A new instance of the list with `type`.
  teskengine::CSceneInstance* Make(int32_t type, teskengine::C2DDetection* detection = nullptr) {
    // The list owns the instance. The type is set before any load because it decides what a load
    // does.
    teskengine::CSceneInstance* instance = list_->Get(list_->CreateInstance(detection));
    instance->type = type;
    return instance;
  }
  // The queued messages, taken.
  static std::string Errors() {
    // Taking empties the queue, so a second call returns only what came in since. A test that
    // searches the messages more than once must keep the text.
    std::string all;
    for (const std::string& m : teskengine::TakeQueuedErrors()) all += m + "\n";
    return all;
  }

  testsupport::TempDir dir_;
  DebugOn debug_;
  Loaders loaders_;
  std::unique_ptr<teskengine::CResourceManager> manager_;
  thread::CWorkerThreadManager worker_;
  std::unique_ptr<teskengine::CInstanceList> list_;
};

}  // namespace scenetest
