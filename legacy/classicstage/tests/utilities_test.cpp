// The string stack, NumToStr, the maze under a fixed seed, and the two scrambles.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "components/common/component_random.h"
#include "legacy/classicstage/tests/interaction_fixture.h"
#include "legacy/classicstage/utilities.h"

namespace classicstagetest {
namespace {

TEST_F(InteractionTest, TheStringStackIsLastInFirstOutAndPopsEmptyTextWhenEmpty) {
  TestString a("first"), b("second"), out("untouched");
  PushString(&a);
  PushString(&b);
  PopString(&out);
  EXPECT_EQ(out.text, "second");
  PopString(&out);
  EXPECT_EQ(out.text, "first");
  // Empty: the empty text is written (the stack is not read outside).
  out.text = "untouched";
  PopString(&out);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.writes, 3);
  EXPECT_EQ(classicstage::GetStringStack().Size(), 0u);
}

TEST_F(InteractionTest, NumToStrFollowsWidthAndFill) {
  struct Case {
    int32_t width, zeroFill, value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {5, 0, 42, "   42"},     {5, 1, 42, "00042"},  {2, 1, 1234, "34"},
      {3, 0, 0, "  0"},        {0, 0, -7, "-7"},     {-1, 0, 5, ""},
      {3, 0, -5, "  0"},       {3, 1, -5, "000"},    {1, 0, 9, "9"},
      {0, 0, INT32_MIN, "-2147483648"},              {10, 0, INT32_MAX, "2147483647"},
      {12, 1, 2147483647, "002147483647"},
  };
  for (const Case& c : cases) {
    TestString s("old");
    NumToStr(&s, c.width, c.zeroFill, c.value);
    EXPECT_EQ(s.text, c.text) << c.width << " " << c.zeroFill << " " << c.value;
  }
  // A width from a script is held to the widest text.
  TestString wide;
  NumToStr(&wide, INT32_MAX, 0, 12);
  EXPECT_EQ(wide.text.size(), size_t(classicstage::kMaxNumberWidth));
  EXPECT_EQ(wide.text.substr(wide.text.size() - 3), " 12");
}

// The maze's cells as the script reads them.
std::vector<std::vector<int16_t>> ReadMaze(int32_t w, int32_t h) {
  std::vector<std::vector<int16_t>> cells(size_t(w), std::vector<int16_t>(size_t(h), 0));
  for (int32_t i = 0; i < w; ++i) {
    for (int32_t j = 0; j < h; ++j) Maze_Get(&cells[size_t(i)][size_t(j)], i, j);
  }
  return cells;
}

TEST_F(InteractionTest, MazeSizesTheGridCannotHoldAreRefusedAndKeepTheOldMaze) {
  int16_t out = 9;
  Maze_Get(&out, 0, 0);
  EXPECT_EQ(out, 0);  // before any maze
  componentcommon::SetFixedSeed(7);
  ASSERT_EQ(Maze_Create(12, 10), 1);
  const auto before = ReadMaze(12, 10);
  struct Case {
    int32_t w, h, result;
  };
  const std::vector<Case> refused = {
      {10, 7, 0}, {7, 10, 0}, {0, 10, 0}, {1, 10, 0}, {10, 2, 0}, {-4, -4, 0},
      {-3, 8, 0}, {4096 + 2, 8, 0}, {8, 5000, 0}, {INT32_MIN, INT32_MIN, 0},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Maze_Create(c.w, c.h), c.result) << c.w << "x" << c.h;
    EXPECT_EQ(ReadMaze(12, 10), before) << c.w << "x" << c.h;
  }
  // The smallest sizes that hold the entrance and exit are accepted.
  EXPECT_EQ(Maze_Create(2, 4), 1);
  EXPECT_EQ(Maze_Create(4096, 4), 1);
  componentcommon::SetFixedSeed(std::nullopt);
}

// Open cells reachable from the entrance, through the grid read back with Maze_Get.
bool ExitReachable(const std::vector<std::vector<int16_t>>& cells, int32_t w, int32_t h) {
  // Maze cell (i, j) is grid cell (i + 1, j + 1): the entrance (2, 3) and the exit
  // (w - 2, h - 3) of the grid.
  const int32_t ei = 1, ej = 2, xi = w - 3, xj = h - 4;
  std::vector<std::vector<bool>> seen(size_t(w), std::vector<bool>(size_t(h), false));
  std::deque<std::pair<int32_t, int32_t>> todo = {{ei, ej}};
  seen[size_t(ei)][size_t(ej)] = true;
  while (!todo.empty()) {
    const auto [i, j] = todo.front();
    todo.pop_front();
    if (i == xi && j == xj) return true;
    for (const auto& [di, dj] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int32_t ni = i + di, nj = j + dj;
      if (ni < 0 || nj < 0 || ni >= w || nj >= h) continue;
      if (seen[size_t(ni)][size_t(nj)] || cells[size_t(ni)][size_t(nj)] != 0) continue;
      seen[size_t(ni)][size_t(nj)] = true;
      todo.push_back({ni, nj});
    }
  }
  return false;
}

