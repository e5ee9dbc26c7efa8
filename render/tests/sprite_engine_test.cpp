// The sprite engine on the real renderer behind a fake main system with a fake clock: a built
// frame reaches the screen and captures, frame skipping, the frame counter, the limiter, the
// snapshot, detaching, the file writer, and the PirrowSpriteEngine library from a script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "render/sprites/sprite_engine.h"
#include "render/tests/render_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace rendertest {
namespace {

using pirrow::CClassicStageEngine;
using pirrow::CSprite;

constexpr int32_t kEngineViewW = 320, kEngineViewH = 240;

class FakeStage final : public IMainSystem, public IMainWindow3, public ITimer {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IMainWindow3)) return static_cast<IMainWindow3*>(this);
    if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(this);
    if (IsEqualInterfaceID(*id, IID_IGraphEngine) && renderer != nullptr) {
      renderer->AddRef();
      return renderer;
    }
    return nullptr;
  }
  platform::HWND GetHWND() override { return nullptr; }
  bool ResetPlacement() override { return true; }
  bool IsForeground() override { return foreground; }
  bool Present() override { return true; }
  int32_t GetBaseViewWidth() override { return kEngineViewW; }
  int32_t GetBaseViewHeight() override { return kEngineViewH; }
  int32_t GetViewWidth() override { return kEngineViewW; }
  int32_t GetViewHeight() override { return kEngineViewH; }
  void SetFreeViewSize(bool) override {}
  bool GetFreeViewSize() override { return false; }
  uint32_t GetTime() override { return time; }

  IGraphEngine* renderer = nullptr;
  uint32_t time = 0;
  bool foreground = true;
};

std::vector<uint32_t> g_sleeps;
void RecordSleep(uint32_t ms) {
  g_sleeps.push_back(ms);
}

class SpriteEngineTest : public RenderTest {
 protected:
  void SetUp() override {
    Start(kEngineViewW, kEngineViewH, kEngineViewW, kEngineViewH);
    stage_.renderer = engine_;
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &stage_;
    ASSERT_TRUE(pirrow::CreateSpriteEngine());
    sprites_ = pirrow::GetSpriteEngine();
    ASSERT_NE(sprites_, nullptr);
    sprites_->SetSleep(RecordSleep);
    g_sleeps.clear();
    ASSERT_TRUE(sprites_->Init());
  }
  void TearDown() override {
    pirrow::DestroySpriteEngine();
    mainsystem::DestroyRegistry();
    RenderTest::TearDown();
  }

  // The red 4 x 4 sprite at (100, 50), appended to the current list.
  CSprite* AppendRedSprite() { return AppendSprite(0xFF0000FF, 100, 50); }

  // A 4 x 4 sprite of one RGBA colour at (x, y), appended to the current list.
  CSprite* AppendSprite(uint32_t rgba, float x, float y) {
    SurfacePtr picture = MakeSurface(4, 4);
    picture->Fill(rgba);
    auto* s = new CSprite();
    s->SetSurface(picture.get());
    Place(s, x, y);
    s->SetFilterMode(0);
    sprites_->QueueSprite(s);
    s->Release();  // the list holds it now
    return s;
  }

  // Places the 4 x 4 sprite at (x, y).
  static void Place(CSprite* s, float x, float y) {
    auto corner = [](float px, float py, float u, float v) {
      return pirrow::SpriteCorner{px * 2 / kEngineViewW, -py * 2 / kEngineViewH, 0, 1, u, v};
    };
    s->SetDrawParameters(corner(x, y, 0, 0), corner(x + 4, y, 4, 0), corner(x, y + 4, 0, 4),
                         corner(x + 4, y + 4, 4, 4), kEngineViewW, kEngineViewH);
  }

  // Sets the limiter's frame count and keeps its start and sleep.
  void SetLimiterFrames(uint32_t frames) {
    CClassicStageEngine::LimiterWindow window = sprites_->GetLimiterWindow();
    window.frames = frames;
    sprites_->SetLimiterWindow(window);
  }

  static void ExpectRedSpriteOnBlack(TestSurface* frame) {
    for (int32_t y = 0; y < kEngineViewH; ++y) {
      for (int32_t x = 0; x < kEngineViewW; ++x) {
        const bool in = x >= 100 && x < 104 && y >= 50 && y < 54;
        const uint32_t rgb = frame->Get(x, y) >> 8;
        ASSERT_EQ(rgb, in ? 0xFF0000u : 0u) << x << "," << y;
      }
    }
  }

