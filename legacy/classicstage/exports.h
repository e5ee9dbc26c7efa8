// The library's named exports as the host calls them: int32 values, pointers to the script's
// 16-bit result variables. Each does nothing, and gives 0 where it has a result, before Init.
#pragma once

#include <cstddef>
#include <cstdint>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/host_string.h"

// Declares the calls through which the host's script drives sound, music, CG buffers, sprites,
// messages and menus. Init hands over the host object that the rest depend on, so it has to come
// first. Sprites, CGs, waves and timers are named by number rather than by pointer, so a later
// call reaches the same thing by giving the same number. Answers come back as a result or through
// int16_t pointers, which hold -32768 to 32767 even where the matching setter takes an int32_t.
CLASSICSTAGE_EXPORT void Init(classicstage::IHostObject* host);
// The host engine's format constants (formatconst::FormatConstants of its size), for the replace
// strings and the wave tables read through PicPlugin; false (nothing changed) for another size or
// a byte map that cannot be undone. PlayHost hands them to a listed ClassicStage.
CLASSICSTAGE_EXPORT bool ClassicStageSetFormatConstants(const void* constants, size_t size);
// The debugging tool's view of the sprites for its ID (null for any other ID); the caller
// releases it.
CLASSICSTAGE_EXPORT void* CreateDebugInterface(const componentcommon::ComponentId* id);

// Sound effects by wave number (times in units of 10 ms); results 1 or 0.
CLASSICSTAGE_EXPORT int32_t SoundPrepare(int32_t wave);
CLASSICSTAGE_EXPORT int32_t SoundPrepareLR(int32_t wave);
CLASSICSTAGE_EXPORT int32_t SoundPlay(int32_t wave);
CLASSICSTAGE_EXPORT int32_t SoundPlayLR(int32_t wave);
// A time of 50 means 500 ms here, not 50 ms.
CLASSICSTAGE_EXPORT int32_t SoundStop(int32_t wave, int32_t time);
CLASSICSTAGE_EXPORT int32_t SoundStopAll(int32_t time);
CLASSICSTAGE_EXPORT void SoundWait(int32_t wave);
CLASSICSTAGE_EXPORT void SoundWaitKey(int32_t wave, int16_t* outKey);
CLASSICSTAGE_EXPORT void SoundGetLinkNum(int32_t channel, int16_t* out);
// The sprites are given as a first number and a count, not as first and last.
CLASSICSTAGE_EXPORT void SpriteSound(int32_t first, int32_t count, int32_t sound1, int32_t sound2,
                                     int32_t sound3);
CLASSICSTAGE_EXPORT int32_t SpriteSoundOB(int32_t wave);
CLASSICSTAGE_EXPORT int32_t SpriteSoundWait();

// Music on three channels of LegacyTunes (times in units of 10 ms).
CLASSICSTAGE_EXPORT int32_t MusicPlay(int32_t music, int32_t fadeIn, int32_t volume);
CLASSICSTAGE_EXPORT int32_t MusicStop(int32_t music, int32_t time);
CLASSICSTAGE_EXPORT int32_t MusicFade(int32_t music, int32_t time, int32_t volume);
// limit is a time like the others, so 300 stands for 3 seconds.
CLASSICSTAGE_EXPORT int32_t MusicWait(int32_t music, int32_t limit);
// Waits until the music reaches position (in the 10 ms units of MusicGetPos), stops, or the
// host says leave; always 1.
CLASSICSTAGE_EXPORT int32_t MusicWaitPos(int32_t music, int32_t position);
CLASSICSTAGE_EXPORT void MusicCheck(int32_t music, int16_t* out);
// At 10 ms a unit, the largest value an int16_t holds, 32767, is 327.67 seconds; the length of a
// longer piece does not fit.
CLASSICSTAGE_EXPORT void MusicGetLength(int32_t music, int16_t* out);
// The unit is the one MusicWaitPos takes, so a position read here can be passed on to it
// unchanged. MusicWaitPos takes an int32_t and can therefore name positions past 327.67 seconds,
// which this result cannot hold.
CLASSICSTAGE_EXPORT void MusicGetPos(int32_t music, int16_t* out);

