#include "processor/BypassMixer.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

// The bypass mixer against the framework's dry/wet mixer set up as the plug-in had it (linear rule,
// wet latency 108): the same blocks through both, every output sample compared bit for bit.
namespace
{
constexpr int latency = 108;

enum class Input
{
    noise,           // ordinary programme
    zerosAndTiny,    // runs of +0 and -0, and subnormals, among the noise
    huge             // values whose differences overflow: the dry path's recursion turns NaN
};

struct Case
{
    const char* name;
    Input input;
    int maximumBlock;
    int channels;
    bool flushDenormals;
    bool wetIsDry; // the host's bypass: the wet block is the input as it came
};

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float drawSample (std::mt19937& random, Input input)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick (0, 15);
    const int p = pick (random);

    switch (input)
    {
        case Input::noise:
            return noise (random);

        case Input::zerosAndTiny:
            if (p < 4)
                return -0.0f;
            if (p < 7)
                return 0.0f;
            if (p < 9)
                return (p == 7 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * 1000.0f;
            return noise (random);

        case Input::huge:
            if (p < 3)
                return (p == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max();
            if (p < 5)
                return 3.0e38f * noise (random);
            return noise (random);
    }

    return 0.0f;
}

// Draws a zero of either sign for some wet samples, so that adding the dry part's zero shows.
float wetFrom (float dry, std::mt19937& random)
{
    std::uniform_int_distribution<int> pick (0, 7);
    const int p = pick (random);
    return p == 0 ? -0.0f : (p == 1 ? 0.0f : 0.5f * dry - 0.25f);
}

void runSideBySide (const Case& c)
{
    SCOPED_TRACE (c.name);
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) c.maximumBlock, (juce::uint32) c.channels };

    juce::dsp::DryWetMixer<float> reference (latency);
    reference.setWetMixProportion (1.0f);
    reference.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    reference.setWetLatency ((float) latency);
    reference.prepare (spec);

    BypassMixer mixer (latency);
    mixer.setWetMixProportion (1.0f);
    mixer.prepare (spec);

    std::mt19937 random (20261214u + (unsigned) c.maximumBlock * 7u + (unsigned) c.input);
    std::uniform_int_distribution<int> blockLength (1, c.maximumBlock);
    std::uniform_int_distribution<int> event (0, 99);

    juce::AudioBuffer<float> dry (c.channels, c.maximumBlock);
    juce::AudioBuffer<float> wetReference (c.channels, c.maximumBlock);
    juce::AudioBuffer<float> wetMixer (c.channels, c.maximumBlock);

    const auto flush = c.flushDenormals ? std::make_unique<juce::ScopedNoDenormals>() : nullptr;
    bool bypassed = false;
    long position = 0;
    long rampedSamples = 0;

    while (position < 60000)
    {
        // Toggles land at any block, often while the previous ramp still runs; now and then the
        // host prepares again mid-stream.
        const int e = event (random);

        if (e < 12)
        {
            bypassed = ! bypassed;
            reference.setWetMixProportion (bypassed ? 0.0f : 1.0f);
            mixer.setWetMixProportion (bypassed ? 0.0f : 1.0f);
        }
        else if (e == 12)
        {
            reference.prepare (spec);
            mixer.prepare (spec);
        }

        const int n = blockLength (random);
        dry.setSize (c.channels, n, false, false, true);
        wetReference.setSize (c.channels, n, false, false, true);
        wetMixer.setSize (c.channels, n, false, false, true);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = drawSample (random, c.input);
                const float w = c.wetIsDry ? x : wetFrom (x, random);
                dry.setSample (ch, i, x);
                wetReference.setSample (ch, i, w);
                wetMixer.setSample (ch, i, w);
            }

        reference.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
        mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
        reference.mixWetSamples (juce::dsp::AudioBlock<float> (wetReference));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wetMixer));

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float expected = wetReference.getSample (ch, i);
                const float actual = wetMixer.getSample (ch, i);
                ASSERT_EQ (bitsOf (actual), bitsOf (expected))
                    << "channel " << ch << ", sample " << position + i << ": " << actual << " instead of " << expected;
            }

        if (bypassed)
            rampedSamples += n;

        position += n;
    }

    // The stream must have spent real time on both sides of the switch.
    EXPECT_GT (rampedSamples, 6000);
    EXPECT_LT (rampedSamples, 54000);
}
} // namespace

TEST (BypassMixer, MatchesTheFrameworksDryWetMixerBitForBit)
{
    const Case cases[] = {
        { "noise, blocks up to 512, stereo", Input::noise, 512, 2, true, false },
        { "noise, blocks up to 64, stereo", Input::noise, 64, 2, true, false },
        { "noise, blocks up to 7, mono", Input::noise, 7, 1, true, false },
        { "noise, the host's bypass", Input::noise, 300, 2, true, true },
        { "signed zeros and subnormals, denormals flushed", Input::zerosAndTiny, 200, 2, true, false },
        { "signed zeros and subnormals, denormals kept", Input::zerosAndTiny, 200, 2, false, false },
        { "signed zeros and subnormals, blocks up to 3", Input::zerosAndTiny, 3, 2, true, false },
        { "huge values", Input::huge, 256, 2, true, false },
    };

    for (const auto& c : cases)
        runSideBySide (c);
}
