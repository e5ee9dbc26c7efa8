// The world of the TeskEngine model tests: the GUI engine and one 3D engine over a recording
// renderer, the polygon, motion and particle loaders and the motion-render services registered,
// debug mode on so that the loose 3D folder "DebugData/01_First/3D" of the temporary game folder
// is read, and loads run at once on the calling thread. Files are laid down there by relative
// name; the dispatch is called through TeskCall.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "tests/support/mot_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "vm/hll.h"

namespace teskmodeltest {

using teskengine::CSceneInstance;
using testsupport::TeskCall;
using testsupport::TextSlot;

inline uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class TeskModelWorld : public testing::Test {
 protected:
  static constexpr const char* kLoose = "DebugData/01_First/3D/";

  void SetUp() override {
    saved_ = teskengine::GetResourceLoaders();
    teskengine::StartMotionRender();
    teskengine::StartParticles();
    teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
    loaders.poly = teskengine::GetPolyDataLoader();
    teskengine::RegisterResourceLoaders(loaders);
    h_ = std::make_unique<testsupport::TeskHarness>();
    h_->world().host().debugMode = true;
    ASSERT_TRUE(h_->Start(false));
    ASSERT_EQ(h_->app().CreateEngine(), 0);
    Engine()->model.instances.SetUseWorker(false);
  }
  void TearDown() override {
    h_.reset();
    teskengine::EndParticles();
    teskengine::EndMotionRender();
    teskengine::RegisterResourceLoaders(saved_);
  }

  teskengine::COrvelEngine* Engine() { return h_->app().GetEngine(0); }
  CSceneInstance* Instance(int32_t n) { return h_->app().GetInstance(0, n); }
  // Host path of a file in the loose 3D folder ("hero/hero.pol").
  std::string LoosePath(const std::string& relative) {
    return h_->world().dir().HostPath(std::string(kLoose) + relative);
  }
  void Loose(const std::string& relative, const std::vector<uint8_t>& bytes) {
    h_->world().dir().WriteFile(std::string(kLoose) + relative,
                                std::string(bytes.begin(), bytes.end()));
  }
  void Loose(const std::string& relative, const std::string& text) {
    h_->world().dir().WriteFile(std::string(kLoose) + relative, text);
  }
  std::string ReadLoose(const std::string& relative) {
    return h_->world().dir().ReadFile(std::string(kLoose) + relative);
  }

  // A new instance of `type` with `name` loaded through the dispatch; its number.
  int32_t Make(int32_t type, const std::string& name) {
    const int32_t n = Ints(4, {0}).ResultInt();
    EXPECT_GE(n, 0);
    EXPECT_EQ(Ints(10, {0, n, type}).result, 1u);
    if (!name.empty()) {
      TextSlot text(name);
      TeskCall call;
      EXPECT_TRUE(call.Int(0).Int(n).Text(&text).Run(6));
      EXPECT_EQ(call.result, 1u) << "loading " << name;
    }
    return n;
  }
  // Function `number` with int arguments only.
  static TeskCall Ints(int32_t number, std::vector<int32_t> ints) {
    TeskCall call;
    for (int32_t v : ints) call.Int(v);
    EXPECT_TRUE(call.Run(number)) << number;
    return call;
  }
  // Function `number` over engine 0, instance n and one string.
  static TeskCall WithText(int32_t number, int32_t n, const std::string& text,
                           TextSlot* out = nullptr) {
    TextSlot in(text);
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Text(out != nullptr ? out : &in).Run(number)) << number;
    return call;
  }
  // One frame of the instance list: both motion states advance and the skeleton follows.
  void Advance(uint32_t ms) { Engine()->model.instances.UpdateAll(ms, 1); }

  std::unique_ptr<testsupport::TeskHarness> h_;
  teskengine::ResourceLoaderSet saved_;
};

}  // namespace teskmodeltest
