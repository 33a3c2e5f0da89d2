#include "engine/TarsineProcessor.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>

namespace
{
// Samples far beyond full scale (a glitch upstream) push the core's slow envelopes and
// leveller so far that the programme stays ducked or silent for tens of seconds; even a
// broadband burst of +-8 still ducks it by about 2 LU for several seconds. Bounding the
// input at +12 dBFS makes any burst as harmless as one of +-4, and leaves every sample
// a real programme carries unchanged.
constexpr double inputBound = 4.0;
static_assert(static_cast<double>(static_cast<float>(inputBound)) == inputBound);

static_assert(tarsine::EngineBlock::numMeterGains == GainReductionMeters::numMeters);

// One NaN or infinity would otherwise stay in every recursive filter for good, so it becomes 0.
// The comparison is false for NaN and both infinities; the clamp is std::clamp's.
double boundedInput(float x) noexcept
{
    const double v = static_cast<double>(x);
    const double clamped = v < -inputBound ? -inputBound : (inputBound < v ? inputBound : v);
    return std::abs(x) <= std::numeric_limits<float>::max() ? clamped : 0.0;
}

void boundInputs(const float* from, double* to, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // The same four samples at a time, clamped before they are widened: the bounds are floats,
    // and widening keeps every float's value and order, so it clamps the same. min(b, x) is
    // (b < x ? b : x) and max(-b, y) is (y < -b ? -b : y); with -b < b they clamp as std::clamp
    // does for every number, and a sample that is not finite is masked to +0.
    const __m128 upper = _mm_set1_ps(static_cast<float>(inputBound));
    const __m128 lower = _mm_set1_ps(static_cast<float>(-inputBound));
    const __m128 largestFinite = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps(from + i);
        const __m128 finite = _mm_cmple_ps(_mm_and_ps(x, magnitudeMask), largestFinite);
        const __m128 bounded = _mm_and_ps(_mm_max_ps(lower, _mm_min_ps(upper, x)), finite);
        _mm_storeu_pd(to + i, _mm_cvtps_pd(bounded));
        _mm_storeu_pd(to + i + 2, _mm_cvtps_pd(_mm_movehl_ps(bounded, bounded)));
    }
#endif
    for (; i < count; ++i)
        to[i] = boundedInput(from[i]);
}

void toFloats(const double* from, float* to, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        to[i] = static_cast<float>(from[i]);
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

    const double* meterGains[numMeters];
    for (int m = 0; m < numMeters; ++m)
        meterGains[m] = engineBlock.meterGain[m];

    for (size_t done = 0; done < length;)
    {
        const int count = static_cast<int>(std::min(length - done, static_cast<size_t>(tarsine::EngineBlock::maxLength)));
        boundInputs(left + done, engineBlock.inputL, count);
        boundInputs(right + done, engineBlock.inputR, count);
        tarsine::stepEngineBlock(state, count);
        toFloats(engineBlock.outputL, left + done, count);
        toFloats(engineBlock.outputR, right + done, count);
        meters.writeBlock(static_cast<int>(done), meterGains, count);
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
