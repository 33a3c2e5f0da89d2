/*
 * Gives the validation tests their common steps: the built VST3 loaded at a given rate and block
 * size, noise input, an output scan whose SampleFaults totals add up across blocks, and parameter
 * values and lists that leave the host's bypass out.
 */
#include "ValidationSupport.h"
#include "offline_host/HostedPlugin.h"
#include "../host/ExpectedPluginIdentity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace validation
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = offlinehost::loadVst3Plugin (juce::File (TARSINE_VST3_PATH), sampleRate, blockSize, error);
    // EXPECT, not ASSERT: the test is marked failed with the loader's message, yet a null plug-in
    // is still returned, for the caller to check.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, int startSample, int numSamples)
{
    // A negative count runs to the end: from sample 100 of a 512-sample buffer, 412 samples.
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - startSample;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, startSample);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
    }
}

SampleFaults& SampleFaults::operator+= (const SampleFaults& other)
{
    nonFinite += other.nonFinite;
    subnormal += other.subnormal;
    return *this;
}

SampleFaults scanSamples (const float* const* channels, int numChannels, int numSamples)
{
    SampleFaults faults;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto kind = std::fpclassify (channels[ch][i]);
            faults.nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
            faults.subnormal += kind == FP_SUBNORMAL ? 1 : 0;
        }
    return faults;
}

SampleFaults scanSamples (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return scanSamples (buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                        numSamples < 0 ? buffer.getNumSamples() : numSamples);
}

float randomStoredValue (int parameterIndex, juce::Random& random)
{
    const auto value = random.nextFloat();
    // On/off parameters get exactly 0 or 1, so 0.62 becomes 1.
    return expected::isBooleanParameter (parameterIndex) ? std::round (value) : value;
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            result.add (p);
    return result;
}
} // namespace validation
