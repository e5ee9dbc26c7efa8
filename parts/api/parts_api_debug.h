// The parts engine's queries for debugger plug-ins, by name. Each address is a plain function over
// 32-bit arguments answering an int, a bool, a float or a text pointer; most are the very
// functions that script functions of the library call. A query made while no GUI engine exists
// answers 0, false, 0.0 or the empty text.
//
// Text queries copy their answer into one result text owned by the library and return its
// characters: the pointer stays valid until the next text query.
#pragma once

#include <cstdint>
#include <vector>

class ISurface;

namespace partsapi {

struct DebugQuery {
  const char* name;
  void* address;
};

// The 79 queries, in a fixed order (one row per query).
const std::vector<DebugQuery>& PartsDebugQueries();
// The address of the query of that name; null for a name that is not a query.
void* FindPartsDebugQuery(const char* name);

// Whether part `number` exists; never makes one (the other queries make the part they name).
bool Parts_IsExist(int32_t number);

// The parts-number list: rebuilt from the main scene's parts only here (it starts empty).
void Parts_UpdatePartsNumberList();
int32_t Parts_GetNumofParts();
// The number at `index` of the list; 0 out of range.
int32_t Parts_GetPartsNumber(int32_t index);
// The controller stack of the main scene (as script functions 9 and 10).
int32_t Parts_GetControllerID(int32_t index);
int32_t Parts_GetControllerLength();

// The sprite list of a part: for a plain part the sprite-engine sprites of the state's sprite (none
// for a state outside 0..3), for a control those of states 1 to 3 of the parts its view is made of.
// The count includes empty entries (a holder without a sprite); the per-sprite queries count only
// the sprites, and answer 0 or false for an index outside them, a number below 1 or a state
// without sprites.
int32_t Parts_GetNumofSprite(int32_t number, int32_t state);
// The sprite's number (the sprite engine keeps it in the Z value).
int32_t Parts_GetSpriteNumber(int32_t number, int32_t index, int32_t state);
// A handle of the sprite's surface (0 without one); ResolveSpriteSurfaceHandle gives it back.
int32_t Parts_GetSpriteSurface(int32_t number, int32_t index, int32_t state);
// The first corner of the sprite as last drawn, in screen pixels, truncated.
int32_t Parts_GetSpriteX(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetSpriteY(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetSpriteZ(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetSpriteWidth(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetSpriteHeight(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetSpriteAlpha(int32_t number, int32_t index, int32_t state);
// The texture filter (1 linear, any other value point sampling).
int32_t Parts_GetSpriteFilterType(int32_t number, int32_t index, int32_t state);
bool Parts_IsSpriteShow(int32_t number, int32_t index, int32_t state);
// Whether the sprite's surface carries alpha; false without a surface.
bool Parts_ExistsSpriteAMap(int32_t number, int32_t index, int32_t state);

// The surface behind a handle of Parts_GetSpriteSurface (borrowed); null for 0, for a handle never
// handed out, and for a stale one: no part of the main scene shows its surface any more, or its
// slot was handed to a newer surface (the table keeps 64).
ISurface* ResolveSpriteSurfaceHandle(int32_t handle);

// The one-line description of step `index` of the construction sprite of the state (a default
// step outside the list); the empty text where no sprite is named.
const char* Parts_GetPartsConstructionProcess(int32_t number, int32_t index, int32_t state);

// The CG names of the loop CG sprite of the state; the name at `index`, empty out of range.
int32_t Parts_NumofLoopCGCGList(int32_t number, int32_t state);
const char* Parts_GetLoopCGCGName(int32_t number, int32_t index, int32_t state);

// The text of run `index` of the decorated text of the state's text sprite, and the font
// description of its character property; the empty text when there is no such run.
const char* Parts_GetPartsDecoratedText(int32_t number, int32_t index, int32_t state);
const char* Parts_GetPartsDecoratedTextFont(int32_t number, int32_t index, int32_t state);
// The font description of the character property of the state's text sprite.
const char* Parts_GetPartsFont(int32_t number, int32_t state);

// The text queries (the answer of the script function of the same name).
const char* Parts_GetSoundName(int32_t number, int32_t state);
const char* Parts_GetPartsFlatName(int32_t number, int32_t state);
const char* Parts_GetPartsCGName(int32_t number, int32_t state);
const char* Parts_GetHGaugeCG(int32_t number, int32_t state);
const char* Parts_GetVGaugeCG(int32_t number, int32_t state);
const char* Parts_GetNumeralCGName(int32_t number, int32_t state);
const char* Parts_GetPartsCGDetectionCGName(int32_t number, int32_t state);

}  // namespace partsapi
