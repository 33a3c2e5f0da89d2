/*
 * Passes each block to a chunk stream whose consumers are the loudness meter's parts and one that
 * hands chunks to the WAV writer. A failed write is recorded by the writing thread, and its
 * message is read only after the stream has finished.
 */
#include "RenderedOutput.h"
#include "InputStreaming.h"

namespace offlinehost
{
RenderedOutput::RenderedOutput (int channelCount, double rate)
    : channels (channelCount), sampleRate (rate), meter (channelCount, rate)
{
}

RenderedOutput::~RenderedOutput()
{
    stream.reset(); // the consumers use the meter and the writer until their threads end
}

bool RenderedOutput::open (const juce::String& path, OutputTarget target, juce::String& error)
{
    if (! writer.open (path, std::move (target), channels, sampleRate, error))
        return false;

    auto consumers = meterConsumers (meter);
    consumers.push_back ([this] (const juce::AudioBuffer<float>& chunk, int frames) { write (chunk, frames); });

    stream = std::make_unique<AudioChunkStream> (channels, streamChunkFrames, std::move (consumers));
    return true;
}

bool RenderedOutput::add (const juce::AudioBuffer<float>& block, int count)
{
    if (writeFailed)
        return false;

    stream->append (block, count);
    return true;
}

bool RenderedOutput::finish (LoudnessFigures& figures, juce::String& error)
{
    stream->finish();
    // The figures are given even when writing failed, since the meter's consumers take every chunk
    // whatever the writer did.
    figures = meter.figures();

    if (writeFailed)
    {
        error = writeError;
        return false;
    }

    return writer.finish (error);
}

juce::String RenderedOutput::discard()
{
    stream->finish();
    return writer.discard();
}

void RenderedOutput::write (const juce::AudioBuffer<float>& chunk, int frames)
{
    // After the first failure later chunks are dropped, so writeError keeps that failure's
    // message.
    if (! writeFailed && ! writer.write (chunk, 0, frames, writeError))
        writeFailed = true;
}
} // namespace offlinehost
