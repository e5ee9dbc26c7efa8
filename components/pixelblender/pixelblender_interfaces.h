// PixelBlender's interfaces as its users call them: the effect object (one timed transition from
// an old picture to a new one per Effect call), its quake parameters, and the three callbacks a
// host hands it. The slot order of every class is the contract; there are no destructor slots.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_id.h"

namespace pixelblender {

using canvasmakerdll::ISurface;

// The destination of an effect: a surface with one more slot, 11, which shows a rectangle of it
// on screen (the host's main surface).
class IScreenSurface : public ISurface {
 public:
  virtual void UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;

 protected:
  ~IScreenSurface() = default;
};

// Pumps the host's messages between two frames; false tells the effect to stop.
class IFramePump {
 public:
  virtual bool Pump() = 0;

 protected:
  ~IFramePump() = default;
};

class ISkipTest {
 public:
  virtual void Reset() = 0;
  virtual bool IsSkipRequested() = 0;

 protected:
  ~ISkipTest() = default;
};

// Slot 1 is the millisecond clock (unsigned, wrapping); slot 0 is never called.
class IEffectTimer {
 public:
  virtual void Unused() = 0;
  virtual uint32_t GetTime() = 0;

 protected:
  ~IEffectTimer() = default;
};

// What SetOptionHost is handed: slot 0 answers an interface ID with an interface or null.
class IOptionHost {
 public:
  virtual void* QueryOption(const componentcommon::ComponentId* id) = 0;

 protected:
  ~IOptionHost() = default;
};

// The two options such a host may answer; slot 0 of each gives its switch.
class IMmxOption {
 public:
  virtual bool IsEnabled() = 0;

 protected:
  ~IMmxOption() = default;
};
using ISimdOption = IMmxOption;

class IPixelBlender {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual void SetFramePump(IFramePump* pump) = 0;
  virtual void SetSkipTest(ISkipTest* skip) = 0;
  virtual void SetTimer(IEffectTimer* timer) = 0;
  // Plays transition `type` (1 to 36) over the w × h rectangles at (dx, dy) in D, (s1x, s1y) in
  // S1 and (s2x, s2y) in S2 for `duration` ms. True with *result 0 (done or nothing to draw), 1
  // (skipped) or −1 (unknown type); false when the pump stopped it or work memory failed.
  virtual bool Effect(int32_t type, IScreenSurface* d, int32_t dx, int32_t dy, ISurface* s1,
                      int32_t s1x, int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w,
                      int32_t h, uint32_t duration, int32_t* result) = 0;
  virtual void SetOptionHost(IOptionHost* host) = 0;

 protected:
  ~IPixelBlender() = default;
};

class IPixelBlenderParams {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual void SetQuakeMode(int32_t value) = 0;
  virtual void SetQuakeRadius(int32_t value) = 0;
  virtual void SetQuakeAmplitudeX(int32_t value) = 0;
  virtual void SetQuakeAmplitudeY(int32_t value) = 0;
  virtual void SetQuakeTurns(int32_t value) = 0;
  virtual int32_t GetQuakeMode() = 0;
  virtual int32_t GetQuakeRadius() = 0;
  virtual int32_t GetQuakeAmplitudeX() = 0;
  virtual int32_t GetQuakeAmplitudeY() = 0;
  virtual int32_t GetQuakeTurns() = 0;

 protected:
  ~IPixelBlenderParams() = default;
};

inline constexpr componentcommon::ComponentId kPixelBlenderId =
    componentcommon::MakeId("F9B66380-84D4-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kPixelBlenderId2 =
    componentcommon::MakeId("0B53D5BC-EAB9-43C9-9487-BE0654D8FAEF");
inline constexpr componentcommon::ComponentId kPixelBlenderParamsId =
    componentcommon::MakeId("4BB94901-8F22-47AD-B543-84880E71FEA7");
inline constexpr componentcommon::ComponentId kMmxOptionId =
    componentcommon::MakeId("792284A0-93C6-11D4-ACBF-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kSimdOptionId =
    componentcommon::MakeId("8CAA020C-0565-42BB-9F32-CBF22763C74F");

}  // namespace pixelblender
