#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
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

// Writes a 32-bit float WAV file piece by piece, the audio in order.
class FloatWavWriter
{
public:
    FloatWavWriter();
    ~FloatWavWriter();

    // Replaces the file with an empty one; false with a message when it cannot be written.
    bool open (const juce::File& file, int channels, double sampleRate, juce::String& error);

    // Appends samples [start, start + count) of every channel; false with a message on failure.
    bool write (const juce::AudioBuffer<float>& audio, int start, int count, juce::String& error);

    // Completes the header and closes the file.
    void close();

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File file;
};

// Writes 32-bit float WAV; returns false with a message on failure.
bool writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error);
} // namespace offlinehost
