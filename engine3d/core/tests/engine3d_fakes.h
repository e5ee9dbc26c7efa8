// Fakes of the faces the later 3D libraries register with the core (engine3d_seams.h): they
// record what the core asks of them, so that core tests run without those libraries.
#pragma once

#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"

namespace engine3dtest {

// A drawable that writes "name@pass" into a shared log when drawn.
template <class Face>
class RecordingDrawable : public Face {
 public:
  // The log is borrowed, not owned: it must outlive the drawable, and null turns recording off
  // while Draw still succeeds.
  RecordingDrawable(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  bool Draw(int32_t pass, teskengine::CRenderer*, IGraphEngine*) override {
    // Entries are appended in call order, so drawables sharing one log show how their draws
    // interleave; "motion0" drawn in pass 3 adds "motion0@3".
    if (log_ != nullptr) log_->push_back(name_ + "@" + std::to_string(pass));
    return true;
  }
  bool IsAlpha() override { return alpha; }
  float GetDepth() override { return depth; }
  // Only index 0 can be set, through key0; any other index answers 0, so two of these drawables
  // never differ in a second key.
  uint32_t Query(int32_t which) override { return which == 0 ? key0 : 0; }

  bool alpha = false;
  float depth = 0.0f;
  uint32_t key0 = 0;

 protected:
  std::string name_;
  std::vector<std::string>* log_;
};

// Keeps what the core passed in public fields for a test to read afterwards. Nothing resets them,
// so a second run on the same object adds to the first one's elapsed time and call count.
class FakeMotionObject final : public RecordingDrawable<teskengine::IMotionObject> {
 public:
  using RecordingDrawable::RecordingDrawable;
  bool Create(teskengine::CCachedResource* data, bool,
              teskengine::CSurfaceTextureManager*) override {
    // Null data is the one way to make this step fail; the data itself is not read or kept.
    return data != nullptr;
  }
  bool Build(IGraphEngine*) override {
    built = true;
    return true;
  }
  bool IsBuilt() const override { return built; }
  void SetPlacement(const math::Vector3& at, const float*, const math::Vector3&, float,
                    const bool*, bool) override {
    position = at;
  }
  void SetOffsetMatrices(std::vector<math::Matrix> given) override {
    // Each call replaces the earlier list, even with an empty one, and offsetCalls tells a
    // repeated call from a single one.
    offsets = std::move(given);
    ++offsetCalls;
  }
  bool Update(std::span<const math::Matrix> bones, const math::Matrix&, const math::Matrix&,
              float elapsedMs, float, int32_t) override {
    // Time accumulates while the bone count is overwritten: updates of 16 and 20 ms leave 36 and
    // the last span's size. The span's matrices are not copied.
    elapsed += elapsedMs;
    boneCount = bones.size();
    return true;
  }
  void ApplyDrawFlags() override {}
  bool DrawShadow(teskengine::CShadowMap*, IGraphEngine*, int32_t) override { return true; }
  bool built = false;
  size_t boneCount = 0;
  math::Vector3 position{};
  float elapsed = 0.0f;
  std::vector<math::Matrix> offsets;
  int offsetCalls = 0;
};

class FakeParticleView final : public RecordingDrawable<teskengine::IParticleEffectView> {
 public:
  using RecordingDrawable::RecordingDrawable;
  bool Build(teskengine::IParticleEffect* effect, teskengine::CSurfaceTextureManager*) override {
    return effect != nullptr;
  }
  bool Create(IGraphEngine*) override { return true; }
  // True for every argument, even before Build, so this answer says nothing about whether Build
  // has run.
  bool IsBuiltFrom(const std::string&, int32_t) override { return true; }
  bool Update(teskengine::CSceneInstance*, const teskengine::CViewFrame&, IGraphEngine*) override {
    return true;
  }
  // Reports success without writing to the CSQT, which keeps the caller's values.
  bool Prepare(teskengine::CSceneInstance*, teskengine::CSQT&) override { return true; }
  void Clear() override {}
};

// Services that make the fakes above (their log shared) and nothing else.
class FakeServices final : public teskengine::IMotionRenderServices,
                           public teskengine::IParticleServices {
 public:
  teskengine::ISkeleton* CreateSkeleton() override { return nullptr; }
  teskengine::IMotion* CreateMotion(teskengine::CResourceManager*) override { return nullptr; }
  teskengine::IMotionObject* CreateMotionObject() override {
    // The counter is shared with the particle views, so numbers follow creation order across both
    // kinds: motion0, particles1, motion2. The object points into this instance's log, so the
    // services must outlive it.
    return new FakeMotionObject("motion" + std::to_string(made++), &log);
  }
  teskengine::IBillboard* CreateBillboard(teskengine::CGameTextureManager*) override {
    return nullptr;
  }
  teskengine::ILineListView* CreateLineListView() override { return nullptr; }
  teskengine::IDetectPolygonList* CreateDetectPolygonList() override { return nullptr; }
  teskengine::IDetectPolygonMap* CreateDetectPolygonMap() override { return nullptr; }
  teskengine::IHeightDetection* CreateHeightDetection() override { return nullptr; }
  teskengine::CRenderer* CreateRenderer() override { return nullptr; }
  // Has nothing to free, because CreateRenderer hands out only null.
  void DestroyRenderer(teskengine::CRenderer*) override {}
  bool InitRenderer(teskengine::CRenderer*, IGraphEngine*, teskengine::CResourceManager*) override {
    return false;
  }
  bool ResetRenderState(teskengine::CRenderer*) override { return true; }
  teskengine::CRenderParam* GetRenderParam(teskengine::CRenderer*) override { return nullptr; }
  teskengine::CRenderConfig* GetRenderConfig(teskengine::CRenderer*) override { return nullptr; }
  teskengine::IParticleEffectView* CreateParticleEffectView(
      teskengine::CResourceManager*) override {
    return new FakeParticleView("particles" + std::to_string(made++), &log);
  }

  int made = 0;
  std::vector<std::string> log;
};

}  // namespace engine3dtest
