// The debugger's own pictures: the palette, the toolbar images and the tree icons, drawn here.
#include "debugger/framework/icon_image.h"

#include <algorithm>
#include <map>

#include "debugger/framework/text_view.h"

namespace xvanalysis {

namespace {

// The alpha byte of a drawn pixel. Without it black, 0x000000, would equal the 0 that stands for
// transparent, and the 'k' parts of the pictures would vanish.
constexpr uint32_t kOpaque = 0xFF000000u;

// Rows of 16 letters; the toolbar images are 15 rows high, the icons 16.
CIconImage Art(const char* name, std::initializer_list<std::string_view> rows) {
  return CIconImage::FromArt(name, rows);
}

// The order of the push_back calls is the image index, so a picture added in the middle would
// shift all those after it. ViewerToolBar also picks its first two images from here by position.
std::vector<CIconImage> DebuggerToolBar() {
  std::vector<CIconImage> images;
  images.push_back(Art("pause", {
      "................",
      "................",
      "...bbbb..bbbb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bBBb..bBBb...",
      "...bbbb..bbbb...",
      "................",
      "................",
  }));
  images.push_back(Art("resume", {
      "................",
      "....g...........",
      "....gg..........",
      "....gGg.........",
      "....gGGg........",
      "....gGGGg.......",
      "....gGGGGg......",
      "....gGGGGGg.....",
      "....gGGGGg......",
      "....gGGGg.......",
      "....gGGg........",
      "....gGg.........",
      "....gg..........",
      "....g...........",
      "................",
  }));
  images.push_back(Art("step", {
      "................",
      ".......bb.......",
      ".......bb.......",
      ".......bb.......",
      ".......bb.......",
      ".......bb.......",
      "....bbbbbbbb....",
      ".....bbbbbb.....",
      "......bbbb......",
      ".......bb.......",
      "................",
      "...kkkkkkkkkk...",
      "................",
      "...dddddddddd...",
      "................",
  }));
  images.push_back(Art("step line", {
      "................",
      ".dddddddddd.....",
      "................",
      ".kkkkkkkkkk..b..",
      ".............bb.",
      ".dddddddddd..bbb",
      ".............bb.",
      ".kkkkkkkkkk..b..",
      "................",
      ".dddddddddd.....",
      "................",
      ".dddddddddd.....",
      "................",
      ".dddddddddd.....",
      "................",
  }));
  // The first nine rows are the same as those of "step line", and a red cross replaces the text
  // lines below them. A change to the arrow has to be made in both pictures to keep them alike.
  images.push_back(Art("step line skipping system", {
      "................",
      ".dddddddddd.....",
      "................",
      ".kkkkkkkkkk..b..",
      ".............bb.",
      ".dddddddddd..bbb",
      ".............bb.",
      ".kkkkkkkkkk..b..",
      "................",
      ".RR.....RR......",
      "..RR...RR.......",
      "...RR.RR........",
      "....RRR.........",
      "...RR.RR........",
      "..RR...RR.......",
  }));
  images.push_back(Art("run to return", {
      "................",
      ".......bb.......",
      "......bbbb......",
      ".....bbbbbb.....",
      "....bbbbbbbb....",
      ".......bb.......",
      ".......bb.......",
      ".......bb.......",
      "..kk...bb...kk..",
      "..k..........k..",
      "..k..........k..",
      "..k..........k..",
      "..kkkkkkkkkkkk..",
      "................",
      "................",
  }));
  images.push_back(Art("run to next line", {
      "................",
      "..g.............",
      "..gg............",
      "..gGg...........",
      "..gGGg..........",
      "..gGGGg.........",
      "..gGGg..........",
      "..gGg...........",
      "..gg............",
      "..g.............",
      "................",
      "..dddddddddddd..",
      "................",
      "..kkkkkkkkkkkk..",
      "................",
  }));
  // Image 7 is not used by the toolbar.
  CIconImage unused;
  // Holds position 7 so that the two breakpoint pictures stay at 8 and 9. It has the size of its
  // neighbours and 16 * 15 = 240 zero pixels, so At can index it like any other image and
  // DrawImage paints nothing for it.
  unused.name = "unused";
  unused.width = 16;
  unused.height = 15;
  unused.argb.assign(16 * 15, 0);
  images.push_back(unused);
  images.push_back(Art("toggle breakpoint", {
      "................",
      "................",
      ".....rrrrrr.....",
      "....rRRRRRRr....",
      "...rRRwRRRRRr...",
      "...rRwRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "....rRRRRRRr....",
      ".....rrrrrr.....",
      "................",
      "................",
      "................",
  }));
  // The same red disc as "toggle breakpoint", here with a black cross over it in place of the two
  // white pixels.
  images.push_back(Art("delete all breakpoints", {
      "................",
      "................",
      ".....rrrrrr.....",
      "....rRRRRRRr....",
      "...rkkRRRRkkr...",
      "...rRkkRRkkRr...",
      "...rRRkkkkRRr...",
      "...rRRRkkRRRr...",
      "...rRRkkkkRRr...",
      "...rRkkRRkkRr...",
      "....kkRRRRkk....",
      ".....rrrrrr.....",
      "................",
      "................",
      "................",
  }));
  return images;
}

std::vector<CIconImage> ViewerToolBar() {
  // Builds the debugger's images first if nobody has asked for them yet. This runs while
  // ToolBarBitmap initialises its static for 304, so asking for 304 here would re-enter that
  // initialisation; 213 has a static of its own.
  const std::vector<CIconImage>& debugger = ToolBarBitmap(213);
  std::vector<CIconImage> images;
  // push_back copies the picture, so the new name set on the next line changes the copy alone and
  // the debugger's toolbar keeps its own. The order is swapped here: resume, index 1 there,
  // becomes 0, and pause becomes 1.
  images.push_back(debugger[1]);  // resume the VM
  images.back().name = "resume VM";
  images.push_back(debugger[0]);  // pause the VM
  images.back().name = "pause VM";
  images.push_back(Art("global type names", {
      "................",
      ".bbbbbbbbbb.....",
      ".bbbbbbbbbb.....",
      ".....bb.........",
      ".....bb.........",
      ".....bb.........",
      ".....bb.........",
      ".....bb.........",
      ".....bb.........",
      ".....bb...cccc..",
      "..........cCCc..",
      ".........ccCCcc.",
      ".........cCCCCc.",
      ".........cccccc.",
      "................",
  }));
  return images;
}

// Keyed by resource number and not by position, so the entries may be filled in any order. Each
// number from 201 to 211 gets a picture, either its own or the plain mark from the loop at the
// end.
std::map<int32_t, CIconImage> Icons() {
  std::map<int32_t, CIconImage> icons;
  icons[201] = Art("struct", {
      "................",
      "................",
      "..cccccc........",
      "..cCCCCc........",
      "..cCCCCc........",
      "..cccccc........",
      ".....c..........",
      ".....cccccccc...",
      ".....c...cCCc...",
      ".....c...cccc...",
      ".....c..........",
      ".....cccccccc...",
      ".........cCCc...",
      ".........cccc...",
      "................",
      "................",
  });
  // The constructor and destructor icons share the purple box and differ in the sign at the lower
  // right: a green plus here, a red bar there.
  icons[204] = Art("constructor", {
      "................",
      "................",
      "....mmmmmmm.....",
      "...mMMMMMMm.....",
      "..mmmmmmmMm.....",
      "..mMMMMMmMm.....",
      "..mMMMMMmMm.....",
      "..mMMMMMmm..gg..",
      "..mMMMMMm...gg..",
      "..mmmmmmm.gggggg",
      "..........gggggg",
      "............gg..",
      "............gg..",
      "................",
      "................",
      "................",
  });
  icons[205] = Art("destructor", {
      "................",
      "................",
      "....mmmmmmm.....",
      "...mMMMMMMm.....",
      "..mmmmmmmMm.....",
      "..mMMMMMmMm.....",
      "..mMMMMMmMm.....",
      "..mMMMMMmm......",
      "..mMMMMMm.......",
      "..mmmmmmm.RRRRRR",
      "..........RRRRRR",
      "................",
      "................",
      "................",
      "................",
      "................",
  });
  icons[206] = Art("folder", {
      "................",
      "................",
      "..yyyyy.........",
      ".yYYYYYy........",
      ".yyyyyyyyyyyyy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yYYYYYYYYYYYy..",
      ".yyyyyyyyyyyyy..",
      "................",
      "................",
      "................",
  });
  icons[207] = Art("source file", {
      "................",
      "..kkkkkkkk......",
      "..kwwwwwwkk.....",
      "..kwwwwwwkwk....",
      "..kwbbbbwkkkk...",
      "..kwwwwwwwwwk...",
      "..kwbbbbbbbwk...",
      "..kwwwwwwwwwk...",
      "..kwgggggwwwk...",
      "..kwwwwwwwwwk...",
      "..kwbbbbbbwwk...",
      "..kwwwwwwwwwk...",
      "..kwbbbbbwwwk...",
      "..kwwwwwwwwwk...",
      "..kkkkkkkkkkk...",
      "................",
  });
  icons[208] = Art("function", {
      "................",
      "................",
      ".......m........",
      "......mMm.......",
      ".....mMMMm......",
      "....mMMMMMm.....",
      "...mMMMMMMMm....",
      "..mMMMMMMMMMm...",
      "...mMMMMMMMm....",
      "....mMMMMMm.....",
      ".....mMMMm......",
      "......mMm.......",
      ".......m........",
      "................",
      "................",
      "................",
  });
  // The trees use no other image; these icons carry a plain mark.
  for (int32_t resource : {202, 203, 209, 210, 211}) {
    // Each of the five numbers gets its own copy, so IconResource returns a drawable picture for
    // them and null stays reserved for numbers outside the set.
    icons[resource] = Art("plain", {
        "................",
        "................",
        "................",
        "................",
        "................",
        "......dddd......",
        ".....dssssd.....",
        ".....dssssd.....",
        ".....dssssd.....",
        ".....dssssd.....",
        "......dddd......",
        "................",
        "................",
        "................",
        "................",
        "................",
    });
  }
  return icons;
}

}  // namespace

// Apart from black, white and the two greys, a small letter is the half-bright colour (0x80 per
// channel) and its capital the full one (0xFF): 'r' is 0x800000, 'R' is 0xFF0000. The answer for
// no colour is -1 because 0 is already black.
int32_t PaletteColour(char letter) {
  switch (letter) {
    case 'k': return 0x000000;
    case 'r': return 0x800000;
    case 'g': return 0x008000;
    case 'y': return 0x808000;
    case 'b': return 0x000080;
    case 'm': return 0x800080;
    case 'c': return 0x008080;
    case 's': return 0xC0C0C0;
    case 'd': return 0x808080;
    case 'R': return 0xFF0000;
    case 'G': return 0x00FF00;
    case 'Y': return 0xFFFF00;
    case 'B': return 0x0000FF;
    case 'M': return 0xFF00FF;
    case 'C': return 0x00FFFF;
    case 'w': return 0xFFFFFF;
    default: return -1;
  }
}

CIconImage CIconImage::FromArt(std::string name, std::initializer_list<std::string_view> rows) {
  CIconImage image;
  image.name = std::move(name);
  // A first pass over the rows finds the width, since the pixel array must have its final size
  // before a pixel can be placed: the row stride depends on the longest row. With no rows both
  // sizes stay 0 and the array is empty.
  for (std::string_view row : rows) image.width = std::max(image.width, int32_t(row.size()));
  image.height = int32_t(rows.size());
  // Everything starts transparent, so the loops below write coloured pixels and simply pass over
  // the rest.
  image.argb.assign(size_t(image.width) * size_t(image.height), 0);
  int32_t y = 0;
  for (std::string_view row : rows) {
    for (size_t x = 0; x < row.size(); ++x) {
      const int32_t colour = PaletteColour(row[x]);
      // A '.' has no palette entry and gives -1, so its pixel stays 0. An 'r' at x 3, y 2 of a
      // picture 16 wide goes to index 2 * 16 + 3 = 35 as 0xFF800000.
      if (colour >= 0)
        image.argb[size_t(y) * size_t(image.width) + x] = kOpaque | uint32_t(colour);
    }
    ++y;
  }
  return image;
}

uint32_t CIconImage::At(int32_t x, int32_t y) const {
  // Callers may ask beyond the edges. Greyed relies on this when it looks at x - 1 and y - 1 from
  // the first column and row, where the index would otherwise be negative.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return argb[size_t(y) * size_t(width) + size_t(x)];
}

CIconImage CIconImage::Greyed() const {
  CIconImage grey;
  grey.name = name + " (disabled)";
  grey.width = width;
  grey.height = height;
  // The result is a separate array, and the tests below read the source picture. Working in place
  // would let white pixels written earlier count as part of the shape and cast further copies.
  grey.argb.assign(argb.size(), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& out = grey.argb[size_t(y) * size_t(width) + size_t(x)];
      // The shape is tested first, so grey wins where it overlaps the white copy. A single opaque
      // pixel at (3, 3) gives grey there and white at (4, 4). The size does not grow, so the white
      // copy of a pixel in the last column or row is cut off.
      if (IsOpaque(x, y)) {
        out = kOpaque | 0x808080;
      } else if (IsOpaque(x - 1, y - 1)) {
        out = kOpaque | 0xFFFFFF;
      }
    }
  }
  return grey;
}