  FakeStage stage_;
  CClassicStageEngine* sprites_ = nullptr;
};

TEST_F(SpriteEngineTest, BuiltFrameReachesTheScreenAndEveryCapture) {
  CSprite* red = AppendRedSprite();
  ASSERT_TRUE(sprites_->DrawFrame());
  EXPECT_TRUE(sprites_->GetScene()->built);
  ASSERT_TRUE(RunFrame(engine_));
  EXPECT_FALSE(sprites_->GetScene()->built);  // drawn
  SurfacePtr screen = MakeSurface(kEngineViewW, kEngineViewH);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(screen.get()));
  ExpectRedSpriteOnBlack(screen.get());

  // After the presented frame the renderer's own capture finds nothing built (an empty
  // picture); the engine's capture builds the frame first and gets the same picture.
  SurfacePtr plain = MakeSurface(kEngineViewW, kEngineViewH);
  ASSERT_TRUE(engine_->CaptureToSurface(plain.get()));
  EXPECT_EQ(plain->Get(100, 50) >> 8, 0u);
  SurfacePtr capture = MakeSurface(kEngineViewW, kEngineViewH);
  ASSERT_TRUE(pirrow::CaptureScreen(capture.get()));
  ExpectRedSpriteOnBlack(capture.get());

  // The snapshot holds a copy of the last built frame's sprite.
  ASSERT_EQ(sprites_->GetScene()->snapshot.size(), 1u);
  EXPECT_EQ(sprites_->GetScene()->snapshot[0]->GetIdentity(), red);
  EXPECT_EQ(sprites_->GetScene()->snapshot[0]->GetSurface(), red->GetSurface());
  sprites_->SetKeepSnapshot(false);
  EXPECT_TRUE(sprites_->GetScene()->snapshot.empty());

  const uint32_t framesBefore = sprites_->GetFrameCounter().frames;
  EXPECT_FALSE(pirrow::CaptureScreen(nullptr));
  EXPECT_EQ(sprites_->GetFrameCounter().frames, framesBefore);  // nothing was built
}

