#include "engine/core/MeterValues.h"

#include "engine/core/FilterPrimitives.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

double limiterMeterGain(const double (&divisor)[2])
{
    return clampCore(std::min(1.0 / std::max(divisor[0], divisor[1]), 1.0), -0.0001, 1.0);
}

void limiterMeterGains(const double (*divisor)[2], int count, double* gains)
{
    int i = 0;
#if defined(__SSE2__)
    // Two samples at a time, one division for both. std::max(a, b) is maxpd(b, a), std::min(q, 1)
    // is minpd(1, q), and the clamp to [-0.0001, 1] is minpd(1, maxpd(x, -0.0001)), each bit for bit.
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d lowest = _mm_set1_pd(-0.0001);
    for (; i + 2 <= count; i += 2)
    {
        const __m128d first = _mm_loadu_pd(divisor[i]);
        const __m128d second = _mm_loadu_pd(divisor[i + 1]);
        const __m128d lefts = _mm_unpacklo_pd(first, second);
        const __m128d rights = _mm_unpackhi_pd(first, second);
        const __m128d quotient = _mm_div_pd(one, _mm_max_pd(rights, lefts));
        _mm_storeu_pd(gains + i, _mm_min_pd(one, _mm_max_pd(_mm_min_pd(one, quotient), lowest)));
    }
#endif
    for (; i < count; ++i)
        gains[i] = limiterMeterGain(divisor[i]);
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
