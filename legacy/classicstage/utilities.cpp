// The string stack, NumToStr, the maze and the two scrambles, with their exports.
#include "legacy/classicstage/utilities.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "components/common/component_random.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/host_string.h"

namespace classicstage {
namespace {

// The 24 orders of the four directions in lexicographic order.
constexpr std::array<std::array<uint8_t, 4>, 24> MakeOrders() {
  std::array<std::array<uint8_t, 4>, 24> orders{};
  int32_t row = 0;
  for (uint8_t a = 0; a < 4; ++a) {
    for (uint8_t b = 0; b < 4; ++b) {
      for (uint8_t c = 0; c < 4; ++c) {
        const uint8_t d = uint8_t(6 - a - b - c);
        if (a == b || a == c || b == c || d > 3 || d == a || d == b || d == c) continue;
        orders[size_t(row++)] = {a, b, c, d};
      }
    }
  }
  return orders;
}
constexpr auto kOrders = MakeOrders();
constexpr int32_t kStepX[4] = {2, 0, -2, 0};
constexpr int32_t kStepY[4] = {0, 2, 0, -2};

// rand() / 32768 × n, truncated: 0 to n - 1 for n > 0.
int32_t RandomBelow(int32_t n) {
  return int32_t(double(componentcommon::Rand()) / 32768.0 * double(n));
}

// The text scramble works on 1 to 255 as a ring of 255 values: e(b) = (b - 1) × 7 + 60 (mod 255)
// + 1, and 7 × 73 = 1 (mod 255) undoes the product. 0 stays 0.
constexpr uint32_t kScrambleFactor = 7;
constexpr uint32_t kUnscrambleFactor = 73;
constexpr uint32_t kScrambleOffset = 60;

void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

}  // namespace

std::string CStringStack::Pop() {
  // An empty stack gives the empty text instead of reading before the array.
  if (strings_.empty()) return {};
  std::string top = std::move(strings_.back());
  strings_.pop_back();
  return top;
}

CStringStack& GetStringStack() {
  return ModuleObject<CStringStack>();
}

std::string NumberText(int32_t width, bool zeroFill, int32_t value) {
  if (width < 0) return {};
  if (width == 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
  }
  const int32_t n = std::min(width, kMaxNumberWidth);
  std::string text(size_t(n), zeroFill ? '0' : ' ');
  text.back() = '0';
  for (int32_t pos = n - 1; value > 0 && pos >= 0; --pos) {
    text[size_t(pos)] = char('0' + value % 10);
    value /= 10;
  }
  return text;
}

bool CMaze::Create(int32_t width, int32_t height) {
  const bool odd = (width > 0 && width % 2 != 0) || (height > 0 && height % 2 != 0);
  // The entrance (2, 3) and the exit (width - 2, height - 3) must lie in the grid, and the grid
  // must stay of a size one can hold.
  const bool fits = width >= 2 && height >= 4 && width <= kMaxSide && height <= kMaxSide;
  if (odd || !fits) return false;
  width_ = width;
  height_ = height;
  capacity_ = width * height / 4;
  grid_.assign(size_t(width + 1) * size_t(height + 1), 1);
  pointX_.assign(size_t(capacity_), 0);
  pointY_.assign(size_t(capacity_), 0);
  componentcommon::SeedRandFromTime();

  for (int32_t i = 3; i <= width - 3; ++i) {
    for (int32_t j = 3; j <= height - 3; ++j) Cell(i, j) = 0;
  }
  Cell(2, 3) = 0;
  Cell(width - 2, height - 3) = 0;

  count_ = 0;
  for (int32_t i = 4; i <= width - 4; i += 2) {
    Push(i, 2);
    Push(i, height - 2);
  }
  for (int32_t j = 4; j <= height - 4; j += 2) {
    Push(2, j);
    Push(width - 2, j);
  }
  while (count_ > 0) {
    --count_;
    const int32_t k = RandomBelow(count_);
    const int32_t x = pointX_[size_t(k)];
    const int32_t y = pointY_[size_t(k)];
    pointX_[size_t(k)] = pointX_[size_t(count_)];
    pointY_[size_t(k)] = pointY_[size_t(count_)];
    Extend(x, y);
  }
  return true;
}

void CMaze::Push(int32_t x, int32_t y) {
  // The list never outgrows width × height / 4 (every point is a distinct even cell); the check
  // keeps that so whatever the sizes.
  if (count_ >= capacity_) return;
  pointX_[size_t(count_)] = x;
  pointY_[size_t(count_)] = y;
  ++count_;
}

void CMaze::Extend(int32_t x, int32_t y) {
  for (;;) {
    const auto& order = kOrders[size_t(RandomBelow(24))];
    bool moved = false;
    for (int32_t t = 3; t >= 0 && !moved; --t) {
      const int32_t tx = x + kStepX[order[size_t(t)]];
      const int32_t ty = y + kStepY[order[size_t(t)]];
      if (tx < 0 || ty < 0 || tx > width_ || ty > height_ || Cell(tx, ty) != 0) continue;
      Cell((x + tx) / 2, (y + ty) / 2) = 1;
      Cell(tx, ty) = 1;
      Push(tx, ty);
      x = tx;
      y = ty;
      moved = true;
    }
    if (!moved) return;
  }
}

int32_t CMaze::Get(int32_t i, int32_t j) const {
  if (i < 0 || j < 0 || i >= width_ || j >= height_) return 0;
  return CellAt(i + 1, j + 1) == 1 ? 1 : 0;
}

CMaze& GetMaze() {
  return ModuleObject<CMaze>();
}

void TransformWords(int16_t* data, int32_t count, int32_t key) {
  if (data == nullptr) return;
  const uint16_t mask = uint16_t(uint32_t(key) & 0xFFFFu);
  for (int32_t i = 0; i < count; ++i) data[i] = int16_t(uint16_t(data[i]) ^ mask);
}

std::string ScrambleText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const uint32_t b = uint8_t(c);
    if (b != 0) c = char(((b - 1) * kScrambleFactor + kScrambleOffset) % 255 + 1);
  }
  return out;
}

