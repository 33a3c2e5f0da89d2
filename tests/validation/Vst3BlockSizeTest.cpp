#include "ValidationSupport.h"

#include <gtest/gtest.h>

using namespace validation;

namespace
{
constexpr int blocksPerRun = 12;
constexpr int expectedLatency = 108;
} // namespace

// Every rate and block size in turn on one instance, deactivated between runs except once,
// as a host does when its settings change while the plug-in stays loaded.
TEST (Vst3Validation, EveryRateAndBlockSizeGivesCleanOutputWithOrWithoutReleaseBetween)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);

    juce::Random random (7);
    juce::MidiBuffer midi;
    int run = 0;

    for (auto rate : sampleRates)
        for (auto size : blockSizes)
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, block " + std::to_string (size));

            const auto releaseFirst = run != 0 && run != 7; // run 7 is prepared again while still active
            if (releaseFirst)
                plugin->releaseResources();
            plugin->prepareToPlay (rate, size);
            EXPECT_EQ (plugin->getLatencySamples(), expectedLatency);

            SampleFaults faults;
            juce::AudioBuffer<float> block (2, size);
            for (int b = 0; b < blocksPerRun; ++b)
            {
                fillWithNoise (block, random);
                plugin->processBlock (block, midi);
                faults += scanSamples (block);
            }

            EXPECT_EQ (faults.nonFinite, 0);
            EXPECT_EQ (faults.subnormal, 0);
            ++run;
        }

    plugin->releaseResources();
}

namespace
{
// Renders the same noise through a fresh instance, cutting it into blocks by the given rule.
juce::AudioBuffer<float> renderInBlocks (const juce::AudioBuffer<float>& input, double rate, int maxBlock,
                                         const std::function<int (int)>& nextBlockSize, SampleFaults& faults)
{
    auto plugin = loadBuiltVst3 (rate, maxBlock);
    juce::AudioBuffer<float> output (input);
    if (plugin == nullptr)
        return output;

    plugin->prepareToPlay (rate, maxBlock);
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < output.getNumSamples(); ++index)
    {
        const auto size = juce::jmin (nextBlockSize (index), output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, size);
        plugin->processBlock (view, midi);
        faults += scanSamples (view);
        start += size;
    }

    plugin->releaseResources();
    return output;
}
} // namespace

// Block sizes that change from call to call, empty blocks and full-size blocks included, give
// the same audio as a steady block size: the processing runs sample by sample.
TEST (Vst3Validation, VariableBlockSizesUpToThePreparedMaximumGiveTheSameAudioAsFixedBlocks)
{
    constexpr int maxBlock = 1024;

    for (auto rate : sampleRates)
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        juce::Random random (11);
        juce::AudioBuffer<float> input (2, (int) (rate * 0.4));
        fillWithNoise (input, random);

        SampleFaults faults;
        const auto fixed = renderInBlocks (input, rate, maxBlock, [] (int) { return 512; }, faults);

        juce::Random sizes (5);
        const auto variable = renderInBlocks (input, rate, maxBlock, [&] (int index) {
            switch (index % 7)
            {
                case 1: return 0;
                case 4: return maxBlock;
                default: return sizes.nextInt (maxBlock + 1);
            }
        }, faults);

        EXPECT_EQ (faults.nonFinite, 0);
        EXPECT_EQ (faults.subnormal, 0);

        float largestDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                largestDifference = juce::jmax (largestDifference,
                                                std::abs (fixed.getSample (ch, i) - variable.getSample (ch, i)));
        EXPECT_LT (largestDifference, 1.0e-6f);
    }
}
