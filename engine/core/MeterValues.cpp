#include "engine/core/MeterValues.h"

#include "engine/core/FilterPrimitives.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

double limiterMeterGain(const double (&divisor)[2])
{
    return clampCore(std::min(1.0 / std::max(divisor[0], divisor[1]), 1.0), -0.0001, 1.0);
}

double levelerMeterGain(double levelerMeterValue)
{
    return clampCore(std::min(1.0 / std::max(levelerMeterValue, 1.0), 1.0), -0.0001, 1.0);
}

double meterGainToDb(double meterGain)
{
    // No reduction is the usual case; log10(1) is exactly 0, so it is skipped.
    return meterGain == 1.0 ? 0.0 : 20.0 * std::log10(meterGain);
}

double limiterGainReductionDb(const double (&divisor)[2])
{
    return meterGainToDb(limiterMeterGain(divisor));
}

double levelerGainReductionDb(double levelerMeterValue)
{
    return meterGainToDb(levelerMeterGain(levelerMeterValue));
}

} // namespace tarsine
