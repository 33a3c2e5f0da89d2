#include "ValidationSupport.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace validation;

// The message thread sets every parameter 500 times while an audio thread processes 32-sample
// blocks and another thread keeps restoring a state block. Run under ThreadSanitizer by
// scripts/test-threads.sh; in the normal build it checks that nothing deadlocks or goes non-finite.
TEST (Vst3Validation, ParameterChangesAndStateLoadsFromOtherThreadsWhileProcessing)
{
    constexpr int blockSize = 32;
    auto plugin = loadBuiltVst3 (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<bool> stateThreadDone { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio ([&] {
        juce::Random random (1);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            fillWithNoise (block, random);
            plugin->processBlock (block, midi);
            nonFinite += scanSamples (block).nonFinite;
            ++blocksProcessed;
        }
    });

    std::thread stateLoader ([&] {
        while (! stop.load())
        {
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        stateThreadDone = true;
    });

    // Restoring state takes the message manager lock, so the message loop keeps running here.
    juce::Random random (2);
    const auto parameters = pluginParameters (*plugin);
    for (int round = 0; round < 500; ++round)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());
        offlinehost::pumpMessageLoop (1);
    }

    stop = true;
    while (! stateThreadDone.load())
        offlinehost::pumpMessageLoop (1);
    stateLoader.join();
    audio.join();
    plugin->releaseResources();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocksProcessed.load(), 500);
}
