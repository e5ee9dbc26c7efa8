// The parent/child functions driven by scripts: linking at the end and at a position, moving a
// part under its controller tree's owner, refusals (a cycle with its notice, a part the system
// locks, a controller owner letting go), the child list readers, and a long chain of parents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

// Named: the test files share unity batches.
namespace partsapi_component_tree_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

enum TreeFunction : int32_t {
  kSetParent = 155,
  kGetParent = 156,
  kIsChild = 157,
  kRemoveAll = 158,
  kAddChild = 159,
  kInsertChild = 160,
  kRemoveChild = 161,
  kChildCount = 162,
  kChildIndex = 163,
  kChildAt = 164,
};

std::vector<int32_t> ChildrenOf(PartsHarness& h, int32_t number) {
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(number);
  return c != nullptr ? c->model().children : std::vector<int32_t>{};
}

int32_t ParentOf(PartsHarness& h, int32_t number) {
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(number);
  return c != nullptr ? c->model().parentNumber : -1;
}

using Children = std::vector<int32_t>;

TEST(PartsEngineComponentTree, LinksAtTheEndOrAtAPositionAndReadsTheList) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Call(kAddChild, {10, 11}).Call(kAddChild, {10, 12}).Call(kAddChild, {10, 11});  // 11 moves
  s.Store("count", kChildCount, {10})
      .Store("at0", kChildAt, {10, 0})
      .Store("at1", kChildAt, {10, 1})
      .Store("at2", kChildAt, {10, 2})
      .Store("atNegative", kChildAt, {10, -1})
      .Store("index11", kChildIndex, {10, 11})
      .Store("indexStranger", kChildIndex, {10, 99})
      .Store("parent11", kGetParent, {11})
      .Store("is12", kIsChild, {10, 12})
      .Store("isStranger", kIsChild, {10, 99});
  // Positions: 0, past the end (appended), below 0 (the front).
  s.Call(kInsertChild, {20, 21, 0})
      .Call(kInsertChild, {20, 22, 0})
      .Call(kInsertChild, {20, 23, 99})
      .Call(kInsertChild, {20, 24, -3})
      .Call(kInsertChild, {20, 21, 1});
  // A parent other than 0 links as function 159 does: 30 goes below 31, out of 20's list.
  s.Call(kInsertChild, {20, 30, 0}).Call(kSetParent, {30, 31});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(ChildrenOf(h, 10), (Children{12, 11}));
  EXPECT_EQ(h.vm().Int("count"), 2);
  EXPECT_EQ(h.vm().Int("at0"), 12);
  EXPECT_EQ(h.vm().Int("at1"), 11);
  EXPECT_EQ(h.vm().Int("at2"), 0);
  EXPECT_EQ(h.vm().Int("atNegative"), 0);
  EXPECT_EQ(h.vm().Int("index11"), 1);
  EXPECT_EQ(h.vm().Int("indexStranger"), -1);
  EXPECT_EQ(h.vm().Int("parent11"), 10);
  EXPECT_EQ(h.vm().Int("is12"), 1);
  EXPECT_EQ(h.vm().Int("isStranger"), 0);
  EXPECT_EQ(ChildrenOf(h, 20), (Children{24, 21, 22, 23}));
  EXPECT_EQ(ParentOf(h, 30), 31);
  EXPECT_EQ(ChildrenOf(h, 31), (Children{30}));
}

TEST(PartsEngineComponentTree, PartsLetGoOfMoveUnderTheControllerOwner) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Call(kAddChild, {10, 11})
      .Call(kAddChild, {10, 12})
      .Call(kAddChild, {10, 13})
      .Call(kAddChild, {20, 21})
      .Call(kAddChild, {20, 22})
      .Call(kAddChild, {30, 31});
  s.Call(kRemoveChild, {10, 12});  // one child
  s.Call(kRemoveChild, {10, 77});  // not a child: nothing
  s.Call(kRemoveAll, {20});        // every child
  s.Call(kSetParent, {31, 0});     // below the owner
  s.Call(kSetParent, {10, 0});     // already below it: to the end of its list
  ASSERT_TRUE(h.Run(s));
  const int32_t owner = h.engine().GetMainScene().controllers().CurrentOrTop()->GetID();
  ASSERT_NE(owner, 0);
  EXPECT_EQ(ChildrenOf(h, 10), (Children{11, 13}));
  EXPECT_EQ(ChildrenOf(h, 20), Children{});
  EXPECT_EQ(ChildrenOf(h, 30), Children{});
  for (int32_t moved : {12, 21, 22, 31}) EXPECT_EQ(ParentOf(h, moved), owner) << moved;
  const Children ownerChildren = ChildrenOf(h, owner);
  // The owner's list ends with the parts in the order they moved; 10 detached last.
  ASSERT_GE(ownerChildren.size(), 5u);
  EXPECT_EQ(Children(ownerChildren.end() - 5, ownerChildren.end()), (Children{12, 21, 22, 31, 10}));
}

