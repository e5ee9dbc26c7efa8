// The draw-instance list: its order and DrawAll's stop at the first failure.
#include "engine3d/core/draw_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class FakeDrawable : public teskengine::CDrawInstance {
 public:
  FakeDrawable(std::string name, bool alpha, float depth, uint32_t key0, uint32_t key1,
               std::vector<std::string>* drawn = nullptr, bool fails = false)
      : name(std::move(name)),
        alpha_(alpha),
        depth_(depth),
        key0_(key0),
        key1_(key1),
        drawn_(drawn),
        fails_(fails) {}
  bool Draw(int32_t pass, teskengine::CRenderer*, IGraphEngine*) override {
    if (drawn_) drawn_->push_back(name + "@" + std::to_string(pass));
    return !fails_;
  }
  bool IsAlpha() override { return alpha_; }
  float GetDepth() override { return depth_; }
  uint32_t Query(int32_t which) override { return which == 0 ? key0_ : key1_; }
  uint32_t GetPassMask() override { return passes; }

  std::string name;
  uint32_t passes = kAllPasses;

 private:
  bool alpha_;
  float depth_;
  uint32_t key0_, key1_;
  std::vector<std::string>* drawn_;
  bool fails_;
};

std::vector<std::string> Sorted(std::vector<FakeDrawable*> items) {
  teskengine::CDrawInstanceList list;
  for (FakeDrawable* item : items) list.Add(item);
  list.Sort();
  std::vector<std::string> names;
  for (teskengine::CDrawInstance* d : list.instances())
    names.push_back(static_cast<FakeDrawable*>(d)->name);
  for (FakeDrawable* item : items) item->Release();
  return names;
}

TEST(DrawInstanceList, OrderOfThePasses) {
  struct Case {
    const char* what;
    std::vector<FakeDrawable*> items;
    std::vector<std::string> order;
  };
  Case cases[] = {
      {"opaque before transparent",
       {new FakeDrawable("t", true, 1, 0, 0), new FakeDrawable("o", false, 0, 5, 5)},
       {"o", "t"}},
      {"transparent far to near, equal depths in insertion order",
       {new FakeDrawable("5", true, 5, 0, 0), new FakeDrawable("9a", true, 9, 0, 0),
        new FakeDrawable("9b", true, 9, 0, 0)},
       {"9a", "9b", "5"}},
      {"a first key of 0 leaves the order to the second keys",
       {new FakeDrawable("k7", false, 0, 7, 2), new FakeDrawable("k0", false, 0, 0, 1)},
       {"k0", "k7"}},
      {"two first keys that differ decide, unsigned",
       {new FakeDrawable("big", false, 0, 0x80000000u, 0),
        new FakeDrawable("small", false, 0, 3, 9)},
       {"small", "big"}},
      {"equal keys keep insertion order",
       {new FakeDrawable("a", false, 0, 4, 4), new FakeDrawable("b", false, 0, 4, 4),
        new FakeDrawable("c", false, 0, 4, 4)},
       {"a", "b", "c"}},
  };
  for (Case& c : cases) EXPECT_EQ(Sorted(c.items), c.order) << c.what;
}

TEST(DrawInstanceList, LongListsStayStableAcrossMergedRuns) {
  // 100 opaque drawables in three key groups, added in reverse key order: each group keeps its
  // insertion order through the runs of 32 and their merges.
  std::vector<FakeDrawable*> items;
  std::vector<std::string> expected[3];
  for (int i = 0; i < 100; ++i) {
    const uint32_t key = uint32_t(3 - i % 3);
    items.push_back(new FakeDrawable(std::to_string(i), false, 0, key, 0));
    expected[key - 1].push_back(std::to_string(i));
  }
  items.push_back(new FakeDrawable("alpha", true, 1, 0, 0));
  std::vector<std::string> order;
  for (auto& group : expected) order.insert(order.end(), group.begin(), group.end());
  order.push_back("alpha");
  EXPECT_EQ(Sorted(items), order);
}

// One list used frame after frame, cleared in between, as a scene view keeps it: each sort
// orders only what was added since the clear, long lists and short ones alike.
TEST(DrawInstanceList, AListClearedBetweenFramesSortsEachFrameAfresh) {
  teskengine::CDrawInstanceList list;
  std::vector<FakeDrawable*> owned;
  auto add = [&](FakeDrawable* d) {
    owned.push_back(d);
    list.Add(d);
  };
  auto names = [&list] {
    std::vector<std::string> out;
    for (teskengine::CDrawInstance* d : list.instances())
      out.push_back(static_cast<FakeDrawable*>(d)->name);
    return out;
  };
  // A long frame (merged runs), then a short one, then a long one again with other keys.
  for (int frame = 0; frame < 3; ++frame) {
    list.Clear();
    const int count = frame == 1 ? 3 : 70;
    std::vector<std::string> want[2];
    for (int i = 0; i < count; ++i) {
      const std::string name = std::to_string(frame) + ":" + std::to_string(i);
      const uint32_t key = uint32_t((i + frame) % 2 + 1);
      add(new FakeDrawable(name, false, 0, key, 0));
      want[key - 1].push_back(name);
    }
    list.Sort();
    std::vector<std::string> order = want[0];
    order.insert(order.end(), want[1].begin(), want[1].end());
    EXPECT_EQ(names(), order) << "frame " << frame;
  }
  list.Clear();
  EXPECT_TRUE(list.instances().empty());
  for (FakeDrawable* d : owned) d->Release();
}

