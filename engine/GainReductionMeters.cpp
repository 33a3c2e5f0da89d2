#include "engine/GainReductionMeters.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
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
    if (count >= 4)
    {
        __m128 lanes = _mm_loadu_ps(values);
        for (i = 4; i + 4 <= count; i += 4)
            lanes = _mm_max_ps(lanes, _mm_loadu_ps(values + i));
        alignas(16) float lane[4];
        _mm_store_ps(lane, lanes);
        largest = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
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
        for (int i = 0; i < n; ++i)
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
