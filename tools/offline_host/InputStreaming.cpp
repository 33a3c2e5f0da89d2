/*
 * Hands a WAV input to consumer callbacks through an AudioChunkStream, one chunk at a time, and
 * builds the consumers that share out a loudness meter's parts.
 */
#include "InputStreaming.h"

namespace offlinehost
{
std::vector<AudioChunkStream::Consumer> meterConsumers (LoudnessMeter& meter, int threads)
{
    // One consumer per part at most. With 3 parts and 2 threads, consumer 0 feeds parts 0 and 2,
    // and consumer 1 feeds part 1.
    const auto sharing = std::min (meter.numParts(), std::max (1, threads));
    std::vector<AudioChunkStream::Consumer> consumers;
    for (int first = 0; first < sharing; ++first)
        consumers.push_back ([&meter, first, sharing] (const juce::AudioBuffer<float>& chunk, int frames)
                             { meter.addToParts (first, sharing, chunk, 0, frames); });
    return consumers;
}

bool streamInput (WavFileInput& input, std::vector<AudioChunkStream::Consumer> consumers,
                  const std::function<bool()>& keepGoing, juce::String& error)
{
    // Files of many channels take shorter chunks, so that memory does not grow with the channels.
    const auto chunkFrames = streamChunkFrames * 2 / std::max (2, input.channels());
    AudioChunkStream stream (input.channels(), chunkFrames, std::move (consumers));
    juce::AudioBuffer<float> piece (input.channels(), chunkFrames);

    while (! keepGoing || keepGoing())
    {
        const auto frames = input.read (piece, chunkFrames, error);
        if (frames < 0)
        {
            // Finished on the error path too, so every consumer has processed what was read before
            // the call returns.
            stream.finish();
            return false;
        }

        if (frames == 0)
            break;

        stream.append (piece, frames);
    }

    stream.finish();
    return true;
}
} // namespace offlinehost
