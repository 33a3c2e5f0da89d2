#include "engine/GainReductionMeters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace
{
constexpr double silentGain = 1e-5;

float storedGain(double g) noexcept { return g > silentGain ? static_cast<float>(g) : 0.0f; }

// The largest of count gains, not below 0 and never NaN (a NaN is passed over). Rounding to float
// keeps the order of the gains, and every gain at or below the silent level is stored as 0, below
// every other stored value: so the stored value of this gain is the largest stored value, which
// is also the largest magnitude, as no stored value is negative.
double largestGain(const double* values, int count) noexcept
{
    int i = 0;
    double largest = 0.0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        // max(x, m) is m whenever x is NaN.
        __m128d even = _mm_setzero_pd();
        __m128d odd = _mm_setzero_pd();
        for (; i + 4 <= count; i += 4)
        {
            even = _mm_max_pd(_mm_loadu_pd(values + i), even);
            odd = _mm_max_pd(_mm_loadu_pd(values + i + 2), odd);
        }
        const __m128d lanes = _mm_max_pd(even, odd);
        largest = _mm_cvtsd_f64(_mm_max_sd(lanes, _mm_unpackhi_pd(lanes, lanes)));
    }
#endif
    for (; i < count; ++i)
        largest = values[i] > largest ? values[i] : largest;
    return largest;
}
} // namespace

GainReductionMeters::GainReductionMeters()
{
    for (auto& m : meterMagnitudes)
        m.store(0.0f, std::memory_order_relaxed);
}

void GainReductionMeters::prepare(int maximumBlockSize)
{
    capacity = std::max(1, maximumBlockSize);
    gains.assign(static_cast<size_t>(numMeters) * static_cast<size_t>(capacity), 1.0);
}

int GainReductionMeters::getCapacity() const noexcept
{
    return capacity;
}

void GainReductionMeters::write(int index, const double (&sampleGains)[numMeters]) noexcept
{
    if (index >= meterReadLength)
        return;
    for (int m = 0; m < numMeters; ++m)
        meterGains(m)[index] = sampleGains[m];
}

void GainReductionMeters::writeBlock(int start, const double* const (&blockGains)[numMeters], int count) noexcept
{
    const int n = std::min(count, meterReadLength - start);
    if (n <= 0)
        return;
    for (int m = 0; m < numMeters; ++m)
        std::copy_n(blockGains[m], n, meterGains(m) + start);
}

void GainReductionMeters::publish() noexcept
{
    const int count = std::min(meterReadLength, capacity);
    for (int m = 0; m < numMeters; ++m)
        meterMagnitudes[(size_t) m].store(storedGain(largestGain(meterGains(m), count)), std::memory_order_relaxed);
}

float GainReductionMeters::getGainReductionDb(int meter) const noexcept
{
    const float x = meterMagnitudes[(size_t) meter].load(std::memory_order_relaxed);
    if (! (x > 0.0f))
        return -41.0f;
    return std::max(-41.0f, 20.0f * std::log10(x));
}