// CG buffers.
CLASSICSTAGE_EXPORT void CG_Reset(int32_t n);
// A CG number is looked up among the script's buffers first and the host's pictures second, so a
// number whose buffer is gone reads as the host's picture of that number, if there is one.
CLASSICSTAGE_EXPORT void CG_Clear();
CLASSICSTAGE_EXPORT void CG_QueryType(int32_t n, int16_t* out);
// The largest side the library makes is 16384 (kMaxSurfaceSide), which fits an int16_t; a limit
// raised past 32767 would no longer fit these results.
CLASSICSTAGE_EXPORT void CG_QuerySize(int32_t n, int16_t* width, int16_t* height);
CLASSICSTAGE_EXPORT void CG_QueryBpp(int32_t n, int16_t* out);
CLASSICSTAGE_EXPORT void CG_ExistAlphaMap(int32_t n, int16_t* out);
// MakeSurface gives null for a side of 0 or less or above 16384. Since 16384 x 16384 is exactly
// 2^28, a size with both sides in range also meets the limit on the pixel count.
CLASSICSTAGE_EXPORT void CG_Create(int32_t n, int32_t w, int32_t h, int32_t r, int32_t g,
                                   int32_t b, int32_t alpha);
// src is a CG number like n, so it can name a script buffer or a picture of the host; a buffer
// hides the picture of the same number.
CLASSICSTAGE_EXPORT void CG_CreateReverse(int32_t n, int32_t src, int32_t mirrorX,
                                          int32_t mirrorY);
CLASSICSTAGE_EXPORT void CG_CreateStretch(int32_t n, int32_t w, int32_t h, int32_t src);
CLASSICSTAGE_EXPORT void CG_Copy(int32_t n, int32_t src);
CLASSICSTAGE_EXPORT void CG_Cut(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                int32_t h);
CLASSICSTAGE_EXPORT void CG_PartCopy(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                     int32_t h);
// Two CGs are read by number here, base and src, and n names the buffer that is made.
CLASSICSTAGE_EXPORT void CG_CreateBlend(int32_t n, int32_t base, int32_t x, int32_t y, int32_t src,
                                        int32_t addAlpha);

// Sprites. Positions given are reduced by the script's origin; positions reported are not.
CLASSICSTAGE_EXPORT void SetOrigin(int32_t x, int32_t y);
// The three CG numbers go with the three slots of the sprite's cgSet, which the debug interface
// reports as cg1, cg2 and cg3.
CLASSICSTAGE_EXPORT int32_t CreateSprite(int32_t n, int32_t cg1, int32_t cg2, int32_t cg3,
                                         int32_t type);
CLASSICSTAGE_EXPORT int32_t CreateTextSprite(int32_t n, int32_t x, int32_t y, int32_t width,
                                             int32_t height);
// The calls with first and count work on consecutive sprite numbers, up to first + count - 1:
// first 10 with count 3 means 10, 11 and 12.
CLASSICSTAGE_EXPORT void SetShow(int32_t first, int32_t count, int32_t show);
CLASSICSTAGE_EXPORT void SetBlendRate(int32_t first, int32_t count, int32_t rate);
// With the origin at (100, 50), a position of (300, 200) puts the sprite at (200, 150).
CLASSICSTAGE_EXPORT void SetPos(int32_t n, int32_t x, int32_t y);
// This position is reduced by the origin in the same way as SetPos's.
CLASSICSTAGE_EXPORT void SetMove(int32_t n, int32_t x, int32_t y);
CLASSICSTAGE_EXPORT void SetMoveTime(int32_t n, int32_t time);
CLASSICSTAGE_EXPORT void SetMoveSpeed(int32_t n, int32_t speed);
CLASSICSTAGE_EXPORT void SetMoveSpeedCount(int32_t first, int32_t count, int32_t speed);
CLASSICSTAGE_EXPORT void SetSpriteAnimeTimeInterval(int32_t first, int32_t count,
                                                    int32_t interval);
CLASSICSTAGE_EXPORT void SpriteFreeze(int32_t n, int32_t cg);
CLASSICSTAGE_EXPORT void SpriteFreezeCount(int32_t first, int32_t count, int32_t cg);
CLASSICSTAGE_EXPORT void SpriteThaw(int32_t n);
CLASSICSTAGE_EXPORT void SpriteThawCount(int32_t first, int32_t count);
CLASSICSTAGE_EXPORT void Delete(int32_t n);
CLASSICSTAGE_EXPORT void SpriteDeleteCount(int32_t first, int32_t count);
CLASSICSTAGE_EXPORT void Clear();
CLASSICSTAGE_EXPORT void QuerySpriteIsExist(int32_t n, int16_t* out);
CLASSICSTAGE_EXPORT void QuerySpriteInfo(int32_t n, int16_t* outType, int16_t* outCG1,
                                         int16_t* outCG2, int16_t* outCG3);
