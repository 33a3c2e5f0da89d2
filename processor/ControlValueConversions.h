#pragma once
#include <cmath>

// Conversions from raw parameter values to the engine's control values. They are computed in
// single precision and widened, so the engine sees exactly the values the parameters imply.

// 10^(dB/20); at or below -100 dB, and for a value that is not a number, the gain is 0.
inline double decibelsToControlGain (float decibels)
{
    if (decibels > -100.0f)
        return (double) std::pow (10.0f, decibels * 0.05f);

    return 0.0;
}

inline double densityToControlAmount (float percent) { return (double) (percent / 100.0f + 0.05f); }

inline double detailToControlAmount (float percent) { return (double) (percent / 100.0f); }
