// The small script functions: the string stack, number formatting, the maze, and the two
// compatibility scrambles (a word transform and a byte transform of texts; neither protects
// anything).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace classicstage {

class CStringStack {
 public:
  void Push(std::string text) { strings_.push_back(std::move(text)); }
  // The top string, removed; the empty text when the stack is empty.
  std::string Pop();
  size_t Size() const { return strings_.size(); }

 private:
  std::vector<std::string> strings_;
};

CStringStack& GetStringStack();

// value as decimal text: width < 0 the empty text, 0 plain "%d", else exactly width characters
// (spaces or zeros before the digits, the most significant digits lost when they do not fit).
std::string NumberText(int32_t width, bool zeroFill, int32_t value);
// The widest text NumberText makes; a wider width gives that many characters.
inline constexpr int32_t kMaxNumberWidth = 4096;

// The wall-extension maze: a grid of walls (1) and open cells (0).
class CMaze {
 public:
  // The largest side a maze can have.
  static constexpr int32_t kMaxSide = 4096;

  // A new maze of width x height; false (and the old maze kept) for an odd positive side, or a
  // side too small for the entrance and exit (width below 2, height below 4) or above kMaxSide.
  bool Create(int32_t width, int32_t height);
  // 1 for a wall at (i, j) of the maze's width x height, 0 for open or outside.
  int32_t Get(int32_t i, int32_t j) const;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  uint8_t& Cell(int32_t i, int32_t j) { return grid_[size_t(i) * size_t(height_ + 1) + size_t(j)]; }
  uint8_t CellAt(int32_t i, int32_t j) const {
    return grid_[size_t(i) * size_t(height_ + 1) + size_t(j)];
  }
  void Push(int32_t x, int32_t y);
  void Extend(int32_t x, int32_t y);

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t capacity_ = 0;
  // width + 1 rows of height + 1 cells.
  std::vector<uint8_t> grid_;
  std::vector<int32_t> pointX_;
  std::vector<int32_t> pointY_;
  int32_t count_ = 0;
};

CMaze& GetMaze();

// Exclusive or of every value with the key's low 16 bits, in place (its own inverse).
void TransformWords(int16_t* data, int32_t count, int32_t key);
// The byte scramble of texts and its inverse: they keep the length, and keep 0 and only 0 at 0,
// so a scrambled text is still a whole NUL-terminated text.
std::string ScrambleText(const std::string& text);
std::string UnscrambleText(const std::string& text);

}  // namespace classicstage
