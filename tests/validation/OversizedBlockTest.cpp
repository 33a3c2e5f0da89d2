// A host that sends a block longer than the size it prepared breaks the contract, and JUCE's own
// VST3 wrapper would overrun its buffers on one, so this case is driven in-process.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> render (int preparedSize, const std::vector<int>& blockSizes, const juce::AudioBuffer<float>& input)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, preparedSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    int start = 0;
    for (auto size : blockSizes)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, size);
        processor->processBlock (view, midi);
        start += size;
    }
    processor->releaseResources();
    return output;
}
} // namespace

TEST (OversizedBlock, ABlockLongerThanPreparedIsProcessedLikeTheSameSamplesInPreparedBlocks)
{
    juce::Random random (59);
    juce::AudioBuffer<float> input (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    const auto reference = render (256, std::vector<int> (16, 256), input);
    const auto oversized = render (256, { 256, 1000, 2840 }, input);

    float largestDifference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (oversized.getSample (ch, i)));
            largestDifference = juce::jmax (largestDifference,
                                            std::abs (oversized.getSample (ch, i) - reference.getSample (ch, i)));
        }
    EXPECT_LT (largestDifference, 1.0e-6f);
}
