// Small helpers every part of the parts engine shares.
//
// SaturateToInt: the float-to-int truncation that the parts use wherever a float computed from
// script, data or save values becomes an integer. Truncation toward zero; NaN gives 0; values
// beyond the int range give INT32_MIN or INT32_MAX (a plain cast would be undefined there).
//
// ClampToInt32: a sum or product worked out in 64 bits from such values, held to the int range.
//
// FormatNameWithInt: CG-frame and numeral names carry one integer conversion ("num%02d"). Such a
// name comes from scripts, data and saves, so it is never handed to printf: the first "%d" or "%i"
// (flags '0' and '-', a width of up to two digits) receives the value, "%%" becomes '%', and every
// other character, including any other '%' sequence and later conversions, is copied as it is.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

int32_t SaturateToInt(float value);
int32_t SaturateToInt(double value);
int32_t ClampToInt32(int64_t value);

std::string FormatNameWithInt(const std::string& format, int32_t value);

}  // namespace partsengine
