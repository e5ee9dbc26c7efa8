#include "parts/core/z_sort_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "parts/core/projection.h"
#include "tests/support/parts_fakes.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CZSortData;
using partsengine::PartValues;

PartValues PlacedAt(float x, float y, float rotY = 0, float rotZ = 0) {
  PartValues v;
  v.posX = x;
  v.posY = y;
  v.rotY = rotY;
  v.rotZ = rotZ;
  return v;
}

TEST(ZSortData, UpdateTakesZAndTheOriginOnScreen) {
  struct Case {
    const char* name;
    int32_t ownZ;
    int32_t parentNumber;
    std::vector<std::pair<int32_t, int32_t>> totalZByNumber;
    std::vector<PartValues> chain;  // parts from the screen down to the component
    bool worldOnly;  // the projection stays the screen's, only the world matrix is the chain's
    int32_t z, y, x;
  };
  const Case cases[] = {
      {"own z only", 7, 0, {{0, 50}}, {}, false, 7, 0, 0},
      {"parent total z added", 7, 3, {{3, 100}}, {}, false, 107, 0, 0},
      {"parent missing", 7, 3, {{4, 100}}, {}, false, 7, 0, 0},
      {"negative parent number", 7, -2, {{-2, 100}}, {}, false, 7, 0, 0},
      {"sum clamped", INT32_MAX, 3, {{3, 5}}, {}, false, INT32_MAX, 0, 0},
      {"translated, toward zero", 0, 0, {}, {PlacedAt(100.7f, -20.6f)}, false, 0, -20, 100},
      {"world from the component", 0, 0, {}, {PlacedAt(100.7f, -20.6f)}, true, 0, -20, 100},
      {"rotated parent",
       0,
       0,
       {},
       {PlacedAt(100.5f, 100.5f, 0, 90), PlacedAt(10.25f, 0)},
       false,
       0,
       110,
       100},
      // The origin is projected with the vanishing point at the screen's top-left corner: a
      // point turned 100 px along x by rotY 60 lies 50 px across and 86.6 px deep, seen from
      // 512 / tan 15° = 1910.8 px, so it is scaled by 0.9566 (away) or 1.0475 (towards).
      {"perspective away", 0, 0, {}, {PlacedAt(0, 100, 60), PlacedAt(100, 0)}, false, 0, 95, 47},
      {"perspective towards",
       0,
       0,
       {},
       {PlacedAt(0, 100, 60), PlacedAt(-100, 0)},
       false,
       0,
       104,
       -52},
      {"out of range saturates",
       0,
       0,
       {},
       {PlacedAt(1e30f, -1e30f)},
       false,
       0,
       INT32_MIN,
       INT32_MAX},
  };
  const CPartsProjection screen(1024, 768);
  for (const Case& c : cases) {
    testsupport::FakePartsComponent component(1, nullptr);
    component.z = c.ownZ;
    component.parentNumber = c.parentNumber;
    for (const auto& [number, total] : c.totalZByNumber) component.totalZByNumber[number] = total;
    CPartsProjection placed = screen;
    for (const PartValues& part : c.chain) placed = CPartsProjection::MakeChild(placed, part);
    component.projection = c.worldOnly ? screen : placed;
    component.world = placed.worldMatrix;

    CZSortData key(&component);
    key.Update();
    EXPECT_EQ(key.z, c.z) << c.name;
    EXPECT_EQ(key.y, c.y) << c.name;
    EXPECT_EQ(key.x, c.x) << c.name;
  }
}

TEST(ZSortData, OrderIsZThenYThenX) {
  // Ascending drawing order; the extremes would overflow a comparison by subtraction.
  struct Key {
    int32_t z, y, x;
  };
  const Key ordered[] = {
      {INT32_MIN, 5, 5}, {-1, 900, 900},     {0, -3, 7},        {0, 10, -900},     {0, 10, 6},
      {0, 10, 7},        {0, 11, INT32_MIN}, {1, INT32_MIN, 0}, {INT32_MAX, 0, 0},
  };
  std::vector<CZSortData> sorted;
  for (const Key& k : ordered) {
    CZSortData d;
    d.z = k.z;
    d.y = k.y;
    d.x = k.x;
    sorted.push_back(d);
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_FALSE(partsengine::ZSortBefore(sorted[i], sorted[i])) << i;
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_TRUE(partsengine::ZSortBefore(sorted[i], sorted[j])) << i << " before " << j;
      EXPECT_FALSE(partsengine::ZSortBefore(sorted[j], sorted[i])) << j << " after " << i;
    }
  }
}

}  // namespace