TEST(PartsEngineComponentTree, RefusalsChangeNothing) {
  testsupport::TempDir dir;
  const std::string debugPath = dir.HostPath("debugger.txt");
  testsupport::ScopedEnv env("PLAYHOST_DEBUG_OUTPUT", debugPath);
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  partsengine::CGUIControllerStack& controllers = h.engine().GetMainScene().controllers();
  const int32_t owner = controllers.CurrentOrTop()->GetID();
  ASSERT_NE(owner, 0);
  PartsScript s;
  s.Call(kAddChild, {2, 3}).Call(kAddChild, {1, 2});
  s.Call(kAddChild, {3, 1});         // 1 is an ancestor of 3: a cycle
  s.Call(kInsertChild, {3, 1, 0});   // the same through the insert
  s.Call(kAddChild, {5, owner});     // a controller owner is never a child
  s.Call(kAddChild, {5, 5});         // a part below itself
  s.Call(kRemoveChild, {owner, 1});  // a controller owner keeps its children
  s.Call(kSetParent, {owner, 0});    // the system's lock
  ASSERT_TRUE(h.Run(s));
  const std::string cycle = "パーツの親子関係に循環が発生しました。\n子 1 -> 3 -> 2 -> 1 親";
  const std::string self = "パーツの親子関係に循環が発生しました。\n子 5 -> 5 親";
  EXPECT_EQ(h.vm().Errors(),
            (std::vector<std::string>{cycle, cycle, self, "main関数の処理が終わりました"}));
  EXPECT_EQ(ParentOf(h, 1), owner);
  EXPECT_EQ(ChildrenOf(h, 3), Children{});
  EXPECT_EQ(ChildrenOf(h, 5), Children{});
  EXPECT_EQ(ParentOf(h, owner), 0);
  EXPECT_EQ(ParentOf(h, 5), owner);
  const Children ownerChildren = ChildrenOf(h, owner);
  EXPECT_EQ(std::count(ownerChildren.begin(), ownerChildren.end(), 1), 1);
  std::ifstream in(debugPath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "パーツアクセスをブロックしました【" + std::to_string(owner) +
                      "】\n  このパーツはシステムでロックしています\n");
}

// Parent numbers come from scripts: a chain far deeper than any designed tree is walked whole
// (total Z up the chain, the cycle check up the chain) and stays linked.
TEST(PartsEngineComponentTree, ALongChainOfParentsIsWalkedWhole) {
  constexpr int32_t kDepth = 3000;
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  partsengine::CGUIComponent* owner = scene.controllers().CurrentOrTop()->owner();
  ASSERT_NE(owner, nullptr);
  // Part 1 below the owner, part kDepth at the bottom, Z 1 each.
  for (int32_t n = 1; n <= kDepth; ++n) {
    partsengine::CGUIComponent* c = scene.GetComponent(n);
    ASSERT_NE(c, nullptr);
    c->model().posZ = 1;
    if (n == 1) continue;
    owner->model().RemoveChild(n);
    c->model().parentNumber = n - 1;
    scene.GetComponent(n - 1)->model().children.push_back(n);
  }
  PartsScript s;
  s.Store("total", 91, {kDepth});
  s.Call(kAddChild, {kDepth, 1});  // closes a cycle over the whole chain: refused
  s.Store("topParent", kGetParent, {1});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("total"), kDepth);
  EXPECT_EQ(h.vm().Int("topParent"), owner->GetPartsNumber());
  EXPECT_EQ(ChildrenOf(h, kDepth), Children{});
}

}  // namespace partsapi_component_tree_test
