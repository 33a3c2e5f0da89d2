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

// The largest of count gains and start, where start is not below 0 and never NaN and a NaN gain
// is passed over. Rounding to float keeps the order of the gains, and every gain at or below the
// silent level is stored as 0, below every other stored value: so the stored value of this gain
// is the largest stored value, which is also the largest magnitude, as no stored value is negative.
double largestGain(const double* values, int count, double start) noexcept
{
    int i = 0;
    double largest = start;
#if defined(__SSE2__)
    if (count >= 4)
    {
        // max(x, m) is m whenever x is NaN.
        __m128d even = _mm_set1_pd(start);
        __m128d odd = even;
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

// Copies count gains and returns the largest of them and start, as largestGain does.
double copyAndTakeLargest(const double* from, double* to, int count, double start) noexcept
{
    std::copy(from, from + count, to);
    return largestGain(to, count, start);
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
    writtenLargest.fill(0.0);
    writtenEnd = 0;
    writtenOutOfOrder = false;
}

int GainReductionMeters::getCapacity() const noexcept
{
    return capacity;
}

void GainReductionMeters::write(int index, const double (&sampleGains)[numMeters]) noexcept
{
    if (index >= meterReadLength)
        return;
    const bool inOrder = index == writtenEnd;
    for (int m = 0; m < numMeters; ++m)
    {
        const double g = sampleGains[m];
        meterGains(m)[index] = g;
        double& largest = writtenLargest[(size_t) m];
        largest = g > largest ? g : largest;
    }
    writtenOutOfOrder = writtenOutOfOrder || ! inOrder;
    ++writtenEnd;
}

void GainReductionMeters::writeBlock(int start, const double* const (&blockGains)[numMeters], int count) noexcept
{
    const int n = std::min(count, meterReadLength - start);
    if (n <= 0)
        return;
    for (int m = 0; m < numMeters; ++m)
        writtenLargest[(size_t) m] = copyAndTakeLargest(blockGains[m], meterGains(m) + start, n, writtenLargest[(size_t) m]);
    writtenOutOfOrder = writtenOutOfOrder || start != writtenEnd;
    writtenEnd = start + n;
}

void GainReductionMeters::publish() noexcept
{
    const int count = std::min(meterReadLength, capacity);
    // What was written in one run from sample 0 needs no second look; the rest of the window
    // holds earlier blocks' gains.
    const int from = writtenOutOfOrder ? 0 : std::min(writtenEnd, count);
    for (int m = 0; m < numMeters; ++m)
    {
        const double written = writtenOutOfOrder ? 0.0 : writtenLargest[(size_t) m];
        const double largest = largestGain(meterGains(m) + from, count - from, written);
        meterMagnitudes[(size_t) m].store(storedGain(largest), std::memory_order_relaxed);
        writtenLargest[(size_t) m] = 0.0;
    }
    writtenEnd = 0;
    writtenOutOfOrder = false;
}

float GainReductionMeters::getGainReductionDb(int meter) const noexcept
{
    const float x = meterMagnitudes[(size_t) meter].load(std::memory_order_relaxed);
    if (! (x > 0.0f))
        return -41.0f;
    return std::max(-41.0f, 20.0f * std::log10(x));
}
