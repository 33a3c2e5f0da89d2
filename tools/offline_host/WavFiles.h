#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace offlinehost
{
struct AudioFileContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Reads a whole WAV file; returns false with a message when it cannot be read.
bool readWavFile (const juce::File& file, AudioFileContents& contents, juce::String& error);

// Writes 32-bit float WAV; returns false with a message on failure.
bool writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error);
} // namespace offlinehost
