// No heap allocation on the audio path after the first block, checked on the processor itself
// and on the built VST2 module. (JUCE 7.0.5's VST3 wrapper allocates a few bytes of its own per
// block, so the VST3 module cannot be checked this way.)
#include "AllocationCounter.h"
#include "MinimalVst2Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr std::array<double, 3> sampleRates { 44100.0, 48000.0, 96000.0 };
constexpr std::array<int, 5> blockSizes { 64, 128, 256, 512, 1024 };
constexpr int blocksPerRun = 10;

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
}
} // namespace

// Getting the state builds an XML document inside the module: the counter must see that,
// or the zeros below would prove nothing.
TEST (ProcessAllocation, TheCounterSeesAllocationsInsideTheLoadedModule)
{
    MinimalVst2Host host (TARSINE_VST2_PATH);
    ASSERT_NE (host.effect(), nullptr) << host.loadError();

    void* chunk = nullptr;
    ScopedAllocationCount allocations;
    host.dispatch (effGetChunk, 0, 0, &chunk);
    EXPECT_GT (allocations.count(), 0u);
}

TEST (ProcessAllocation, Vst2ProcessReplacingAllocatesNothingAfterTheFirstBlock)
{
    MinimalVst2Host host (TARSINE_VST2_PATH);
    ASSERT_NE (host.effect(), nullptr) << host.loadError();
    juce::Random random (13);

    for (auto rate : sampleRates)
        for (auto size : blockSizes)
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, block " + std::to_string (size));
            host.prepare (rate, size);

            juce::AudioBuffer<float> input (2, size), output (2, size);
            fillWithNoise (input, random);
            host.process (input.getArrayOfWritePointers(), output.getArrayOfWritePointers(), size);

            ScopedAllocationCount allocations;
            for (int b = 0; b < blocksPerRun; ++b)
                host.process (input.getArrayOfWritePointers(), output.getArrayOfWritePointers(), size);
            EXPECT_EQ (allocations.count(), 0u);
        }
}

// Both audio entry points of the processor, with parameter changes between blocks so the
// hand-over and the bypass crossfade run too.
TEST (ProcessAllocation, ProcessBlockAndBypassedBlocksAllocateNothingAfterTheFirstBlock)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::Random random (17);
    juce::MidiBuffer midi;
    const auto& parameters = processor->getParameters();

    for (auto rate : sampleRates)
        for (auto size : blockSizes)
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, block " + std::to_string (size));
            processor->releaseResources();
            processor->prepareToPlay (rate, size);

            juce::AudioBuffer<float> block (2, size);
            fillWithNoise (block, random);
            processor->processBlock (block, midi);

            size_t counted = 0;
            for (int b = 0; b < blocksPerRun; ++b)
            {
                parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
                ScopedAllocationCount allocations;
                if (b % 3 == 2)
                    processor->processBlockBypassed (block, midi);
                else
                    processor->processBlock (block, midi);
                counted += allocations.count();
            }
            EXPECT_EQ (counted, 0u);
        }
}
