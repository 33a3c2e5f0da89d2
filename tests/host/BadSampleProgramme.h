#pragma once
// One non-finite sample in an otherwise steady programme, rendered through a built plug-in.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace badsample
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int64_t badSampleAt = 24000;                          // 0.5 s in, left channel
constexpr int64_t comparedFrom = badSampleAt + (int64_t) sampleRate; // 1 s after it
constexpr int64_t totalSamples = comparedFrom + (int64_t) sampleRate;

// Two tones, a little different on each channel; silence where the bad sample stands in the
// other render, so both renders feed the processing the very same finite input.
inline float programme (int channel, int64_t i)
{
    if (channel == 0 && i == badSampleAt)
        return 0.0f;

    const double t = (double) i / sampleRate;
    const double twoPi = 2.0 * M_PI;
    return (float) (0.25 * std::sin (twoPi * (channel == 0 ? 440.0 : 550.0) * t) + 0.1 * std::sin (twoPi * 3000.0 * t));
}

struct Render
{
    std::array<std::vector<float>, 2> output;
    int firstNonFiniteBlock = -1;
};

// Drives a stereo processor block by block; process(inputs, outputs, n) may work in place.
inline Render render (float badValue, bool withBadSample,
                      const std::function<void (float* const*, float* const*, int)>& process)
{
    Render result;
    std::array<std::vector<float>, 2> in { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<std::vector<float>, 2> out { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    float* inputs[] = { in[0].data(), in[1].data() };
    float* outputs[] = { out[0].data(), out[1].data() };

    for (int64_t start = 0, block = 0; start < totalSamples; start += blockSize, ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                in[(size_t) ch][(size_t) i] = programme (ch, start + i);

        if (withBadSample && badSampleAt >= start && badSampleAt < start + blockSize)
            in[0][(size_t) (badSampleAt - start)] = badValue;

        process (inputs, outputs, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = out[(size_t) ch][(size_t) i];
                if (! std::isfinite (v) && result.firstNonFiniteBlock < 0)
                    result.firstNonFiniteBlock = (int) block;
                result.output[(size_t) ch].push_back (v);
            }
    }

    return result;
}

// Every block finite, and from 1 s after the bad sample on, the same output as the clean render.
inline void expectSameAfterOneSecond (const Render& clean, const Render& withBad)
{
    ASSERT_EQ (clean.firstNonFiniteBlock, -1);
    EXPECT_EQ (withBad.firstNonFiniteBlock, -1) << "non-finite output from block " << withBad.firstNonFiniteBlock;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        int64_t differing = 0;
        for (auto i = (size_t) comparedFrom; i < clean.output[ch].size(); ++i)
            differing += clean.output[ch][i] == withBad.output[ch][i] ? 0 : 1;

        EXPECT_EQ (differing, 0) << "channel " << ch;
    }

    // The comparison means something only if signal comes through.
    float peak = 0.0f;
    for (auto i = (size_t) comparedFrom; i < clean.output[0].size(); ++i)
        peak = std::max (peak, std::abs (clean.output[0][i]));
    EXPECT_GT (peak, 1.0e-2f);
}

inline const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity() };
} // namespace badsample
