#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace validation
{
inline constexpr std::array<double, 3> sampleRates { 44100.0, 48000.0, 96000.0 };
inline constexpr std::array<int, 5> blockSizes { 64, 128, 256, 512, 1024 };

// The built VST3, loaded through JUCE's hosting; fails the current test when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate = 48000.0, int blockSize = 512);

// White noise at about -12 dBFS peak, different on each channel.
void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, int startSample = 0, int numSamples = -1);

struct SampleFaults
{
    int nonFinite = 0;
    int subnormal = 0;

    bool any() const { return nonFinite > 0 || subnormal > 0; }
    SampleFaults& operator+= (const SampleFaults& other);
};

SampleFaults scanSamples (const juce::AudioBuffer<float>& buffer, int numSamples = -1);
SampleFaults scanSamples (const float* const* channels, int numChannels, int numSamples);

// A random normalised value that the plug-in stores as it is: JUCE's on/off parameters keep an
// unrounded value until a state round trip rounds it, so they get exactly 0 or 1.
float randomStoredValue (int parameterIndex, juce::Random& random);

// The plug-in's own parameters (the host's bypass excluded).
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& plugin);
} // namespace validation