CLASSICSTAGE_EXPORT void QuerySpriteShow(int32_t n, int16_t* out);
// The origin is not added back: a sprite placed at (300, 200) under an origin of (100, 50) reports
// (200, 150). Passing that straight to SetPos would reduce it a second time, to (100, 100), so a
// script must add the origin itself.
CLASSICSTAGE_EXPORT void QuerySpritePos(int32_t n, int16_t* outX, int16_t* outY);
CLASSICSTAGE_EXPORT void QuerySpriteSize(int32_t n, int16_t* outWidth, int16_t* outHeight);

// The screen update.
CLASSICSTAGE_EXPORT void Draw();
CLASSICSTAGE_EXPORT int32_t SetWallPaper(int32_t cgNumber);

// Screen effects and quakes (times in units of 10 ms; skippable 0 or 1).
CLASSICSTAGE_EXPORT void DrawEffect(int32_t effect, int32_t time, int32_t skippable);
CLASSICSTAGE_EXPORT void DrawEffectAlphaMap(int32_t mapNumber, int32_t time, int32_t skippable);
CLASSICSTAGE_EXPORT void QuakeScreen(int32_t mode, int32_t value1, int32_t value2, int32_t time,
                                     int32_t skippable);
CLASSICSTAGE_EXPORT void QuakeSpriteAdd(int32_t n);
CLASSICSTAGE_EXPORT void QuakeSpriteReset();
// Takes no sprite number: the sprites are those named beforehand with QuakeSpriteAdd, and
// QuakeSpriteReset empties that choice.
CLASSICSTAGE_EXPORT void QuakeSprite(int32_t mode, int32_t amplitudeX, int32_t amplitudeY,
                                     int32_t time, int32_t skippable);

// Key waits and message-skip queries.
CLASSICSTAGE_EXPORT void WaitKeySimple(int16_t* outKey);
// The timeout has its own output, so a script can tell it from a key without reserving a key value
// for it.
CLASSICSTAGE_EXPORT void WaitKeySimpleTimeOut(int16_t* outKey, int16_t* outTimedOut, int32_t time);
CLASSICSTAGE_EXPORT void QueryMessageSkip(int16_t* out);
CLASSICSTAGE_EXPORT void WaitMsgSkipKeyUp();

// Timers (10 ms units).
CLASSICSTAGE_EXPORT void TimerSet(int32_t number, int32_t value);
// The value is in 10 ms units, so an int16_t reaches 327.67 seconds, while TimerSet and TimerWait
// take an int32_t.
CLASSICSTAGE_EXPORT void TimerGet(int32_t number, int16_t* out);
CLASSICSTAGE_EXPORT void TimerWait(int32_t number, int32_t value);
CLASSICSTAGE_EXPORT void Wait(int32_t value);

// Utilities.
CLASSICSTAGE_EXPORT void PushString(classicstage::IString* s);
CLASSICSTAGE_EXPORT void PopString(classicstage::IString* s);
CLASSICSTAGE_EXPORT void NumToStr(classicstage::IString* s, int32_t width, int32_t zeroFill,
                                  int32_t value);
CLASSICSTAGE_EXPORT int32_t Maze_Create(int32_t width, int32_t height);
CLASSICSTAGE_EXPORT void Maze_Get(int16_t* out, int32_t i, int32_t j);
// There is no separate output: the count words at data are changed in place, so the caller's array
// must hold at least count of them.
CLASSICSTAGE_EXPORT void EncryptWORD(int16_t* data, int32_t count, int32_t key);
// Works in place too, and needs the same count and key that EncryptWORD was given.
CLASSICSTAGE_EXPORT void DecryptWORD(int16_t* data, int32_t count, int32_t key);
CLASSICSTAGE_EXPORT void EncryptString(classicstage::IString* s);
CLASSICSTAGE_EXPORT void DecryptString(classicstage::IString* s);

// Replace strings.
CLASSICSTAGE_EXPORT void RegistReplaceString(classicstage::IString* search,
                                             classicstage::IString* replacement);