// A sprite may stand in the list more than once (a holder queued twice in one frame). Each entry
// draws from the vertices written for it, also when the list is shorter than the frame before and
// the vertex buffer holds no more than this list's vertices: one capture shows every sprite.
TEST_F(SpriteEngineTest, ASpriteListedTwiceIsDrawnInTheFirstCapture) {
  struct Case {
    const char* name;
    bool greenFirst;
  };
  const Case cases[] = {{"red twice", false}, {"green, then red twice", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A longer list built before: the list then shrinks, as when a sprite drops out.
    for (int i = 0; i < 4; ++i) AppendSprite(0x0000FFFF, 300, 10 + 10 * i);
    SurfacePtr before = MakeSurface(kEngineViewW, kEngineViewH);
    ASSERT_TRUE(pirrow::CaptureScreen(before.get()));
    EXPECT_EQ(before->Get(301, 41) >> 8, 0x0000FFu);
    sprites_->BeginFrame();

    if (c.greenFirst) AppendSprite(0x00FF00FF, 200, 80);
    CSprite* red = AppendRedSprite();
    sprites_->QueueSprite(red);
    SurfacePtr capture = MakeSurface(kEngineViewW, kEngineViewH);
    ASSERT_TRUE(pirrow::CaptureScreen(capture.get()));
    EXPECT_EQ(capture->Get(101, 51) >> 8, 0xFF0000u);
    EXPECT_EQ(capture->Get(201, 81) >> 8, c.greenFirst ? 0x00FF00u : 0u);
    EXPECT_EQ(capture->Get(301, 41) >> 8, 0u) << "the earlier list is gone";
    EXPECT_EQ(capture->Get(150, 60) >> 8, 0u);
    sprites_->BeginFrame();
  }
}

// The last built frame is the old picture and the current list the new one; the script starts,
// moves and ends the transition through the library's functions 2, 3 and 4.
TEST_F(SpriteEngineTest, TransitionMixesTheLastFrameWithTheCurrentList) {
  AppendRedSprite();
  ASSERT_TRUE(sprites_->DrawFrame());
  ASSERT_TRUE(RunFrame(engine_));
  sprites_->BeginFrame();
  CSprite* green = AppendRedSprite();
  SurfacePtr greenSurface = MakeSurface(4, 4);
  greenSurface->Fill(0x00FF00FF);
  green->SetSurface(greenSurface.get());
  Place(green, 200, 50);

  auto call = [](int32_t function, uint64_t argument) {
    uint64_t args[1] = {argument};
    uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_TRUE(PirrowSpriteEngine_Dispatch(function, args, &result));
    return hll::Bool(&result, 0);
  };
  ASSERT_TRUE(call(2, hll::FromInt(1)));  // cross-fade
  ASSERT_TRUE(call(3, hll::FromFloat(0.5f)));
  ASSERT_TRUE(RunFrame(engine_));
  SurfacePtr screen = MakeSurface(kEngineViewW, kEngineViewH);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(screen.get()));
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 8; shift <= 24; shift += 8) {
      if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 1) return false;
    }
    return true;
  };
  // The old red sprite at 128 / 255 under the new picture's black; the new green at 127 / 255.
  EXPECT_TRUE(near(screen->Get(101, 51), 0x800000FF)) << std::hex << screen->Get(101, 51);
  EXPECT_TRUE(near(screen->Get(202, 52), 0x007F00FF)) << std::hex << screen->Get(202, 52);
  EXPECT_EQ(screen->Get(150, 150) >> 8, 0u);
  // A failed start while one runs leaves it running.
  EXPECT_FALSE(call(2, hll::FromInt(8)));
  EXPECT_TRUE(call(4, 0));
  EXPECT_FALSE(call(4, 0));
  // Types without an effect start nothing.
  for (int32_t type : {53, 0, 61}) EXPECT_FALSE(call(2, hll::FromInt(type))) << type;
  EXPECT_FALSE(sprites_->GetScene()->transition->IsRunning());

  // Back to plain frames: only the current list.
  ASSERT_TRUE(sprites_->DrawFrame());
  ASSERT_TRUE(RunFrame(engine_));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(screen.get()));
  EXPECT_EQ(screen->Get(101, 51) >> 8, 0u);
  EXPECT_EQ(screen->Get(202, 52) >> 8, 0x00FF00u);
}

TEST_F(SpriteEngineTest, SkippingSuspendingAndForcing) {
  sprites_->SetSkipMode(true);
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(sprites_->DrawFrame());
    EXPECT_FALSE(sprites_->GetScene()->built) << i;
  }
  ASSERT_TRUE(sprites_->DrawFrame());
  EXPECT_TRUE(sprites_->GetScene()->built);
  ASSERT_TRUE(RunFrame(engine_));  // draws the built frame
  EXPECT_EQ(sprites_->GetFrameCounter().frames, 10u);

  sprites_->SetDrawForced(true);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sprites_->DrawFrame());
    EXPECT_TRUE(sprites_->GetScene()->built);
    ASSERT_TRUE(RunFrame(engine_));  // draws the built frame
  }
  sprites_->SetDrawForced(false);
  sprites_->SetSkipMode(false);
  sprites_->SetDrawSuspended(true);
  stage_.time = 777;
  SetLimiterFrames(40);
  ASSERT_TRUE(sprites_->DrawFrame());
  EXPECT_FALSE(sprites_->GetScene()->built);
  EXPECT_EQ(sprites_->GetLimiterWindow().frames,
            0u);  // a skipped frame restarts the limiter window
  EXPECT_EQ(sprites_->GetLimiterWindow().start, 777u);
  EXPECT_EQ(sprites_->GetFrameCounter().frames, 14u);
}

// A game may build frame after frame without presenting any (a window that is hidden, a script
// that presents only now and then). The textures of pictures it has let go must still go: each
// frame here shows a new picture, and the renderer's lists stay as short as one frame needs.
TEST_F(SpriteEngineTest, FramesBuiltWithoutAPresentReleaseTheirResources) {
  AppendRedSprite();
  ASSERT_TRUE(sprites_->DrawFrame());
  const size_t texturesAfterOneFrame = engine_->GetTextureCount();
  for (int frame = 0; frame < 50; ++frame) {
    sprites_->BeginFrame();
    AppendSprite(0x00FF00FF + uint32_t(frame) * 0x01000000u, 100, 50);
    ASSERT_TRUE(sprites_->DrawFrame()) << frame;
  }
  // The last frame's picture and at most the one before it (let go while that frame was built).
  EXPECT_LE(engine_->GetTextureCount(), texturesAfterOneFrame + 1);
}

