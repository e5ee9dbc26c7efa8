// The library's named exports as the host calls them: int32 values, pointers to the script's
// 16-bit result variables. Each does nothing, and gives 0 where it has a result, before Init.
#pragma once

#include <cstdint>

#include "legacy/classicstage/frame.h"

CLASSICSTAGE_EXPORT void Init(classicstage::IHostObject* host);

// CG buffers.
CLASSICSTAGE_EXPORT void CG_Reset(int32_t n);
CLASSICSTAGE_EXPORT void CG_Clear();
CLASSICSTAGE_EXPORT void CG_QueryType(int32_t n, int16_t* out);
CLASSICSTAGE_EXPORT void CG_QuerySize(int32_t n, int16_t* width, int16_t* height);
CLASSICSTAGE_EXPORT void CG_QueryBpp(int32_t n, int16_t* out);
CLASSICSTAGE_EXPORT void CG_ExistAlphaMap(int32_t n, int16_t* out);
CLASSICSTAGE_EXPORT void CG_Create(int32_t n, int32_t w, int32_t h, int32_t r, int32_t g,
                                   int32_t b, int32_t alpha);
CLASSICSTAGE_EXPORT void CG_CreateReverse(int32_t n, int32_t src, int32_t mirrorX,
                                          int32_t mirrorY);
CLASSICSTAGE_EXPORT void CG_CreateStretch(int32_t n, int32_t w, int32_t h, int32_t src);
CLASSICSTAGE_EXPORT void CG_Copy(int32_t n, int32_t src);
CLASSICSTAGE_EXPORT void CG_Cut(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                int32_t h);
CLASSICSTAGE_EXPORT void CG_PartCopy(int32_t n, int32_t src, int32_t x, int32_t y, int32_t w,
                                     int32_t h);
CLASSICSTAGE_EXPORT void CG_CreateBlend(int32_t n, int32_t base, int32_t x, int32_t y, int32_t src,
                                        int32_t addAlpha);
