// The object a debugging tool of the host gets from CreateDebugInterface to look at the sprites.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

namespace classicstage {

inline constexpr componentcommon::ComponentId kClassicStageDebugId =
    componentcommon::MakeId("9366B848-A3CB-4AF1-B2E6-1D7E6496FAD0");

// What operation 3 fills, in this order.
struct DebugSpriteInfo {
  int32_t number, type, shown, x, y, priority, width, height, cg1, cg2, cg3, blendRate, current,
      frozenCG;
};

class IClassicStageDebug {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool SpriteExists(int32_t sprite) = 0;
  // False (with the missing-sprite message) when there is no such sprite.
  virtual bool GetSpriteInfo(int32_t sprite, DebugSpriteInfo* info) = 0;
  // The sprite under the pointer, or -1.
  virtual int32_t SpriteUnderPointer() = 0;
  // 0 takes the highlight away.
  virtual void Highlight(int32_t sprite) = 0;
  virtual int32_t ExtraSpriteCount(int32_t sprite) = 0;
  virtual int32_t ExtraSpriteAt(int32_t sprite, int32_t index) = 0;

 protected:
  ~IClassicStageDebug() = default;
};

}  // namespace classicstage
