// Small pictures the debugger's windows draw: the toolbar buttons and the trees' item images.
// They are the debugger's own drawings, made here in code as rows of letters of a 16-colour
// palette (the colours of a 4-bit image list) and kept as 0xAARRGGBB pixels, top row first.
//
// Palette letters: k black, r maroon, g green, y olive, b navy, m purple, c teal, s silver,
// d grey, R red, G lime, Y yellow, B blue, M fuchsia, C aqua, w white; '.' is transparent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace xvanalysis {

struct CIconImage {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> argb;

  // A picture as wide as its longest row and as high as the rows; a short row and a letter
  // outside the palette leave transparent pixels.
  static CIconImage FromArt(std::string name, std::initializer_list<std::string_view> rows);
  // 0 (transparent) outside the picture.
  uint32_t At(int32_t x, int32_t y) const;
  bool IsOpaque(int32_t x, int32_t y) const { return (At(x, y) >> 24) != 0; }
  // The picture as a disabled button shows it: every opaque pixel grey, a white copy of the
  // shape one pixel down and right beneath it.
  CIconImage Greyed() const;
};

// The 0xRRGGBB colour of a palette letter, or -1 for none.
int32_t PaletteColour(char letter);

// The toolbar bitmaps by resource number: 213 the debugger's ten 16 × 15 images (image 7 unused,
// left empty), 304 the variable viewer's three. Empty for any other number.
const std::vector<CIconImage>& ToolBarBitmap(int32_t resource);

// The 16 × 16 icons by resource number, 201 to 211 the images of the workspace trees (image i is
// icon 201 + i): 0 struct, 3 constructor, 4 destructor, 5 folder, 6 source file, 7 function;
// the trees use no other image, and those icons carry a plain neutral mark. Null for any other
// number.
const CIconImage* IconResource(int32_t resource);

}  // namespace xvanalysis
