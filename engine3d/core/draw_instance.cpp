// The draw-instance list (draw_instance.h). The sort gathers each drawable's keys once and runs a
// merge sort of its own (insertion sort on runs of 32, then merges through one buffer): stable,
// and safe with the batching order, which is not a strict weak order when the first keys are
// partly zero (nor with NaN depths).
#include "engine3d/core/draw_instance.h"

#include <algorithm>
#include <cmath>

namespace teskengine {
namespace {

using SortKey = CDrawInstanceList::SortEntry;

bool Before(const SortKey& a, const SortKey& b) {
  if (a.alpha != b.alpha) return !a.alpha;
  if (a.alpha) return a.depth > b.depth;
  if (a.key0 != 0 && b.key0 != 0 && a.key0 != b.key0) return a.key0 < b.key0;
  return a.key1 < b.key1;
}

constexpr size_t kRun = 32;

void InsertionSort(SortKey* first, SortKey* last) {
  for (SortKey* i = first + 1; i < last; ++i) {
    SortKey value = *i;
    SortKey* j = i;
    while (j > first && Before(value, *(j - 1))) {
      *j = *(j - 1);
      --j;
    }
    *j = value;
  }
}

// Merges [first, middle) and [middle, last) into out; on equal keys the left run goes first.
void Merge(const SortKey* first, const SortKey* middle, const SortKey* last, SortKey* out) {
  const SortKey* a = first;
  const SortKey* b = middle;
  while (a < middle && b < last) *out++ = Before(*b, *a) ? *b++ : *a++;
  out = std::copy(a, middle, out);
  std::copy(b, last, out);
}

void StableSort(std::vector<SortKey>& keys, std::vector<SortKey>& buffer) {
  const size_t n = keys.size();
  for (size_t at = 0; at < n; at += kRun) {
    InsertionSort(keys.data() + at, keys.data() + std::min(n, at + kRun));
  }
  if (n <= kRun) return;
  buffer.resize(n);
  SortKey* from = keys.data();
  SortKey* to = buffer.data();
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t at = 0; at < n; at += 2 * width) {
      const size_t middle = std::min(n, at + width);
      const size_t end = std::min(n, at + 2 * width);
      Merge(from + at, from + middle, from + end, to + at);
    }
    std::swap(from, to);
  }
  if (from != keys.data()) std::copy(from, from + n, keys.data());
}

}  // namespace

void CDrawInstanceList::Sort() {
  std::vector<SortKey>& keys = keys_;
  keys.clear();
  keys.reserve(instances_.size());
  // Whether no entry goes before the one ahead of it, and whether the order is a strict weak one
  // over these entries: no NaN depth, and the opaque entries' first keys all zero or all not.
  // Then the list is sorted already and the stable sort would move nothing; otherwise adjacent
  // pairs say nothing about the whole, and the sort runs.
  bool inOrder = true, nanDepth = false, zeroKey0 = false, otherKey0 = false;
  for (CDrawInstance* instance : instances_) {
    const bool alpha = instance->IsAlpha();
    keys.push_back({alpha, alpha ? instance->GetDepth() : 0.0f, alpha ? 0 : instance->Query(0),
                    alpha ? 0 : instance->Query(1), instance->GetPassMask(), instance});
    const SortKey& key = keys.back();
    if (alpha) {
      nanDepth = nanDepth || std::isnan(key.depth);
    } else if (key.key0 == 0) {
      zeroKey0 = true;
    } else {
      otherKey0 = true;
    }
    if (inOrder && keys.size() > 1) inOrder = !Before(key, keys[keys.size() - 2]);
  }
  sorted_ = true;
  if (inOrder && !nanDepth && !(zeroKey0 && otherKey0)) return;
  StableSort(keys, sortBuffer_);
  for (size_t i = 0; i < keys.size(); ++i) instances_[i] = keys[i].instance;
}

bool CDrawInstanceList::DrawAll(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  if (sorted_) {
    const uint32_t bit = pass >= 0 && pass < 32 ? 1u << pass : 0u;
    for (const SortKey& entry : keys_) {
      if (bit != 0 && (entry.passes & bit) == 0) continue;
      if (!entry.instance->Draw(pass, renderer, graph)) return false;
    }
    return true;
  }
  for (CDrawInstance* instance : instances_) {
    if (!instance->Draw(pass, renderer, graph)) return false;
  }
  return true;
}

}  // namespace teskengine