// Message text.
CLASSICSTAGE_EXPORT void MessageOutput(int32_t sprite, int32_t size, int32_t red, int32_t green,
                                       int32_t blue, int32_t face, int32_t wait, int32_t gap,
                                       int32_t centre);
// The first nine arguments are MessageOutput's in the same order; the three for the ruby text
// follow them.
CLASSICSTAGE_EXPORT void MessageOutputEx(int32_t sprite, int32_t size, int32_t red,
                                         int32_t green, int32_t blue, int32_t face, int32_t wait,
                                         int32_t gap, int32_t centre, int32_t rubySize,
                                         int32_t rubyFace, int32_t rubyGap);
CLASSICSTAGE_EXPORT void MessageClear(int32_t sprite);
CLASSICSTAGE_EXPORT void MessageNewLine(int32_t sprite, int32_t height);
CLASSICSTAGE_EXPORT void MessageIsEmpty(int16_t* out);

// Menu stores.
CLASSICSTAGE_EXPORT void MenuClear();
CLASSICSTAGE_EXPORT void MenuAdd(classicstage::IString* text, int32_t number);
CLASSICSTAGE_EXPORT void XMenuClear();
CLASSICSTAGE_EXPORT void XMenuRegister(int32_t index, int32_t value);
CLASSICSTAGE_EXPORT void XMenuGetNum(int32_t index, int16_t* out);
CLASSICSTAGE_EXPORT void XMenuGetText(int32_t index, classicstage::IString* s);
CLASSICSTAGE_EXPORT void XMenuTitleRegister();
CLASSICSTAGE_EXPORT void XMenuTitleGet(classicstage::IString* s);

// Sprite lists, numeral sets and ChartPos.
CLASSICSTAGE_EXPORT int32_t ExpSp_Clear();
// The debug interface reads these lists back through GetExpSp(), by count and index.
CLASSICSTAGE_EXPORT int32_t ExpSp_Add(int32_t group, int32_t sprite);
CLASSICSTAGE_EXPORT int32_t ExpSp_Del(int32_t group);
CLASSICSTAGE_EXPORT void AddZKeyHideSprite(int32_t sprite);
CLASSICSTAGE_EXPORT void ClearZKeyHideSprite();
CLASSICSTAGE_EXPORT void Numeral_SetCG(int32_t set, int32_t digit, int32_t cg);
CLASSICSTAGE_EXPORT void Numeral_GetCG(int32_t set, int32_t digit, int16_t* out);
CLASSICSTAGE_EXPORT void Numeral_SetPos(int32_t set, int32_t x, int32_t y);
CLASSICSTAGE_EXPORT void Numeral_GetPos(int32_t set, int16_t* outX, int16_t* outY);
CLASSICSTAGE_EXPORT void Numeral_SetSpan(int32_t set, int32_t span);
CLASSICSTAGE_EXPORT void Numeral_GetSpan(int32_t set, int16_t* out);
CLASSICSTAGE_EXPORT void ChartPos(int16_t* out, int32_t a, int32_t b, int32_t ta, int32_t tb,
                                  int32_t t);

// Text CGs.
CLASSICSTAGE_EXPORT void CG_CreateText(int32_t n, int32_t size, int32_t red, int32_t green,
                                       int32_t blue, classicstage::IString* text);
// Takes the number itself, with figures and zeroPad where NumToStr has width and zeroFill, so the
// script needs no string of its own.
CLASSICSTAGE_EXPORT void CG_CreateTextNum(int32_t n, int32_t size, int32_t red, int32_t green,
                                          int32_t blue, int32_t figures, int32_t zeroPad,
                                          int32_t value);

// Sprite and message-page waits.
CLASSICSTAGE_EXPORT void WaitKeyMessage(int32_t a, int32_t b);
CLASSICSTAGE_EXPORT void WaitKeySprite(int16_t* outKind, int16_t* outSprite, int16_t* outDragged,
                                       int16_t* outTarget);
// The first four outputs are WaitKeySprite's in the same order; outTimedOut and the time come
// after them.
CLASSICSTAGE_EXPORT void WaitKeySpriteTimeOut(int16_t* outKind, int16_t* outSprite,
                                              int16_t* outDragged, int16_t* outTarget,
                                              int16_t* outTimedOut, int32_t time);

// The item menu.
CLASSICSTAGE_EXPORT void MenuOpen(int16_t* out, int32_t frame, int32_t size, int32_t margin,
                                  int32_t gap, int32_t initial, int32_t centre);