TEST_F(SpriteEngineTest, FramesPerSecondChangeOncePerSecondOfFrames) {
  sprites_->SetDrawSuspended(true);  // counted, not built
  stage_.time = 999;
  for (int i = 0; i < 59; ++i) ASSERT_TRUE(sprites_->DrawFrame());
  EXPECT_EQ(sprites_->GetFrameCounter().framesPerSecond, 0.0f);
  stage_.time = 1200;
  ASSERT_TRUE(sprites_->DrawFrame());
  EXPECT_FLOAT_EQ(sprites_->GetFrameCounter().framesPerSecond, 50.0f);
  EXPECT_EQ(sprites_->GetFrameCounter().frames, 0u);
  EXPECT_EQ(sprites_->GetFrameCounter().lastTime, 1200u);
}

TEST_F(SpriteEngineTest, LimiterMovesItsSleepByOneAfterEachWindow) {
  struct Case {
    const char* name;
    uint32_t frames, elapsed, sleepBefore, sleepAfter;
    bool restarted;
  };
  const Case cases[] = {
      {"rate 100 raises", 300, 3000, 0, 1, true},
      {"rate 50 lowers", 150, 3000, 2, 1, true},
      {"never below 0", 150, 3000, 0, 0, true},
      {"rate 66 keeps", 200, 3000, 3, 3, true},
      {"divided by 3000 even later", 300, 6000, 0, 1, true},
      {"window not over", 900, 2999, 4, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sprites_->SetLimiterWindow({c.frames, 10000, c.sleepBefore});
    stage_.time = 10000 + c.elapsed;
    g_sleeps.clear();
    EXPECT_EQ(sprites_->LimitFrameRate(), c.sleepAfter);
    EXPECT_EQ(sprites_->GetLimiterWindow().sleep, c.sleepAfter);
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>{c.sleepAfter});
    EXPECT_EQ(sprites_->GetLimiterWindow().frames, c.restarted ? 0u : c.frames);
    EXPECT_EQ(sprites_->GetLimiterWindow().start, c.restarted ? stage_.time : 10000u);
  }

  // Pacing: the inactive pause, the limiter's sleep, then 1 ms.
  sprites_->SetPauseWhileInactive(true);
  stage_.foreground = false;
  sprites_->SetLimiterWindow({sprites_->GetLimiterWindow().frames, stage_.time, 2});
  g_sleeps.clear();
  sprites_->WaitNextFrame();
  EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{50, 2, 1}));

  // Turning the limiter on restarts its window; turning it on again changes nothing.
  sprites_->SetLimiterEnabled(false);
  EXPECT_EQ(sprites_->LimitFrameRate(), 0u);
  SetLimiterFrames(5);
  stage_.time = 20000;
  sprites_->SetLimiterEnabled(true);
  EXPECT_EQ(sprites_->GetLimiterWindow().frames, 0u);
  EXPECT_EQ(sprites_->GetLimiterWindow().start, 20000u);
  SetLimiterFrames(5);
  stage_.time = 21000;
  sprites_->SetLimiterEnabled(true);
  EXPECT_EQ(sprites_->GetLimiterWindow().frames, 5u);
  EXPECT_EQ(sprites_->GetLimiterWindow().start, 20000u);
}

TEST_F(SpriteEngineTest, AfterDetachFramesBuildNothingAndTheRendererForgetsThePlugin) {
  AppendRedSprite();
  ASSERT_TRUE(sprites_->DrawFrame());
  ASSERT_TRUE(sprites_->GetPlugin()->Detach());
  EXPECT_EQ(sprites_->GetPlugin()->renderer, nullptr);
  EXPECT_TRUE(sprites_->GetQueuedSprites().empty());
  EXPECT_TRUE(sprites_->DrawFrame());
  EXPECT_FALSE(sprites_->GetScene()->built);
  EXPECT_FALSE(engine_->RemovePlugin(sprites_->GetPlugin()));  // already removed
  // No transitions are made yet: beginning or ending one fails.
  EXPECT_FALSE(sprites_->BeginTransition(1));
  EXPECT_FALSE(sprites_->EndTransition());
  EXPECT_FALSE(sprites_->UpdateTransition(0.5f));
}

