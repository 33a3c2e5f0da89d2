// The built VST2 module under the same host checks, driven by a bare VST2 host.
#include "MinimalVst2Host.h"
#include "ValidationSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace validation;

namespace
{
// Separate input and output at the largest size a run uses; shorter calls use only the front of
// each.
struct StereoBlock
{
    explicit StereoBlock (int size) : input (2, size), output (2, size) {}

    juce::AudioBuffer<float> input, output;
};

// Fills the first numSamples input samples with fresh noise, runs one call of that length and
// scans only those output samples, so a zero-length call scans nothing.
SampleFaults processNoise (MinimalVst2Host& host, StereoBlock& block, juce::Random& random, int numSamples)
{
    fillWithNoise (block.input, random, 0, numSamples);
    host.process (block.input.getArrayOfWritePointers(), block.output.getArrayOfWritePointers(), numSamples);
    return scanSamples (block.output.getArrayOfReadPointers(), 2, numSamples);
}

class Vst2Validation : public ::testing::Test
{
protected:
    // Each test gets a freshly loaded module; when loading failed, the test stops here with the
    // loader's message.
    void SetUp() override { ASSERT_NE (host.effect(), nullptr) << host.loadError(); }

    MinimalVst2Host host { TARSINE_VST2_PATH };
};

// Returns a damaged copy of a valid chunk, one of five kinds: a few bytes overwritten, a cut to
// any length from empty to whole, up to 63 bytes appended, a random 32-bit value over bytes 4 to
// 7, or 0 to 299 unrelated random bytes.
std::vector<char> mutate (const std::vector<char>& original, juce::Random& random)
{
    auto bytes = original;
    switch (random.nextInt (5))
    {
        case 0:
            for (int i = 0, n = 1 + random.nextInt (8); i < n && ! bytes.empty(); ++i)
                bytes[(size_t) random.nextInt ((int) bytes.size())] = (char) random.nextInt (256);
            break;
        case 1:
            bytes.resize ((size_t) random.nextInt ((int) bytes.size() + 1));
            break;
        case 2:
            for (int i = 0, n = random.nextInt (64); i < n; ++i)
                bytes.push_back ((char) random.nextInt (256));
            break;
        case 3:
            // Writing bytes 4 to 7 needs at least 8 bytes.
            if (bytes.size() >= 8)
            {
                const auto length = (juce::uint32) random.nextInt();
                std::memcpy (bytes.data() + 4, &length, sizeof (length));
            }
            break;
        default:
            bytes.resize ((size_t) random.nextInt (300));
            for (auto& b : bytes)
                b = (char) random.nextInt (256);
            break;
    }
    return bytes;
}
} // namespace

TEST_F (Vst2Validation, EveryRateAndBlockSizeGivesCleanOutput)
{
    juce::Random random (19);

    for (auto rate : sampleRates)
        for (auto size : blockSizes)
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, block " + std::to_string (size));
            host.prepare (rate, size);
            StereoBlock block (size);
            SampleFaults faults;
            // Twelve blocks per setting, summed so that one expectation covers them all.
            for (int b = 0; b < 12; ++b)
                faults += processNoise (host, block, random, size);
            EXPECT_FALSE (faults.any()) << faults.nonFinite << " non-finite, " << faults.subnormal << " subnormal";
        }
}

TEST_F (Vst2Validation, VariableBlockSizesAndDenseAutomationGiveCleanOutput)
{
    constexpr int maxBlock = 1024;
    juce::Random random (29);
    auto* effect = host.effect();

    for (auto rate : sampleRates)
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        host.prepare (rate, maxBlock);
        StereoBlock block (maxBlock);
        SampleFaults faults;

        for (int b = 0; b < 150; ++b)
        {
            // Up to ten changes before each 32-sample call, and block sizes from 0 to the maximum.
            const auto size = b % 5 == 0 ? 32 : random.nextInt (maxBlock + 1);
            // Changes go straight through the effect's own setParameter, between one call and the
            // next.
            for (int c = random.nextInt (11); c > 0; --c)
                effect->setParameter (effect, random.nextInt (effect->numParams), random.nextFloat());
            faults += processNoise (host, block, random, size);
        }
        EXPECT_FALSE (faults.any()) << faults.nonFinite << " non-finite, " << faults.subnormal << " subnormal";
    }
}

