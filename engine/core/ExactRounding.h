#pragma once

#include <cmath>

namespace tarsine
{

// std::round without the library call: halves away from zero, the sign of a zero result
// kept, and values too large to have a fraction (infinities and NaN too) returned as they are.
inline double roundHalfAwayFromZero(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0)) // 2^52: every double from here up is an integer
        return x;
    const double truncated = std::copysign(static_cast<double>(static_cast<long long>(x)), x);
    const double fraction = x - truncated; // exact: both lie within the same binade or below
    if (fraction >= 0.5)
        return truncated + 1.0;
    if (fraction <= -0.5)
        return truncated - 1.0;
    return truncated;
}

} // namespace tarsine