TEST(SpriteEngineWithoutRenderer, BuildsFailWithTheirNotice) {
  FakeStage stage;  // answers no renderer
  ASSERT_TRUE(mainsystem::CreateRegistry());
  mainsystem::RegisterEntry() = &stage;
  ASSERT_TRUE(pirrow::CreateSpriteEngine());
  CClassicStageEngine* sprites = pirrow::GetSpriteEngine();
  EXPECT_TRUE(sprites->Init());  // the missing renderer only leaves the scene out
  EXPECT_EQ(sprites->GetScene(), nullptr);
  EXPECT_FALSE(sprites->DrawFrame());
  EXPECT_TRUE(sprites->DrawView());
  SurfacePtr target = MakeSurface(4, 4);
  EXPECT_FALSE(pirrow::CaptureScreen(target.get()));
  pirrow::DestroySpriteEngine();
  mainsystem::DestroyRegistry();
}

class BytesMemory final : public common::RefCounted<IMemory> {
 public:
  explicit BytesMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Alloc(int32_t) override { return false; }
  bool Resize(int32_t) override { return false; }
  uint8_t* Clear() override { return GetData(); }
  uint32_t GetSize() override { return uint32_t(bytes_.size()); }
  uint8_t* GetData() override { return reinterpret_cast<uint8_t*>(bytes_.data()); }

 private:
  std::string bytes_;
};

TEST(WriteMemoryToFile, WritesTheBlockAndAFailedWriteKeepsTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.engine() + "\\capture.qnt";
  BytesMemory first("first capture");
  ASSERT_TRUE(pirrow::WriteMemoryToFile(path, &first));
  EXPECT_EQ(dir.ReadFile("capture.qnt"), "first capture");
  EXPECT_FALSE(pirrow::WriteMemoryToFile(path, nullptr));

  BytesMemory big(std::string(4096, 'x'));
  EXPECT_FALSE(
      testsupport::WithFileSizeLimit(100, [&] { return pirrow::WriteMemoryToFile(path, &big); }));
  EXPECT_EQ(dir.ReadFile("capture.qnt"), "first capture");
  EXPECT_FALSE(pirrow::WriteMemoryToFile(dir.engine() + "\\missing\\x.qnt", &first));
}

}  // namespace
}  // namespace rendertest

namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeVoid;

class PirrowSpriteEngineScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pirrow::RegisterPirrowSpriteEngineLibrary());
    ASSERT_TRUE(pirrow::CreateSpriteEngine());
  }
  void TearDown() override { pirrow::DestroySpriteEngine(); }

  brelvm::testing::SavedBuiltinRegistration saved_{"PirrowSpriteEngine"};
};

