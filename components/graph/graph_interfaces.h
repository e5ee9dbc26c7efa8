// Graph's pixel operations as its users call them: IPixelOps is the operation table of
// PixelOpsSimd (slots 0 to 32) followed by EnableSimd (33) and StretchCopyAlpha (34); and the two
// small interfaces of the host that may allow the SIMD component. Slot order is the contract.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"
#include "components/pixelopssimd/pixelopssimd_interfaces.h"

namespace graphdll {

using canvasmakerdll::ISurface;

// A host's answer for an option: operation 0 gives the interface of an ID, or null.
class IOptionHost {
 public:
  virtual void* QueryOption(const componentcommon::ComponentId* id) = 0;

 protected:
  ~IOptionHost() = default;
};

// The SIMD option a host may answer: operation 0, true when SIMD code may be used.
class ISimdOption {
 public:
  virtual bool IsSimdAllowed() = 0;

 protected:
  ~ISimdOption() = default;
};

class IPixelOps : public pixelopssimd::IPixelOpsTable {
 public:
  // Binds PixelOpsSimd when the host allows it, MMX is on, the processor has SSE and the
  // component is loaded.
  virtual void EnableSimd(IOptionHost* host) = 0;
  virtual void StretchCopyAlpha(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h,
                                ISurface* s, float fx, float fy, float fw, float fh) = 0;

 protected:
  ~IPixelOps() = default;
};

// Both IDs give the one static object.
inline constexpr componentcommon::ComponentId kGraphId =
    componentcommon::MakeId("58AD7D01-4DAE-11D4-BEB2-00C0F6B0E9BE");
inline constexpr componentcommon::ComponentId kGraphId2 =
    componentcommon::MakeId("7A60754C-26BF-4D08-8AA7-F01D12B55B36");
inline constexpr componentcommon::ComponentId kSimdOptionId =
    componentcommon::MakeId("8CAA020C-0565-42BB-9F32-CBF22763C74F");

}  // namespace graphdll
