#include "engine/TarsineProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
double finiteOrZero(float x)
{
    // One NaN or infinity would otherwise stay in every recursive filter for good.
    return std::isfinite(x) ? static_cast<double>(x) : 0.0;
}

float gainFromDb(double db)
{
    return db > -100.0 ? static_cast<float>(std::pow(10.0, 0.05 * db)) : 0.0f;
}
} // namespace

TarsineProcessor::TarsineProcessor()
{
    for (auto& m : meterMagnitudes)
        m.store(0.0f, std::memory_order_relaxed);
    for (auto& g : gateStates)
        g.store(0, std::memory_order_relaxed);

    initializeEngine(state);
    state.masterOutGain.store(1.0, std::memory_order_relaxed);
}

TarsineProcessor::~TarsineProcessor() = default;

void TarsineProcessor::prepare(const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    initializeEngine(state);

    const int size = std::max(1, static_cast<int>(spec.maximumBlockSize));
    for (auto& buffer : meterBuffers)
    {
        buffer = std::make_unique<juce::AudioBuffer<float>>(1, size);
        std::fill_n(buffer->getWritePointer(0), size, 1.0f);
    }

    for (auto& g : gateStates)
        g.store(0, std::memory_order_relaxed);

    isPrepared.store(true);
}

void TarsineProcessor::processStereoBlock(const juce::dsp::AudioBlock<float>& block)
{
    if (! isPrepared.load() || block.getNumChannels() != 2)
        return;

    // A host may hand over more than it promised in prepare; the meter buffers
    // hold only that many samples, so longer blocks run in pieces.
    const size_t capacity = static_cast<size_t>(meterBuffers[0]->getNumSamples());
    const size_t total = block.getNumSamples();
    size_t start = 0;
    do
    {
        const size_t length = std::min(capacity, total - start);
        processChunk(block, start, length);
        start += length;
    } while (start < total);
}

void TarsineProcessor::processChunk(const juce::dsp::AudioBlock<float>& block, size_t start, size_t length)
{
    float* left = block.getChannelPointer(0) + start;
    float* right = block.getChannelPointer(1) + start;

    float* meters[numMeters];
    for (int m = 0; m < numMeters; ++m)
        meters[m] = meterBuffers[(size_t) m]->getWritePointer(0);

    for (size_t i = 0; i < length; ++i)
    {
        state.inputL = finiteOrZero(left[i]);
        state.inputR = finiteOrZero(right[i]);
        stepEngine(state);
        left[i] = static_cast<float>(state.outputL);
        right[i] = static_cast<float>(state.outputR);

        meters[0][i] = gainFromDb(state.bandGainReductionDb[0]);
        meters[1][i] = gainFromDb(state.bandGainReductionDb[1]);
        meters[2][i] = gainFromDb(state.bandGainReductionDb[2]);
        meters[3][i] = gainFromDb(state.bandGainReductionDb[3]);
        meters[4][i] = gainFromDb(state.limiterGainReductionDb);
        meters[5][i] = gainFromDb(state.levelerGainReductionDb);

        gateStates[0].store(state.freezeFlag ? 1 : 0, std::memory_order_relaxed);
    }

    for (int m = 0; m < numMeters; ++m)
    {
        const int count = std::min(meterReadLength, meterBuffers[(size_t) m]->getNumSamples());
        float largest = 0.0f;
        for (int i = 0; i < count; ++i)
            largest = std::max(largest, std::abs(meters[m][i]));
        meterMagnitudes[(size_t) m].store(largest, std::memory_order_relaxed);
    }
}

float TarsineProcessor::getGainReductionDb(int meter) const
{
    if (! isPrepared.load() || meter < 0 || meter >= numMeters)
        return 0.0f;

    const float x = meterMagnitudes[(size_t) meter].load(std::memory_order_relaxed);
    if (! (x > 0.0f))
        return -41.0f;
    return std::max(-41.0f, 20.0f * std::log10(x));
}

float TarsineProcessor::getMomentaryLoudness() const
{
    return static_cast<float>(state.momentaryLoudness.load(std::memory_order_relaxed));
}

float TarsineProcessor::getShortTermLoudness() const
{
    return static_cast<float>(state.shortTermLoudness.load(std::memory_order_relaxed));
}

float TarsineProcessor::getIntegratedLoudness() const
{
    return static_cast<float>(state.integratedLoudness.load(std::memory_order_relaxed));
}

bool TarsineProcessor::getPauseFlag() const
{
    return state.pauseFlag.load(std::memory_order_relaxed);
}

int TarsineProcessor::getGateState(int index) const
{
    if (index < 0 || index >= numGateStates)
        return 0;
    return gateStates[(size_t) index].load(std::memory_order_relaxed);
}

void TarsineProcessor::resetMinuteCounter()
{
    minuteCounter.store(0, std::memory_order_relaxed);
}
