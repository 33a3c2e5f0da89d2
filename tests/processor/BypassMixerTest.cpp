#include "processor/BypassMixer.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The bypass mixer against the framework's dry/wet mixer set up as the plug-in had it (linear rule,
// wet latency 108): the same blocks through both, every output sample compared bit for bit.
namespace
{
constexpr int latency = 108;

enum class Input
{
    noise,           // ordinary programme
    zerosAndTiny,    // runs of +0 and -0, and subnormals, among the noise
    huge             // values whose differences overflow, where the framework's recursion turns NaN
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
    long compared = 0;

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
                ASSERT_TRUE (std::isfinite (actual)) << "channel " << ch << ", sample " << position + i;

                // Where the framework's mixer turns finite input into NaN or infinity (and keeps
                // NaN from then on), this one departs from it.
                if (! std::isfinite (expected))
                    continue;

                ASSERT_EQ (bitsOf (actual), bitsOf (expected))
                    << "channel " << ch << ", sample " << position + i << ": " << actual << " instead of " << expected;
                ++compared;
            }

        if (bypassed)
            rampedSamples += n;

        position += n;
    }

    // The stream must have spent real time on both sides of the switch.
    EXPECT_GT (rampedSamples, 6000);
    EXPECT_LT (rampedSamples, 54000);
    // Huge values overflow within a few blocks, after which the framework's mixer has only NaN.
    EXPECT_GT (compared, 1000);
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

// Where the framework's recursion meets a difference of two finite values that overflows, this
// mixer's dry sample is what a difference of the same sign that does not overflow gives: checked
// against the framework's mixer fed the same stream with the two huge neighbours made +-1. The
// wet side is -0 throughout, so that the crossfade keeps the sign of a zero from the dry path.
TEST (BypassMixer, AnOverflowingDifferenceInTheDryPathActsAsAFiniteOneOfItsSign)
{
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const float middles[] = { -0.0f, 0.0f, tiny, -tiny, 0.25f, -0.5f, 3.0e38f, -largest };
    const float huges[] = { largest, 2.0e38f, 1.5e38f };

    for (const bool flushDenormals : { true, false })
        for (const int maximumBlock : { 5, 64, 512 })
        {
            SCOPED_TRACE (std::string (flushDenormals ? "denormals flushed" : "denormals kept") + ", blocks up to "
                          + std::to_string (maximumBlock));
            const auto flush = flushDenormals ? std::make_unique<juce::ScopedNoDenormals>() : nullptr;

            // Triples (a, b, c) among noise, with c - a overflowing; b is the sample checked.
            std::mt19937 random (77u + (unsigned) maximumBlock);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::vector<float> huge, tame;
            std::vector<size_t> checked;

            for (int t = 0; t < 400; ++t)
            {
                for (int k = 0; k < 1 + t % 7; ++k)
                {
                    const float x = noise (random);
                    huge.push_back (x);
                    tame.push_back (x);
                }

                const float sign = t % 2 == 0 ? 1.0f : -1.0f;
                const float b = middles[(size_t) t % std::size (middles)];
                huge.insert (huge.end(), { -sign * huges[(size_t) t % 3], b, sign * huges[(size_t) (t / 3) % 3] });
                tame.insert (tame.end(), { -sign, b, sign });
                checked.push_back (huge.size() - 2);
            }

            // Room for the last triple to come out.
            huge.resize (huge.size() + latency, 0.5f);
            tame.resize (tame.size() + latency, 0.5f);

            const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) maximumBlock, 1 };
            juce::dsp::DryWetMixer<float> reference (latency);
            reference.setMixingRule (juce::dsp::DryWetMixingRule::linear);
            reference.setWetLatency ((float) latency);
            reference.setWetMixProportion (0.0f);
            reference.prepare (spec);

            BypassMixer mixer (latency);
            mixer.setWetMixProportion (0.0f);
            mixer.prepare (spec);

            const auto run = [&] (auto& m, const std::vector<float>& input)
            {
                std::vector<float> output;
                juce::AudioBuffer<float> dry (1, maximumBlock), wet (1, maximumBlock);

                for (size_t start = 0; start < input.size(); start += (size_t) maximumBlock)
                {
                    const int n = (int) std::min ((size_t) maximumBlock, input.size() - start);
                    dry.setSize (1, n, false, false, true);
                    wet.setSize (1, n, false, false, true);
                    std::copy_n (input.data() + start, n, dry.getWritePointer (0));
                    std::fill_n (wet.getWritePointer (0), n, -0.0f);
                    m.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
                    m.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
                    output.insert (output.end(), wet.getReadPointer (0), wet.getReadPointer (0) + n);
                }

                return output;
            };

            const auto expected = run (reference, tame);
            const auto actual = run (mixer, huge);

            for (size_t b : checked)
            {
                ASSERT_TRUE (std::isfinite (expected[b + latency])) << b;
                ASSERT_EQ (bitsOf (actual[b + latency]), bitsOf (expected[b + latency]))
                    << "input " << b << ": " << huge[b - 1] << ", " << huge[b] << ", " << huge[b + 1];
            }

            // Everything else is the input itself, the huge values included.
            size_t next = 0;

            for (size_t i = 0; i + latency < actual.size(); ++i)
            {
                if (next < checked.size() && checked[next] == i)
                {
                    ++next;
                    continue;
                }

                ASSERT_EQ (bitsOf (actual[i + latency]), bitsOf (huge[i])) << "input " << i;
            }
        }
}

// The two gains of a ramp can add up to a little more than 1 (at 88.2 and 96 kHz its steps do), so
// wet and dry values of one sign near the largest float could sum to infinity.
TEST (BypassMixer, RampingBetweenHugeValuesOfOneSignStaysFinite)
{
    constexpr float largest = std::numeric_limits<float>::max();

    for (const double rate : { 48000.0, 88200.0, 96000.0 })
        for (const float value : { largest, -largest })
            for (const bool towardsDry : { true, false })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (value) + (towardsDry ? ", to dry" : ", to wet"));
                constexpr int block = 256;
                BypassMixer mixer (latency);
                mixer.setWetMixProportion (towardsDry ? 1.0f : 0.0f);
                mixer.prepare ({ rate, (juce::uint32) block, 2 });

                juce::AudioBuffer<float> dry (2, block), wet (2, block);
                int infinite = 0;
                float furthest = 0.0f;

                for (int b = 0; b < (int) (0.05 * rate) / block + 3; ++b)
                {
                    // The delay line is full of the value before the ramp starts.
                    if (b == 1)
                        mixer.setWetMixProportion (towardsDry ? 0.0f : 1.0f);

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        std::fill_n (dry.getWritePointer (ch), block, value);
                        std::fill_n (wet.getWritePointer (ch), block, value);
                    }

                    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
                    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                        {
                            const float y = wet.getSample (ch, i);
                            infinite += std::isinf (y) ? 1 : 0;

                            if (b > 0)
                                furthest = std::max (furthest, std::abs (y - value) / std::abs (value));
                        }
                }

                EXPECT_EQ (infinite, 0);
                // The two gains add up to 1 only to within the ramp's rounding.
                EXPECT_LE (furthest, 1.0e-3f);
            }
}
