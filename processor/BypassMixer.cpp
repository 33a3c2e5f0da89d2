#include "processor/BypassMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr double rampSeconds = 0.05;

// The allpass coefficient (1 - d) / (1 + d) of a whole-sample delay, where the fractional part d
// is always taken as 1.
constexpr float allpassCoefficient = 0.0f;

constexpr std::uint32_t magnitudeBits = 0x7fffffffu;
constexpr std::uint32_t smallestNormalBits = 0x00800000u; // 2^-126
constexpr std::uint32_t twoTo126Bits = 0x7e800000u;       // 2^126
constexpr float largestFinite = std::numeric_limits<float>::max();

// Whether every value is +0 or a normal number of magnitude below 2^126. Then x + 0 * (x' - y) is
// x bit for bit for any two such x' and y: the difference is finite, so the product is a zero, and
// adding a zero of either sign leaves a non-zero normal number, or +0, as it is. A -0 would turn
// into +0, a subnormal would read as zero while denormals are flushed, and a difference of two
// huge values could overflow into infinity and so give NaN.
bool allPlain (const float* values, int count) noexcept
{
    std::uint32_t notPlain = 0;

    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, values + i, sizeof bits);
        const std::uint32_t outOfRange = ((bits & magnitudeBits) - smallestNormalBits) >= twoTo126Bits - smallestNormalBits;
        notPlain |= outOfRange & static_cast<std::uint32_t> (bits != 0u);
    }

    return notPlain == 0u;
}

// a - b, where a difference of two finite values that overflows comes out as the largest finite
// value of its sign. Multiplied by the zero coefficient it then gives the zero that the exact
// difference would have given, where infinity would give NaN and hold it in the recursion for good.
float differenceWithoutOverflow (float a, float b) noexcept
{
    const float d = a - b;
    return std::isinf (d) && std::isfinite (a) && std::isfinite (b) ? std::copysign (largestFinite, d) : d;
}

// A sum of the ramp, where the two gains, stepped apart, can add up to a little more than 1: an
// overflow of two finite terms of the same sign is kept at the largest finite value of that sign.
// Every finite sum is left as it is, -0 included. Outside a ramp the gains are p and 1 - p, with
// which, for every float p in [0, 1], even two terms of the largest float sum to a finite value.
float crossfaded (float wet, float wetGain, float dry, float dryGain) noexcept
{
    const float sum = wet * wetGain + dry * dryGain;
    return sum < -largestFinite ? -largestFinite : (largestFinite < sum ? largestFinite : sum);
}
} // namespace

BypassMixer::BypassMixer (int latencySamples)
    : latency (juce::jmax (1, latencySamples))
{
    update();
    reset();
}

void BypassMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    capacity = (int) spec.maximumBlockSize;
    numChannels = (int) spec.numChannels;
    lineLength = latency + capacity;

    lines.assign ((size_t) numChannels * (size_t) lineLength, 0.0f);
    previousDryOutputs.assign ((size_t) numChannels, 0.0f);
    dryGains.assign ((size_t) capacity, 0.0f);
    wetGains.assign ((size_t) capacity, 0.0f);

    update();
    reset();
}

void BypassMixer::reset()
{
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);

    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (previousDryOutputs.begin(), previousDryOutputs.end(), 0.0f);
}

void BypassMixer::setWetMixProportion (float newWetMixProportion)
{
    mix = juce::jlimit (0.0f, 1.0f, newWetMixProportion);
    update();
}

void BypassMixer::update()
{
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
}

void BypassMixer::pushDrySamples (const juce::dsp::AudioBlock<const float>& drySamples)
{
    const int n = (int) drySamples.getNumSamples();
    const int channels = juce::jmin ((int) drySamples.getNumChannels(), numChannels);
    jassert (n <= capacity);

    if (n > capacity)
        return;

    for (int c = 0; c < channels; ++c)
        std::copy_n (drySamples.getChannelPointer ((size_t) c), n, lines.data() + (size_t) c * (size_t) lineLength + latency);
}

// line[0, latency) holds the dry input that came before the block and line[latency, latency + n)
// the block's; line[i] becomes the block's dry output y[i] = line[i] + 0 * (line[i + 1] - y[i - 1]).
void BypassMixer::delayDryChannel (float* line, float& previousDry, int numSamples) const
{
    // The first sample's difference reads the previous output, which only has to keep that
    // difference finite; each later one reads an input that the plain test covers.
    std::uint32_t previousBits;
    std::memcpy (&previousBits, &previousDry, sizeof previousBits);

    if ((previousBits & magnitudeBits) < twoTo126Bits && allPlain (line, numSamples + 1))
    {
        previousDry = line[numSamples - 1];
        return;
    }

    float v = previousDry;

    for (int i = 0; i < numSamples; ++i)
    {
        const float output = line[i] + allpassCoefficient * differenceWithoutOverflow (line[i + 1], v);
        line[i] = output;
        v = output;
    }

    previousDry = v;
}

void BypassMixer::mixWetSamples (const juce::dsp::AudioBlock<float>& wetSamples)
{
    const int n = (int) wetSamples.getNumSamples();
    const int channels = juce::jmin ((int) wetSamples.getNumChannels(), numChannels);
    jassert (n <= capacity);

    if (n <= 0 || n > capacity)
        return;

    for (int c = 0; c < channels; ++c)
        delayDryChannel (lines.data() + (size_t) c * (size_t) lineLength, previousDryOutputs[(size_t) c], n);

    if (! wetVolume.isSmoothing() && ! dryVolume.isSmoothing())
    {
        const float wetGain = wetVolume.getTargetValue();
        const float dryGain = dryVolume.getTargetValue();

        for (int c = 0; c < channels; ++c)
        {
            float* out = wetSamples.getChannelPointer ((size_t) c);
            const float* dry = lines.data() + (size_t) c * (size_t) lineLength;

            for (int i = 0; i < n; ++i)
                out[i] = out[i] * wetGain + dry[i] * dryGain;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            wetGains[(size_t) i] = wetVolume.getNextValue();

        for (int i = 0; i < n; ++i)
            dryGains[(size_t) i] = dryVolume.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            float* out = wetSamples.getChannelPointer ((size_t) c);
            const float* dry = lines.data() + (size_t) c * (size_t) lineLength;

            for (int i = 0; i < n; ++i)
                out[i] = crossfaded (out[i], wetGains[(size_t) i], dry[i], dryGains[(size_t) i]);
        }
    }

    // The block's input becomes the earlier input of the next block.
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines.data() + (size_t) c * (size_t) lineLength;
        std::memmove (line, line + n, (size_t) latency * sizeof (float));
    }
}
