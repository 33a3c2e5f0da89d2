// A glitch upstream can hand the engine a short burst of absurd but finite samples. The
// programme around it must come back as it does after an ordinary overload, not stay
// ducked or silent for tens of seconds.
#include "engine/TarsineProcessor.h"
#include "engine/core/Engine.h"
#include "processor/ControlValueConversions.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarsine;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int rate = 48000;
constexpr int blockSize = 480;
constexpr int burstStart = 6 * rate;
constexpr int burstLength = 100;

// The parameters' defaults as the processor hands them to the engine, with the codec AAC.
void setDefaultControls(EngineState& s)
{
    s.driveGain.store(decibelsToControlGain(parameterDefaults[0]));
    s.freezeThresholdGain.store(decibelsToControlGain(parameterDefaults[1]));
    s.densityAmount.store(densityToControlAmount(parameterDefaults[2]));
    s.detailAmount.store(detailToControlAmount(parameterDefaults[3]));
    s.lowsGain.store(decibelsToControlGain(parameterDefaults[4]));
    s.highsGain.store(decibelsToControlGain(parameterDefaults[5]));
    s.lufsTargetGain.store(decibelsToControlGain(parameterDefaults[8]));
    s.truePeakGain.store(decibelsToControlGain(parameterDefaults[12]));
    s.masterOutGain.store(decibelsToControlGain(parameterDefaults[13]));
    s.codecChoice.store(1.0);
}

// A steady 440 Hz tone at 0.3 with, from burstStart, 100 samples of +-burstLevel in a
// fixed random sign pattern (none when burstLevel is 0).
float programmeSample(int n, double burstLevel)
{
    if (burstLevel > 0.0 && n >= burstStart && n < burstStart + burstLength)
    {
        auto x = static_cast<std::uint32_t>(n) * 2654435761u;
        x ^= x >> 15;
        return static_cast<float>((x & 1u) != 0u ? burstLevel : -burstLevel);
    }
    return static_cast<float>(0.3 * std::sin(2.0 * pi * 440.0 * n / rate));
}

struct Render
{
    std::vector<float> output;        // left channel
    std::vector<float> shortTermLufs; // the engine's reading after each block
};

Render render(double burstLevel, int length)
{
    auto engine = std::make_unique<TarsineProcessor>();
    engine->prepare({ static_cast<double>(rate), static_cast<juce::uint32>(blockSize), 2 });
    setDefaultControls(engine->state);

    Render result;
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, programmeSample(start + i, burstLevel));
        juce::dsp::AudioBlock<float> block(buffer);
        engine->processStereoBlock(block);
        for (int i = 0; i < blockSize; ++i)
            result.output.push_back(buffer.getSample(0, i));
        result.shortTermLufs.push_back(engine->getShortTermLoudness());
    }
    return result;
}

TEST(InputBurst, FiniteBurstsOfAnySizeRecoverWithinFourSeconds)
{
    constexpr int length = burstStart + 16 * rate;
    const Render undisturbed = render(0.0, length);
    const int firstChecked = (burstStart + 4 * rate) / blockSize;
    ASSERT_GT(undisturbed.shortTermLufs[static_cast<std::size_t>(firstChecked)], -30.0f);

    for (double level : { 1e3, 1e6, 1e30 })
    {
        SCOPED_TRACE(level);
        const Render disturbed = render(level, length);
        float largestDifference = 0.0f;
        int worstBlock = firstChecked;
        for (std::size_t b = static_cast<std::size_t>(firstChecked); b < undisturbed.shortTermLufs.size(); ++b)
        {
            const float difference = std::fabs(disturbed.shortTermLufs[b] - undisturbed.shortTermLufs[b]);
            if (difference > largestDifference)
            {
                largestDifference = difference;
                worstBlock = static_cast<int>(b);
            }
        }
        EXPECT_LE(largestDifference, 1.0f) << "worst " << static_cast<double>(worstBlock * blockSize - burstStart) / rate
                                           << " s after the burst";
        for (float x : disturbed.output)
            ASSERT_TRUE(std::isfinite(x));
    }
}

// Up to +12 dBFS the input reaches the core untouched: the processor's output is the
// core's own output for the same samples, bit for bit, through a +-4 burst.
TEST(InputBurst, InputWithinPlus12DbfsReachesTheCoreUnchanged)
{
    constexpr double level = 4.0;
    constexpr int length = burstStart + rate;
    const Render throughProcessor = render(level, length);

    auto core = std::make_unique<EngineState>();
    initializeEngine(*core);
    setDefaultControls(*core);
    int mismatches = 0;
    for (int n = 0; n < length; ++n)
    {
        core->inputL = core->inputR = static_cast<double>(programmeSample(n, level));
        stepEngine(*core);
        const float expected = static_cast<float>(core->outputL);
        const float got = throughProcessor.output[static_cast<std::size_t>(n)];
        mismatches += std::memcmp(&expected, &got, sizeof(float)) != 0 ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);
}
} // namespace
