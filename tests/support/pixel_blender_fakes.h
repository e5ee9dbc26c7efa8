// The callbacks PixelBlender needs, as test seams: a timer that moves a fixed step at each pump,
// a pump that counts its calls (and the frames drawn before them) and can answer false at a
// chosen call, a scripted skip test, and a destination surface over a CanvasMaker surface that
// records what it was asked to show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "components/pixelblender/pixelblender_interfaces.h"

namespace testsupport {

class FakeEffectTimer final : public pixelblender::IEffectTimer {
 public:
  void Unused() override {}
  uint32_t GetTime() override {
    ++reads;
    return now;
  }
  uint32_t now = 1000;
  uint32_t step = 10;
  int32_t reads = 0;
};

class RecordingPump final : public pixelblender::IFramePump {
 public:
  explicit RecordingPump(FakeEffectTimer& timer) : timer_(timer) {}
  bool Pump() override {
    ++calls;
    if (onPump) onPump(calls);
    timer_.now += timer_.step;
    return calls != stopAt;
  }
  int32_t calls = 0;
  // The call (1 = the first) that answers false; 0 never.
  int32_t stopAt = 0;
  std::function<void(int32_t)> onPump;

 private:
  FakeEffectTimer& timer_;
};

class ScriptedSkip final : public pixelblender::ISkipTest {
 public:
  void Reset() override { ++resets; }
  bool IsSkipRequested() override {
    ++checks;
    return checks == skipAt;
  }
  int32_t resets = 0;
  int32_t checks = 0;
  // The check (1 = the first) that reports a skip; 0 never.
  int32_t skipAt = 0;
};

// The host's screen: a CanvasMaker surface seen through the extra slot UpdateRect.
class ScreenSurface final : public pixelblender::IScreenSurface {
 public:
  struct Update {
    int32_t x, y, w, h;
    bool operator==(const Update&) const = default;
  };
  explicit ScreenSurface(canvasmakerdll::ISurface* s) : s_(s) {}
  int32_t AddRef() override { return s_->AddRef(); }
  int32_t Release() override { return s_->Release(); }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return s_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return s_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return s_->GetWidth(); }
  int32_t GetHeight() override { return s_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return s_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return s_->GetPitch(); }
  int32_t GetAlphaPitch() override { return s_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return s_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return s_->HasAlphaPlane(); }
  void UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    updates.push_back({x, y, w, h});
  }
  std::vector<Update> updates;

 private:
  canvasmakerdll::ISurface* s_;
};

// An option host answering the MMX option (or nothing).
class FakeOptionHost final : public pixelblender::IOptionHost {
 public:
  class Option final : public pixelblender::IMmxOption {
   public:
    bool IsEnabled() override {
      ++asked;
      return on;
    }
    bool on = false;
    int32_t asked = 0;
  };
  void* QueryOption(const componentcommon::ComponentId* id) override {
    if (answers && componentcommon::SameId(*id, pixelblender::kMmxOptionId)) return &mmx;
    if (answers && componentcommon::SameId(*id, pixelblender::kSimdOptionId)) return &simd;
    return nullptr;
  }
  bool answers = true;
  Option mmx, simd;
};

}  // namespace testsupport
