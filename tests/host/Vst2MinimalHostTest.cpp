// Checks the built VST2 module through the bare VST2 calling convention.
#include "ExpectedPluginIdentity.h"
#include "BadSampleProgramme.h"
#include "MinimalVst2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// A 440 Hz sine at 0.9 (the right channel a quarter period behind the left), fed through the host
// in blocks. The whole output is kept, so any stretch of it can be set against the input.
class SineThroughHost
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit SineThroughHost (double seconds)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            input[(size_t) ch].resize ((size_t) toSample (seconds));
            output[(size_t) ch].assign (input[(size_t) ch].size(), 0.0f);
            for (size_t i = 0; i < input[(size_t) ch].size(); ++i)
                input[(size_t) ch][i] = 0.9f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / rate - ch * M_PI / 2.0);
        }
    }

    void render (MinimalVst2Host& host, double fromSeconds, double toSeconds)
    {
        for (int start = toSample (fromSeconds), end = toSample (toSeconds); start < end; start += blockSize)
        {
            float* inputs[] = { input[0].data() + start, input[1].data() + start };
            float* outputs[] = { output[0].data() + start, output[1].data() + start };
            host.process (inputs, outputs, std::min (blockSize, end - start));
        }
    }

    // The largest difference between the output and the input delayed by the reported latency.
    float largestDifferenceFromDelayedInput (double fromSeconds, double toSeconds) const
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = toSample (fromSeconds), end = toSample (toSeconds); i < end; ++i)
                largest = std::max (largest, std::abs (output[(size_t) ch][(size_t) i]
                                                       - input[(size_t) ch][(size_t) (i - expected::latencySamples)]));
        return largest;
    }

private:
    static int toSample (double seconds) { return (int) std::lround (seconds * rate); }

    std::array<std::vector<float>, 2> input, output;
};

class Vst2MinimalHost : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (host.effect(), nullptr) << host.loadError(); }

    MinimalVst2Host host { TARSINE_VST2_PATH };
};
} // namespace

TEST_F (Vst2MinimalHost, IdentifiesItselfWithNameIdVersionAndStereoBuses)
{
    const auto* effect = host.effect();
    EXPECT_EQ (host.dispatchString (effGetEffectName), expected::pluginName);
    EXPECT_EQ (effect->uniqueID, (VstInt32) CCONST ('T', 'q', 'v', 'd'));
    EXPECT_EQ (effect->version, 0x010015); // 1.0.21
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->initialDelay, expected::latencySamples);
    EXPECT_NE (effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect->processReplacing, nullptr);
}

TEST_F (Vst2MinimalHost, ExposesTheSixteenParametersInTableOrder)
{
    ASSERT_EQ (host.effect()->numParams, (int) expected::parameterNames.size());

    for (int i = 0; i < host.effect()->numParams; ++i)
        EXPECT_EQ (host.dispatchString (effGetParamName, i), expected::parameterNames[(size_t) i]) << "index " << i;
}

TEST_F (Vst2MinimalHost, ProcessReplacingTurnsBlocksOfSignalIntoFiniteOutput)
{
    constexpr int blockSize = 512;
    host.prepare (48000.0, blockSize);

    std::vector<float> inL (blockSize), inR (blockSize), outL (blockSize, NAN), outR (blockSize, NAN);
    for (int i = 0; i < blockSize; ++i)
        inL[(size_t) i] = inR[(size_t) i] = 0.25f * (float) std::sin (2.0 * M_PI * 1000.0 * i / 48000.0);

    float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };

    for (int block = 0; block < 4; ++block)
    {
        host.process (inputs, outputs, blockSize);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]))
                << "block " << block << " sample " << i;
    }
}

// The effect tells the host that it can do "bypass", so a host may leave the bypass to it: set, the
// output settles after the crossfade (0.05 s) on the input delayed by the reported latency;
// cleared, the processing comes back. Older hosts reach the effect through "main".
TEST (Vst2MinimalHostBypass, TheBypassItClaimsGivesTheDelayedInputAndClearingItProcessesAgain)
{
    for (const auto* entryPoint : { "VSTPluginMain", "main" })
    {
        SCOPED_TRACE (entryPoint);
        MinimalVst2Host host { TARSINE_VST2_PATH, entryPoint };
        ASSERT_NE (host.effect(), nullptr) << host.loadError();
        ASSERT_EQ (host.canDo ("bypass"), 1);
        host.prepare (SineThroughHost::rate, SineThroughHost::blockSize);
        SineThroughHost sine (0.8);

        sine.render (host, 0.0, 0.2);
        EXPECT_EQ (host.setBypass (true), 1);
        sine.render (host, 0.2, 0.5);
        EXPECT_LT (sine.largestDifferenceFromDelayedInput (0.3, 0.5), 1.0e-6f);

        EXPECT_EQ (host.setBypass (false), 1);
        sine.render (host, 0.5, 0.8);
        EXPECT_GT (sine.largestDifferenceFromDelayedInput (0.6, 0.8), 0.1f);
    }
}

// One NaN or infinite input sample must not poison the output: the dry path of the bypass mixer
// keeps filter state that would hold it for good.
TEST (Vst2MinimalHostBadSample, OneNonFiniteInputSampleLeavesTheOutputFiniteAndUnchangedASecondLater)
{
    const auto renderWith = [] (float badValue, bool withBadSample)
    {
        MinimalVst2Host host { TARSINE_VST2_PATH };
        EXPECT_NE (host.effect(), nullptr) << host.loadError();
        host.prepare (badsample::sampleRate, badsample::blockSize);
        return badsample::render (badValue, withBadSample,
                                  [&host] (float* const* in, float* const* out, int n) { host.process (in, out, n); });
    };

    const auto clean = renderWith (0.0f, false);

    for (const auto badValue : badsample::badValues)
    {
        SCOPED_TRACE (badValue);
        badsample::expectSameAfterOneSecond (clean, renderWith (badValue, true));
    }
}
