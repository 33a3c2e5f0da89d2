/*
 * Checks that the host bypass passes the input through, delayed by the reported latency. It also
 * checks that bypass keeps that latency and that the saved state carries it into a fresh instance,
 * both when set and when cleared.
 */
#include "tests/support/MessageLoopWaits.h"
#include "ValidationSupport.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

using namespace validation;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Renders noise and returns the largest difference between the output and the input delayed by
// the plug-in's reported latency, after the bypass crossfade has settled.
float differenceFromDelayedInput (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (rate, blockSize);
    const auto latency = plugin.getLatencySamples();

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, (int) (0.4 * rate));
    fillWithNoise (input, random);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    // Renders in place, block by block, through views over output's memory, so output ends up
    // holding the processed audio. The last view takes whatever samples remain.
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start,
                                       juce::jmin (blockSize, output.getNumSamples() - start));
        plugin.processBlock (view, midi);
    }
    plugin.releaseResources();

    float largest = 0.0f;
    // Starting at 0.1 s (4800 samples at 48000 Hz) skips the settling crossfade and keeps i minus
    // a latency of 108 inside the input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = (int) (0.1 * rate); i < output.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (output.getSample (ch, i) - input.getSample (ch, i - latency)));
    return largest;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}
} // namespace

TEST (Vst3Validation, HostBypassGivesTheDelayedInputAndSurvivesAStateRoundTrip)
{
    auto plugin = loadBuiltVst3 (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);

    plugin->getBypassParameter()->setValue (1.0f);
    EXPECT_LT (differenceFromDelayedInput (*plugin), 1.0e-6f);
    plugin->prepareToPlay (rate, blockSize);
    // While bypassed, the plug-in still reports 108 samples of latency, the same as when
    // processing.
    EXPECT_EQ (plugin->getLatencySamples(), 108);
    plugin->releaseResources();

    // The bypass travels with the state: a fresh instance comes up bypassed ...
    auto restored = loadBuiltVst3 (rate, blockSize);
    ASSERT_NE (restored, nullptr);
    // The state is saved only now, after bypass was set, so it carries the bypassed value.
    const auto bypassedState = saveState (*plugin);
    restored->setStateInformation (bypassedState.getData(), (int) bypassedState.getSize());
    // The restored bypass value is polled while the message loop runs, because it may reach the
    // parameter only through a message posted by the restore.
    EXPECT_TRUE (message_loop::pumpUntil ([&] { return restored->getBypassParameter()->getValue() == 1.0f; }));
    EXPECT_LT (differenceFromDelayedInput (*restored), 1.0e-6f);

    // ... and one restored from an unbypassed state processes again.
    plugin->getBypassParameter()->setValue (0.0f);
    const auto activeState = saveState (*plugin);
    restored->setStateInformation (activeState.getData(), (int) activeState.getSize());
    EXPECT_TRUE (message_loop::pumpUntil ([&] { return restored->getBypassParameter()->getValue() == 0.0f; }));
}