// Lists that are in order pair by pair, where the order is no strict weak one over the entries
// (first keys partly zero, NaN depths): the merge of the runs still moves entries, so the sort runs
// as for any list. 33 entries: a run of 32 and one more.
TEST(DrawInstanceList, PairwiseOrderWithoutAStrictOrderStillSorts) {
  struct Case {
    const char* what;
    std::vector<FakeDrawable*> items;
    std::vector<std::string> order;
  };
  auto opaque = [] {
    std::vector<FakeDrawable*> items{new FakeDrawable("a", false, 0, 5, 9)};
    for (int i = 0; i < 31; ++i) items.push_back(new FakeDrawable("z", false, 0, 0, 10));
    items.push_back(new FakeDrawable("b", false, 0, 3, 11));
    return items;
  };
  auto transparent = [] {
    std::vector<FakeDrawable*> items{new FakeDrawable("near", true, 5, 0, 0)};
    for (int i = 0; i < 31; ++i) {
      items.push_back(new FakeDrawable("nan", true, std::nanf(""), 0, 0));
    }
    items.push_back(new FakeDrawable("far", true, 9, 0, 0));
    return items;
  };
  std::vector<std::string> opaqueOrder{"b", "a"}, transparentOrder{"far", "near"};
  opaqueOrder.insert(opaqueOrder.end(), 31, "z");
  transparentOrder.insert(transparentOrder.end(), 31, "nan");
  Case cases[] = {
      {"first keys partly zero", opaque(), opaqueOrder},
      {"NaN depths", transparent(), transparentOrder},
  };
  for (Case& c : cases) EXPECT_EQ(Sorted(c.items), c.order) << c.what;
}

// A sorted list draws a pass only on the drawables whose mask has it; the masks are asked again
// at every sort, and a list added to since its sort draws everything, as an unsorted list does.
TEST(DrawInstanceList, SortedDrawsFollowEachSortsPassMasks) {
  std::vector<std::string> drawn;
  auto* a = new FakeDrawable("a", false, 0, 0, 1, &drawn);
  auto* b = new FakeDrawable("b", false, 0, 0, 2, &drawn);
  teskengine::CDrawInstanceList list;
  auto frame = [&](uint32_t aPasses, uint32_t bPasses, bool sort) {
    a->passes = aPasses;
    b->passes = bPasses;
    drawn.clear();
    list.Clear();
    list.Add(a);
    list.Add(b);
    if (sort) list.Sort();
    for (int32_t pass : {0, 4, 40}) EXPECT_TRUE(list.DrawAll(pass, nullptr, nullptr));
    return drawn;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(frame(1u, 1u << 4, true), (Names{"a@0", "b@4", "a@40", "b@40"}));
  EXPECT_EQ(frame(1u << 4, 0u, true), (Names{"a@4", "a@40", "b@40"}));
  EXPECT_EQ(frame(0u, 0u, false), (Names{"a@0", "b@0", "a@4", "b@4", "a@40", "b@40"}));
  // Added to after the sort: every drawable again.
  a->passes = b->passes = 0u;
  list.Clear();
  list.Add(a);
  list.Sort();
  list.Add(b);
  drawn.clear();
  EXPECT_TRUE(list.DrawAll(0, nullptr, nullptr));
  EXPECT_EQ(drawn, (Names{"a@0", "b@0"}));
  list.Clear();
  a->Release();
  b->Release();
}

TEST(DrawInstanceList, DrawAllStopsAtTheFirstFailure) {
  std::vector<std::string> drawn;
  auto* first = new FakeDrawable("first", false, 0, 0, 0, &drawn);
  auto* second = new FakeDrawable("second", false, 0, 0, 0, &drawn, true);
  auto* third = new FakeDrawable("third", false, 0, 0, 0, &drawn);
  teskengine::CDrawInstanceList list;
  EXPECT_TRUE(list.DrawAll(0, nullptr, nullptr));
  list.Add(first);
  list.Add(second);
  list.Add(third);
  EXPECT_FALSE(list.DrawAll(3, nullptr, nullptr));
  EXPECT_EQ(drawn, (std::vector<std::string>{"first@3", "second@3"}));
  first->Release();
  second->Release();
  third->Release();
}

}  // namespace
