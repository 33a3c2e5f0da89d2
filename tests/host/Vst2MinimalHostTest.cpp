// Checks the built VST2 module through the bare VST2 calling convention.
#include "ExpectedPluginIdentity.h"
#include "BadSampleProgramme.h"
#include "MinimalVst2Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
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
