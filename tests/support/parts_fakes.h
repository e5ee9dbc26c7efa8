// Stand-ins for the GUI components the parts engine core talks to, with their reference counts
// visible to the test.
#pragma once

#include <cstdint>

#include "parts/core/projection.h"

namespace testsupport {

// A GUI component serving as an alpha clipper: counts its references and hands out a chosen
// sprite-engine sprite (borrowed) as its first sprite.
class FakeClipperComponent final : public partsengine::IClipperComponent {
 public:
  int32_t AddRef() override { return ++count; }
  int32_t Release() override { return --count; }
  pirrow::CSprite* GetFirstEngineSprite() override { return sprite; }

  int32_t count = 1;
  pirrow::CSprite* sprite = nullptr;
};

}  // namespace testsupport
