#include "InputStreaming.h"

namespace offlinehost
{
std::vector<AudioChunkStream::Consumer> meterConsumers (LoudnessMeter& meter)
{
    std::vector<AudioChunkStream::Consumer> consumers;
    for (int part = 0; part < meter.numParts(); ++part)
        consumers.push_back ([&meter, part] (const juce::AudioBuffer<float>& chunk, int frames)
                             { meter.addToPart (part, chunk, 0, frames); });
    return consumers;
}

bool streamInput (WavFileInput& input, std::vector<AudioChunkStream::Consumer> consumers,
                  const std::function<bool()>& keepGoing, juce::String& error)
{
    AudioChunkStream stream (input.channels(), streamChunkFrames, std::move (consumers));
    juce::AudioBuffer<float> piece (input.channels(), streamChunkFrames);

    while (! keepGoing || keepGoing())
    {
        const auto frames = input.read (piece, streamChunkFrames, error);
        if (frames < 0)
        {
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
