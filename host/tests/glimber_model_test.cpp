// The model engine: registration order and uniqueness, RestoreAllModels stopping at the first
// failing model, and the library reached from an assembled script.
#include "host/glimber_model_library.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeInt;

// Writes its name to a list shared by all models of a test, so the list shows who was asked and in
// what order. The ok value decides the answer, and the name is recorded even when that answer is
// false.
class Model : public IGlimberModel {
 public:
  Model(std::vector<std::string>* calls, std::string name, bool ok)
      : calls_(calls), name_(std::move(name)), ok_(ok) {}
  bool RestoreDevice() override {
    calls_->push_back(name_);
    return ok_;
  }

 private:
  std::vector<std::string>* calls_;
  std::string name_;
  bool ok_;
};

// Calls function 0, which needs no arguments. The starting value of 77 is neither of the two real
// answers, so a result that was not written would be noticed.
int64_t RestoreAll() {
  uint64_t result = 77;
  EXPECT_TRUE(GlimberModelEngine_Dispatch(0, nullptr, &result));
  return int64_t(result);
}

TEST(GlimberModelEngine, RestoresInRegistrationOrderAndStopsAtTheFirstFailure) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, bool>> models;  // registered in this order
    int64_t result;
    std::vector<std::string> asked;
  };
  // In the last case "a" is registered, then "b", then "a" again. The second registration moves
  // "a" behind "b" and does not add it twice, so "b" is asked first and "a" then fails.
  const std::vector<Case> cases = {
      {"none", {}, 1, {}},
      {"all fine", {{"a", true}, {"b", true}}, 1, {"a", "b"}},
      {"first fails", {{"a", false}, {"b", true}}, 0, {"a"}},
      {"last fails", {{"a", true}, {"b", false}}, 0, {"a", "b"}},
      {"moved to the end", {{"a", false}, {"b", true}, {"a", false}}, 0, {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(glimber::CreateGlimberModelEngine());
    std::vector<std::string> calls;
    std::map<std::string, Model> models;  // one model per name, registered as often as listed
    for (const auto& [name, ok] : c.models) {
      // try_emplace keeps the existing model when a name comes up again, so the same object is
      // registered twice. The engine is given its address, which stays valid because a std::map
      // does not move its elements as it grows.
      auto found = models.try_emplace(name, &calls, name, ok).first;
      EXPECT_TRUE(glimber::GetGlimberModelEngine()->Register(&found->second));
    }
    EXPECT_EQ(RestoreAll(), c.result);
    EXPECT_EQ(calls, c.asked);
    // The engine goes before the models do, as they are destroyed only at the end of this loop
    // pass.
    glimber::DestroyGlimberModelEngine();
  }
}

TEST(GlimberModelEngine, UnregisterRemovesOnceAndRecreatingEmptiesTheList) {
  std::vector<std::string> calls;
  Model failing(&calls, "failing", false);
  Model other(&calls, "other", true);
  ASSERT_TRUE(glimber::CreateGlimberModelEngine());
  IGlimberModelEngine* engine = glimber::GetGlimberModelEngine();
  EXPECT_FALSE(engine->Unregister(&failing));
  EXPECT_TRUE(engine->Register(&failing));
  // Registering again succeeds but adds no second entry, which is why a single Unregister below is
  // enough and the next one answers false.
  EXPECT_TRUE(engine->Register(&failing));
  EXPECT_TRUE(engine->Register(&other));
  EXPECT_TRUE(engine->Unregister(&failing));
  EXPECT_FALSE(engine->Unregister(&failing));
  EXPECT_EQ(RestoreAll(), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"other"});
  EXPECT_TRUE(engine->Register(&failing));
  EXPECT_EQ(RestoreAll(), 0);
  // Creating an engine while one exists replaces it, and the model registered above is no longer
  // asked. The engine pointer taken earlier must not be used from here on.
  ASSERT_TRUE(glimber::CreateGlimberModelEngine());  // a fresh, empty engine
  calls.clear();
  EXPECT_EQ(RestoreAll(), 1);
  EXPECT_TRUE(calls.empty());
  glimber::DestroyGlimberModelEngine();
  EXPECT_EQ(glimber::GetGlimberModelEngine(), nullptr);
  // Without the model engine (no 3D engine has registered anything) the answer is 1.
  EXPECT_EQ(RestoreAll(), 1);
  for (int32_t unknown : {1, -1}) {
    uint64_t result = 77;
    EXPECT_FALSE(GlimberModelEngine_Dispatch(unknown, nullptr, &result));
    EXPECT_EQ(result, 77u);
  }
}

TEST(GlimberModelEngine, AScriptAsksEveryModelThroughTheBuiltinLibrary) {
  // Built before the library is registered, so that it covers the change made on the next line.
  const brelvm::testing::SavedBuiltinRegistration saved("GlimberModelEngine");
  ASSERT_TRUE(RegisterGlimberModelEngineLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("GlimberModelEngine").GetBuiltinDispatch(),
            &GlimberModelEngine_Dispatch);
  std::vector<std::string> calls;
  Model fine(&calls, "fine", true);
  Model failing(&calls, "failing", false);
  ASSERT_TRUE(glimber::CreateGlimberModelEngine());
  glimber::GetGlimberModelEngine()->Register(&fine);

  scriptasm::Program p;
  // The table has just this one entry, so the script's calls arrive at the dispatcher as function
  // 0.
  p.Library("GlimberModelEngine").Function("RestoreAllModels", kTypeInt, {});
  p.Global("first", kTypeInt).Init(77);
  p.Global("second", kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("first").Emit("CALLHLL", "GlimberModelEngine", "RestoreAllModels");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("second").Emit("CALLHLL", "GlimberModelEngine", "RestoreAllModels");
  f.Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  {
    brelvm::testing::VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("first"), 1);
    EXPECT_EQ(vm.Int("second"), 1);
    // The script calls the library twice, and each call asks the model afresh; no answer is
    // remembered.
    EXPECT_EQ(calls, (std::vector<std::string>{"fine", "fine"}));
  }
  // Registered after the fine model, so it is asked second and turns the answer to 0. The same
  // program then runs on a new VM, while the model engine lives outside the VM and keeps its list.
  glimber::GetGlimberModelEngine()->Register(&failing);
  {
    brelvm::testing::VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("first"), 0);
  }

  glimber::DestroyGlimberModelEngine();
}

}  // namespace
}  // namespace tarn
