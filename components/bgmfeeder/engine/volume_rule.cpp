#include "components/bgmfeeder/engine/volume_rule.h"

#include <algorithm>
#include <cmath>

namespace bgmfeeder {

int32_t AttenuationOf(double volume, double master) {
  const double x = (master * volume) * (master * volume);
  if (!(x > 0.0)) return -10000;
  // Limited while still a double: an infinite level must not reach the conversion.
  const double a = 100.0 * std::trunc(20.0 * std::log10(x));
  return int32_t(std::clamp(a, -10000.0, 0.0));
}

}  // namespace bgmfeeder
