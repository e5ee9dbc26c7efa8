// Takes the parts engine's 3D layer engine away for a scope and puts back whatever was registered
// before, so that a test of the layer without an engine, or with a fake one, runs the same in a
// program where the real 3D engine has started and registered itself.
#pragma once

#include "parts/core/layer3d_engine.h"

namespace testsupport {

class Scoped3DLayerEngine {
 public:
  // Registers `replacement` (none by default) until the end of the scope.
  explicit Scoped3DLayerEngine(partsengine::I3DLayerEngine* replacement = nullptr)
      : saved_(partsengine::Get3DLayerEngine()) {
    partsengine::Register3DLayerEngine(replacement);
  }
  ~Scoped3DLayerEngine() { partsengine::Register3DLayerEngine(saved_); }
  Scoped3DLayerEngine(const Scoped3DLayerEngine&) = delete;
  Scoped3DLayerEngine& operator=(const Scoped3DLayerEngine&) = delete;

 private:
  partsengine::I3DLayerEngine* saved_;
};

}  // namespace testsupport
