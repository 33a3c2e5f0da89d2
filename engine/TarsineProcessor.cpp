#include "engine/TarsineProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Samples far beyond full scale (a glitch upstream) push the core's slow envelopes and
// leveller so far that the programme stays ducked or silent for tens of seconds; even a
// broadband burst of +-8 still ducks it by about 2 LU for several seconds. Bounding the
// input at +12 dBFS makes any burst as harmless as one of +-4, and leaves every sample
// a real programme carries unchanged.
constexpr double inputBound = 4.0;

static_assert(tarsine::EngineBlock::numMeterGains == GainReductionMeters::numMeters);

double boundedInput(float x)
{
    // One NaN or infinity would otherwise stay in every recursive filter for good.
    if (! std::isfinite(x))
        return 0.0;
    return std::clamp(static_cast<double>(x), -inputBound, inputBound);
}
} // namespace

TarsineProcessor::TarsineProcessor()
{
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
    meters.prepare(static_cast<int>(spec.maximumBlockSize));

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
    const size_t capacity = static_cast<size_t>(meters.getCapacity());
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
    tarsine::EngineBlock& engineBlock = state.block;

    for (size_t done = 0; done < length;)
    {
        const int count = static_cast<int>(std::min(length - done, static_cast<size_t>(tarsine::EngineBlock::maxLength)));
        for (int i = 0; i < count; ++i)
        {
            engineBlock.inputL[i] = boundedInput(left[done + (size_t) i]);
            engineBlock.inputR[i] = boundedInput(right[done + (size_t) i]);
        }
        tarsine::stepEngineBlock(state, count);
        for (int i = 0; i < count; ++i)
        {
            left[done + (size_t) i] = static_cast<float>(engineBlock.outputL[i]);
            right[done + (size_t) i] = static_cast<float>(engineBlock.outputR[i]);
            double gains[numMeters];
            for (int m = 0; m < numMeters; ++m)
                gains[m] = engineBlock.meterGain[m][i];
            meters.write(static_cast<int>(done) + i, gains);
        }
        done += (size_t) count;
    }
    gateStates[0].store(state.freezeFlag ? 1 : 0, std::memory_order_relaxed);

    meters.publish();
}

float TarsineProcessor::getGainReductionDb(int meter) const
{
    if (! isPrepared.load() || meter < 0 || meter >= numMeters)
        return 0.0f;
    return meters.getGainReductionDb(meter);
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
