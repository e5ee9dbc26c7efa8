// The frame's plug-in steps: prepared, then collected, then drawn, in attach order; the first
// plug-in that fails stops its step (and a failed preparation skips the collection).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/tests/render_fixture.h"

namespace rendertest {
namespace frameordertest {

// Checks the order of the frame's steps by having two plug-ins write their names and steps into
// one shared log. Each table row says which steps succeed, and the test then runs one frame and
// compares the log with the expected one. Whether the collection ran is seen indirectly, from a
// released vertex buffer that is still counted until it is collected. The plug-ins hold a
// reference to the log, so it is declared before them and outlives them.
class RecordingPlugin final : public common::RefCounted<IDXPlugin> {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  bool Prepare() override {
    log_.push_back(name_ + ".Prepare");
    return prepare_result;
  }
  bool Draw() override {
    log_.push_back(name_ + ".Draw");
    return draw_result;
  }
  bool Detach() override { return true; }
  bool IsDrawing() override { return true; }

  bool prepare_result = true;
  bool draw_result = true;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;
using FrameOrderTest = RenderTest;

TEST_F(FrameOrderTest, PluginStepsRunInAttachOrderAndStopAtTheFirstFailure) {
  Start(8, 8, 8, 8);
  Log log;
  RecordingPlugin first("first", log), second("second", log);
  ASSERT_TRUE(engine_->AddPlugin(&first));
  ASSERT_TRUE(engine_->AddPlugin(&second));
  // A buffer its holder let go of: the collection after a full preparation destroys it.
  const auto drop_one_buffer = [this] { engine_->CreateVertexBuffer()->Release(); };

  const struct {
    const char* name;
    bool first_prepares, second_prepares, first_draws;
    Log expected;
    bool prepared, drawn;
    // 0 when PreparePlugins got as far as collecting, 1 when a failed preparation left the
    // released buffer waiting.
    size_t buffers_left;
  } cases[] = {
      {"all succeed", true, true, true,
       Log{"first.Prepare", "second.Prepare", "first.Draw", "second.Draw"}, true, true, 0},
      {"the second preparation fails: no collection, no drawing", true, false, true,
       Log{"first.Prepare", "second.Prepare"}, false, false, 1},
      {"the first preparation fails: the second is not asked", false, true, true,
       Log{"first.Prepare"}, false, false, 1},
      {"the first draw fails: the second is not drawn", true, true, false,
       Log{"first.Prepare", "second.Prepare", "first.Draw"}, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // A failed case leaves its buffer behind. Without this collection the next case would start
    // with one already there and count one too many.
    engine_->CollectGarbage();
    drop_one_buffer();
    first.prepare_result = c.first_prepares;
    second.prepare_result = c.second_prepares;
    first.draw_result = c.first_draws;
    const bool prepared = engine_->PreparePlugins();
    EXPECT_EQ(prepared, c.prepared);
    // Read before any drawing, so the count reflects PreparePlugins alone.
    EXPECT_EQ(engine_->GetVertexBufferCount(), c.buffers_left);
    bool drawn = false;
    if (prepared) {
      engine_->ResetRenderState();
      ASSERT_TRUE(engine_->BeginBackBuffer());
      drawn = engine_->DrawPlugins();
      // Unbinding and presenting follow even when a draw failed, so the frame is closed before the
      // next case begins.
      EXPECT_TRUE(engine_->UnbindResources());
      EXPECT_TRUE(engine_->Present());
    }
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(log, c.expected);
  }
  // Both plug-ins live on the stack, so they leave the engine's list before the test's scope ends.
  engine_->RemovePlugin(&first);
  engine_->RemovePlugin(&second);
}

}  // namespace frameordertest
}  // namespace rendertest
