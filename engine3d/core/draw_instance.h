// The drawables of a scene view's frame and the list that orders and draws them: opaque objects
// first, grouped by their two batching keys, then transparent ones from far to near. The order
// between objects that compare equal is the order they were added in.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref.h"

class IGraphEngine;

namespace teskengine {

class CRenderer;

// A drawable of the scene, counted (one reference for its creator).
class CDrawInstance : public common::RefCounted<> {
 public:
  // Pass 0 to 6, the view's 3D renderer and the graph engine.
  virtual bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) = 0;
  virtual bool IsAlpha() = 0;
  // The distance used to order transparent drawables.
  virtual float GetDepth() = 0;
  // Batching keys 0 and 1 of an opaque drawable (0 = none), compared unsigned. They are
  // per-object ids, never addresses: only the batching order depends on them.
  virtual uint32_t Query(int32_t which) = 0;
  // The passes (bit n for pass n) in which Draw may draw; for the others it answers true without
  // drawing, so a sorted list does not call it there. A list asks once per sort: the answer must
  // hold until the list's draws of that frame are done. All passes unless a drawable knows better.
  virtual uint32_t GetPassMask() { return kAllPasses; }

  static constexpr uint32_t kAllPasses = 0xFFFFFFFFu;
};

class CDrawInstanceList {
 public:
  virtual ~CDrawInstanceList() = default;

  // The list neither owns its drawables nor adds references: it holds them for one draw and is
  // cleared (keeping its storage) before the next.
  void Add(CDrawInstance* instance) {
    instances_.push_back(instance);
    sorted_ = false;
  }
  void Clear() {
    instances_.clear();
    sorted_ = false;
  }
  // The stable sort of the order above. Each drawable is asked for its keys and its pass mask
  // once; a list whose keys come in order already keeps it as it is.
  void Sort();
  // Draw on every drawable in list order (after a sort, only those whose pass mask has the pass);
  // false at the first failure, which ends the pass.
  bool DrawAll(int32_t pass, CRenderer* renderer, IGraphEngine* graph);

  const std::vector<CDrawInstance*>& instances() const { return instances_; }

  // A drawable's sort keys, gathered once per sort.
  struct SortEntry {
    bool alpha;
    float depth;
    uint32_t key0;
    uint32_t key1;
    uint32_t passes;
    CDrawInstance* instance;
  };

 private:
  std::vector<CDrawInstance*> instances_;
  // The sort's keys and merge buffer, kept so that a list used frame after frame sorts without
  // allocating. After a sort (until the next Add or Clear) the keys are the drawables in list
  // order, which the draws walk.
  std::vector<SortEntry> keys_;
  std::vector<SortEntry> sortBuffer_;
  bool sorted_ = false;
};

}  // namespace teskengine
