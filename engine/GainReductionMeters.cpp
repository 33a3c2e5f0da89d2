#include "engine/GainReductionMeters.h"

#include <algorithm>
#include <cmath>

GainReductionMeters::GainReductionMeters()
{
    for (auto& m : meterMagnitudes)
        m.store(0.0f, std::memory_order_relaxed);
}

void GainReductionMeters::prepare(int maximumBlockSize)
{
    const int size = std::max(1, maximumBlockSize);
    for (auto& buffer : meterBuffers)
    {
        buffer = std::make_unique<juce::AudioBuffer<float>>(1, size);
        std::fill_n(buffer->getWritePointer(0), size, 1.0f);
    }
}

int GainReductionMeters::getCapacity() const noexcept
{
    return meterBuffers[0] != nullptr ? meterBuffers[0]->getNumSamples() : 0;
}

void GainReductionMeters::write(int index, const double (&gains)[numMeters]) noexcept
{
    if (index >= meterReadLength)
        return;
    for (int m = 0; m < numMeters; ++m)
    {
        const double g = gains[m];
        meterBuffers[(size_t) m]->getWritePointer(0)[index] = g > 1e-5 ? static_cast<float>(g) : 0.0f;
    }
}

void GainReductionMeters::publish() noexcept
{
    for (int m = 0; m < numMeters; ++m)
    {
        const auto& buffer = *meterBuffers[(size_t) m];
        const int count = std::min(meterReadLength, buffer.getNumSamples());
        meterMagnitudes[(size_t) m].store(buffer.getMagnitude(0, 0, count), std::memory_order_relaxed);
    }
}

float GainReductionMeters::getGainReductionDb(int meter) const noexcept
{
    const float x = meterMagnitudes[(size_t) meter].load(std::memory_order_relaxed);
    if (! (x > 0.0f))
        return -41.0f;
    return std::max(-41.0f, 20.0f * std::log10(x));
}
