// The colour histogram (310) of a drawn 3D layer (headless GL): a frame of one colour counts
// every pixel once in each of its three channels' bins.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "tests/support/engine_screen.h"
#include "tests/support/script_int_array.h"
#include "tests/support/tesk_harness.h"
#include "vm/vm_interfaces.h"

namespace {

using HistogramArray = testsupport::ScriptIntArray;

// The plate of half sides 10 x 8 at distance 20 covers the whole 800 x 600 viewport (which
// shows 8.3 x 6.2 either side of the centre there) in the model's colour 0x3366CC, so the
// histogram holds 480000 in bins 0x33, 0x66 and 0xCC and nothing elsewhere.
TEST(HistogramOnScreen, AOneColourFrameCountsEveryPixelOncePerChannel) {
  testsupport::TeskHarness h;
  h.world().host().screenWidth = 800;
  h.world().host().screenHeight = 600;
  enginescreen::WriteArchive(h, 10.0f, 8.0f);
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  enginescreen::PlacePlate(s, 0.0f, 0.0f, 20.0f);
  ASSERT_TRUE(h.parts().Run(s));
  for (const char* answer : {"made", "drawn", "typed", "loaded", "placed"})
    ASSERT_EQ(h.parts().vm().Int(answer), 1) << answer;
  const int32_t engine = h.parts().vm().Int("engine");
  const auto gameFrame = [&h] {
    testsupport::PartsScript frameStep;
    frameStep.Call(12, {16, 0, 0});
    ASSERT_TRUE(h.parts().Run(frameStep));
  };
  const common::Ref<ISurface> frame =
      common::Ref<ISurface>::Adopt(enginescreen::SettledFrame(h, engine, gameFrame));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(enginescreen::Pixel(frame.get(), 0, 0), enginescreen::kModelRGBA);
  ASSERT_EQ(enginescreen::Pixel(frame.get(), 799, 599), enginescreen::kModelRGBA);

  HistogramArray histogram;
  histogram.values = {1, 2, 3};  // left over from an earlier use
  uint64_t args[2] = {uint64_t(uint32_t(engine)),
                      uint64_t(uintptr_t(static_cast<IVMArray*>(&histogram)))};
  uint64_t result = 0x55;
  ASSERT_TRUE(TeskEngine_Dispatch(310, args, &result));
  ASSERT_EQ(result, 1u);
  ASSERT_EQ(histogram.values.size(), 256u);
  int64_t total = 0;
  for (size_t v = 0; v < 256; ++v) {
    total += histogram.values[v];
    if (v != 0x33 && v != 0x66 && v != 0xCC) {
      EXPECT_EQ(histogram.values[v], 0) << "bin " << v;
    }
  }
  EXPECT_EQ(histogram.values[0x33], 800 * 600);
  EXPECT_EQ(histogram.values[0x66], 800 * 600);
  EXPECT_EQ(histogram.values[0xCC], 800 * 600);
  EXPECT_EQ(total, 3 * 800 * 600);
}

}  // namespace