// Paints each row as runs of equal pixels, one FillRect per visible run instead of one per pixel.
// The row "...bbbb..bbbb..." drawn at x 10 takes two calls, from 13 to 17 and from 19 to 23, the
// right edges being exclusive.
void ITextCanvas::DrawImage(int32_t x, int32_t y, const CIconImage& image) {
  for (int32_t row = 0; row < image.height; ++row) {
    for (int32_t column = 0; column < image.width;) {
      const uint32_t pixel = image.At(column, row);
      // Starts one past the current column, so each run is at least one pixel long and the outer
      // loop, which has no step of its own, moves on.
      int32_t end = column + 1;
      while (end < image.width && image.At(end, row) == pixel) ++end;
      // A run with zero alpha is skipped and leaves what is already on the canvas. Other alpha
      // values are not blended: the run is painted in its full colour.
      if ((pixel >> 24) != 0) {
        FillRect(x + column, y + row, x + end, y + row + 1,
                 CColour{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
      }
      column = end;
    }
  }
}

// Each set is built the first time its number is asked for and then kept until the process ends,
// so callers may hold the reference. Unknown numbers share one empty vector, whose size must be
// checked before indexing.
const std::vector<CIconImage>& ToolBarBitmap(int32_t resource) {
  static const std::vector<CIconImage> none;
  if (resource == 213) {
    static const std::vector<CIconImage> debugger = DebuggerToolBar();
    return debugger;
  }
  if (resource == 304) {
    static const std::vector<CIconImage> viewer = ViewerToolBar();
    return viewer;
  }
  return none;
}

const CIconImage* IconResource(int32_t resource) {
  // The map is const after it is built, so the pointers handed out stay good until the process
  // ends and need no release.
  static const std::map<int32_t, CIconImage> icons = Icons();
  const auto it = icons.find(resource);
  return it == icons.end() ? nullptr : &it->second;
}

}  // namespace xvanalysis
