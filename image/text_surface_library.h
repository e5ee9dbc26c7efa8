// The TextSurfaceManager script library: the script's access to the current text properties and
// the width of a character under them.
#pragma once

#include <cstdint>

// Every function acts on the one current property record. Functions 0 to 6 return true; any
// other number returns false and changes nothing.
//   0 SetFontType(int)         1 SetFontSize(int)
//   2 SetFontColor(r, g, b)    colours are held to 0..255, alpha 255
//   3 SetFontWeight(float)     4 SetEdgeWeight(float)
//   5 SetEdgeColor(r, g, b)
//   6 GetCharWidth(text, ref int width) -> bool: the cell width plus the growths; the width is
//     written in every case, the result says whether the font could measure the character.
bool TextSurfaceManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace textsurface {

// Installs TextSurfaceManager_Dispatch as the built-in library "TextSurfaceManager".
bool RegisterTextSurfaceManagerLibrary();

}  // namespace textsurface
