// Two finite samples far beyond full scale in a noise programme, rendered through the built plug-ins
// with their bypass off and on: the output stays finite, and once the glitch has passed it is the
// same as without it.
#include "ExpectedPluginIdentity.h"
#include "MinimalVst2Host.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int64_t glitchAt = 1000; // -2e38 here and +2e38 two samples later, on the left
constexpr int64_t rampSamples = 2400;

// Noise of about 0.2 RMS, different on each channel.
float noise (int channel, int64_t i)
{
    auto x = (uint32_t) ((i + channel * 1000003) * 2654435761u + 12345u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return 0.7f * ((float) (x & 0xffff) / 65536.0f - 0.5f);
}

float programme (int channel, int64_t i, bool withGlitch)
{
    if (withGlitch && channel == 0 && (i == glitchAt || i == glitchAt + 2))
        return i == glitchAt ? -2.0e38f : 2.0e38f;

    return noise (channel, i);
}

struct Render
{
    std::array<std::vector<float>, 2> output;
    std::array<int64_t, 2> nonFinite {};
};

using Process = std::function<void (float* const* inputs, float* const* outputs, int n)>;

Render render (int64_t length, bool withGlitch, const Process& process)
{
    Render r;
    std::array<std::vector<float>, 2> in { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<std::vector<float>, 2> out { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    float* inputs[] = { in[0].data(), in[1].data() };
    float* outputs[] = { out[0].data(), out[1].data() };

    for (int64_t start = 0; start < length; start += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, length - start);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                in[(size_t) ch][(size_t) i] = programme (ch, start + i, withGlitch);

        process (inputs, outputs, n);

        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = out[ch][(size_t) i];
                r.nonFinite[ch] += std::isfinite (y) ? 0 : 1;
                r.output[ch].push_back (y);
            }
    }

    return r;
}

Render renderVst3 (int64_t length, bool withGlitch, bool bypassed)
{
    juce::String error;
    auto plugin = offlinehost::loadVst3Plugin (juce::File (TARSINE_VST3_PATH), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    juce::String description;
    EXPECT_TRUE (offlinehost::applyParameterAssignment (*plugin, bypassed ? "Bypass=On" : "Bypass=Off", description, error)) << error;
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    auto result = render (length, withGlitch, [&] (float* const* in, float* const* out, int n)
    {
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in[ch], n);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, out[ch]);
    });

    plugin->releaseResources();
    return result;
}

Render renderVst2 (int64_t length, bool withGlitch, bool bypassed)
{
    MinimalVst2Host host { TARSINE_VST2_PATH };
    EXPECT_NE (host.effect(), nullptr) << host.loadError();

    if (host.effect() == nullptr)
        return {};

    host.prepare (sampleRate, blockSize);

    if (bypassed)
    {
        EXPECT_EQ (host.setBypass (true), 1);
    }

    return render (length, withGlitch, [&] (float* const* in, float* const* out, int n) { host.process (in, out, n); });
}

struct Case
{
    const char* name;
    Render (*renderWith) (int64_t, bool, bool);
    int64_t length;
    bool bypassed;
};
} // namespace

TEST (HugeSampleRender, TwoSamplesOfPlusMinus2e38LeaveTheOutputFiniteAndPassWithoutTrace)
{
    const auto second = (int64_t) sampleRate;
    const Case cases[] = {
        { "VST3, 1 s", renderVst3, second, false },
        { "VST3, 1 s, Bypass=On", renderVst3, second, true },
        { "VST3, 10 s", renderVst3, 10 * second, false },
        { "VST3, 10 s, Bypass=On", renderVst3, 10 * second, true },
        { "VST2, 1 s", renderVst2, second, false },
        { "VST2, 1 s, bypassed by the host's call", renderVst2, second, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Render clean = c.renderWith (c.length, false, c.bypassed);
        const Render glitched = c.renderWith (c.length, true, c.bypassed);

        ASSERT_EQ (clean.nonFinite[0] + clean.nonFinite[1], 0);
        EXPECT_EQ (glitched.nonFinite[0], 0) << "non-finite samples on the left";
        EXPECT_EQ (glitched.nonFinite[1], 0) << "non-finite samples on the right";

        // Bypassed, the output is the input itself once the glitch is a latency behind and the
        // crossfade that the bypass starts with is over.
        const int64_t passed = glitchAt + 3 + expected::latencySamples + rampSamples;
        if (c.bypassed)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                int64_t differing = 0;
                for (auto i = (size_t) passed; i < clean.output[ch].size(); ++i)
                    differing += std::memcmp (&clean.output[ch][i], &glitched.output[ch][i], sizeof (float)) == 0 ? 0 : 1;
                EXPECT_EQ (differing, 0) << "channel " << ch;
            }

        // Processing, the engine has seen the glitch bounded at +-4, and comes back from it as from
        // any burst: 4 s later the output is within 0.01 of the clean one (the programme is at
        // about 0.2 RMS, so its loudness is within 0.5 LU of the clean one's).
        if (! c.bypassed && c.length > glitchAt + 4 * second)
        {
            float largest = 0.0f;
            for (size_t ch = 0; ch < 2; ++ch)
                for (auto i = (size_t) (glitchAt + 4 * second); i < clean.output[ch].size(); ++i)
                    largest = std::max (largest, std::abs (clean.output[ch][i] - glitched.output[ch][i]));
            EXPECT_LT (largest, 0.01f);
        }
    }
}
