// Set-up shared by the PartsEngine benchmarks: the counting script loop their script halves run,
// and a main scene grown into a tree of numbered parts.
#pragma once

#include <cstdint>

#include "parts/gui/gui_component.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/assembler/program.h"

namespace partsbench {

// Adds the script function `name`(n, `second`): while n is not zero, `body(f)` emits the loop's
// work and n counts down; the function answers `second`. The body leaves the stack as it found it.
template <class Body>
scriptasm::FunctionBuilder& AddCountedLoop(scriptasm::Program& p, const char* name,
                                           const char* second, const Body& body) {
  scriptasm::FunctionBuilder& f = p.Function(name, scriptasm::kTypeInt)
                                      .Arg("n", scriptasm::kTypeInt)
                                      .Arg(second, scriptasm::kTypeInt);
  f.Label("loop").PushLocal("n").Emit("REF").Emit("IFZ", "done");
  body(f);
  f.PushLocal("n").Emit("DEC").Emit("JUMP", "loop");
  f.Label("done").PushLocal(second).Emit("REF").Emit("RETURN");
  return f;
}

// Parts 1..parts of `scene` made, each with a position and its value (i for part i + 1), hung in
// a tree `branching` wide under part 1.
inline void GrowPartsTree(partsengine::CGUIScene& scene, int32_t parts, int32_t branching) {
  for (int32_t i = 0; i < parts; ++i) {
    partsengine::CGUIComponent* c = scene.GetComponent(i + 1);
    c->model().posX = float(i % 97);
    c->model().posY = float(i % 89);
    c->model().partsValue = i;
    if (i > 0) {
      const int32_t parent = (i - 1) / branching + 1;
      scene.GetComponent(parent)->tree().AddChild(i + 1);
      scene.GetComponent(parent)->model().children.push_back(i + 1);
    }
  }
}

}  // namespace partsbench