TEST_F(InteractionTest, MazesRepeatUnderOneSeedAndLeadFromEntranceToExit) {
  constexpr int32_t w = 24, h = 18;
  componentcommon::SetFixedSeed(1234);
  ASSERT_EQ(Maze_Create(w, h), 1);
  const auto first = ReadMaze(w, h);
  ASSERT_EQ(Maze_Create(w, h), 1);
  EXPECT_EQ(ReadMaze(w, h), first);  // the same second, the same seed
  componentcommon::SetFixedSeed(99);
  ASSERT_EQ(Maze_Create(w, h), 1);
  EXPECT_NE(ReadMaze(w, h), first);
  componentcommon::SetFixedSeed(std::nullopt);

  int16_t out = 9;
  Maze_Get(&out, 1, 2);
  EXPECT_EQ(out, 0);  // the entrance
  for (const auto& [i, j] : {std::pair{-1, 0}, {0, -1}, {w, 0}, {0, h}, {INT32_MAX, INT32_MIN}}) {
    out = 9;
    Maze_Get(&out, i, j);
    EXPECT_EQ(out, 0) << i << "," << j;
  }
  const auto cells = ReadMaze(w, h);
  // The frame around the maze's inside is wall apart from the entrance and the exit; the
  // cells of odd grid rows and columns inside are never walls.
  for (int32_t i = 0; i < w; ++i) EXPECT_EQ(cells[size_t(i)][0], 1) << i;
  EXPECT_EQ(cells[0][5], 1);
  for (int32_t gi = 3; gi <= w - 3; gi += 2) {
    for (int32_t gj = 3; gj <= h - 3; gj += 2) EXPECT_EQ(cells[size_t(gi - 1)][size_t(gj - 1)], 0);
  }
  EXPECT_TRUE(ExitReachable(cells, w, h));
  // Walls grew into the inside.
  int32_t insideWalls = 0;
  for (int32_t i = 3; i < w - 4; ++i) {
    for (int32_t j = 3; j < h - 4; ++j) insideWalls += cells[size_t(i)][size_t(j)];
  }
  EXPECT_GT(insideWalls, 20);
}

TEST_F(InteractionTest, WordTransformIsItsOwnInverseUnderBothNames) {
  std::vector<int16_t> data = {0, 1, -1, 0x1234, INT16_MIN};
  const auto original = data;
  EncryptWORD(data.data(), int32_t(data.size()), 0x7FFF0F0F);
  EXPECT_EQ(data[1], int16_t(0x0F0E));
  EXPECT_EQ(data[3], int16_t(0x1234 ^ 0x0F0F));
  DecryptWORD(data.data(), int32_t(data.size()), 0x00000F0F);  // the high bits play no part
  EXPECT_EQ(data, original);
  EncryptWORD(data.data(), 0, 0x5555);
  EncryptWORD(data.data(), -3, 0x5555);
  EXPECT_EQ(data, original);

  // One address under both names in the built library.
  void* library = dlopen(PLAYHOST_COMPONENT_DIR "/ClassicStage.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  void* encrypt = dlsym(library, "EncryptWORD");
  EXPECT_NE(encrypt, nullptr);
  EXPECT_EQ(encrypt, dlsym(library, "DecryptWORD"));
  // Closed again, so that its unload has run before any later case of the program loads it.
  EXPECT_EQ(dlclose(library), 0);
}

TEST_F(InteractionTest, StringScrambleKeepsLengthAndComesBack) {
  std::string every;
  for (int32_t b = 1; b < 256; ++b) every += char(b);
  TestString s(every);
  EncryptString(&s);
  ASSERT_EQ(s.text.size(), every.size());  // no byte became 0
  EXPECT_NE(s.text, every);
  std::string sorted = s.text;
  std::sort(sorted.begin(), sorted.end(),
            [](char a, char b) { return uint8_t(a) < uint8_t(b); });
  EXPECT_EQ(sorted, every);  // a permutation of 1 to 255
  DecryptString(&s);
  EXPECT_EQ(s.text, every);
  TestString empty("");
  EncryptString(&empty);
  EXPECT_EQ(empty.text, "");
}

}  // namespace
}  // namespace classicstagetest
