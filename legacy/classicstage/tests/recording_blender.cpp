// The recording PixelBlender double.
#include "legacy/classicstage/tests/recording_blender.h"

#include <cstring>

#include "components/common/component_id.h"

namespace {

using namespace pixelblender;
using recordingblender::BlenderState;

// Outlives every reference, so the tests can read the log and the remaining count after the
// library has let go.
BlenderState g_state;

// One object behind both interfaces, with a single AddRef and Release for the two. It is static,
// so Release only counts and never deletes.
class Recorder final : public IPixelBlender, public IPixelBlenderParams {
 public:
  int32_t AddRef() override { return ++g_state.live; }
  int32_t Release() override { return --g_state.live; }
  void SetFramePump(IFramePump* pump) override {
    // Stored as given, without taking a reference; null replaces the earlier pointer.
    g_state.pump = pump;
    g_state.log.push_back(pump != nullptr ? "pump" : "pump null");
  }
  void SetSkipTest(ISkipTest* skip) override {
    g_state.skip = skip;
    g_state.log.push_back(skip != nullptr ? "skip" : "skip null");
  }
  void SetTimer(IEffectTimer* timer) override {
    g_state.timer = timer;
    g_state.log.push_back(timer != nullptr ? "timer" : "timer null");
  }
  bool Effect(int32_t type, IScreenSurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x,
              int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h,
              uint32_t duration, int32_t* result) override {
    g_state.log.push_back("effect " + std::to_string(type));
    const recordingblender::EffectCall call{type, d, dx, dy, s1, s1x, s1y, s2, s2x, s2y, w, h,
                                            duration};
    g_state.effects.push_back(call);
    // Runs before the copy below, so a test sees the destination as it was when the effect was
    // asked for.
    if (g_state.inspect) g_state.inspect(call);
    if (result != nullptr) *result = g_state.result;
    // For types 2, 4 and 32 the destination is left alone even when a final frame is wanted.
    const bool copiesS2 = type != 2 && type != 4 && type != 32;
    // The width must be positive because it becomes a size_t, where a negative one would turn
    // huge. A height of zero or less simply runs no rows.
    if (g_state.finalFrame && g_state.result == 0 && copiesS2 && s2 != nullptr && w > 0) {
      for (int32_t i = 0; i < h; ++i) {
        // Copies row by row, asking both surfaces for each address, at 3 bytes a pixel: 320 pixels
        // are 960 bytes.
        std::memcpy(d->GetPixelAddress(dx, dy + i), s2->GetPixelAddress(s2x, s2y + i),
                    size_t(w) * 3);
      }
    }
    return true;
  }
  void SetOptionHost(IOptionHost*) override { g_state.log.push_back("options"); }

  void SetQuakeMode(int32_t v) override { g_state.log.push_back("mode " + std::to_string(v)); }
  void SetQuakeRadius(int32_t v) override { g_state.log.push_back("radius " + std::to_string(v)); }
  void SetQuakeAmplitudeX(int32_t v) override { g_state.log.push_back("ampX " + std::to_string(v)); }
  void SetQuakeAmplitudeY(int32_t v) override { g_state.log.push_back("ampY " + std::to_string(v)); }
  void SetQuakeTurns(int32_t v) override { g_state.log.push_back("turns " + std::to_string(v)); }
  // The getters answer 0 whatever was set; the values passed in are found only in the log.
  int32_t GetQuakeMode() override { return 0; }
  int32_t GetQuakeRadius() override { return 0; }
  int32_t GetQuakeAmplitudeX() override { return 0; }
  int32_t GetQuakeAmplitudeY() override { return 0; }
  int32_t GetQuakeTurns() override { return 0; }
};

Recorder g_recorder;

}  // namespace

extern "C" __attribute__((visibility("default"))) void* CreateInterface(
    const componentcommon::ComponentId* id) {
  if (id == nullptr) return nullptr;
  if (componentcommon::SameId(*id, kPixelBlenderId)) {
    ++g_state.live;
    // The cast comes before the change to void*, since the two bases lie at different addresses
    // and the caller must get the one it asked for.
    return static_cast<IPixelBlender*>(&g_recorder);
  }
  if (componentcommon::SameId(*id, kPixelBlenderParamsId)) {
    ++g_state.live;
    return static_cast<IPixelBlenderParams*>(&g_recorder);
  }
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) BlenderState* RecordingBlenderState() {
  return &g_state;
}