std::string UnscrambleText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const uint32_t b = uint8_t(c);
    if (b != 0) c = char(((b - 1 + 255 - kScrambleOffset) * kUnscrambleFactor) % 255 + 1);
  }
  return out;
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void PushString(IString* s) {
  if (!IsInitialized()) return;
  GetStringStack().Push(TextOf(s));
}

CLASSICSTAGE_EXPORT void PopString(IString* s) {
  if (!IsInitialized()) return;
  WriteText(s, GetStringStack().Pop());
}

CLASSICSTAGE_EXPORT void NumToStr(IString* s, int32_t width, int32_t zeroFill, int32_t value) {
  if (!IsInitialized()) return;
  WriteText(s, NumberText(width, zeroFill != 0, value));
}

CLASSICSTAGE_EXPORT int32_t Maze_Create(int32_t width, int32_t height) {
  if (!IsInitialized()) return 0;
  return GetMaze().Create(width, height) ? 1 : 0;
}

CLASSICSTAGE_EXPORT void Maze_Get(int16_t* out, int32_t i, int32_t j) {
  if (!IsInitialized()) {
    Put(out, 0);
    return;
  }
  Put(out, GetMaze().Get(i, j));
}

CLASSICSTAGE_EXPORT void EncryptWORD(int16_t* data, int32_t count, int32_t key) {
  if (!IsInitialized()) return;
  TransformWords(data, count, key);
}

// The same function under its second name, with its attributes: one address serves both.
CLASSICSTAGE_EXPORT void DecryptWORD(int16_t* data, int32_t count, int32_t key)
    __attribute__((copy(EncryptWORD), alias("EncryptWORD")));

CLASSICSTAGE_EXPORT void EncryptString(IString* s) {
  if (!IsInitialized()) return;
  WriteText(s, ScrambleText(TextOf(s)));
}

CLASSICSTAGE_EXPORT void DecryptString(IString* s) {
  if (!IsInitialized()) return;
  WriteText(s, UnscrambleText(TextOf(s)));
}
