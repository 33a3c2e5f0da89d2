#include "RenderedOutput.h"

namespace offlinehost
{
namespace
{
// About 2.7 s at 48 kHz (1 MB of stereo): the render hands over a chunk, and wakes the
// threads, only every few tens of milliseconds.
constexpr int chunkFrames = 131072;
} // namespace

RenderedOutput::RenderedOutput (int channelCount, double rate)
    : channels (channelCount), sampleRate (rate), meter (channelCount, rate)
{
}

RenderedOutput::~RenderedOutput()
{
    stream.reset(); // the consumers use the meter and the writer until their threads end
}

bool RenderedOutput::open (const juce::File& file, juce::String& error)
{
    if (! writer.open (file, channels, sampleRate, error))
        return false;

    std::vector<AudioChunkStream::Consumer> consumers;
    for (int part = 0; part < meter.numParts(); ++part)
        consumers.push_back ([this, part] (const juce::AudioBuffer<float>& chunk, int frames)
                             { meter.addToPart (part, chunk, 0, frames); });
    consumers.push_back ([this] (const juce::AudioBuffer<float>& chunk, int frames) { write (chunk, frames); });

    stream = std::make_unique<AudioChunkStream> (channels, chunkFrames, std::move (consumers));
    return true;
}

void RenderedOutput::add (const juce::AudioBuffer<float>& block, int count)
{
    stream->append (block, count);
}

bool RenderedOutput::finish (LoudnessFigures& figures, juce::String& error)
{
    stream->finish();
    writer.close();
    figures = meter.figures();

    if (writeError.isNotEmpty())
    {
        error = writeError;
        return false;
    }

    return true;
}

void RenderedOutput::write (const juce::AudioBuffer<float>& chunk, int frames)
{
    if (writeError.isEmpty())
        writer.write (chunk, 0, frames, writeError);
}
} // namespace offlinehost
