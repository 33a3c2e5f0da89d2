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

// The largest of count stored gains. They are never negative nor NaN, so this is the magnitude
// (the largest absolute value) of the values as well.
float largestValue(const float* values, int count) noexcept
{
    int i = 0;
    float largest = 0.0f;
#if defined(__SSE2__)
    if (count >= 8)
    {
        __m128 even = _mm_loadu_ps(values);
        __m128 odd = _mm_loadu_ps(values + 4);
        for (i = 8; i + 8 <= count; i += 8)
        {
            even = _mm_max_ps(even, _mm_loadu_ps(values + i));
            odd = _mm_max_ps(odd, _mm_loadu_ps(values + i + 4));
        }
        __m128 lanes = _mm_max_ps(even, odd);
        lanes = _mm_max_ps(lanes, _mm_movehl_ps(lanes, lanes));
        largest = _mm_cvtss_f32(_mm_max_ss(lanes, _mm_shuffle_ps(lanes, lanes, 1)));
    }
#endif
    for (; i < count; ++i)
        largest = std::max(largest, values[i]);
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
    values.assign(static_cast<size_t>(numMeters) * static_cast<size_t>(capacity), 1.0f);
}

int GainReductionMeters::getCapacity() const noexcept
{
    return capacity;
}

void GainReductionMeters::write(int index, const double (&gains)[numMeters]) noexcept
{
    if (index >= meterReadLength)
        return;
    for (int m = 0; m < numMeters; ++m)
        meterValues(m)[index] = storedGain(gains[m]);
}

void GainReductionMeters::writeBlock(int start, const double* const (&gains)[numMeters], int count) noexcept
{
    const int n = std::min(count, meterReadLength - start);
    for (int m = 0; m < numMeters; ++m)
    {
        float* to = meterValues(m) + start;
        const double* from = gains[m];
        int i = 0;
#if defined(__SSE2__)
        // Four at a time: each gain's comparison (false for NaN) masks its converted value to +0.
        const __m128d threshold = _mm_set1_pd(silentGain);
        for (; i + 4 <= n; i += 4)
        {
            const __m128d low = _mm_loadu_pd(from + i);
            const __m128d high = _mm_loadu_pd(from + i + 2);
            const __m128 converted = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
            const __m128 audible = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpgt_pd(low, threshold)),
                                                  _mm_castpd_ps(_mm_cmpgt_pd(high, threshold)), _MM_SHUFFLE(2, 0, 2, 0));
            _mm_storeu_ps(to + i, _mm_and_ps(converted, audible));
        }
#endif
        for (; i < n; ++i)
            to[i] = storedGain(from[i]);
    }
}

void GainReductionMeters::publish() noexcept
{
    const int count = std::min(meterReadLength, capacity);
    for (int m = 0; m < numMeters; ++m)
        meterMagnitudes[(size_t) m].store(largestValue(meterValues(m), count), std::memory_order_relaxed);
}

float GainReductionMeters::getGainReductionDb(int meter) const noexcept
{
    const float x = meterMagnitudes[(size_t) meter].load(std::memory_order_relaxed);
    if (! (x > 0.0f))
        return -41.0f;
    return std::max(-41.0f, 20.0f * std::log10(x));
}
