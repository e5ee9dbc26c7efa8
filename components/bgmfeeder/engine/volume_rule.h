// How a stream's volume and the master volume (0.0 silent to 1.0 full) become the attenuation of
// its sound buffer, in hundredths of a decibel.
#pragma once

#include <cstdint>

namespace bgmfeeder {

// x = (master × volume)²; -10000 when x is not above 0 (a value that is not a number included),
// otherwise 100 × trunc(20 × log10 x), kept within -10000 … 0.
int32_t AttenuationOf(double volume, double master);

}  // namespace bgmfeeder