TEST_F(PirrowSpriteEngineScript, AScriptReachesTheEngineByFunctionNumber) {
  scriptasm::Program p;
  const std::vector<scriptasm::LibraryParameter> b1 = {{"on", kTypeBool}};
  p.Library("PirrowSpriteEngine")
      .Function("DrawFrame", kTypeBool)
      .Function("GetFPS", kTypeFloat)
      .Function("BeginTransition", kTypeBool, {{"type", kTypeInt}})
      .Function("UpdateTransition", kTypeBool, {{"progress", kTypeFloat}})
      .Function("EndTransition", kTypeBool)
      .Function("SetViewOffset", kTypeVoid, {{"x", kTypeInt}, {"y", kTypeInt}})
      .Function("SetKeepSnapshot", kTypeInt, b1)
      .Function("GetKeepSnapshot", kTypeBool)
      .Function("WaitNextFrame", kTypeVoid)
      .Function("SetLimiterEnabled", kTypeVoid, b1)
      .Function("GetLimiterEnabled", kTypeBool)
      .Function("SetPauseWhileInactive", kTypeVoid, b1)
      .Function("GetPauseWhileInactive", kTypeBool)
      .Function("SetSkipMode", kTypeVoid, b1)
      .Function("GetSkipMode", kTypeBool)
      .Function("SetSkipAllowed", kTypeVoid, b1)
      .Function("SetDrawSuspended", kTypeVoid, b1)
      .Function("GetSkipAllowed", kTypeBool)
      .Function("SetDrawForced", kTypeVoid, b1)
      .Function("GetDrawForced", kTypeBool)
      .Function("AlwaysFalse", kTypeInt);
  for (const char* g : {"keepSet", "keep", "skip", "forced", "allowed", "pause", "limiter",
                        "always", "drawn", "began", "ended"}) {
    p.Global(g, kTypeInt).Init(-99);
  }
  p.Global("fps", kTypeFloat).Init(-1.0f);
  auto& f = p.Function("main", kTypeInt);
  auto call = [&f](const char* function) { f.Emit("CALLHLL", "PirrowSpriteEngine", function); };
  auto into = [&](const char* global, auto push, const char* function) {
    f.PushGlobal(global);
    push();
    call(function);
    f.Emit("ASSIGN").Emit("POP");
  };
  auto none = [] {};
  f.Emit("PUSH", 0);
  into(
      "keepSet", [&] { f.Emit("PUSH", 0); }, "SetKeepSnapshot");
  into("keep", none, "GetKeepSnapshot");
  f.Emit("PUSH", 1);
  call("SetSkipMode");
  into("skip", none, "GetSkipMode");
  f.Emit("PUSH", 1);
  call("SetDrawForced");
  into("forced", none, "GetDrawForced");
  f.Emit("PUSH", 0);
  call("SetSkipAllowed");
  into("allowed", none, "GetSkipAllowed");
  f.Emit("PUSH", 1);
  call("SetPauseWhileInactive");
  into("pause", none, "GetPauseWhileInactive");
  f.Emit("PUSH", 0);
  call("SetLimiterEnabled");
  into("limiter", none, "GetLimiterEnabled");
  f.Emit("PUSH", 12).Emit("PUSH", -7);
  call("SetViewOffset");
  into("always", none, "AlwaysFalse");
  into("drawn", none, "DrawFrame");  // no renderer: the frame cannot be built
  into(
      "began", [&] { f.Emit("PUSH", 1); }, "BeginTransition");
  into("ended", none, "EndTransition");
  f.PushGlobal("fps");
  call("GetFPS");
  f.Emit("F_ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  engine->SetFrameTimer(&vm.host());
  vm.host().time = 500;  // less than a second of frames
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("keepSet"), 1);  // whatever the argument
  EXPECT_EQ(vm.Int("keep"), 0);
  EXPECT_EQ(vm.Int("skip"), 1);
  EXPECT_EQ(vm.Int("forced"), 1);
  EXPECT_EQ(vm.Int("allowed"), 0);
  EXPECT_EQ(vm.Int("pause"), 1);
  EXPECT_EQ(vm.Int("limiter"), 0);
  EXPECT_EQ(vm.Int("always"), 0);
  EXPECT_EQ(vm.Int("drawn"), 0);
  EXPECT_EQ(vm.Int("began"), 0);
  EXPECT_EQ(vm.Int("ended"), 0);
  EXPECT_EQ(vm.Float("fps"), 0.0f);
  EXPECT_EQ(engine->GetViewOffsetX(), 12);
  EXPECT_EQ(engine->GetViewOffsetY(), -7);
  EXPECT_TRUE(engine->GetDrawSuspended() == false);
}

TEST_F(PirrowSpriteEngineScript, NumbersOutsideTheTableFailAndWriteNothing) {
  for (int32_t function : {21, -1, 1000}) {
    uint64_t args[2] = {hll::FromInt(1), 0};
    uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_FALSE(PirrowSpriteEngine_Dispatch(function, args, &result)) << function;
    EXPECT_EQ(result, 0x5A5A5A5A5A5A5A5Aull);
  }
  uint64_t args[2] = {hll::FromInt(1), 0};
  uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
  EXPECT_TRUE(PirrowSpriteEngine_Dispatch(16, args, &result));  // SetDrawSuspended
  EXPECT_EQ(result, 0x5A5A5A5A5A5A5A5Aull);
  EXPECT_TRUE(pirrow::GetSpriteEngine()->GetDrawSuspended());
  // Function 3 adds a limiter frame before the transition is asked.
  args[0] = hll::FromFloat(0.5f);
  EXPECT_TRUE(PirrowSpriteEngine_Dispatch(3, args, &result));
  EXPECT_EQ(pirrow::GetSpriteEngine()->GetLimiterWindow().frames, 1u);
}

}  // namespace
