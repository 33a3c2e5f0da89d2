#include "engine/core/MeterValues.h"

#include "engine/core/FilterPrimitives.h"

#include <algorithm>
#include <cmath>

namespace
{
double gainToMeterDb(double gain)
{
    // No reduction is the usual case; log10(1) is exactly 0, so it is skipped.
    const double clamped = clampCore(gain, -0.0001, 1.0);
    return clamped == 1.0 ? 0.0 : 20.0 * std::log10(clamped);
}
} // namespace

double limiterGainReductionDb(const double (&divisor)[2])
{
    return gainToMeterDb(std::min(1.0 / std::max(divisor[0], divisor[1]), 1.0));
}

double levelerGainReductionDb(double levelerMeterValue)
{
    return gainToMeterDb(std::min(1.0 / std::max(levelerMeterValue, 1.0), 1.0));
}
