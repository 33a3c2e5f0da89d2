#pragma once
#include "AudioChunkStream.h"
#include "LoudnessMeasurement.h"
#include "WavFiles.h"

#include <atomic>
#include <memory>

namespace offlinehost
{
// Takes the rendered output block by block and, on threads of its own while the render goes
// on, writes it to the WAV file and measures its loudness and true peak (one thread for each
// part of the measurement). Only a few chunks of the output are held at any time. The file
// takes the target's place only when finish() succeeds.
class RenderedOutput
{
public:
    RenderedOutput (int channels, double sampleRate);
    ~RenderedOutput();

    // Starts the file at the path as the user typed it, in the target found for it; false with a
    // message when it cannot be written.
    bool open (const juce::String& path, OutputTarget target, juce::String& error);

    // On the rendering thread: the next block (its first `channels` channels, count samples).
    // False once a write has failed: nothing more will be kept, so the render may stop.
    bool add (const juce::AudioBuffer<float>& block, int count);

    // Waits for the writing and the measurement to catch up and completes the file in the
    // target's place; false with a message when writing failed.
    bool finish (LoudnessFigures& figures, juce::String& error);

    // Waits for the writing to stop and gives the file up: the target stays as it was. Where the
    // unfinished file cannot be removed, a note that names it.
    juce::String discard();

private:
    void write (const juce::AudioBuffer<float>& chunk, int frames);

    const int channels;
    const double sampleRate;
    LoudnessMeter meter;
    FloatWavWriter writer;
    juce::String writeError; // the writing thread's, read after the stream has finished
    std::atomic<bool> writeFailed { false };
    std::unique_ptr<AudioChunkStream> stream;
};
} // namespace offlinehost
