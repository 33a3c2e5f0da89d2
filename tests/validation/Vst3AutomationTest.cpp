/*
 * Stresses the loaded plug-in with random parameter automation at every listed rate and block
 * size, cutting each noise block into 32-sample views and setting up to ten random parameters
 * before each view is processed. After every block the whole buffer is scanned, and the test fails
 * on any non-finite or subnormal sample.
 */
#include "ValidationSupport.h"

#include <gtest/gtest.h>

using namespace validation;

namespace
{
constexpr int subBlockSize = 32;
constexpr int maxChangesPerSubBlock = 10;
} // namespace

// Dense automation of every parameter (the host bypass included) at every rate and block size:
// each block is processed as 32-sample sub-blocks, each preceded by up to ten random changes.
TEST (Vst3Validation, DenseRandomAutomationAtEveryRateAndBlockSizeGivesCleanOutput)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    juce::Random random (23);
    juce::MidiBuffer midi;

    for (auto rate : sampleRates)
        for (auto size : blockSizes)
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, block " + std::to_string (size));
            plugin->releaseResources();
            plugin->prepareToPlay (rate, size);

            // Runs at least twelve blocks, or about 0.15 s of audio. At 48000 Hz with block 512,
            // 7200 / 512 gives 14 blocks.
            const auto numBlocks = juce::jmax (12, (int) (0.15 * rate) / size);
            juce::AudioBuffer<float> block (2, size);
            SampleFaults faults;

            for (int b = 0; b < numBlocks; ++b)
            {
                fillWithNoise (block, random);

                for (int offset = 0; offset < size; offset += subBlockSize)
                {
                    const auto changes = random.nextInt (maxChangesPerSubBlock + 1);
                    for (int c = 0; c < changes; ++c)
                        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());

                    // The last view is shorter when size is not a multiple of 32. Block 100 gives
                    // views of 32, 32, 32 and 4.
                    const auto length = juce::jmin (subBlockSize, size - offset);
                    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, offset, length);
                    plugin->processBlock (view, midi);
                }

                faults += scanSamples (block);
            }

            EXPECT_EQ (faults.nonFinite, 0);
            EXPECT_EQ (faults.subnormal, 0);
        }

    plugin->releaseResources();
}