// The bypass that the effect tells the host it can do, set once and kept through every suspend and
// resume: at each rate and with blocks of any size up to the maximum, the output after the
// crossfade is the input delayed by the reported latency.
TEST_F (Vst2Validation, HostBypassGivesTheDelayedInputAtEveryRateWithVariableBlockSizes)
{
    constexpr int maxBlock = 1024;
    juce::Random random (61);
    // Bypass is asked for once and never again; the test stops unless the effect answers 1.
    ASSERT_EQ (host.setBypass (true), 1);
    // Read once, before any prepare, and used at every rate.
    const auto latency = host.effect()->initialDelay;

    for (auto rate : sampleRates)
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        host.prepare (rate, maxBlock);
        // 0.3 s of audio, 14400 samples at 48 kHz, cut into random calls.
        const auto total = (int) (0.3 * rate);
        juce::AudioBuffer<float> input (2, total), output (2, total);
        fillWithNoise (input, random);

        for (int start = 0; start < total;)
        {
            // Zero-length calls can occur, and the last call is cut to what remains.
            const auto size = juce::jmin (random.nextInt (maxBlock + 1), total - start);
            // Pointers at the current start, so the calls write one continuous stream.
            float* inputs[] = { input.getWritePointer (0, start), input.getWritePointer (1, start) };
            float* outputs[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
            host.process (inputs, outputs, size);
            start += size;
        }

        // Compared only from 0.1 s on, sample 4800 at 48 kHz, after the crossfade; i - latency
        // stays inside the buffer while the latency is at most 0.1 s of samples.
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (auto i = (int) (0.1 * rate); i < total; ++i)
                largest = juce::jmax (largest, std::abs (output.getSample (ch, i) - input.getSample (ch, i - latency)));
        EXPECT_LT (largest, 1.0e-6f);
    }
}

TEST_F (Vst2Validation, RandomisedStateRestoresInAFreshInstanceAndResavesIdentically)
{
    juce::Random random (47);
    auto* effect = host.effect();

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Values stored as they are, so rounding in the round trip cannot make the copy differ.
        for (int i = 0; i < effect->numParams; ++i)
            effect->setParameter (effect, i, randomStoredValue (i, random));

        const auto saved = host.getChunk();
        ASSERT_FALSE (saved.empty());

        MinimalVst2Host copy (TARSINE_VST2_PATH);
        ASSERT_NE (copy.effect(), nullptr);
        // Loaded into a second, untouched instance of the module.
        copy.setChunk (saved.data(), saved.size());

        for (int i = 0; i < effect->numParams; ++i)
            EXPECT_NEAR (copy.effect()->getParameter (copy.effect(), i), effect->getParameter (effect, i), 1.0e-6)
                << copy.dispatchString (effGetParamName, i);

        // The copy must save byte for byte what it was given.
        EXPECT_EQ (copy.getChunk(), saved);
    }
}

TEST_F (Vst2Validation, TenThousandRandomOrMutatedStateChunksAreSurvived)
{
    juce::Random random (53);
    auto* effect = host.effect();
    // Unrounded values are fine here: only the chunk's bytes matter.
    for (int i = 0; i < effect->numParams; ++i)
        effect->setParameter (effect, i, random.nextFloat());
    const auto valid = host.getChunk();
    // Longer than 8 bytes, so the length-overwrite mutation has bytes 4 to 7 to write.
    ASSERT_GT (valid.size(), 8u);

    for (int i = 0; i < 10000; ++i)
    {
        const auto bytes = mutate (valid, random);
        // The result is not checked; the module only has to survive.
        host.setChunk (bytes.data(), bytes.size());
    }

    // After the damage, the valid chunk must still restore and resave unchanged, and the output
    // must stay finite.
    host.setChunk (valid.data(), valid.size());
    EXPECT_EQ (host.getChunk(), valid);

    host.prepare (48000.0, 512);
    StereoBlock block (512);
    SampleFaults faults;
    for (int b = 0; b < 20; ++b)
        faults += processNoise (host, block, random, 512);
    // Only non-finite samples count here; subnormals are not checked.
    EXPECT_EQ (faults.nonFinite, 0);
}
