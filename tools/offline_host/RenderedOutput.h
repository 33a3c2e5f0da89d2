#pragma once
#include "AudioChunkStream.h"
#include "LoudnessMeasurement.h"
#include "WavFiles.h"

#include <memory>

namespace offlinehost
{
// Takes the rendered output block by block and, on threads of its own while the render goes
// on, writes it to the WAV file and measures its loudness and true peak (one thread for each
// part of the measurement). Only a few chunks of the output are held at any time.
class RenderedOutput
{
public:
    RenderedOutput (int channels, double sampleRate);
    ~RenderedOutput();

    // Creates the file; false with a message when it cannot be written.
    bool open (const juce::File& file, juce::String& error);

    // On the rendering thread: the next block (its first `channels` channels, count samples).
    void add (const juce::AudioBuffer<float>& block, int count);

    // Waits for the writing and the measurement to catch up and closes the file; false with
    // a message when writing failed.
    bool finish (LoudnessFigures& figures, juce::String& error);

private:
    void write (const juce::AudioBuffer<float>& chunk, int frames);

    const int channels;
    const double sampleRate;
    LoudnessMeter meter;
    FloatWavWriter writer;
    juce::String writeError; // the writing thread's, read after finish
    std::unique_ptr<AudioChunkStream> stream;
};
} // namespace offlinehost
